// Reading the documentation file VOLMAR.TXT that lies beside the program.
// Only a regular file counts as found; the file is loaded up to its first NUL
// byte, read as UTF-8 when it is valid UTF-8 and as Windows-1252 otherwise,
// and CR LF, a lone CR and a lone LF each end a line.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace volmar {

// The documentation file's name, upper case, with no folder part.
inline constexpr const char* DocumentationFileName = "VOLMAR.TXT";

// The largest documentation file that is loaded, in bytes as stored.
inline constexpr qint64 MaxDocumentationBytes = 32758;

// The folder of the running program, with links resolved (Linux reports the
// executable through /proc/self/exe). Needs the application object.
[[nodiscard]] QString ProgramFolder();

// `folder` followed by VOLMAR.TXT, with exactly one "/" between them, so a
// program in the root folder gives "/VOLMAR.TXT".
[[nodiscard]] QString DocumentationPathIn(const QString& folder);

enum class DocumentationStatus {
    Loaded,      // `Text` holds the file's text
    Missing,     // no regular file of that name (none, a folder, a FIFO, ...)
    TooLarge,    // more than MaxDocumentationBytes bytes
    CannotOpen,  // the file is there but cannot be opened or read
};

struct DocumentationFile {
    DocumentationStatus Status = DocumentationStatus::Missing;
    QString Text;  // the lines joined by '\n'; empty unless Loaded
};

// Reads the documentation file at `path`. Never blocks on a FIFO or device
// and never reads more than one byte past the size limit.
[[nodiscard]] DocumentationFile ReadDocumentationFile(const QString& path);

// The text of a documentation file's bytes: cut at the first NUL byte,
// decoded as UTF-8 when valid (a leading byte-order mark dropped), otherwise
// as Windows-1252, with every line end turned into '\n'.
[[nodiscard]] QString DecodeDocumentationText(QByteArrayView bytes);

// Windows-1252 bytes as text. The five bytes the code page leaves undefined
// (81, 8D, 8F, 90, 9D) become the control characters of the same number.
[[nodiscard]] QString DecodeWindows1252(QByteArrayView bytes);

}  // namespace volmar
