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

// Layout of the kernel's struct linux_dirent64.
constexpr std::size_t RecordLengthOffset = offsetof(struct dirent64, d_reclen);
constexpr std::size_t RecordNameOffset = offsetof(struct dirent64, d_name);

class SystemReader final : public DirectoryReader {
public:
    // Takes ownership of `fd`. The listing is read whole at the first Next(),
    // so that the reader holds one descriptor and the names of this directory
    // only, and a reader opened merely to reach a subdirectory reads nothing.
    SystemReader(std::shared_ptr<ListerState> state, int fd) : m_state(std::move(state)), m_fd(fd) {}

    ~SystemReader() override { ::close(m_fd); }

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
            if (::fstatat(m_fd, name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0)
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
        const int fd = ::openat(m_fd, childName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        struct stat st {};
        if (!checked && (::fstat(fd, &st) != 0 || st.st_dev != m_state->rootDevice)) {
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<SystemReader>(m_state, fd);
    }

private:
    void Load()
    {
        m_loaded = true;
        std::vector<char>& scratch = m_state->scratch;
        for (;;) {
            const ssize_t n = getdents64(m_fd, scratch.data(), scratch.size());
            if (n <= 0)
                break; // the end, or a read error, which ends the listing too
            m_records.insert(m_records.end(), scratch.data(), scratch.data() + n);
        }
    }

    std::shared_ptr<ListerState> m_state;
    int m_fd;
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
