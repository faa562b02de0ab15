#include "tree/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "base/system_error.h"
#include "base/write_all.h"

namespace volmar {

namespace {

// A descriptor closed when it goes out of scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { Reset(); }
    Fd(Fd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_fd = other.m_fd;
            other.m_fd = -1;
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    [[nodiscard]] int Get() const { return m_fd; }
    [[nodiscard]] bool Valid() const { return m_fd >= 0; }
    void Reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

constexpr int DirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

TrashOutcome Refused(TrashProblem problem, int error = 0)
{
    TrashOutcome outcome;
    outcome.Problem = problem;
    outcome.Error = error;
    return outcome;
}

// The problem a failed rename or write with `error` means.
TrashProblem ProblemOfError(int error)
{
    switch (error) {
    case EROFS:
        return TrashProblem::ReadOnly;
    case EACCES:
    case EPERM:
        return TrashProblem::NoPermission;
    case ENOENT:
        return TrashProblem::Gone;
    case EXDEV:
        return TrashProblem::NoTrash;
    default:
        return TrashProblem::Failed;
    }
}

// `name` below the directory `path`.
std::string Joined(const std::string& path, const std::string& name)
{
    return !path.empty() && path.back() == '/' ? path + name : path + "/" + name;
}

// Where the open directory `fd` lies in this process's view of the tree.
std::string PathOfDescriptor(int fd)
{
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string path(4096, '\0');
    const ssize_t n = ::readlink(link.c_str(), path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size())
        return {};
    path.resize(static_cast<std::size_t>(n));
    return path;
}

// Why opening the directory `name` below `dirFd` failed with `error`.
TrashProblem ProblemOnTheWay(int dirFd, const char* name, int error)
{
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return TrashProblem::SymbolicLink;
    if (error == ENOENT || error == ENOTDIR)
        return error == ENOENT ? TrashProblem::Gone : TrashProblem::Replaced;
    return ProblemOfError(error);
}

// Opens or makes the directory `name` below `dirFd` (mode 0700); a link in
// its place is followed only where `followLink`. -1 with errno set.
int OpenOrMakeDirectory(int dirFd, const char* name, bool followLink = false)
{
    const int flags = followLink ? DirectoryFlags & ~O_NOFOLLOW : DirectoryFlags;
    int fd = ::openat(dirFd, name, flags);
    if (fd < 0 && errno == ENOENT) {
        if (::mkdirat(dirFd, name, 0700) != 0 && errno != EEXIST)
            return -1;
        fd = ::openat(dirFd, name, flags);
    }
    return fd;
}

// Opens or makes every directory of the absolute `path`. The home trash is
// the user's own: where its directories are links (a data folder kept on
// another disk), they are followed, as the user set them.
Fd OpenOrMakePath(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return Fd();
    Fd dir(::open("/", DirectoryFlags));
    std::size_t start = 1;
    while (dir.Valid() && start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (!part.empty())
            dir = Fd(OpenOrMakeDirectory(dir.Get(), part.c_str(), true));
        start = end + 1;
    }
    return dir;
}

// A trash directory with its "files" and "info" directories open, and the
// top directory its Path lines are relative to (empty: absolute paths).
struct OpenTrash {
    Fd Files;
    Fd Info;
    std::string Path;
    std::string RelativeTo;
};

// Opens "files" and "info" in the trash directory `trashFd` (made where
// missing); false with errno set when it cannot be used.
bool OpenTrashParts(int trashFd, OpenTrash& trash)
{
    trash.Files = Fd(OpenOrMakeDirectory(trashFd, "files"));
    if (!trash.Files.Valid())
        return false;
    trash.Info = Fd(OpenOrMakeDirectory(trashFd, "info"));
    return trash.Info.Valid();
}

// The home trash, when it lies on the file system `device`. false with
// `error` 0 when it lies elsewhere.
bool HomeTrashOn(dev_t device, const TrashPlaces& places, OpenTrash& trash, int& error)
{
    error = 0;
    if (places.HomeTrash.empty() || places.HomeTrash[0] != '/')
        return false;
    // The device of the home trash, or of the nearest directory above it
    // that exists: a trash not made yet comes onto that file system.
    std::string probe = places.HomeTrash;
    struct stat st {};
    while (::stat(probe.c_str(), &st) != 0) {
        const std::size_t slash = probe.find_last_of('/');
        if (slash == std::string::npos || probe == "/")
            return false;
        probe = slash == 0 ? std::string("/") : probe.substr(0, slash);
    }
    if (st.st_dev != device)
        return false;
    Fd home = OpenOrMakePath(places.HomeTrash);
    if (!home.Valid() || !OpenTrashParts(home.Get(), trash)) {
        error = errno;
        return false;
    }
    trash.Path = places.HomeTrash;
    return true;
}

// Which mount the open directory `fd` lies on: its mount id where the
// kernel tells it (a bind mount has the device of the mount it shows),
// else its device; false when it cannot be looked at.
bool MountOf(int fd, std::uint64_t& mount, std::uint64_t& inode)
{
    struct statx st {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &st) != 0)
        return false;
    inode = st.stx_ino;
    mount = (st.stx_mask & STATX_MNT_ID) != 0 ? st.stx_mnt_id
                                              : static_cast<std::uint64_t>(makedev(st.stx_dev_major, st.stx_dev_minor));
    return true;
}

// The top directory of the mount `dirFd` lies on: the highest directory
// above it on the same mount, found through "..".
Fd TopOfMount(int dirFd)
{
    std::uint64_t mount = 0;
    std::uint64_t inode = 0;
    if (!MountOf(dirFd, mount, inode))
        return Fd();
    Fd top(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
    for (;;) {
        Fd up(::openat(top.Get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::uint64_t upMount = 0;
        std::uint64_t upInode = 0;
        if (!up.Valid() || !MountOf(up.Get(), upMount, upInode) || upMount != mount)
            return top;
        if (upInode == inode)
            return top; // "/" is its own parent
        inode = upInode;
        top = std::move(up);
    }
}

// The trash at the top of the mount of `parentFd`: $topdir/.Trash/$uid where
// $topdir/.Trash is a real directory with the sticky bit, else
// $topdir/.Trash-$uid (both made where missing, and owned by the user).
bool TopTrashOf(int parentFd, const TrashPlaces& places, OpenTrash& trash, int& error)
{
    Fd top = TopOfMount(parentFd);
    if (!top.Valid()) {
        error = errno;
        return false;
    }
    const std::string uid = std::to_string(places.Uid);
    Fd dir;
    struct stat st {};
    if (::fstatat(top.Get(), ".Trash", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)
        && (st.st_mode & S_ISVTX) != 0) {
        Fd shared(::openat(top.Get(), ".Trash", DirectoryFlags));
        if (shared.Valid())
            dir = Fd(OpenOrMakeDirectory(shared.Get(), uid.c_str()));
        if (dir.Valid())
            trash.Path = Joined(PathOfDescriptor(top.Get()), ".Trash/" + uid);
    }
    if (!dir.Valid()) {
        const std::string own = ".Trash-" + uid;
        dir = Fd(OpenOrMakeDirectory(top.Get(), own.c_str()));
        if (!dir.Valid()) {
            error = errno;
            return false;
        }
        trash.Path = Joined(PathOfDescriptor(top.Get()), own);
    }
    // Someone else's directory under the user's name is no trash of his.
    if (::fstat(dir.Get(), &st) != 0 || st.st_uid != places.Uid) {
        error = EACCES;
        return false;
    }
    if (!OpenTrashParts(dir.Get(), trash)) {
        error = errno;
        return false;
    }
    trash.RelativeTo = PathOfDescriptor(top.Get());
    return true;
}

std::string DeletionDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The Path line's value for the entry at `fullPath` in `trash`.
std::string InfoPath(const OpenTrash& trash, const std::string& fullPath)
{
    const std::string& top = trash.RelativeTo;
    if (top.empty())
        return fullPath;
    if (top == "/")
        return fullPath.substr(1);
    if (fullPath.size() > top.size() && fullPath.compare(0, top.size(), top) == 0 && fullPath[top.size()] == '/')
        return fullPath.substr(top.size() + 1);
    return fullPath;
}

// The name of try `n` for `name` in a trash: the name itself, then with
// ".2", ".3", ... Cut (at a character's start) so that the name with
// ".trashinfo" still fits in one directory entry; the whole name stays in
// the Path line.
std::string TrashName(const std::string& name, int n)
{
    constexpr std::size_t Room = 255 - sizeof(".trashinfo") + 1;
    const std::string suffix = n == 1 ? std::string() : "." + std::to_string(n);
    std::string base = name;
    if (base.size() + suffix.size() > Room) {
        base.resize(Room - suffix.size());
        while (!base.empty() && (static_cast<unsigned char>(base.back()) & 0xC0) == 0x80)
            base.pop_back();
        if (!base.empty() && static_cast<unsigned char>(base.back()) >= 0xC0)
            base.pop_back();
    }
    return base + suffix;
}

// Writes the .trashinfo of a free name in `trash` for `name` and moves the
// entry there.
TrashOutcome MoveInto(OpenTrash& trash, int parentFd, const std::string& name, const std::string& fullPath)
{
    const std::string info = "[Trash Info]\nPath=" + PercentEncodedPath(InfoPath(trash, fullPath))
                             + "\nDeletionDate=" + DeletionDate() + "\n";
    for (int n = 1; n < 10000; ++n) {
        const std::string candidate = TrashName(name, n);
        const std::string infoName = candidate + ".trashinfo";
        Fd infoFd(::openat(trash.Info.Get(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           0600));
        if (!infoFd.Valid()) {
            if (errno == EEXIST)
                continue;
            return Refused(ProblemOfError(errno), errno);
        }
        struct stat st {};
        int error = ::fstatat(trash.Files.Get(), candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? EEXIST : 0;
        if (error == 0)
            error = WriteAll(infoFd.Get(), info);
        if (error == 0 && ::fsync(infoFd.Get()) != 0)
            error = errno;
        if (error == 0 && ::renameat2(parentFd, name.c_str(), trash.Files.Get(), candidate.c_str(), RENAME_NOREPLACE) != 0)
            error = errno;
        if (error == 0) {
            TrashOutcome moved;
            moved.TrashedAs = trash.Path + "/files/" + candidate;
            moved.InfoFile = trash.Path + "/info/" + infoName;
            return moved;
        }
        ::unlinkat(trash.Info.Get(), infoName.c_str(), 0);
        if (error != EEXIST)
            return Refused(ProblemOfError(error), error);
    }
    return Refused(TrashProblem::Failed, EEXIST);
}

}  // namespace

TrashPlaces TrashPlacesOfUser()
{
    TrashPlaces places;
    places.Uid = static_cast<unsigned>(::getuid());
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (data && data[0] == '/')
        places.HomeTrash = std::string(data) + "/Trash";
    else if (home && home[0] == '/')
        places.HomeTrash = std::string(home) + "/.local/share/Trash";
    return places;
}

std::string PercentEncodedPath(const std::string& path)
{
    static const char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-'
                           || b == '.' || b == '_' || b == '~' || b == '/';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += Hex[b >> 4];
            out += Hex[b & 15];
        }
    }
    return out;
}

TrashOutcome MoveToTrash(const TrashSubject& subject, const TrashPlaces& places)
{
    if (subject.Names.empty())
        return Refused(TrashProblem::DriveRoot);
    if (subject.Inode == 0)
        return Refused(TrashProblem::Replaced);
    Fd dir(::open(subject.RootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.Valid())
        return Refused(errno == ENOENT ? TrashProblem::Gone : ProblemOfError(errno), errno);
    for (std::size_t k = 0; k + 1 < subject.Names.size(); ++k) {
        const char* name = subject.Names[k].c_str();
        Fd below(::openat(dir.Get(), name, DirectoryFlags));
        if (!below.Valid()) {
            const int error = errno;
            return Refused(ProblemOnTheWay(dir.Get(), name, error), error);
        }
        dir = std::move(below);
    }
    const std::string& name = subject.Names.back();
    struct stat st {};
    if (::fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Refused(errno == ENOENT ? TrashProblem::Gone : ProblemOfError(errno), errno);
    if (S_ISLNK(st.st_mode))
        return Refused(TrashProblem::SymbolicLink);
    const bool kindFits = subject.Directory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
    if (!kindFits || st.st_dev != subject.Device || st.st_ino != subject.Inode)
        return Refused(TrashProblem::Replaced);

    // The path the kernel gives the directory reached; past its limit of a
    // page, the path the names spell.
    std::string parentPath = PathOfDescriptor(dir.Get());
    if (parentPath.empty()) {
        parentPath = subject.RootPath;
        for (std::size_t k = 0; k + 1 < subject.Names.size(); ++k)
            parentPath = Joined(parentPath, subject.Names[k]);
    }
    const std::string fullPath = Joined(parentPath, name);
    TrashOutcome outcome;
    OpenTrash home;
    int error = 0;
    const bool homeFits = HomeTrashOn(st.st_dev, places, home, error);
    if (homeFits)
        outcome = MoveInto(home, dir.Get(), name, fullPath);
    // The home trash on another mount of the same file system (a bind
    // mount) cannot take it by a rename; the mount's own trash can.
    if (!homeFits || (outcome.Problem == TrashProblem::NoTrash && outcome.Error == EXDEV)) {
        OpenTrash top;
        if (!TopTrashOf(dir.Get(), places, top, error))
            return Refused(error == EROFS ? TrashProblem::ReadOnly : TrashProblem::NoTrash, error);
        outcome = MoveInto(top, dir.Get(), name, fullPath);
    }
    if (outcome.Problem == TrashProblem::None)
        outcome.Size = static_cast<std::int64_t>(st.st_size);
    return outcome;
}

std::string TrashProblemText(const TrashOutcome& outcome, const std::string& shownPath)
{
    const std::string quoted = "\u201E" + shownPath + "\u201C";
    const std::string unchanged = " Es wurde nichts verändert.";
    const std::string reason = outcome.Error != 0 ? " (" + SystemErrorText(outcome.Error) + ")" : std::string();
    switch (outcome.Problem) {
    case TrashProblem::None:
        return {};
    case TrashProblem::DriveRoot:
        return "Das Stammverzeichnis des Laufwerks kann nicht in den Papierkorb verschoben werden." + unchanged;
    case TrashProblem::Gone:
        return quoted + " gibt es nicht mehr." + unchanged;
    case TrashProblem::Replaced:
        return quoted + " ist nicht mehr das Verzeichnis, das eingelesen wurde, und wird darum nicht in den "
                        "Papierkorb verschoben. Lesen Sie den Zweig neu ein."
               + unchanged;
    case TrashProblem::SymbolicLink:
        return quoted + " führt über einen symbolischen Verweis und wird darum nicht in den Papierkorb verschoben."
               + unchanged;
    case TrashProblem::NoTrash:
        return "Auf dem Laufwerk von " + quoted + " gibt es keinen Papierkorb, der es aufnehmen kann" + reason
               + "." + unchanged;
    case TrashProblem::ReadOnly:
        return quoted + " liegt auf einem schreibgeschützten Laufwerk und kann nicht in den Papierkorb verschoben "
                        "werden."
               + unchanged;
    case TrashProblem::NoPermission:
        return "Keine Berechtigung, " + quoted + " in den Papierkorb zu verschieben." + unchanged;
    case TrashProblem::Failed:
        break;
    }
    return quoted + " lässt sich nicht in den Papierkorb verschieben" + reason + "." + unchanged;
}

}  // namespace volmar
