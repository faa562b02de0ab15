/*
 * Takes the JSON of a saved scan apart token by token from a window of bytes that Refill() loads
 * by offset; no document tree is built. A caller runs ParseHead() first, then ParseElement() from
 * the offset it yields, entry by entry, and ParseTail() after the end of the root's list. The
 * position belongs to the caller and is moved past what was accepted, so an earlier offset can be
 * parsed again. The failure state is shared: the first fault stays and stops further reading.
 * m_key is scratch space that the next key overwrites.
 */
#include "saved/saved_scan_parser.h"

#include <unistd.h>
#include <cerrno>
#include <limits>

#include "base/system_error.h"
#include "base/utf8.h"
#include "drives/format.h"

namespace volmar {

namespace {

// No name, key or text of a real scan comes near this; a forged file cannot
// make one string take more memory.
constexpr std::size_t MaxStringBytes = 64 * 1024;

// No producer writes more between two tokens than a line break and an
// indent, nor a number of more digits than 2^64 has; a stream of either
// without end (a forged file, a device named by mistake) is refused where
// it begins, not read until the disk of the copy is full.
constexpr std::uint64_t MaxSpaceRun = 1024 * 1024;
constexpr std::uint64_t MaxDigits = 64;

// The lister casts sizes to std::int64_t; a larger value would turn negative there.
constexpr std::uint64_t MaxSize = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
constexpr std::uint64_t MaxUnsigned = std::numeric_limits<std::uint64_t>::max();

// The -1 that stands for the end of the input is not among these, so a loop over blanks stops
// there by itself.
[[nodiscard]] bool IsSpace(int c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// -1 for anything else, the negative value at the end of the input included, so callers need no
// separate test for a cut-off escape.
[[nodiscard]] int HexValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

// The window gets its full size here; m_length, not the vector's size, tells how much of it holds
// data.
SavedScanParser::SavedScanParser(std::unique_ptr<SavedScanInput> input)
    : m_input(std::move(input)), m_window(WindowSize)
{
}

SavedScanParser::~SavedScanParser() = default;

// Keeps the first fault and drops later ones. When a read fails, the parsing method above sees
// only a missing byte and reports a premature end; the text of the read error must survive that.
// Returns false so that callers can write "return Fail(...)".
bool SavedScanParser::Fail(std::uint64_t offset, std::string reason)
{
    if (!m_failed) {
        m_failed = true;
        m_fault = {offset, std::move(reason)};
    }
    return false;
}

// Loads the window so that it begins at `pos`, which may lie before or after the old one, and
// returns its first byte. The end of the input gives -1 without a fault, because only the caller
// knows whether the scan may end there; a failed read gives -1 and sets the fault.
int SavedScanParser::Refill(std::uint64_t pos)
{
    if (m_failed)
        return -1;
    const std::ptrdiff_t n = m_input->ReadAt(pos, m_window.data(), m_window.size());
    if (n < 0) {
        Fail(pos, m_input->FailureText());
        return -1;
    }
    m_base = pos;
    m_length = static_cast<std::uint64_t>(n);
    // The cast yields 0 to 255; a byte of 0x80 or more could otherwise come out negative and pass
    // for the end.
    return n == 0 ? -1 : static_cast<unsigned char>(m_window[0]);
}

// Returns nothing even when the run is too long: the fault is set, and the caller's next check
// fails or, as in ParseTail(), looks at m_failed.
void SavedScanParser::SkipSpace(std::uint64_t& pos)
{
    const std::uint64_t start = pos;
    while (IsSpace(At(pos))) {
        // Exactly 1,048,576 blanks in a row still pass; one more is the fault, reported where the
        // run began.
        if (++pos - start > MaxSpaceRun) {
            Fail(start, "mehr als " + FormatThousands(static_cast<std::int64_t>(MaxSpaceRun))
                            + " Bytes Leerraum am Stück");
            return;
        }
    }
}

// Blanks before `c` are allowed. `pos` goes past `c` only on a match, so a fault names the
// offending byte itself.
bool SavedScanParser::Expect(std::uint64_t& pos, char c, const char* what)
{
    SkipSpace(pos);
    const int got = At(pos);
    if (got == c) {
        ++pos;
        return true;
    }
    if (got < 0)
        return Fail(pos, std::string("Datei endet vorzeitig, ") + what + " erwartet");
    return Fail(pos, std::string(what) + " erwartet");
}

// Expects `pos` at the backslash, and that is the offset its faults report. Appends the decoded
// character and leaves `pos` after the escape.
bool SavedScanParser::ParseEscape(std::uint64_t& pos, std::string& out)
{
    const std::uint64_t at = pos;
    const int c = At(++pos);
    ++pos;
    switch (c) {
    case '"': out += '"'; return true;
    case '\\': out += '\\'; return true;
    case '/': out += '/'; return true;
    case 'b': out += '\b'; return true;
    case 'f': out += '\f'; return true;
    case 'n': out += '\n'; return true;
    case 'r': out += '\r'; return true;
    case 't': out += '\t'; return true;
    case 'u': break;
    default: return Fail(at, c < 0 ? "Datei endet vorzeitig in einer Zeichenkette" : "ungültige Escape-Folge");
    }
    // Takes exactly four digits; a fifth is ordinary text of the string.
    auto hex4 = [&](std::uint32_t& value) {
        value = 0;
        for (int k = 0; k < 4; ++k) {
            const int h = HexValue(At(pos));
            if (h < 0)
                return Fail(at, "ungültige Escape-Folge \\u");
            value = value * 16 + static_cast<std::uint32_t>(h);
            ++pos;
        }
        return true;
    };
    std::uint32_t code = 0;
    if (!hex4(code))
        return false;
    if (code >= 0xD800 && code <= 0xDBFF && At(pos) == '\\' && At(pos + 1) == 'u') {
        // A surrogate pair: the character beyond U+FFFF it stands for.
        const std::uint64_t second = pos;
        pos += 2;
        std::uint32_t low = 0;
        if (!hex4(low))
            return false;
        if (low >= 0xDC00 && low <= 0xDFFF)
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        else
            pos = second; // a lone high surrogate; the next escape stands alone
    }
    // A lone surrogate has no UTF-8 form: AppendUtf8 writes U+FFFD for it.
    AppendUtf8(out, static_cast<char32_t>(code));
    return true;
}

// Decodes into `out`, which is cleared first, and leaves `pos` after the closing quote. Bytes from
// 0x80 up are copied without a check that they form UTF-8. `isName` changes nothing but the
// wording of a fault.
bool SavedScanParser::ParseString(std::uint64_t& pos, std::string& out, bool isName)
{
    const std::uint64_t start = pos;
    out.clear();
    if (At(pos) != '"')
        return Fail(pos, isName ? "Name erwartet (eine Zeichenkette)" : "Zeichenkette erwartet");
    ++pos;
    for (;;) {
        // The common run of plain bytes is taken from the window at once.
        const std::uint64_t rel = pos - m_base;
        if (pos >= m_base && rel < m_length) {
            const char* p = m_window.data() + rel;
            const char* end = m_window.data() + m_length;
            const char* q = p;
            // Without the cast, bytes from 0x80 up would be negative where char is signed and
            // would end the run at every non-ASCII character.
            while (q < end && *q != '"' && *q != '\\' && static_cast<unsigned char>(*q) >= 0x20)
                ++q;
            out.append(p, static_cast<std::size_t>(q - p));
            pos += static_cast<std::uint64_t>(q - p);
            // The limit counts decoded bytes, and is tested after each run rather than after each
            // byte.
            if (out.size() > MaxStringBytes)
                return Fail(start, "Zeichenkette länger als " + FormatThousands(static_cast<std::int64_t>(MaxStringBytes)) + " Bytes");
            // The window ran out inside the string; the next round finds `pos` outside it and goes
            // on to At().
            if (q == end)
                continue;
        }
        const int c = At(pos);
        if (c < 0)
            return Fail(pos, "Datei endet vorzeitig in einer Zeichenkette");
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c == '\\') {
            if (!ParseEscape(pos, out))
                return false;
        } else if (c < 0x20) {
            return Fail(pos, "Steuerzeichen in einer Zeichenkette");
        } else {
            // Reached when the window did not hold `pos` at the top of the round; otherwise the
            // run above would have taken this byte.
            out += static_cast<char>(c);
            ++pos;
        }
    }
}

// Reads a whole number from 0 to `limit`; leading zeros are accepted. `limit` must be at least 9,
// or the subtraction in the overflow test would wrap around.
bool SavedScanParser::ParseUnsigned(std::uint64_t& pos, std::uint64_t limit, std::uint64_t& value,
                                    std::string_view key)
{
    const std::uint64_t start = pos;
    const std::string quoted = "\"" + std::string(key) + "\"";
    int c = At(pos);
    if (c == '-') {
        // "-0" is 0 written another way, as JSON allows it.
        const int next = At(pos + 2);
        // "-05" is refused here as negative, while "-0.5" passes and is refused below as not
        // whole.
        if (At(pos + 1) != '0' || (next >= '0' && next <= '9'))
            return Fail(start, "negativer Wert für " + quoted);
        c = At(++pos);
    }
    if (c < '0' || c > '9')
        return Fail(start, "Zahl erwartet für " + quoted);
    value = 0;
    bool over = false;
    while (c >= '0' && c <= '9') {
        // Leading zeros never exceed the limit, so the length needs its own bound. A leading "-"
        // counts too; the 66th character is refused.
        if (pos - start > MaxDigits)
            return Fail(start, "Zahl außerhalb des Bereichs für " + quoted);
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so nothing overflows. With a limit of 25 and value 2, digit 5
        // gives (25 - 5) / 10 = 2 and fits; digit 6 gives 19 / 10 = 1, and 26 is over.
        if (value > (limit - digit) / 10)
            over = true;
        else
            value = value * 10 + digit;
        c = At(++pos);
    }
    // Comes before the range fault, which is why the digits are read on after an overflow: a huge
    // number with a fraction is reported as not whole.
    if (c == '.' || c == 'e' || c == 'E')
        return Fail(start, "keine ganze Zahl für " + quoted);
    if (over)
        return Fail(start, "Zahl außerhalb des Bereichs für " + quoted);
    return true;
}

// Whatever does not begin with "t" is compared with "false", so null fails too. What follows the
// word is left to the caller, which wants "," or "}" next.
bool SavedScanParser::ParseBool(std::uint64_t& pos, bool& value, std::string_view key)
{
    const std::uint64_t start = pos;
    const char* word = At(pos) == 't' ? "true" : "false";
    for (const char* w = word; *w; ++w, ++pos) {
        if (At(pos) != *w)
            return Fail(start, "true oder false erwartet für \"" + std::string(key) + "\"");
    }
    value = word[0] == 't';
    return true;
}

bool SavedScanParser::CheckName(std::uint64_t at, const std::string& name, bool isRoot)
{
    if (name.empty())
        return Fail(at, "leerer Name");
    if (name.find('\0') != std::string::npos)
        return Fail(at, "Name mit NUL-Zeichen");
    if (!isRoot && name.find('/') != std::string::npos)
        return Fail(at, "Name mit \"/\"");
    if (!isRoot && (name == "." || name == ".."))
        return Fail(at, "Name \".\" oder \"..\"");
    return true;
}

// The Has... flags tell a recorded 0 from a missing key. A key given twice keeps its last value.
bool SavedScanParser::ParseInfoValue(std::uint64_t& pos, std::string_view key, SavedEntryInfo& info)
{
    if (key == "name")
        return ParseString(pos, info.Name, true);
    if (key == "asize") {
        info.HasAsize = true;
        return ParseUnsigned(pos, MaxSize, info.Asize, key);
    }
    if (key == "dsize") {
        info.HasDsize = true;
        return ParseUnsigned(pos, MaxSize, info.Dsize, key);
    }
    if (key == "items") {
        info.HasItems = true;
        return ParseUnsigned(pos, MaxUnsigned, info.Items, key);
    }
    if (key == "dev") {
        info.HasDevice = true;
        return ParseUnsigned(pos, MaxUnsigned, info.Device, key);
    }
    if (key == "ino")
        return ParseUnsigned(pos, MaxUnsigned, info.Inode, key);
    // The lister casts links and mode to 32 bits; a larger value would be cut off there without
    // notice.
    if (key == "nlink")
        return ParseUnsigned(pos, std::numeric_limits<std::uint32_t>::max(), info.Links, key);
    if (key == "mode")
        return ParseUnsigned(pos, std::numeric_limits<std::uint32_t>::max(), info.Mode, key);
    if (key == "read_error")
        return ParseBool(pos, info.ReadError, key);
    if (key == "excluded") {
        // A reason ("pattern", "otherfs", ...) or, in early files, true.
        if (At(pos) == '"') {
            // Any reason counts, even an empty one. Its text goes to m_key merely to be passed
            // over.
            info.Excluded = true;
            return ParseString(pos, m_key, false);
        }
        return ParseBool(pos, info.Excluded, key);
    }
    // An unknown key is no fault, so a file may carry fields this program does not use.
    return SkipValue(pos);
}

// Parses the object that describes a file, or that stands first in a directory's list. A missing
// name is a fault, so "{}" is refused; a comma before "}" is refused too, because a key must
// follow it.
bool SavedScanParser::ParseInfo(std::uint64_t& pos, SavedEntryInfo& info, bool isRoot)
{
    const std::uint64_t start = pos;
    // Callers reuse one SavedEntryInfo for many entries; without the reset an entry would inherit
    // fields of the one before.
    info = SavedEntryInfo{};
    bool haveName = false;
    if (!Expect(pos, '{', "\"{\""))
        return false;
    SkipSpace(pos);
    if (At(pos) == '}') {
        ++pos;
    } else {
        for (;;) {
            SkipSpace(pos);
            if (!ParseString(pos, m_key, false) || !Expect(pos, ':', "\":\""))
                return false;
            SkipSpace(pos);
            // A copy, because reading the value may overwrite m_key (the reason of "excluded"
            // does), and the key is compared again afterwards.
            const std::string key = m_key;
            const std::uint64_t valueAt = pos;
            if (!ParseInfoValue(pos, key, info))
                return false;
            if (key == "name") {
                haveName = true;
                if (!CheckName(valueAt, info.Name, isRoot))
                    return false;
            }
            SkipSpace(pos);
            const int c = At(pos);
            ++pos;
            if (c == '}')
                break;
            if (c != ',')
                return Fail(pos - 1, c < 0 ? "Datei endet vorzeitig in einem Eintrag" : "\",\" oder \"}\" erwartet");
        }
    }
    if (!haveName)
        return Fail(start, "Eintrag ohne Namen");
    return true;
}

// Walks the object as ParseInfo() does, but no key is required and "{}" is fine.
bool SavedScanParser::ParseMetadata(std::uint64_t& pos, SavedScanMetadata& meta)
{
    if (!Expect(pos, '{', "Metadaten (\"{\")"))
        return false;
    SkipSpace(pos);
    if (At(pos) == '}') {
        ++pos;
        return true;
    }
    std::string text;
    for (;;) {
        SkipSpace(pos);
        if (!ParseString(pos, m_key, false) || !Expect(pos, ':', "\":\""))
            return false;
        SkipSpace(pos);
        const std::string key = m_key;
        std::uint64_t number = 0;
        bool ok = true;
        // A program name, version or timestamp of another type falls through to SkipValue()
        // instead of refusing the scan; the cluster size has no such leniency.
        if ((key == "progname" || key == "progver") && At(pos) == '"') {
            ok = ParseString(pos, key == "progname" ? meta.Program : meta.Version, false);
        } else if (key == "timestamp" && At(pos) >= '0' && At(pos) <= '9') {
            ok = ParseUnsigned(pos, MaxUnsigned, meta.Timestamp, key);
        } else if (key == "volmar_cluster_size") {
            ok = ParseUnsigned(pos, MaxSize, number, key);
            // The limit keeps this from turning negative, which SavedScanRequest() would take as a
            // reason to use the listed usage.
            meta.ClusterSize = static_cast<std::int64_t>(number);
        } else {
            ok = SkipValue(pos);
        }
        if (!ok)
            return false;
        SkipSpace(pos);
        const int c = At(pos);
        ++pos;
        if (c == '}')
            return true;
        if (c != ',')
            return Fail(pos - 1, c < 0 ? "Datei endet vorzeitig in den Metadaten" : "\",\" oder \"}\" erwartet");
    }
}

// Only words the refusal once the first byte is known not to be "[". It looks at decompressed
// bytes, so the signatures are tried before the compression: an xz file inside a gzip file is
// named as xz.
std::string SavedScanParser::HeadFault(std::uint64_t pos)
{
    const int c = At(pos);
    if (c == 0xEF && At(pos + 1) == 0xBB && At(pos + 2) == 0xBF)
        return "UTF-8-Kennung (BOM) vor dem Scan, der mit \"[\" beginnen muss";
    if (c == '{')
        return "ein JSON-Objekt, kein gespeicherter Scan (der beginnt mit \"[\")";
    if (c == 0xFD && At(pos + 1) == '7' && At(pos + 2) == 'z' && At(pos + 3) == 'X' && At(pos + 4) == 'Z')
        return "mit xz komprimiert; gelesen werden gzip und zstd (erst entpacken: xz -dc)";
    if (c == 0xBF && At(pos + 1) == 'n' && At(pos + 2) == 'c' && At(pos + 3) == 'd' && At(pos + 4) == 'u')
        return "ncdus Binärformat (ncdu -O), gelesen wird sein JSON (ncdu -f DATEI -o NEU.json)";
    if (c == 'B' && At(pos + 1) == 'Z' && At(pos + 2) == 'h')
        return "mit bzip2 komprimiert; gelesen werden gzip und zstd (erst entpacken: bzip2 -dc)";
    if (m_input->Kind() != Compression::None)
        return std::string("mit ") + CompressionName(m_input->Kind())
               + " gepackt, entpackt aber kein gespeicherter Scan (\"[\" erwartet)";
    return "kein gespeicherter Scan (\"[\" erwartet)";
}

// Reads "[1, minor, {metadata}, [{root}" and stops there with two lists open: the root's, which
// ParseElement() continues from `rootList`, and the outer one, which ParseTail() closes.
bool SavedScanParser::ParseHead(SavedScanMetadata& meta, SavedEntryInfo& root, std::uint64_t& rootList)
{
    std::uint64_t pos = 0;
    SkipSpace(pos);
    if (At(pos) < 0)
        return Fail(pos, "leere Datei");
    if (At(pos) != '[')
        return Fail(pos, HeadFault(pos));
    ++pos;
    SkipSpace(pos);
    std::uint64_t major = 0;
    const std::uint64_t majorAt = pos;
    // Tested ahead of ParseUnsigned() so that some other JSON array is told to be no saved scan,
    // not to hold a bad number.
    if (At(pos) < '0' || At(pos) > '9')
        return Fail(pos, "kein gespeicherter Scan (Versionsnummer erwartet)");
    if (!ParseUnsigned(pos, 1'000'000, major, "Hauptversion"))
        return false;
    if (major != 1)
        return Fail(majorAt, "Hauptversion " + std::to_string(major) + " wird nicht unterstützt (nur 1)");
    std::uint64_t minor = 0;
    if (!Expect(pos, ',', "\",\""))
        return false;
    SkipSpace(pos);
    if (!ParseUnsigned(pos, 1'000'000, minor, "Nebenversion"))
        return false;
    // Any minor version is accepted and merely noted; the limit above makes it fit an int.
    meta.Minor = static_cast<int>(minor);
    if (!Expect(pos, ',', "\",\"") || !ParseMetadata(pos, meta) || !Expect(pos, ',', "\",\""))
        return false;
    if (!Expect(pos, '[', "das Wurzelverzeichnis (\"[\")"))
        return false;
    SkipSpace(pos);
    if (!ParseInfo(pos, root, true))
        return false;
    rootList = pos;
    return true;
}

// Expects `pos` before a "," or "]", since a directory's own object comes first in its list. In
// ,[{"name":"a"},{"name":"b"}] from offset 0, the first call returns Directory with `pos` at 14,
// where the list of "a" begins; the second File at 27; the third End at 28. The caller descends or
// skips the list; nothing here tracks the depth.
SavedElement SavedScanParser::ParseElement(std::uint64_t& pos, SavedEntryInfo& info)
{
    // The window can still hold good bytes after a fault, so parsing would otherwise carry on.
    if (m_failed)
        return SavedElement::Fault;
    SkipSpace(pos);
    int c = At(pos);
    if (c == ']') {
        ++pos;
        return SavedElement::End;
    }
    if (c != ',') {
        Fail(pos, c < 0 ? "Datei endet vorzeitig (abgeschnitten?)" : "\",\" oder \"]\" erwartet");
        return SavedElement::Fault;
    }
    ++pos;
    SkipSpace(pos);
    c = At(pos);
    if (c == '{')
        return ParseInfo(pos, info, false) ? SavedElement::File : SavedElement::Fault;
    if (c != '[') {
        Fail(pos, c < 0 ? "Datei endet vorzeitig (abgeschnitten?)" : "Eintrag erwartet (\"{\" oder \"[\")");
        return SavedElement::Fault;
    }
    ++pos;
    SkipSpace(pos);
    return ParseInfo(pos, info, false) ? SavedElement::Directory : SavedElement::Fault;
}

// To be called with the offset after the root's "]". Blanks may follow the outer "]", nothing
// else.
bool SavedScanParser::ParseTail(std::uint64_t pos)
{
    if (!Expect(pos, ']', "\"]\" am Ende der Datei"))
        return false;
    SkipSpace(pos);
    if (At(pos) >= 0)
        return Fail(pos, "weitere Zeichen nach dem Ende des Scans");
    // A failed read looks like the end of the input to the test above, so the fault must be asked
    // for as well.
    return !m_failed;
}

}  // namespace volmar
