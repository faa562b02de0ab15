// volmar-fuse-fixture: small FUSE file systems that behave as hard storage
// does, for the tests and the benchmarks. Runs in the foreground until it is
// unmounted or killed.
//
//   volmar-fuse-fixture slow SECONDS MOUNTPOINT
//       /slow holds 100 files of 1000 bytes; its listing answers after
//       SECONDS. /quick holds 5 files.
//   volmar-fuse-fixture failing MOUNTPOINT
//       /broken holds 1000 files of 10 bytes, but its listing fails with an
//       I/O error after the first 500. /fine holds 3 files.
//   volmar-fuse-fixture hang MOUNTPOINT
//       /stuck never answers its listing; /fine holds 3 files.
//   volmar-fuse-fixture latency MICROSECONDS BRANCH DEPTH FILES MOUNTPOINT
//       a tree DEPTH levels deep, BRANCH directories in each directory above
//       the last level and FILES files of 100 bytes in every directory; every
//       request is answered after MICROSECONDS (a network share).
//   volmar-fuse-fixture renumber MICROSECONDS BRANCH DEPTH FILES MOUNTPOINT
//       the same tree, but a directory shows a new inode number at every
//       look, as on a file system that numbers what the kernel asks for
//       anew once the kernel forgot it (sshfs, rclone and the like).
//   volmar-fuse-fixture vanishing MOUNTPOINT
//       /gone, /file and /stale are listed and looked at as directories,
//       but opening them fails as if, since they were listed, they had been
//       removed (ENOENT), replaced by a file (ENOTDIR), or forgotten by the
//       server (ESTALE). /fine holds 3 files.
//   volmar-fuse-fixture unlookable MOUNTPOINT
//       /odd lists 10 files of 10 bytes, but a look at f5 fails with an I/O
//       error: the listing is not whole. /fine holds 3 files.
#define FUSE_USE_VERSION 31
#include <fuse.h>
#include <fuse_lowlevel.h>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

enum class Mode { Slow, Failing, Hang, Latency, Renumber, Vanishing, Unlookable };

struct Settings {
    Mode mode = Mode::Slow;
    unsigned seconds = 0;
    unsigned micros = 0;
    unsigned branch = 0;
    unsigned depth = 0;
    unsigned files = 0;
} settings;

// One special directory at the top: its name, its files and their size.
struct Special {
    const char* name;
    unsigned files;
    off_t size;
};

std::vector<Special> Specials()
{
    switch (settings.mode) {
    case Mode::Slow: return {{"slow", 100, 1000}, {"quick", 5, 1000}};
    case Mode::Failing: return {{"broken", 1000, 10}, {"fine", 3, 10}};
    case Mode::Hang: return {{"stuck", 0, 0}, {"fine", 3, 10}};
    case Mode::Latency:
    case Mode::Renumber: return {};
    case Mode::Vanishing: return {{"gone", 0, 0}, {"file", 0, 0}, {"stale", 0, 0}, {"fine", 3, 10}};
    case Mode::Unlookable: return {{"odd", 10, 10}, {"fine", 3, 10}};
    }
    return {};
}

void Wait()
{
    if (settings.micros)
        ::usleep(settings.micros);
}

std::vector<std::string> Split(const char* path)
{
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = path; *p; ++p) {
        if (*p == '/') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += *p;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

// The number in a name "<prefix><number>" below `limit`; -1 otherwise.
long Numbered(const std::string& name, char prefix, unsigned limit)
{
    if (name.size() < 2 || name[0] != prefix)
        return -1;
    char* end = nullptr;
    const long n = std::strtol(name.c_str() + 1, &end, 10);
    if (*end != '\0' || n < 0 || static_cast<unsigned long>(n) >= limit || std::to_string(n) != name.substr(1))
        return -1;
    return n;
}

// What `path` is: 1 a directory, 2 a file (its size in `size`), 0 nothing.
int Kind(const char* path, off_t& size, const Special** special)
{
    const std::vector<std::string> parts = Split(path);
    *special = nullptr;
    if (parts.empty())
        return 1;
    if (settings.mode == Mode::Latency || settings.mode == Mode::Renumber) {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const bool last = i + 1 == parts.size();
            if (i < settings.depth - 1 && Numbered(parts[i], 'd', settings.branch) >= 0) {
                if (last)
                    return 1;
                continue;
            }
            if (last && Numbered(parts[i], 'f', settings.files) >= 0) {
                size = 100;
                return 2;
            }
            return 0;
        }
        return 0;
    }
    static const std::vector<Special> specials = Specials();
    for (const Special& s : specials) {
        if (parts[0] != s.name)
            continue;
        *special = &s;
        if (parts.size() == 1)
            return 1;
        if (parts.size() == 2 && Numbered(parts[1], 'f', s.files) >= 0) {
            size = s.size;
            return 2;
        }
    }
    return 0;
}

int GetAttr(const char* path, struct stat* st, struct fuse_file_info*)
{
    Wait();
    off_t size = 0;
    const Special* special = nullptr;
    const int kind = Kind(path, size, &special);
    if (kind == 0)
        return -ENOENT;
    if (settings.mode == Mode::Unlookable && std::strcmp(path, "/odd/f5") == 0)
        return -EIO;
    std::memset(st, 0, sizeof *st);
    st->st_mode = kind == 1 ? S_IFDIR | 0755 : S_IFREG | 0644;
    st->st_nlink = kind == 1 ? 2 : 1;
    st->st_size = kind == 1 ? 4096 : size;
    st->st_blocks = (st->st_size + 511) / 512;
    if (settings.mode == Mode::Renumber) {
        // Files keep a number of their own path; directories get a new one
        // at every look.
        static std::atomic<ino_t> next{1u << 30};
        st->st_ino = kind == 1 ? next.fetch_add(1) : 2 + (std::hash<std::string>{}(path) % (1u << 29));
    }
    return 0;
}

int OpenDir(const char* path, struct fuse_file_info*)
{
    Wait();
    off_t size = 0;
    const Special* special = nullptr;
    if (Kind(path, size, &special) != 1)
        return -ENOTDIR;
    if (special && std::strcmp(special->name, "gone") == 0)
        return -ENOENT;
    if (special && std::strcmp(special->name, "file") == 0)
        return -ENOTDIR;
    if (special && std::strcmp(special->name, "stale") == 0)
        return -ESTALE;
    return 0;
}

// "<prefix><number>", the names of the fixture's entries.
std::string Named(char prefix, unsigned number)
{
    std::string name(1, prefix);
    name += std::to_string(number);
    return name;
}

std::mutex never;
std::condition_variable nobodySignals;

// Lists entries `from` on, one offset each, until the buffer is full.
int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info*,
            enum fuse_readdir_flags)
{
    Wait();
    off_t size = 0;
    const Special* special = nullptr;
    if (Kind(path, size, &special) != 1)
        return -ENOTDIR;
    std::vector<std::string> names;
    unsigned listable = 0;
    if (settings.mode == Mode::Latency || settings.mode == Mode::Renumber) {
        const std::size_t level = Split(path).size();
        if (level < settings.depth - 1)
            for (unsigned d = 0; d < settings.branch; ++d)
                names.push_back(Named('d', d));
        for (unsigned f = 0; f < settings.files; ++f)
            names.push_back(Named('f', f));
        listable = static_cast<unsigned>(names.size());
    } else if (!special) {
        for (const Special& s : Specials())
            names.push_back(s.name);
        listable = static_cast<unsigned>(names.size());
    } else {
        const std::string name = special->name;
        if (name == "stuck") {
            // Never answered: the request stays with this server, and the
            // caller waits in the kernel where no signal reaches it.
            std::fputs("stuck\n", stderr);
            std::fflush(stderr);
            // Given up only when the file system is to end, so that it can
            // be unmounted.
            struct fuse_session* session = fuse_get_session(fuse_get_context()->fuse);
            std::unique_lock<std::mutex> lock(never);
            while (!fuse_session_exited(session))
                nobodySignals.wait_for(lock, std::chrono::milliseconds(100));
            return -EIO;
        }
        if (name == "slow" && offset == 0)
            ::sleep(settings.seconds);
        for (unsigned f = 0; f < special->files; ++f)
            names.push_back(Named('f', f));
        listable = name == "broken" ? 500 : special->files;
        if (name == "broken" && offset >= 500)
            return -EIO;
    }
    for (off_t i = offset; i < static_cast<off_t>(listable); ++i) {
        struct stat st {};
        st.st_mode = names[static_cast<std::size_t>(i)][0] == 'f' ? S_IFREG : S_IFDIR;
        if (fill(buffer, names[static_cast<std::size_t>(i)].c_str(), &st, i + 1, static_cast<fuse_fill_dir_flags>(0)))
            break;
    }
    return 0;
}

void* Init(struct fuse_conn_info*, struct fuse_config* config)
{
    // Looked-up names and attributes stay cached, except on the drive that
    // stands for a network share: there every look goes to the server, as
    // on a share that others change.
    const bool share = settings.mode == Mode::Latency || settings.mode == Mode::Renumber;
    const double cached = share ? 0 : 60;
    config->entry_timeout = cached;
    config->attr_timeout = cached;
    config->negative_timeout = 0;
    // The numbers getattr gives are the ones the kernel shows.
    config->use_ino = settings.mode == Mode::Renumber ? 1 : 0;
    return nullptr;
}

unsigned Number(const char* text)
{
    return static_cast<unsigned>(std::strtoul(text, nullptr, 10));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string mode = argv[1];
    int next = 2;
    if (mode == "slow" && argc == 4) {
        settings.mode = Mode::Slow;
        settings.seconds = Number(argv[next++]);
    } else if (mode == "failing" && argc == 3) {
        settings.mode = Mode::Failing;
    } else if (mode == "hang" && argc == 3) {
        settings.mode = Mode::Hang;
    } else if (mode == "vanishing" && argc == 3) {
        settings.mode = Mode::Vanishing;
    } else if (mode == "unlookable" && argc == 3) {
        settings.mode = Mode::Unlookable;
    } else if ((mode == "latency" || mode == "renumber") && argc == 7) {
        settings.mode = mode == "latency" ? Mode::Latency : Mode::Renumber;
        settings.micros = Number(argv[next++]);
        settings.branch = Number(argv[next++]);
        settings.depth = Number(argv[next++]);
        settings.files = Number(argv[next++]);
        if (settings.depth == 0)
            return 2;
    } else {
        return 2;
    }
    // Ends, unmounting, with the test that started it.
    (void)::prctl(PR_SET_PDEATHSIG, SIGTERM);
    static struct fuse_operations operations {};
    operations.getattr = GetAttr;
    operations.opendir = OpenDir;
    operations.readdir = ReadDir;
    operations.init = Init;
    std::vector<char*> args{argv[0], argv[next], const_cast<char*>("-f"), const_cast<char*>("-o"),
                            const_cast<char*>("fsname=volmarfixture,max_threads=64,max_idle_threads=64")};
    return fuse_main(static_cast<int>(args.size()), args.data(), &operations, nullptr);
}
