#include "base/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/child_process.h"

namespace volmar {

namespace {

// `path` made absolute, so that the parent that may remove the temporary
// file after an interrupt finds it whatever the folder it runs in.
[[nodiscard]] std::string Absolute(const std::string& path)
{
    if (!path.empty() && path.front() == '/')
        return path;
    std::vector<char> cwd(4096);
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
        if (errno != ERANGE)
            return path;
        cwd.resize(cwd.size() * 2);
    }
    std::string absolute = cwd.data();
    if (absolute.back() != '/')
        absolute += '/';
    return absolute + path;
}

// The file a symbolic link leads to, so that the link stays a link and its
// target is what gets replaced; the path itself when it is no link or leads
// nowhere that exists.
[[nodiscard]] std::string LinkTarget(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    std::string target = real;
    std::free(real);
    return target;
}

// The descriptor `path` names as /dev/stdout, /dev/stderr, /dev/fd/N or
// /proc/self/fd/N, when this process has it open; -1 otherwise.
[[nodiscard]] int NamedDescriptor(const std::string& path)
{
    int fd = -1;
    if (path == "/dev/stdout")
        fd = STDOUT_FILENO;
    else if (path == "/dev/stderr")
        fd = STDERR_FILENO;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::size_t length = std::strlen(prefix);
        if (path.size() > length && path.compare(0, length, prefix) == 0
            && path.find_first_not_of("0123456789", length) == std::string::npos && path.size() - length < 9)
            fd = std::atoi(path.c_str() + length);
    }
    return fd >= 0 && ::fcntl(fd, F_GETFD) >= 0 ? fd : -1;
}

}  // namespace

ReplacingFile::~ReplacingFile()
{
    Abandon();
}

int ReplacingFile::Open(const std::string& path)
{
    Abandon();
    // A descriptor named by its path is written through, at its own place:
    // replacing the file behind it, or opening it anew at its start, would
    // lose what others write to it before and after.
    if (const int inherited = NamedDescriptor(path); inherited >= 0) {
        m_direct = true;
        m_path = path;
        m_fd = ::fcntl(inherited, F_DUPFD_CLOEXEC, 0);
        return m_fd < 0 ? errno : 0;
    }
    // Nothing under /dev or /proc is replaced by a file of its own.
    if (path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0) {
        m_direct = true;
        m_path = path;
        m_fd = ::open(m_path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        return m_fd < 0 ? errno : 0;
    }
    m_path = Absolute(LinkTarget(path));
    const std::size_t slash = m_path.rfind('/');
    m_folder = slash == 0 ? std::string("/") : m_path.substr(0, slash);
    const std::string base = m_path.substr(slash + 1);
    struct stat st {};
    const bool exists = ::stat(m_path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        m_direct = true;
        m_fd = ::open(m_path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        return m_fd < 0 ? errno : 0;
    }
    if (base.empty() || (exists && S_ISDIR(st.st_mode)))
        return EISDIR;
    m_direct = false;
    m_replaces = exists;
    std::string name = m_folder + "/." + base + ".XXXXXX";
    m_fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_fd < 0)
        return errno;
    m_temporary = name;
    if (!RemoveAfterInterrupt(m_temporary)) {
        Abandon();
        return ENAMETOOLONG;
    }
    // The file gets the permissions a new file gets (or those of the file
    // it replaces, and its owner where this process may give it).
    if (exists) {
        (void)::fchown(m_fd, st.st_uid, st.st_gid);
        (void)::fchmod(m_fd, st.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        (void)::fchmod(m_fd, 0666 & ~mask);
    }
    return 0;
}

int ReplacingFile::Commit()
{
    if (m_fd < 0)
        return EBADF;
    int error = 0;
    // An existing file is replaced only by one whose bytes are on the disk,
    // so that a power cut cannot leave an empty file in its place.
    if (!m_direct && m_replaces && ::fdatasync(m_fd) != 0)
        error = errno;
    if (::close(m_fd) != 0 && error == 0)
        error = errno;
    m_fd = -1;
    if (m_direct)
        return error;
    if (error == 0 && ::rename(m_temporary.c_str(), m_path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        Abandon();
        return error;
    }
    m_temporary.clear();
    KeepAfterInterrupt();
    return 0;
}

void ReplacingFile::Abandon()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.empty()) {
        (void)::unlink(m_temporary.c_str());
        m_temporary.clear();
        KeepAfterInterrupt();
    }
}

}  // namespace volmar
