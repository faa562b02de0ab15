// The comparison of two trees for scripts: CSV and JSON, the same branches
// as the text columns, with exact numbers and paths that survive any bytes.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/system_error.h"
#include "base/utf8.h"
#include "saved/tree_compare.h"

namespace volmar {

namespace {

constexpr std::uint32_t None = BranchSums::None;

// `bytes` as valid UTF-8: each byte that is not part of a well-formed
// sequence becomes U+FFFD. `exact` is false when one did.
[[nodiscard]] std::string ValidUtf8(std::string_view bytes, bool& exact)
{
    std::string text;
    exact = true;
    for (std::size_t at = 0; at < bytes.size();) {
        const Utf8Char c = ReadUtf8Char(bytes, at);
        if (c.WellFormed) {
            text.append(bytes.substr(at, c.Bytes));
        } else {
            AppendUtf8(text, ReplacementCharacter);
            exact = false;
        }
        // The step is the same for well-formed and replaced input, so the text after a bad byte is
        // still read and kept.
        at += c.Bytes;
    }
    return text;
}

// Standard Base64 with padding: "Man" becomes "TWFu", "Ma" becomes "TWE=" and "M" becomes "TQ==".
[[nodiscard]] std::string Base64(std::string_view bytes)
{
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts through uint8_t matter where char is signed: without them a byte such as 0xFF
        // would be sign-extended and overwrite the bits of its neighbours.
        const auto v = (std::uint32_t(std::uint8_t(bytes[i])) << 16) | (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8)
                       | std::uint8_t(bytes[i + 2]);
        for (int k = 18; k >= 0; k -= 6)
            out += Alphabet[(v >> k) & 63];
    }
    // One or two bytes are left over. For "M" (0x4D) the first two groups of six bits are 19 and
    // 16, giving "TQ", and both remaining places are padding.
    if (i < bytes.size()) {
        std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            v |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        out += Alphabet[(v >> 18) & 63];
        out += Alphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? Alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A JSON string of valid UTF-8 text.
[[nodiscard]] std::string JsonString(std::string_view text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            out += "\\u00";
            out += Hex[byte >> 4];
            out += Hex[byte & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a"b becomes "a""b".
[[nodiscard]] std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// The raw path of a listed branch, from the side it exists on.
[[nodiscard]] std::string RawPath(const ComparedSide& old, const ComparedSide& now, const BranchChange& c)
{
    return c.New != None ? now.Sums->ReadPath(c.New) : old.Sums->ReadPath(c.Old);
}

// A branch missing from the old side is new, one missing from the new side is removed; an entry
// that exists on both is listed as changed.
[[nodiscard]] const char* State(const BranchChange& c)
{
    return c.Old == None ? "new" : c.New == None ? "removed" : "changed";
}

// Directory 0 is the root and its sums cover the whole branch, so the totals need no adding up.
// Both sides must have been read, or there is no entry 0.
[[nodiscard]] BranchChange Totals(const ComparedSide& old, const ComparedSide& now)
{
    BranchChange total;
    total.Old = total.New = 0;
    total.BytesThen = old.Sums->Bytes(0);
    total.BytesNow = now.Sums->Bytes(0);
    total.FilesThen = old.Sums->Files(0);
    total.FilesNow = now.Sums->Files(0);
    return total;
}

// A signed change as a JSON number: "-5", "12", "0".
[[nodiscard]] std::string JsonNumber(std::string change)
{
    // JSON allows no leading plus sign, so "+12" becomes "12". The CSV rows pass through here too,
    // so both formats show the same numbers.
    return !change.empty() && change.front() == '+' ? change.substr(1) : change;
}

// The figures of one branch as JSON members, after the path.
void PutJsonFigures(std::ostream& out, const BranchChange& c)
{
    // Numbers are written bare, without quotes. No comma is put before the first or after the last
    // member; the caller sets those around it.
    out << "\"bytes_before\":" << c.BytesThen.Digits() << ",\"bytes_after\":" << c.BytesNow.Digits()
        << ",\"bytes_change\":" << JsonNumber(SignedChange(c.BytesNow, c.BytesThen, false))
        << ",\"files_before\":" << c.FilesThen << ",\"files_after\":" << c.FilesNow
        << ",\"files_change\":" << JsonNumber(SignedChange(c.FilesNow, c.FilesThen, false));
}

// The readable path is present in each case; "path_base64" follows only when bytes had to be
// replaced, and then holds the raw path. A script that has to open the directory should prefer it
// when it is there.
void PutJsonPath(std::ostream& out, const std::string& raw)
{
    bool exact = true;
    out << "\"path\":" << JsonString(ValidUtf8(raw, exact));
    if (!exact)
        out << ",\"path_base64\":\"" << Base64(raw) << "\"";
}

// Ends with a comma, so another member must follow in the outer object. Unlike the root's path, a
// source name with replaced bytes gets no Base64 form.
void PutJsonSide(std::ostream& out, const char* key, const ComparedSide& side)
{
    bool exact = true;
    out << "  \"" << key << "\": {\"source\":" << JsonString(ValidUtf8(side.Source, exact))
        << ",\"saved\":" << (side.Saved ? "true" : "false") << ",\"timestamp\":";
    // A timestamp of 0 means there is none and is shown as null, not as a moment in 1970.
    if (side.Timestamp != 0)
        out << side.Timestamp;
    else
        out << "null";
    out << ",\"root\":{";
    PutJsonPath(out, side.Sums->ReadPath(0));
    out << "}},\n";
}

// `first` belongs to the caller and runs on through both calls, so the comma between the last
// entry of one side and the first of the other is set correctly even when one side has none.
void PutJsonUnread(std::ostream& out, const char* side, const BranchSums& sums, bool& first)
{
    for (const BranchSums::UnreadBranch& unread : sums.Unread()) {
        out << (first ? "\n" : ",\n") << "    {\"side\":\"" << side << "\",";
        PutJsonPath(out, sums.ReadPath(unread.Index));
        out << ",\"opened\":" << (unread.Opened ? "true" : "false")
            << ",\"reason\":" << JsonString(SystemErrorText(unread.Error)) << "}";
        first = false;
    }
}

}  // namespace

void PrintComparisonCsv(std::ostream& out, const ComparedSide& old, const ComparedSide& now,
                        const std::vector<BranchChange>& changes)
{
    out << "path,state,bytes_before,bytes_after,bytes_change,files_before,files_after,files_change,path_base64\r\n";
    // The order of the fields must match the header line above. The last column is empty when the
    // path column is exact, so each row has the same number of columns.
    const auto row = [&](const std::string& raw, const char* state, const BranchChange& c) {
        bool exact = true;
        const std::string path = ValidUtf8(raw, exact);
        out << CsvField(path) << ',' << state << ',' << c.BytesThen.Digits() << ',' << c.BytesNow.Digits() << ','
            << JsonNumber(SignedChange(c.BytesNow, c.BytesThen, false)) << ',' << c.FilesThen << ',' << c.FilesNow
            << ',' << JsonNumber(SignedChange(c.FilesNow, c.FilesThen, false)) << ',' << (exact ? std::string() : Base64(raw))
            << "\r\n";
    };
    for (const BranchChange& c : changes)
        row(RawPath(old, now, c), State(c), c);
    // The total comes as the last row, under the path of the present root. Scripts that add up
    // rows have to leave it out by its state "total".
    row(now.Sums->ReadPath(0), "total", Totals(old, now));
}

void PrintComparisonJson(std::ostream& out, const ComparedSide& old, const ComparedSide& now,
                         const std::vector<BranchChange>& changes)
{
    out << "{\n";
    PutJsonSide(out, "before", old);
    PutJsonSide(out, "after", now);
    out << "  \"total\": {";
    PutJsonFigures(out, Totals(old, now));
    out << "},\n  \"branches\": [";
    bool first = true;
    for (const BranchChange& c : changes) {
        out << (first ? "\n" : ",\n") << "    {";
        PutJsonPath(out, RawPath(old, now, c));
        out << ",\"state\":\"" << State(c) << "\",";
        PutJsonFigures(out, c);
        out << "}";
        first = false;
    }
    // `first` is still true when no branch was listed, and the array then closes on the same line
    // as "[]". It is set anew because the unread list starts its own commas.
    out << (first ? "],\n" : "\n  ],\n") << "  \"unread\": [";
    first = true;
    PutJsonUnread(out, "before", *old.Sums, first);
    PutJsonUnread(out, "after", *now.Sums, first);
    out << (first ? "]\n" : "\n  ]\n") << "}\n";
}

}  // namespace volmar
