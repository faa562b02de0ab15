/*
 * Locates the documentation file beside the program, reads it within a fixed size limit and turns
 * its bytes into text. ReadDocumentationFile tests the path by name, tests the opened file again,
 * reads it in a loop and hands the bytes to DecodeDocumentationText, which falls back to
 * DecodeWindows1252. Each early return carries a status and leaves the text empty.
 */
#include "info/doc_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <array>
#include <cerrno>

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>

namespace volmar {

namespace {

// Unicode of the Windows-1252 bytes 80 to 9F; the rest of the code page is
// Latin-1.
constexpr std::array<char16_t, 32> Windows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Closes a file descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        // A failed open stores a negative number, which must not be closed.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor twice, and the number might by then belong to another
    // open file.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    [[nodiscard]] int get() const { return m_fd; }

private:
    int m_fd;
};

DocumentationFile WithStatus(DocumentationStatus status)
{
    DocumentationFile file;
    file.Status = status;
    return file;
}

}  // namespace

QString ProgramFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString DocumentationPathIn(const QString& folder)
{
    QString path = folder;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + QLatin1String(DocumentationFileName);
}

QString DecodeWindows1252(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        // char may be signed; without the cast byte 80 would be negative and miss the table. As
        // 0x80 it takes entry 0, U+20AC, while 0xE4 stays U+00E4.
        const auto code = static_cast<unsigned char>(byte);
        if (code >= 0x80 && code <= 0x9F)
            text += QChar(Windows1252High[code - 0x80]);
        else
            text += QChar(code);
    }
    return text;
}

QString DecodeDocumentationText(QByteArrayView bytes)
{
    // Cutting comes before decoding, so bytes behind the NUL cannot influence the choice of
    // encoding.
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes = bytes.first(nul);

    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // On an error the whole text is decoded again from the bytes, so the two encodings never mix
    // in one result.
    if (utf8.hasError())
        text = DecodeWindows1252(bytes);

    // Pairs go first; otherwise "a\r\nb" would become "a\n\nb" and gain an empty line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

DocumentationFile ReadDocumentationFile(const QString& path)
{
    const QByteArray nativePath = QFile::encodeName(path);

    struct stat info {};
    if (::stat(nativePath.constData(), &info) != 0) {
        // ENOTDIR means that a part of the path is not a folder, so the file cannot exist. Other
        // errors, such as a denied folder, do not prove that.
        if (errno == ENOENT || errno == ENOTDIR)
            return WithStatus(DocumentationStatus::Missing);
        return WithStatus(DocumentationStatus::CannotOpen);
    }
    if (!S_ISREG(info.st_mode))
        return WithStatus(DocumentationStatus::Missing);
    if (info.st_size > MaxDocumentationBytes)
        return WithStatus(DocumentationStatus::TooLarge);

    // O_NONBLOCK: should the name be swapped for a FIFO between the test above
    // and the opening, the opening must not wait for a writer.
    const FileDescriptor fd(::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        return WithStatus(DocumentationStatus::CannotOpen);
    // The path may name another file by now, so type and size are tested again on the file
    // actually opened.
    if (::fstat(fd.get(), &info) != 0)
        return WithStatus(DocumentationStatus::CannotOpen);
    if (!S_ISREG(info.st_mode))
        return WithStatus(DocumentationStatus::Missing);
    if (info.st_size > MaxDocumentationBytes)
        return WithStatus(DocumentationStatus::TooLarge);

    // One byte more than the limit tells a file that grew after the test.
    QByteArray bytes(MaxDocumentationBytes + 1, Qt::Uninitialized);
    qsizetype total = 0;
    while (total < bytes.size()) {
        // A read may deliver less than asked for, so each call continues behind the bytes already
        // held.
        const ssize_t got = ::read(fd.get(), bytes.data() + total, static_cast<size_t>(bytes.size() - total));
        if (got < 0) {
            // A signal interrupted the call before any data arrived; the same read is repeated.
            if (errno == EINTR)
                continue;
            return WithStatus(DocumentationStatus::CannotOpen);
        }
        if (got == 0)
            break;
        total += got;
    }
    if (total > MaxDocumentationBytes)
        return WithStatus(DocumentationStatus::TooLarge);
    // The buffer was not initialized, so the part never filled is dropped before decoding.
    bytes.truncate(total);

    DocumentationFile file;
    file.Status = DocumentationStatus::Loaded;
    file.Text = DecodeDocumentationText(bytes);
    return file;
}

}  // namespace volmar
