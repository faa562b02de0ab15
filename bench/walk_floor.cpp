// The floor of a scan on this machine: threads that list every directory of
// a tree and look at every entry (getdents64 and statx, as the scan does)
// with nothing else, in no order, with no budget and no tree kept. No
// ordered scan can be faster; bench/compare.sh sets VOLMAR's scans against
// it. Prints the entries and their bytes, so that its work is not for
// nothing.
//
//   volmar-walk-floor DIR [THREADS]   (THREADS: default one per core it may use)
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Record {
    std::uint64_t Inode;
    std::int64_t Offset;
    unsigned short Length;
    unsigned char Type;
    char Name[1];
};

// The directories still to list, as open descriptors, and the threads at
// work: the walk is over when none is left and nobody can find more.
class Walk {
public:
    explicit Walk(int root) { m_open.push_back(root); }

    void Run()
    {
        std::vector<char> buffer(64 * 1024);
        std::vector<int> found;
        for (;;) {
            int fd = -1;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_ready.wait(lock, [&] { return !m_open.empty() || m_busy == 0; });
                if (m_open.empty())
                    break;
                fd = m_open.back();
                m_open.pop_back();
                ++m_busy;
            }
            found.clear();
            List(fd, buffer, found);
            ::close(fd);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open.insert(m_open.end(), found.begin(), found.end());
            --m_busy;
            m_ready.notify_all();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ready.notify_all();
    }

    std::atomic<std::uint64_t> Entries{0};
    std::atomic<std::uint64_t> Bytes{0};

private:
    void List(int fd, std::vector<char>& buffer, std::vector<int>& found)
    {
        std::uint64_t entries = 0;
        std::uint64_t bytes = 0;
        for (;;) {
            const long n = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
            if (n <= 0)
                break;
            for (long at = 0; at < n;) {
                const auto* record = reinterpret_cast<const Record*>(buffer.data() + at);
                at += record->Length;
                const char* name = record->Name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                    continue;
                struct statx st {};
                if (::statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                            STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_BLOCKS | STATX_INO | STATX_NLINK, &st)
                    != 0)
                    continue;
                ++entries;
                bytes += st.stx_size;
                if (S_ISDIR(st.stx_mode)) {
                    const int child = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                    if (child >= 0)
                        found.push_back(child);
                }
            }
        }
        Entries += entries;
        Bytes += bytes;
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::vector<int> m_open;
    int m_busy = 0;
};

// The cores this process may run on (taskset narrows them), as the scan counts them.
unsigned Cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return ::sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set))
                                                         : Cores();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "Aufruf: volmar-walk-floor VERZEICHNIS [FÄDEN]\n");
        return 2;
    }
    const int root = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        std::perror(argv[1]);
        return 2;
    }
    const unsigned threads = argc == 3 ? static_cast<unsigned>(std::max(1, std::atoi(argv[2])))
                                       : Cores();
    Walk walk(root);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] { walk.Run(); });
    for (std::thread& thread : pool)
        thread.join();
    std::printf("%llu Einträge, %llu Bytes\n", static_cast<unsigned long long>(walk.Entries.load()),
                static_cast<unsigned long long>(walk.Bytes.load()));
    return 0;
}
