/*
 * Puts directories that could not be read whole into words and keeps the lists of them in step
 * with their table. ReportUnread turns each index into a path with ReadPathOf and hands it down to
 * UnreadPathText, which picks the wording. Entries hold indexes, not paths, so a list must go
 * through RenumberUnread when its table's entries shift, before it is reported again.
 */
#include "tree/unread_names.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/system_error.h"
#include "listing/directory_listing.h"
#include "tree/display_text.h"

namespace volmar {

std::string QuotedName(const std::string& text)
{
    return "\"" + DisplayName(text) + "\"";
}

std::string ReadPathOf(const DirectoryTable& table, std::uint32_t index)
{
    std::vector<std::uint32_t> chain;
    // Collects the indexes from the entry up to, but without, the root, so they are joined in
    // reverse below. Index 0 leaves the chain empty and yields the root's read path alone.
    for (std::uint32_t i = index; i != 0 && i != NoParent; i = table.Parent(i))
        chain.push_back(i);
    std::string path = table.RootReadPath();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        // A root of "/" already ends in the separator: "usr" gives "/usr", not "//usr".
        if (path.empty() || path.back() != '/')
            path += '/';
        path += table.Name(*it);
    }
    return path;
}

std::string UnreadPathText(const std::string& path, int error, bool opened)
{
    // A saved scan keeps only the mark, no reason: none is made up.
    if (error == RecordedReadError)
        return QuotedName(path) + " ist im gespeicherten Scan als nicht vollständig gelesen vermerkt";
    return QuotedName(path) + (opened ? " ist nicht vollständig lesbar: " : " ist nicht lesbar: ")
           + SystemErrorText(error);
}

void ReportUnreadPath(const std::string& path, int error, bool opened, std::ostream& err)
{
    err << "volmar-report: " << UnreadPathText(path, error, opened) << '\n';
}

void AddUnread(std::vector<UnreadDirectory>& unread, const std::vector<UnreadDirectory>& more)
{
    // Only the entries present at the start are compared; those of `more` are not checked against
    // each other.
    const std::size_t known = unread.size();
    for (const UnreadDirectory& directory : more) {
        const auto same = [&](const UnreadDirectory& other) {
            return other.Index == directory.Index && other.Error == directory.Error
                   && other.Opened == directory.Opened;
        };
        if (std::none_of(unread.begin(), unread.begin() + static_cast<std::ptrdiff_t>(known), same))
            unread.push_back(directory);
    }
}

void RenumberUnread(std::vector<UnreadDirectory>& unread, std::uint32_t first, std::uint32_t oldLast,
                    std::uint32_t newCount, const std::vector<UnreadDirectory>& inside)
{
    // Signed, since the range may shrink: replacing 5..9 by 3 entries gives 3 - 5 = -2, so entry
    // 12 becomes 10.
    const std::int64_t shift = static_cast<std::int64_t>(newCount) - (static_cast<std::int64_t>(oldLast) - first + 1);
    std::vector<UnreadDirectory> kept;
    kept.reserve(unread.size() + inside.size());
    for (UnreadDirectory directory : unread) {
        if (directory.Index >= first && directory.Index <= oldLast)
            continue;
        if (directory.Index > oldLast)
            directory.Index = static_cast<std::uint32_t>(directory.Index + shift);
        kept.push_back(directory);
    }
    for (UnreadDirectory directory : inside) {
        // Index 0 of `inside` is the branch's own root and lands on `first`. These go to the end
        // of the list, which is therefore not sorted by index.
        directory.Index += first;
        kept.push_back(directory);
    }
    unread.swap(kept);
}

bool ReportUnread(const DirectoryTable& table, const std::vector<UnreadDirectory>& unread, std::ostream& err)
{
    for (const UnreadDirectory& directory : unread)
        ReportUnreadPath(ReadPathOf(table, directory.Index), directory.Error, directory.Opened, err);
    return unread.empty();
}

bool ReportUnread(const DirectoryTable& table, const ScanOutcome& outcome, std::ostream& err)
{
    return ReportUnread(table, outcome.Unread, err);
}

}  // namespace volmar
