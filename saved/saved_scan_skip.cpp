// The parts of the saved-scan grammar that pass over what the reader does
// not look at: values of unknown keys, and directory lists skipped by their
// brackets.

#include "saved/saved_scan_parser.h"

#include "drives/format.h"

namespace volmar {

namespace {

// Nesting of values of keys the reader does not know (a producer's own
// extras): objects and arrays within them.
constexpr int MaxValueNesting = 64;

// Digits of a number in such a value: far more than any number needs, few
// enough that an endless run of digits ends at once.
constexpr std::uint64_t MaxSkippedDigits = 4096;

}  // namespace

bool SavedScanParser::SkipNumber(std::uint64_t& pos)
{
    const std::uint64_t start = pos;
    if (At(pos) == '-')
        ++pos;
    std::uint64_t digits = 0;
    auto run = [&] {
        std::uint64_t n = 0;
        while (At(pos) >= '0' && At(pos) <= '9' && n <= MaxSkippedDigits) {
            ++pos;
            ++n;
        }
        return n;
    };
    digits = run();
    if (digits == 0)
        return Fail(start, "ungültiger Wert");
    if (digits > MaxSkippedDigits)
        return Fail(start, "Zahl mit mehr als " + FormatThousands(static_cast<std::int64_t>(MaxSkippedDigits)) + " Ziffern");
    if (At(pos) == '.') {
        ++pos;
        if (run() == 0)
            return Fail(start, "ungültige Zahl");
    }
    if (At(pos) == 'e' || At(pos) == 'E') {
        ++pos;
        if (At(pos) == '+' || At(pos) == '-')
            ++pos;
        if (run() == 0)
            return Fail(start, "ungültige Zahl");
    }
    return true;
}

bool SavedScanParser::SkipLiteral(std::uint64_t& pos)
{
    const std::uint64_t start = pos;
    const int c = At(pos);
    const char* word = c == 't' ? "true" : c == 'f' ? "false" : c == 'n' ? "null" : nullptr;
    if (!word)
        return SkipNumber(pos);
    for (const char* w = word; *w; ++w, ++pos) {
        if (At(pos) != *w)
            return Fail(start, "ungültiger Wert");
    }
    return true;
}

bool SavedScanParser::SkipValue(std::uint64_t& pos)
{
    // Objects and arrays within the value are followed by a stack of their
    // closing characters, so that no value is too deep for the call stack.
    std::string closers;
    std::string scratch;
    for (;;) {
        SkipSpace(pos);
        const int c = At(pos);
        bool scalarDone = true;
        if (c == '{' || c == '[') {
            if (closers.size() >= MaxValueNesting)
                return Fail(pos, "Wert zu tief verschachtelt");
            closers.push_back(c == '{' ? '}' : ']');
            ++pos;
            SkipSpace(pos);
            if (At(pos) == closers.back()) {
                ++pos;
                closers.pop_back();
            } else {
                scalarDone = false;
                if (closers.back() == '}') {
                    if (!ParseString(pos, scratch, false) || !Expect(pos, ':', "\":\""))
                        return false;
                }
            }
        } else if (c == '"') {
            if (!ParseString(pos, scratch, false))
                return false;
        } else if (c < 0) {
            return Fail(pos, "Datei endet vorzeitig, Wert erwartet");
        } else if (!SkipLiteral(pos)) {
            return false;
        }
        if (!scalarDone)
            continue;
        // After a complete value: a comma within a container, or its end.
        for (;;) {
            if (closers.empty())
                return true;
            SkipSpace(pos);
            const int next = At(pos);
            if (next == closers.back()) {
                ++pos;
                closers.pop_back();
                continue;
            }
            if (next != ',')
                return Fail(pos, next < 0 ? "Datei endet vorzeitig in einem Wert" : "\",\" erwartet");
            ++pos;
            if (closers.back() == '}') {
                SkipSpace(pos);
                if (!ParseString(pos, scratch, false) || !Expect(pos, ':', "\":\""))
                    return false;
            }
            break;
        }
    }
}

bool SavedScanParser::SkipList(std::uint64_t& pos)
{
    if (m_failed)
        return false;
    std::uint64_t depth = 1;
    for (;;) {
        const int c = At(pos);
        if (c < 0)
            return Fail(pos, "Datei endet vorzeitig (abgeschnitten?)");
        ++pos;
        if (c == '"') {
            for (;;) {
                const int s = At(pos);
                if (s < 0)
                    return Fail(pos, "Datei endet vorzeitig in einer Zeichenkette");
                ++pos;
                if (s == '"')
                    break;
                if (s == '\\') {
                    // The escaped character: the fault of a file that ends
                    // here lies at its end, not beyond.
                    if (At(pos) < 0)
                        return Fail(pos, "Datei endet vorzeitig in einer Zeichenkette");
                    ++pos;
                }
            }
        } else if (c == '[') {
            if (++depth > MaxSavedScanDepth)
                return Fail(pos - 1, "Verzeichnisse tiefer als " + FormatThousands(MaxSavedScanDepth)
                                         + " Ebenen verschachtelt");
        } else if (c == ']') {
            if (--depth == 0)
                return true;
        }
    }
}

}  // namespace volmar
