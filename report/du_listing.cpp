/*
 * Lists directory sizes in the manner of du. RunDuListing decides whether the target is a saved
 * scan or a live tree; either way a root reader, the root's own facts and its path go to
 * WalkListing. There a Walk sums the tree bottom-up into a ListingResult, whose lines point into
 * one shared string of paths. Finish then sorts and prints the lines, names the unread directories
 * and yields the exit code.
 */
#include "report/du_listing.h"

#include <sys/stat.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <unordered_set>

#include "base/system_error.h"
#include "drives/saturating.h"
#include "listing/lister_factory.h"
#include "listing/listing_rules.h"
#include "report/report_options.h"
#include "report/tree_report.h"
#include "saved/saved_scan_lister.h"
#include "tree/scanner.h"
#include "tree/unread_names.h"

namespace volmar {

namespace {

// Marks a level without a line; passed to AddLine as the parent, it means the root.
inline constexpr std::uint32_t NoLine = 0xFFFFFFFFu;

// The device and inode of a file met under several names.
struct FileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Multiplying the inode before mixing in the device keeps swapped pairs apart: a bare XOR would
// give device 1, inode 2 and device 2, inode 1 the same hash. The product wraps, which is harmless
// for a hash.
struct FileIdentityHash {
    std::size_t operator()(const FileIdentity& id) const noexcept
    {
        return std::hash<std::uint64_t>{}(id.Inode * 0x9E3779B97F4A7C15ull ^ id.Device);
    }
};

// One directory being read. The levels form a stack instead of nested
// calls, so no tree is too deep.
struct Level {
    std::unique_ptr<DirectoryReader> Reader; // nullptr: could not be read, counts its own size alone
    // What the walk reads through. For the root it points to the caller's reader while Reader
    // stays null, so code must test Raw, not Reader, to learn whether a level can be read.
    DirectoryReader* Raw = nullptr;
    ListingBytes Bytes = 0;
    std::int64_t Files = 0;
    std::uint32_t Line = NoLine; // its line, NoLine below the listed depth
    std::size_t PathLength = 0;  // of its path in Walk::m_path
    int Depth = 0;               // 0 for the root
};

// Walks one tree, depth first, and is used once. Between two steps m_path holds the path of the
// topmost level: whoever appends a name either cuts it off again or pushes the level it belongs
// to, and Leave cuts back to the parent.
class Walk {
public:
    Walk(const DuListingOptions& options, ListingResult& result) : m_options(options), m_result(result) {}

    void Run(DirectoryReader& root, const DirectoryItem& rootFacts, const std::string& rootPath)
    {
        m_path = rootPath;
        if (!m_options.Excludes.Empty() && m_options.Excludes.Excludes(m_path))
            return; // du leaves out a target its patterns match, too
        Level level;
        level.Raw = &root;
        level.Bytes = OwnBytes(rootFacts);
        level.PathLength = m_path.size();
        level.Line = AddLine(NoLine, std::string_view());
        m_levels.push_back(std::move(level));
        DirectoryItem item;
        // Each round takes one entry or closes one level. The top level is fetched anew each time,
        // because Enter and Leave change the stack and leave older references dangling. A level
        // without a reader is closed at once.
        while (!m_levels.empty()) {
            Level& top = m_levels.back();
            if (top.Raw && top.Raw->Next(item))
                Take(item);
            else
                Leave();
        }
    }

private:
    // Blocks are units of 512 bytes: a file of 10 bytes that takes 8 blocks counts 4096, or 10
    // with ApparentSize. A negative stored size counts as 0.
    [[nodiscard]] ListingBytes OwnBytes(const DirectoryItem& item) const
    {
        return m_options.ApparentSize ? static_cast<ListingBytes>(std::max<std::int64_t>(item.Size, 0))
                                      : static_cast<ListingBytes>(item.Blocks) * 512;
    }

    [[nodiscard]] bool Listed(int depth) const { return m_options.MaxDepth < 0 || depth <= m_options.MaxDepth; }

    // A line for the entry `name` of the directory whose line is `parent`
    // (the root when NoLine); its path is the parent's and the name.
    std::uint32_t AddLine(std::uint32_t parent, std::string_view name)
    {
        ListingLine line;
        line.PathOffset = m_result.Paths.size();
        if (parent == NoLine) {
            m_result.Paths += m_path;
        } else {
            // Offsets are used because Paths moves in memory as it grows. The reference into Lines
            // holds only until the push_back below.
            const ListingLine& up = m_result.Lines[parent];
            m_result.Paths.append(m_result.Paths, up.PathOffset, up.PathLength);
            // A parent path already ending in a slash gets no second one: "/" and "usr" give
            // "/usr", "/home" and "x" give "/home/x".
            if (up.PathLength == 0 || m_result.Paths.back() != '/')
                m_result.Paths += '/';
            m_result.Paths += name;
        }
        line.PathLength = m_result.Paths.size() - line.PathOffset;
        m_result.Lines.push_back(line);
        return static_cast<std::uint32_t>(m_result.Lines.size() - 1);
    }

    // Sets the slash by the same rule as AddLine, so that the walk's path and the line's path
    // agree.
    void AppendName(std::string_view name)
    {
        if (m_path.empty() || m_path.back() != '/')
            m_path += '/';
        m_path += name;
    }

    void Take(const DirectoryItem& item)
    {
        Level& top = m_levels.back();
        // Patterns are asked before anything else happens to the entry: an excluded directory is
        // never opened, and an excluded name of a hard-linked file is not remembered, so another
        // name of that file can still count.
        if (!m_options.Excludes.Empty()) {
            AppendName(item.Name);
            const bool excluded = m_options.Excludes.Excludes(m_path);
            m_path.resize(top.PathLength);
            if (excluded)
                return;
        }
        if (item.Kind == ItemKind::Directory) {
            Enter(item);
        } else if (item.Kind == ItemKind::File) {
            AddFile(item);
        } else if (item.Kind == ItemKind::Summary || item.Kind == ItemKind::OwnUsage) {
            // A saved scan's figures of files it does not list one by one,
            // or of the directory itself: counted, never listed.
            top.Bytes += OwnBytes(item);
            // The count is capped before the cast, since a larger unsigned value would turn
            // negative. OwnUsage adds bytes but no files.
            if (item.Kind == ItemKind::Summary)
                top.Files = SaturatingAdd(top.Files, static_cast<std::int64_t>(std::min<std::uint64_t>(
                                                         item.Count, static_cast<std::uint64_t>(Int64Max))));
        }
    }

    void AddFile(const DirectoryItem& item)
    {
        Level& top = m_levels.back();
        // The first name met counts: a 4096-byte file seen as a/x and then b/y adds 4096 to a and
        // nothing to b. Files without an inode number cannot be matched and count each time.
        if (!m_options.CountLinks && item.Links > 1 && item.Inode != 0
            && !m_linked.insert({item.Device, item.Inode}).second)
            return; // another name of a file counted already: du neither counts nor lists it
        const ListingBytes bytes = OwnBytes(item);
        top.Bytes += bytes;
        top.Files = SaturatingAdd(top.Files, 1);
        // Depth and threshold decide about the line alone; the bytes are already in the
        // directory's sum. If this depth is listed, so is the directory's, hence top.Line is a
        // real line here and not NoLine, which AddLine would take for the root.
        if (m_options.All && Listed(top.Depth + 1)
            && PassesThreshold(bytes, m_options.Threshold)) {
            const std::uint32_t line = AddLine(top.Line, item.Name);
            m_result.Lines[line].Bytes = bytes;
            m_result.Lines[line].Files = 1;
            m_result.Lines[line].Shown = true;
        }
    }

    void Enter(const DirectoryItem& item)
    {
        Level& top = m_levels.back();
        std::unique_ptr<DirectoryReader> child = top.Raw->OpenChild(item.Name);
        const int error = child ? 0 : top.Raw->ChildError();
        // Such an entry is dropped whole, without even its own size. After other failures a level
        // without a reader is pushed, which adds the directory's own bytes to its parent when it
        // is closed.
        if (!child && (listing::VanishedOnOpen(error) || error == EXDEV))
            return; // gone since it was listed, or the mount point of another drive
        Level next;
        next.Raw = child.get();
        next.Reader = std::move(child);
        next.Bytes = OwnBytes(item);
        next.Depth = top.Depth + 1;
        if (Listed(next.Depth))
            next.Line = AddLine(top.Line, item.Name);
        AppendName(item.Name);
        next.PathLength = m_path.size();
        // Recorded once m_path names the child. Leave reports only levels with a reader, so a
        // directory is not named twice.
        if (!next.Raw && IsReadFailure(error, true))
            m_result.Unread.push_back({m_path, error, false});
        // May move the stack's storage: the reference to the top level must not be used after
        // this.
        m_levels.push_back(std::move(next));
    }

    // Closes the topmost level once its entries are used up: records a listing that ended short,
    // completes the line and hands the sums to the parent.
    void Leave()
    {
        Level& done = m_levels.back();
        if (done.Raw) {
            const int error = done.Raw->Error();
            if (IsReadFailure(error, false))
                m_result.Unread.push_back({m_path, error, true});
        }
        // Only now are the sums complete, so the threshold is judged here and not when the line
        // was made. A line that fails it stays in Lines, since lines below it were built from its
        // path.
        if (done.Line != NoLine) {
            ListingLine& line = m_result.Lines[done.Line];
            line.Bytes = done.Bytes;
            line.Files = done.Files;
            line.Shown = PassesThreshold(done.Bytes, m_options.Threshold);
        }
        // Copied out, because pop_back destroys the level.
        const ListingBytes bytes = done.Bytes;
        const std::int64_t files = done.Files;
        m_levels.pop_back();
        if (m_levels.empty())
            return;
        Level& up = m_levels.back();
        // Levels below the listed depth pass their sums up too: with MaxDepth 1, the files in
        // a/b/c still count in the line of a.
        up.Bytes += bytes;
        up.Files = SaturatingAdd(up.Files, files);
        m_path.resize(up.PathLength);
    }

    // Both references must outlive the walk.
    const DuListingOptions& m_options;
    ListingResult& m_result;
    std::vector<Level> m_levels;
    std::string m_path; // of the directory being read
    // Kept for the whole tree, as the names of one file may lie in different directories.
    std::unordered_set<FileIdentity, FileIdentityHash> m_linked;
};

// Paths in the order of the tree: "/" before every other byte, so that a
// directory's lines follow it at once ("a", "a/b", "a-b").
[[nodiscard]] bool PathBefore(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] == b[i])
            continue;
        // Without this, "a-b" would come before "a/b", as '-' is byte 45 and '/' is 47.
        if (a[i] == '/' || b[i] == '/')
            return a[i] == '/';
        // Compared unsigned, so that the bytes of umlauts sort after ASCII even where char is
        // signed.
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
    return a.size() < b.size();
}

// The cast is needed: isalpha is undefined for negative values, which bytes above 127 may be.
[[nodiscard]] bool IsDriveDesignation(const std::string& target)
{
    return target.size() == 2 && target[1] == ':' && std::isalpha(static_cast<unsigned char>(target[0]));
}

// The listing is flushed before the first line about an unread directory, so on a shared terminal
// those lines follow it.
[[nodiscard]] int Finish(const ListingResult& result, const DuListingOptions& options, std::ostream& out,
                         std::ostream& err)
{
    PrintListing(result, options, out);
    out.flush();
    for (const ListingResult::UnreadPath& unread : result.Unread)
        ReportUnreadPath(unread.Path, unread.Error, unread.Opened, err);
    return result.Unread.empty() ? 0 : ExitNotWhole;
}

int ListSavedScan(const DuListingOptions& options, std::ostream& out, std::ostream& err)
{
    const std::string shownName = options.Target == "-" ? std::string("Standardeingabe") : options.Target;
    SavedScanFault fault;
    const std::unique_ptr<SavedScanLister> lister = SavedScanLister::Open(options.Target, fault);
    // The simpler message depends on how the fault's reason begins, so rewording that text changes
    // which branch is taken. With -f the target was declared a saved scan, and the fault itself is
    // always shown.
    if (!lister) {
        // A target named for itself that is neither: said as the tree says it.
        if (!options.SavedScan && fault.Offset == 0 && fault.Reason.rfind("kein gespeicherter Scan", 0) == 0
            && options.Target != "-")
            err << "volmar-report: " << QuotedName(options.Target)
                << " ist kein Verzeichnis und kein gespeicherter Scan\n";
        else
            err << "volmar-report: " << SavedScanFaultText(shownName, fault) << '\n';
        return ExitBadCall;
    }
    const std::unique_ptr<DirectoryReader> root = lister->OpenRoot(lister->RootName());
    const ListingResult result = WalkListing(*root, lister->RootItem(), lister->RootName(), options);
    // A file found faulty on the way is refused whole, as the tree report
    // refuses it: what was read of it is no result.
    if (lister->Failed()) {
        err << "volmar-report: " << SavedScanFaultText(shownName, lister->Fault()) << '\n';
        return ExitBadCall;
    }
    return Finish(result, options, out, err);
}

}  // namespace

ListingResult WalkListing(DirectoryReader& root, const DirectoryItem& rootFacts, const std::string& rootPath,
                          const DuListingOptions& options)
{
    ListingResult result;
    Walk(options, result).Run(root, rootFacts, rootPath);
    return result;
}

void PrintListing(const ListingResult& result, const DuListingOptions& options, std::ostream& out)
{
    // Indices are sorted instead of the lines. In every order equal entries fall back on the path,
    // because std::sort does not keep equal elements in place.
    std::vector<std::uint32_t> order;
    for (std::uint32_t i = 0; i < result.Lines.size(); ++i)
        if (result.Lines[i].Shown)
            order.push_back(i);
    const auto path = [&](std::uint32_t i) { return result.Path(result.Lines[i]); };
    const auto bytes = [&](std::uint32_t i) { return result.Lines[i].Bytes; };
    const auto files = [&](std::uint32_t i) { return result.Lines[i].Files; };
    switch (options.Order) {
    case ListingOrder::Size:
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return bytes(a) != bytes(b) ? bytes(a) > bytes(b) : PathBefore(path(a), path(b));
        });
        break;
    case ListingOrder::Files:
        // More files first, then more bytes, then the path: 5 files of 1 KiB stand before 3 files
        // of 1 GiB.
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            if (files(a) != files(b))
                return files(a) > files(b);
            return bytes(a) != bytes(b) ? bytes(a) > bytes(b) : PathBefore(path(a), path(b));
        });
        break;
    case ListingOrder::Name:
        std::sort(order.begin(), order.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return PathBefore(path(a), path(b)); });
        break;
    }
    const char end = options.NullLines ? '\0' : '\n';
    std::string text;
    for (const std::uint32_t i : order) {
        text += FormatDuSize(bytes(i), options.Style);
        text += '\t';
        text += std::to_string(files(i));
        text += '\t';
        text += path(i);
        text += end;
        // Output is gathered and written in pieces of about 64 KiB, so a long listing neither
        // fills memory with text nor costs one write per line.
        if (text.size() >= 64 * 1024) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            text.clear();
        }
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

int RunDuListing(const DuListingOptions& options, std::ostream& out, std::ostream& err)
{
    // A target such as "C:" is taken for a drive even if a file has that name, unless -f is given.
    if (options.SavedScan || (!IsDriveDesignation(options.Target) && IsSavedScanTarget(options.Target)))
        return ListSavedScan(options, out, err);
    ScanRequest request;
    std::string error;
    // The order matters: RootAnswers works on the request that ResolveTreeTarget has filled in,
    // and is not asked if that failed.
    if (!ResolveTreeTarget(options.Target, request, error) || !RootAnswers(options.Target, request, error)) {
        err << "volmar-report: " << error << '\n';
        return ExitBadCall;
    }
    // Declared before the root reader, so it is destroyed after it.
    auto lister = MakeSystemLister();
    const std::unique_ptr<DirectoryReader> root = OpenTreeRoot(*lister, request, error);
    if (!root) {
        err << "volmar-report: " << error << '\n';
        return ExitBadCall;
    }
    // The root is no entry of a directory being read, so its own size has to be fetched
    // separately.
    const ListingResult result = WalkListing(*root, listing::DirectoryFactsAt(request.RootReadPath), request.RootReadPath, options);
    return Finish(result, options, out, err);
}

}  // namespace volmar
