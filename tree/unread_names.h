// How the programs name a directory they could not read whole: the path it
// is read from, quoted on one line, and the German line with the reason. One
// wording for every report, the export and the compare alike.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tree/directory_table.h"
#include "tree/scanner.h"

namespace volmar {

// A name or path as the messages quote it: on one line, whatever its bytes.
[[nodiscard]] std::string QuotedName(const std::string& text);

// The path `index` of `table` is read from: the root's read path and the
// names joined by "/".
[[nodiscard]] std::string ReadPathOf(const DirectoryTable& table, std::uint32_t index);

// The German line that names a directory that could not be read whole, with
// the reason: `opened` false when it could not be opened at all, true when
// its listing ended short; a directory a saved scan marks
// (RecordedReadError) is said to be marked so, without a reason the file
// does not hold. The words of every report and of the windows.
[[nodiscard]] std::string UnreadPathText(const std::string& path, int error, bool opened);

// Names on `err` a directory that could not be read whole, in one line: the
// program's name and UnreadPathText.
void ReportUnreadPath(const std::string& path, int error, bool opened, std::ostream& err);

// Adds to `unread` the directories of `more` it does not name yet: one that
// the scan and a selection pass both found unreadable for the same reason
// is named once.
void AddUnread(std::vector<UnreadDirectory>& unread, const std::vector<UnreadDirectory>& more);

// Keeps `unread` naming the right entries after entries first..oldLast of
// their table were put in place of by `newCount` entries (0 when the branch
// was taken out): those of the old range go, those after it move with the
// entries, and `inside` (numbered from `first`, as a reading of that branch
// numbers them from its root) names the new range.
void RenumberUnread(std::vector<UnreadDirectory>& unread, std::uint32_t first, std::uint32_t oldLast,
                    std::uint32_t newCount, const std::vector<UnreadDirectory>& inside);

// Names on `err`, one line each, every directory of `unread` (entries of
// `table`); false when there was any.
bool ReportUnread(const DirectoryTable& table, const std::vector<UnreadDirectory>& unread, std::ostream& err);

// The same for every directory the scan could not read whole.
bool ReportUnread(const DirectoryTable& table, const ScanOutcome& outcome, std::ostream& err);

}  // namespace volmar
