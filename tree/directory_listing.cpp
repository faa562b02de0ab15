#include "tree/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

namespace volmar {

namespace {

// What all readers of one lister share: the device of the root, which every
// directory must lie on, and the buffer the kernel writes directory records
// into (one buffer for all, since only one directory is read at a time).
struct ListerState {
    dev_t rootDevice = 0;
    std::vector<char> scratch = std::vector<char>(128 * 1024);
};

// The descriptor of one open directory. A reader deep in a tree may take the
// descriptor of its parent when the process has run out of descriptors (a
// tree deeper than the limit of open files); the parent is idle until that
// reader is done, and the reader opens the parent again through ".." before
// it closes its own.
struct DirectoryHandle {
    int fd = -1;
    bool released = false; // the descriptor was taken; `device`/`inode` tell what to reopen
    bool alive = true;     // false once the owning reader is gone
    dev_t device = 0;
    ino_t inode = 0;
};

[[nodiscard]] bool OutOfDescriptors(int error)
{
    return error == EMFILE || error == ENFILE;
}

// Layout of the kernel's struct linux_dirent64.
constexpr std::size_t RecordLengthOffset = offsetof(struct dirent64, d_reclen);
constexpr std::size_t RecordNameOffset = offsetof(struct dirent64, d_name);

class SystemReader final : public DirectoryReader {
public:
    // Takes ownership of `fd`; `parent` is the handle of the reader that
    // opened this one. The listing is read whole at the first Next(),
    // so that the reader holds one descriptor and the names of this directory
    // only, and a reader opened merely to reach a subdirectory reads nothing.
    SystemReader(std::shared_ptr<ListerState> state, int fd, std::shared_ptr<DirectoryHandle> parent = nullptr)
        : m_state(std::move(state)), m_handle(std::make_shared<DirectoryHandle>()), m_parent(std::move(parent))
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
        if (!m_loaded)
            Load();
        while (m_position < m_records.size()) {
            const char* record = m_records.data() + m_position;
            unsigned short length = 0;
            std::memcpy(&length, record + RecordLengthOffset, sizeof length);
            if (length == 0)
                break;
            m_position += length;
            const char* name = record + RecordNameOffset;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;

            struct stat st {};
            if (::fstatat(m_handle->fd, name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0)
                continue; // vanished, or cannot be looked at
            if (S_ISDIR(st.st_mode)) {
                if (st.st_dev != m_state->rootDevice)
                    continue; // a mount point: another drive
                item.kind = ItemKind::Directory;
                item.size = 0;
                m_checkedDirectory = name;
            } else {
                item.kind = ItemKind::File;
                item.size = static_cast<std::int64_t>(st.st_size);
            }
            item.name = std::string_view(name);
            return true;
        }
        return false;
    }

    std::unique_ptr<DirectoryReader> OpenChild(std::string_view name) override
    {
        // The directory Next() has just looked at is known to lie on the
        // root's file system; any other name is checked once it is open.
        const bool checked = name.data() == m_checkedDirectory;
        const std::string childName(name);
        int fd = OpenDirectoryAt(childName);
        if (fd < 0 && OutOfDescriptors(errno) && ReleaseParent())
            fd = OpenDirectoryAt(childName);
        if (fd < 0)
            return nullptr;
        struct stat st {};
        if (!checked && (::fstat(fd, &st) != 0 || st.st_dev != m_state->rootDevice)) {
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<SystemReader>(m_state, fd, m_handle);
    }

private:
    int OpenDirectoryAt(const std::string& name) const
    {
        return ::openat(m_handle->fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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
        parent->device = st.st_dev;
        parent->inode = st.st_ino;
        ::close(parent->fd);
        parent->fd = -1;
        parent->released = true;
        return true;
    }

    // Gives the parent its descriptor back. If ".." is no longer the parent
    // (the directory was moved meanwhile), the rest of the parent counts as
    // unreadable.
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
        if (::fstat(fd, &st) != 0 || st.st_dev != parent.device || st.st_ino != parent.inode) {
            ::close(fd);
            return;
        }
        parent.fd = fd;
    }

    void Load()
    {
        m_loaded = true;
        std::vector<char>& scratch = m_state->scratch;
        for (;;) {
            const ssize_t n = getdents64(m_handle->fd, scratch.data(), scratch.size());
            if (n <= 0)
                break; // the end, or a read error, which ends the listing too
            m_records.insert(m_records.end(), scratch.data(), scratch.data() + n);
        }
    }

    std::shared_ptr<ListerState> m_state;
    std::shared_ptr<DirectoryHandle> m_handle;
    std::shared_ptr<DirectoryHandle> m_parent; // nullptr for the root
    bool m_loaded = false;
    const char* m_checkedDirectory = nullptr; // name of the directory Next() delivered last
    std::vector<char> m_records;
    std::size_t m_position = 0;
};

class SystemLister final : public DirectoryLister {
public:
    std::unique_ptr<DirectoryReader> OpenRoot(const std::string& path, int* error) override
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            if (error)
                *error = errno;
            return nullptr;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            if (error)
                *error = errno;
            ::close(fd);
            return nullptr;
        }
        auto state = std::make_shared<ListerState>();
        state->rootDevice = st.st_dev;
        return std::make_unique<SystemReader>(std::move(state), fd);
    }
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

std::unique_ptr<DirectoryLister> MakeSystemLister()
{
    static const bool raised = (RaiseOpenFileLimit(), true);
    (void)raised;
    return std::make_unique<SystemLister>();
}

}  // namespace volmar
