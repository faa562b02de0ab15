#include "tree/directory_listing.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "tree/listing_rules.h"
#include "tree/read_ahead_lister.h"

namespace volmar {

namespace {

using listing::Identity;
using listing::MountPlace;
using listing::RootRules;

// What all readers of one scan share: the rules of its mount and the buffer
// the kernel writes directory records into (one buffer for all, since only
// one directory is read at a time).
struct ListerState {
    RootRules rules;
    std::vector<char> scratch = std::vector<char>(listing::RecordBufferSize);
};

// The descriptor of one open directory. A reader deep in a tree may take the
// descriptor of its parent when the process has run out of descriptors (a
// tree deeper than the limit of open files); the parent is idle until that
// reader is done, and the reader opens the parent again through ".." (at the
// position its listing had reached) before it closes its own.
struct DirectoryHandle {
    int fd = -1;
    bool released = false; // the descriptor was taken; `id` and `offset` tell what to reopen
    bool alive = true;     // false once the owning reader is gone
    Identity id;
    off_t offset = 0;
};

[[nodiscard]] bool OutOfDescriptors(int error)
{
    return error == EMFILE || error == ENFILE;
}

// Reads one directory in the caller's thread, one buffer of records at a
// time.
class SystemReader final : public DirectoryReader {
public:
    // Takes ownership of `fd`; `parent` is the handle of the reader that
    // opened this one, `place` the directory's place among the mount points.
    SystemReader(std::shared_ptr<ListerState> state, int fd, const MountPlace* place,
                 std::shared_ptr<DirectoryHandle> parent = nullptr)
        : m_state(std::move(state)), m_handle(std::make_shared<DirectoryHandle>()), m_parent(std::move(parent)),
          m_place(place)
    {
        m_handle->fd = fd;
    }

    ~SystemReader() override
    {
        if (m_parent && m_parent->alive && m_parent->released)
            ReopenParent();
        m_handle->alive = false;
        if (m_handle->fd >= 0)
            ::close(m_handle->fd);
    }

    SystemReader(const SystemReader&) = delete;
    SystemReader& operator=(const SystemReader&) = delete;

    bool Next(DirectoryItem& item) override
    {
        for (;;) {
            while (m_position < m_names.size()) {
                const char* name = m_names[m_position++];
                listing::Looked looked;
                if (!listing::LookAt(m_handle->fd, name, m_state->rules, m_place, looked))
                    continue;
                item.kind = looked.Kind;
                item.size = looked.Size;
                item.name = std::string_view(name);
                return true;
            }
            if (m_finished || !ReadMore())
                return false;
        }
    }

    std::unique_ptr<DirectoryReader> OpenChild(std::string_view name) override
    {
        // Checked once open: a directory, on the root's mount.
        const std::string childName(name);
        const MountPlace* place = m_place ? m_place->Find(childName) : nullptr;
        int fd = Open(childName);
        if (fd < 0 && OutOfDescriptors(errno) && ReleaseParent())
            fd = Open(childName);
        if (fd < 0)
            return nullptr;
        return std::make_unique<SystemReader>(m_state, fd, place, m_handle);
    }

private:
    int Open(const std::string& name) const
    {
        return listing::OpenSubdirectory(m_handle->fd, name.c_str(), m_state->rules, m_place, Identity{});
    }

    // The next buffer of records; false at the end or on an error.
    bool ReadMore()
    {
        std::vector<char>& scratch = m_state->scratch;
        const long n = m_handle->fd >= 0 ? listing::ReadRecords(m_handle->fd, scratch.data(), scratch.size()) : -1;
        if (n <= 0) {
            m_finished = true;
            return false;
        }
        m_records.assign(scratch.data(), scratch.data() + n);
        m_records.shrink_to_fit();
        m_names.clear();
        listing::ForEachRecord(m_records.data(), m_records.size(), [&](const char* name) { m_names.push_back(name); });
        m_position = 0;
        return true;
    }

    // Frees the parent's descriptor for a child of this directory; the parent
    // is not read again before this reader is gone.
    bool ReleaseParent()
    {
        DirectoryHandle* parent = m_parent.get();
        if (!parent || !parent->alive || parent->released || parent->fd < 0)
            return false;
        struct stat st {};
        if (::fstat(parent->fd, &st) != 0)
            return false;
        parent->id = Identity{st.st_dev, st.st_ino, true};
        parent->offset = ::lseek(parent->fd, 0, SEEK_CUR);
        ::close(parent->fd);
        parent->fd = -1;
        parent->released = true;
        return true;
    }

    // Gives the parent its descriptor back, at the position its listing had
    // reached. If ".." is no longer the parent (the directory was moved
    // meanwhile), the rest of the parent counts as unreadable.
    void ReopenParent()
    {
        DirectoryHandle& parent = *m_parent;
        parent.released = false;
        if (m_handle->fd < 0)
            return;
        const int fd = ::openat(m_handle->fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_dev != parent.id.Device || st.st_ino != parent.id.Inode
            || (parent.offset > 0 && ::lseek(fd, parent.offset, SEEK_SET) < 0)) {
            ::close(fd);
            return;
        }
        parent.fd = fd;
    }

    std::shared_ptr<ListerState> m_state;
    std::shared_ptr<DirectoryHandle> m_handle;
    std::shared_ptr<DirectoryHandle> m_parent; // nullptr for the root
    const MountPlace* m_place;
    std::vector<char> m_records;
    std::vector<const char*> m_names;
    std::size_t m_position = 0;
    bool m_finished = false;
};

class SystemLister final : public DirectoryLister {
public:
    explicit SystemLister(bool mountTableOnly) : m_mountTableOnly(mountTableOnly) {}

    std::unique_ptr<DirectoryReader> OpenRoot(const std::string& path, int* error) override
    {
        auto state = std::make_shared<ListerState>();
        int failure = 0;
        const int fd = listing::OpenRoot(path, m_mountTableOnly, state->rules, failure);
        if (fd < 0) {
            if (error)
                *error = failure;
            return nullptr;
        }
        const MountPlace* place = state->rules.Places.get();
        return std::make_unique<SystemReader>(std::move(state), fd, place);
    }

private:
    bool m_mountTableOnly;
};

void RaiseOpenFileLimit()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? rlim_t{1} << 20 : limit.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

unsigned ReadAheadWorkers(const ListerOptions& options)
{
    unsigned workers = options.Workers;
    if (workers == 0) {
        // The cores this process may run on (taskset narrows them).
        cpu_set_t set;
        CPU_ZERO(&set);
        const unsigned cores = ::sched_getaffinity(0, sizeof set, &set) == 0
                                   ? static_cast<unsigned>(CPU_COUNT(&set))
                                   : std::thread::hardware_concurrency();
        workers = cores < MaxReadAheadWorkers ? cores : MaxReadAheadWorkers;
    }
    return workers <= 1 ? 0 : workers;
}

std::unique_ptr<DirectoryLister> MakeSystemLister(const ListerOptions& options)
{
    static const bool raised = (RaiseOpenFileLimit(), true);
    (void)raised;
    const unsigned workers = ReadAheadWorkers(options);
    if (workers == 0)
        return std::make_unique<SystemLister>(options.MountTableOnly);
    return MakeReadAheadLister(options, workers);
}

}  // namespace volmar
