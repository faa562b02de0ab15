// Writing a file so that it replaces the one of the same name only when it is
// complete: the bytes go to a temporary file beside it (same folder, so the
// rename cannot cross file systems), which is renamed over the file at the
// end. A failed or interrupted write leaves the former file as it was and no
// temporary file behind (the supervising parent removes it when the work is
// ended by a signal, see base/child_process.h).
//
// A name that is no regular file (a device such as /dev/null, a named pipe)
// and any name under /dev or /proc is written directly: it cannot be
// replaced, and a temporary file beside it would be a file in /dev. A
// descriptor named by its path (/dev/stdout, /dev/fd/N) is written through
// at its own place, as "-" writes standard output.
#pragma once

#include <string>

namespace volmar {

class ReplacingFile {
public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // An unfinished file is abandoned.
    ~ReplacingFile();

    // Prepares the writing of `path`. 0 and a descriptor in Descriptor(), or
    // the errno why the temporary file (or the file itself) cannot be made.
    [[nodiscard]] int Open(const std::string& path);

    [[nodiscard]] int Descriptor() const { return m_fd; }
    // The folder the file lies in, for other temporary files of the writer.
    [[nodiscard]] const std::string& Folder() const { return m_folder; }
    // Whether the name is written directly (no regular file).
    [[nodiscard]] bool Direct() const { return m_direct; }
    // Whether a former file is being replaced (and stays if this one fails).
    [[nodiscard]] bool Replaces() const { return m_replaces; }

    // Closes the file and puts it in the place of the former one. 0, or the
    // errno of the failure, after which the former file is still there.
    [[nodiscard]] int Commit();

    // Closes and removes the temporary file; the former file stays.
    void Abandon();

private:
    int m_fd = -1;
    bool m_direct = false;
    bool m_replaces = false;  // a former file is being replaced
    std::string m_path;       // the file to write (a link resolved)
    std::string m_temporary;  // the temporary file beside it
    std::string m_folder;
};

}  // namespace volmar
