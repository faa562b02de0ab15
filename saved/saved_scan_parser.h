// The grammar of a saved scan: ncdu's JSON export format, major version 1
// (written by `ncdu -o`, `gdu -o` and `volmar-report --export`), read piece
// by piece from a file without holding it.
//
// A file is `[1, minor, {metadata}, root]`; a directory is an array whose
// first element is the directory's own info object and whose further
// elements are its entries: info objects for files, arrays for directories.
// The parser works on byte offsets into the file, so a reader can come back
// to any directory it passed (the selection pass does). Names keep their
// bytes: raw bytes that are not UTF-8 stay as they are, `\uXXXX` escapes
// (surrogate pairs too) become UTF-8. The first fault met ends all reading;
// it is kept with its byte offset and a German reason. The bytes come from
// saved_scan_input.h: a file in place, or a stream or a gzip or zstd file
// through a temporary copy.
//
// The producers and the fields they write, and how the reader takes them
// (the lister, saved_scan_lister.cpp, applies the directory rules):
//
//   producer                 files                  directories
//   -----------------------  ---------------------  ---------------------------
//   volmar-report --export   name asize dsize       name asize dsize (own);
//   ("volmar-report")        ino nlink dev          metadata volmar_cluster_size
//                            read_error excluded    -> figures by that cluster
//   ncdu 1.x -o, 2.x -o      name asize dsize       name asize dsize (own)
//   (ncdu 2 -c: zstd)        dev ino nlink hlnkc    dev read_error
//                            notreg excluded
//                            -e: uid gid mode mtime
//   gdu before 5.37          name asize dsize       name mtime, no sizes:
//   (progname "gdu")         mtime                  4096 bytes each, as gdu
//                                                   counts them on reading
//   gdu 5.37 and later       name asize dsize       name asize dsize items of
//   (or any directory with   mtime                  the whole branch (items
//   "items")                                        counts the directory too)
//
// Own sizes of a directory count as a subdirectory's blocks count on a
// drive (in its parent, the root's nowhere). Branch totals count once: a
// directory's own blocks are its dsize less the dsize of its entries, told
// at the end of its list (ItemKind::OwnUsage). A directory with branch
// totals and no entries was cut off at a depth by its producer: its items
// less itself count as files of its asize and dsize (ItemKind::Summary).
// Entries marked "excluded" are passed over, "notreg" ones count as files,
// keys the reader does not know are passed over whatever their value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "saved/saved_scan_input.h"

namespace volmar {

// Levels of directories a saved scan may nest: far deeper than any real
// tree, low enough that a forged file cannot make a reader walk without end.
inline constexpr std::uint32_t MaxSavedScanDepth = 100'000;

struct SavedScanFault {
    std::uint64_t Offset = 0; // byte position in the file, from 0
    std::string Reason;       // German, one line, no final full stop
    // false: the file could not be opened at all; then no byte position
    // belongs to the fault, and Reason says why ("nicht lesbar: ...").
    bool Opened = true;
};

// The facts of one info object that a reader uses; unknown keys are passed
// over.
struct SavedEntryInfo {
    std::string Name;
    std::uint64_t Asize = 0;
    std::uint64_t Dsize = 0;
    bool HasAsize = false;
    bool HasDsize = false;
    std::uint64_t Items = 0; // gdu 5.37 and later: entries of a directory's branch, itself included
    bool HasItems = false;
    std::uint64_t Device = 0;
    bool HasDevice = false;
    std::uint64_t Inode = 0;
    std::uint64_t Links = 1;
    std::uint64_t Mode = 0;
    bool ReadError = false;
    bool Excluded = false;
};

// The metadata object's facts.
struct SavedScanMetadata {
    int Minor = 0;
    std::string Program;     // "progname"
    std::string Version;     // "progver"
    std::uint64_t Timestamp = 0;
    std::int64_t ClusterSize = -1; // recorded by this program's own export; -1 when not
};

// Where one element of a directory's list stands.
enum class SavedElement { File, Directory, End, Fault };

class SavedScanParser {
public:
    // Reads from `input` by offset (saved_scan_input.h).
    explicit SavedScanParser(std::unique_ptr<SavedScanInput> input);
    ~SavedScanParser();
    SavedScanParser(const SavedScanParser&) = delete;
    SavedScanParser& operator=(const SavedScanParser&) = delete;

    // Reads the head up to the root's info object. `rootList` receives the
    // offset where the root's entries begin.
    bool ParseHead(SavedScanMetadata& meta, SavedEntryInfo& root, std::uint64_t& rootList);

    // The element at `pos` of a directory's list (`pos` stands just after
    // the previous element). File: `info` filled, `pos` after it. Directory:
    // `info` holds the directory's own info, `pos` the start of its list.
    // End: `pos` after the closing bracket.
    SavedElement ParseElement(std::uint64_t& pos, SavedEntryInfo& info);

    // From the start of a directory's list to just after its end, without
    // looking at the entries (a list the scan already read once, or one that
    // is not wanted). false on a fault.
    bool SkipList(std::uint64_t& pos);

    // After the root's list: only the closing bracket of the file and white
    // space may follow.
    bool ParseTail(std::uint64_t pos);

    [[nodiscard]] bool Failed() const { return m_failed; }
    [[nodiscard]] const SavedScanFault& Fault() const { return m_fault; }

    // Sets the fault (the first one only); returns false.
    bool Fail(std::uint64_t offset, std::string reason);

    [[nodiscard]] const SavedScanInput& Input() const { return *m_input; }
    [[nodiscard]] SavedScanInput& Input() { return *m_input; }

private:
    static constexpr std::size_t WindowSize = 256 * 1024;

    // The byte at `pos`, -1 at the end of the file (or a failed read, which
    // is then the fault).
    int At(std::uint64_t pos)
    {
        const std::uint64_t rel = pos - m_base;
        if (pos >= m_base && rel < m_length)
            return static_cast<unsigned char>(m_window[rel]);
        return Refill(pos);
    }
    int Refill(std::uint64_t pos);
    void SkipSpace(std::uint64_t& pos);
    bool Expect(std::uint64_t& pos, char c, const char* what);
    bool ParseString(std::uint64_t& pos, std::string& out, bool isName);
    bool ParseEscape(std::uint64_t& pos, std::string& out);
    bool ParseUnsigned(std::uint64_t& pos, std::uint64_t limit, std::uint64_t& value, std::string_view key);
    bool ParseBool(std::uint64_t& pos, bool& value, std::string_view key);
    bool SkipValue(std::uint64_t& pos);
    bool SkipNumber(std::uint64_t& pos);
    bool SkipLiteral(std::uint64_t& pos);
    bool ParseInfo(std::uint64_t& pos, SavedEntryInfo& info, bool isRoot);
    bool ParseInfoValue(std::uint64_t& pos, std::string_view key, SavedEntryInfo& info);
    bool ParseMetadata(std::uint64_t& pos, SavedScanMetadata& meta);
    [[nodiscard]] std::string HeadFault(std::uint64_t pos);
    bool CheckName(std::uint64_t at, const std::string& name, bool isRoot);

    std::unique_ptr<SavedScanInput> m_input;
    std::vector<char> m_window;
    std::uint64_t m_base = 0;
    std::uint64_t m_length = 0;
    std::string m_key;
    bool m_failed = false;
    SavedScanFault m_fault;
};

}  // namespace volmar
