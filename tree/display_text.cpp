#include "tree/display_text.h"

#include "base/utf8.h"

namespace volmar {

namespace {

// Whether `c` must not be shown as it is. Control characters (C0, DEL, C1):
// a line feed or tab in a name would break a one-line text apart. The
// bidirectional formatting characters would reorder the rest of the line.
bool IsHidden(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || IsBidiFormatting(c);
}

bool IsPlainAscii(unsigned char b)
{
    return b >= 0x20 && b < 0x7F;
}

}  // namespace

std::string DisplayName(std::string_view bytes)
{
    std::string shown;
    AppendDisplayName(shown, bytes);
    return shown;
}

void AppendDisplayName(std::string& shown, std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size() && IsPlainAscii(static_cast<unsigned char>(bytes[i])))
        ++i;
    shown.append(bytes.substr(0, i));
    while (i < bytes.size()) {
        const Utf8Char c = ReadUtf8Char(bytes, i);
        if (!c.WellFormed || IsHidden(c.Code))
            AppendUtf8(shown, ReplacementCharacter);
        else
            shown.append(bytes.substr(i, c.Bytes));
        i += c.Bytes;
    }
}

std::string DisplayCut(const std::string& text)
{
    if (text.size() <= MaxDisplayChars)
        return text;
    return Utf8Left(text, MaxDisplayChars);
}

void CutForDisplay(std::string& text)
{
    if (text.size() > MaxDisplayChars)
        text = Utf8Left(text, MaxDisplayChars);
}

void AppendSeparator(std::string& path, char separator)
{
    if (path.empty() || path.back() != separator)
        path += separator;
}

}  // namespace volmar
