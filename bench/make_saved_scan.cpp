// Writes a synthetic saved scan in the export format of volmar-report to
// standard output, without touching a disk: a tree of directories with a
// fan-out of ten, files spread evenly over them, names of realistic length
// and sizes drawn from a seeded generator. bench/saved_scan.sh reads such
// files with volmar-report, ncdu and gdu.
//
//   volmar-make-saved-scan FILES [--seed N] [--grow PERCENT]
//
// --grow makes a later state of the same tree: every file gets its size
// again, then PERCENT of them are grown, so that two files of one seed
// differ in the sizes of some files and nothing else.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

struct Options {
    long Files = 0;
    unsigned long Seed = 1;
    int Grow = 0;
};

constexpr int FilesPerDirectory = 20;
constexpr int FanOut = 10;

class Writer {
public:
    explicit Writer(const Options& options) : m_options(options), m_random(options.Seed), m_grow(options.Seed + 1) {}

    void Run()
    {
        std::printf("[1,2,{\"progname\":\"volmar-report\",\"progver\":\"1.00\",\"timestamp\":1798110000,"
                    "\"volmar_cluster_size\":4096},\n[{\"name\":\"/srv/synthetic\",\"asize\":4096,\"dsize\":4096,"
                    "\"dev\":2049,\"ino\":2}");
        m_left = m_options.Files;
        while (m_left > 0)
            Directory(1);
        std::printf("]]\n");
    }

private:
    // One directory with its files and, while files are left, FanOut
    // subdirectories down to a depth of five.
    void Directory(int depth)
    {
        if (depth > 1)
            std::printf(",\n[{\"name\":\"Verzeichnis %06ld\",\"asize\":4096,\"dsize\":4096,\"ino\":%ld}",
                        m_directories++, ++m_inode);
        for (int f = 0; f < FilesPerDirectory && m_left > 0; ++f, --m_left) {
            std::uint64_t size = m_random() % 200'000;
            if (m_options.Grow > 0 && static_cast<int>(m_grow() % 100) < m_options.Grow)
                size += 1'000'000;
            std::printf(",\n{\"name\":\"datei-%08ld.dat\",\"asize\":%llu,\"dsize\":%llu,\"ino\":%ld}", m_left, 
                        static_cast<unsigned long long>(size),
                        static_cast<unsigned long long>((size + 4095) / 4096 * 4096), ++m_inode);
        }
        if (depth < 5)
            for (int d = 0; d < FanOut && m_left > 0; ++d)
                Directory(depth + 1);
        if (depth > 1)
            std::printf("]");
    }

    const Options& m_options;
    std::mt19937_64 m_random;
    std::mt19937_64 m_grow;
    long m_left = 0;
    long m_directories = 0;
    long m_inode = 2;
};

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int a = 1; a < argc; ++a) {
        if (!std::strcmp(argv[a], "--seed") && a + 1 < argc)
            options.Seed = std::strtoul(argv[++a], nullptr, 10);
        else if (!std::strcmp(argv[a], "--grow") && a + 1 < argc)
            options.Grow = std::atoi(argv[++a]);
        else
            options.Files = std::atol(argv[a]);
    }
    if (options.Files <= 0) {
        std::fprintf(stderr, "Aufruf: volmar-make-saved-scan DATEIEN [--seed N] [--grow PROZENT]\n");
        return 2;
    }
    Writer(options).Run();
    return 0;
}
