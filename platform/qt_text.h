// The bridge between Qt's texts and VOLMAR's UTF-8 byte strings. The cores
// hold every text as UTF-8 bytes; the windows, Qt's models and the tests
// speak QString. These two functions are the only crossing, so that both
// directions follow the rule of text/utf8.h: a byte that is not UTF-8
// becomes one U+FFFD on its way into Qt, and nothing else changes.
//
// Inline and needing only Qt Core, so that the widget-free tests can use the
// bridge without linking the window-system services.
#pragma once

#include <string>
#include <string_view>

#include <QString>
#include <QStringDecoder>

namespace volmar {

// `utf8` as a QString. Unlike QString::fromUtf8 this keeps a leading
// U+FEFF: in a file name it is a character of the name, not a byte order
// mark.
[[nodiscard]] inline QString ToQString(std::string_view utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

// `text` as UTF-8 bytes. A lone surrogate, which has no UTF-8 form and can
// only come from a QString built by hand, is written as "?" (Qt's rule).
[[nodiscard]] inline std::string ToUtf8(const QString& text)
{
    return text.toStdString();
}

}  // namespace volmar
