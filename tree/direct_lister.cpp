#include "tree/direct_lister.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "tree/listing_rules.h"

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
                if (!listing::LookAt(m_handle->fd, name, m_state->rules, m_place, looked)) {
                    if (looked.Error != 0 && m_error == 0)
                        m_error = looked.Error;
                    continue;
                }
                listing::FillItem(looked, name, item);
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
        if (fd < 0) {
            m_childError = errno;
            return nullptr;
        }
        return std::make_unique<SystemReader>(m_state, fd, place, m_handle);
    }

    int Error() const override { return m_error; }
    int ChildError() const override { return m_childError; }

private:
    int Open(const std::string& name) const
    {
        return listing::OpenSubdirectory(m_handle->fd, name.c_str(), m_state->rules, m_place, Identity{});
    }

    // The next buffer of records; false at the end or on an error.
    bool ReadMore()
    {
        std::vector<char>& scratch = m_state->scratch;
        long n = -1;
        if (m_handle->fd >= 0)
            n = listing::ReadRecords(m_handle->fd, scratch.data(), scratch.size());
        else if (m_error == 0)
            m_error = ESTALE; // the descriptor it lent could not be had back
        if (n < 0 && m_handle->fd >= 0)
            m_error = errno;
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
    int m_error = 0;       // the first failure of this listing
    int m_childError = 0;  // why the last OpenChild() gave nullptr
};

class SystemLister final : public DirectoryLister {
public:
    SystemLister(bool mountTableOnly, bool listOtherMounts)
        : m_mountTableOnly(mountTableOnly), m_listOtherMounts(listOtherMounts)
    {
    }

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
        state->rules.ListOtherMounts = m_listOtherMounts;
        const MountPlace* place = state->rules.Places.get();
        return std::make_unique<SystemReader>(std::move(state), fd, place);
    }

private:
    bool m_mountTableOnly;
    bool m_listOtherMounts;
};

}  // namespace

std::unique_ptr<DirectoryLister> MakeDirectLister(const ListerOptions& options)
{
    return std::make_unique<SystemLister>(options.MountTableOnly, options.ListOtherMounts);
}

}  // namespace volmar
