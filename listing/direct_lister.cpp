#include "listing/direct_lister.h"

#include <unistd.h>
#include <cerrno>
#include <vector>

#include "listing/descriptor_lending.h"
#include "listing/listing_rules.h"

namespace volmar {

namespace {

using listing::Identity;
using listing::MountPlace;
using listing::RootRules;

// What all readers of one scan share: the rules of its mount and the buffer
// the kernel writes directory records into (one buffer for all, since only
// one directory is read at a time).
struct ListerState {
    RootRules Rules;
    std::vector<char> Scratch = std::vector<char>(listing::RecordBufferSize);
};

// The descriptor of one open directory. A reader deep in a tree may take the
// descriptor of its parent when the process has run out of descriptors (a
// tree deeper than the limit of open files); the parent is idle until that
// reader is done, and the reader opens the parent again through ".." (at the
// position its listing had reached) before it closes its own.
// Only the scanner's thread touches it.
struct DirectoryHandle {
    int Fd = -1;
    bool Released = false; // the descriptor was lent; `Lent` tells what to take back
    bool Alive = true;     // false once the owning reader is gone
    listing::LentDirectory Lent;
};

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
        m_handle->Fd = fd;
    }

    ~SystemReader() override
    {
        if (m_parent && m_parent->Alive && m_parent->Released)
            ReopenParent();
        m_handle->Alive = false;
        if (m_handle->Fd >= 0)
            ::close(m_handle->Fd);
    }

    SystemReader(const SystemReader&) = delete;
    SystemReader& operator=(const SystemReader&) = delete;

    bool Next(DirectoryItem& item) override
    {
        for (;;) {
            while (m_position < m_names.size()) {
                const char* name = m_names[m_position++];
                listing::Looked looked;
                if (!listing::LookAt(m_handle->Fd, name, m_state->Rules, m_place, looked)) {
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
        const int fd = listing::OpenLending([&] { return Open(childName); }, [&] { return ReleaseParent(); });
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
        return listing::OpenSubdirectory(m_handle->Fd, name.c_str(), m_state->Rules, m_place, Identity{});
    }

    // The next buffer of records; false at the end or on an error.
    bool ReadMore()
    {
        std::vector<char>& scratch = m_state->Scratch;
        long n = -1;
        if (m_handle->Fd >= 0)
            n = listing::ReadRecords(m_handle->Fd, scratch.data(), scratch.size());
        else if (m_error == 0)
            m_error = ESTALE; // the descriptor it lent could not be had back
        if (n < 0 && m_handle->Fd >= 0)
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

    // Lends the parent's descriptor to a child of this directory; the
    // parent is not read again before this reader is gone.
    bool ReleaseParent()
    {
        DirectoryHandle* parent = m_parent.get();
        if (!parent || !parent->Alive || parent->Released || parent->Fd < 0)
            return false;
        if (!listing::Lend(parent->Fd, parent->Lent))
            return false;
        parent->Fd = -1;
        parent->Released = true;
        return true;
    }

    // Gives the parent its descriptor back, at the position its listing had
    // reached. If ".." is no longer the parent (the directory was moved
    // meanwhile), the rest of the parent counts as unreadable.
    void ReopenParent()
    {
        DirectoryHandle& parent = *m_parent;
        parent.Released = false;
        parent.Fd = listing::TakeBack(m_handle->Fd, parent.Lent);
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
        const int fd = listing::OpenRoot(path, m_mountTableOnly, state->Rules, failure);
        if (fd < 0) {
            if (error)
                *error = failure;
            return nullptr;
        }
        state->Rules.ListOtherMounts = m_listOtherMounts;
        const MountPlace* place = state->Rules.Places.get();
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
