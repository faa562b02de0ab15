// Makes a synthetic directory tree for the scan benchmark: by default about
// 1,000,000 files in 50,000 directories, of sizes from 0 bytes to 16 MiB.
// The files are sparse (their size is set by truncation), so the tree costs
// inodes but almost no disk space. The same seed gives the same tree.
//
//   volmar-make-tree DIR [--directories N] [--files N] [--seed N]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string Root;
    long Directories = 50'000;
    long Files = 1'000'000;
    unsigned Seed = 1;
};

bool Parse(int argc, char** argv, Options& options)
{
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        auto number = [&](long& target) {
            if (a + 1 >= argc)
                return false;
            char* end = nullptr;
            target = std::strtol(argv[++a], &end, 10);
            return end && *end == '\0' && target >= 0;
        };
        long seed = 0;
        if (arg == "--directories") {
            if (!number(options.Directories))
                return false;
        } else if (arg == "--files") {
            if (!number(options.Files))
                return false;
        } else if (arg == "--seed") {
            if (!number(seed))
                return false;
            options.Seed = static_cast<unsigned>(seed);
        } else if (options.Root.empty() && !arg.empty() && arg[0] != '-') {
            options.Root = arg;
        } else {
            return false;
        }
    }
    return !options.Root.empty();
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fprintf(stderr, "Aufruf: volmar-make-tree VERZEICHNIS [--directories N] [--files N] [--seed N]\n");
        return 2;
    }
    if (::mkdir(options.Root.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "volmar-make-tree: %s: %s\n", options.Root.c_str(), std::strerror(errno));
        return 2;
    }

    std::mt19937_64 random(options.Seed);
    // Directories: each new one goes below a random earlier one, with a bias
    // towards recent ones, which gives real trees' mix of wide and deep parts.
    std::vector<std::string> paths{options.Root};
    paths.reserve(static_cast<std::size_t>(options.Directories) + 1);
    for (long n = 0; n < options.Directories; ++n) {
        const std::size_t count = paths.size();
        std::size_t parent = 0;
        const unsigned choice = random() % 4;
        if (choice == 0)
            parent = random() % count;                                  // anywhere
        else if (choice == 1)
            parent = count - 1 - random() % std::min<std::size_t>(count, 8); // near the newest
        else
            parent = random() % std::min<std::size_t>(count, 64 + count / 50); // near the top
        std::string path = paths[parent] + "/dir" + std::to_string(n);
        if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "volmar-make-tree: %s: %s\n", path.c_str(), std::strerror(errno));
            return 1;
        }
        paths.push_back(std::move(path));
    }

    // Files: spread over all directories, a few directories get many.
    std::uniform_real_distribution<double> logSize(0.0, 24.0);
    for (long n = 0; n < options.Files; ++n) {
        std::size_t where = random() % paths.size();
        if (random() % 10 == 0)
            where = random() % std::min<std::size_t>(paths.size(), 200);
        const std::string path = paths[where] + "/file" + std::to_string(n) + ".dat";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::fprintf(stderr, "volmar-make-tree: %s: %s\n", path.c_str(), std::strerror(errno));
            return 1;
        }
        const auto size = static_cast<off_t>(std::exp2(logSize(random))) - 1;
        if (size > 0 && ::ftruncate(fd, size) != 0) {
            std::fprintf(stderr, "volmar-make-tree: %s: %s\n", path.c_str(), std::strerror(errno));
            ::close(fd);
            return 1;
        }
        ::close(fd);
    }
    std::printf("%ld Verzeichnisse und %ld Dateien unter %s\n", options.Directories, options.Files,
                options.Root.c_str());
    return 0;
}
