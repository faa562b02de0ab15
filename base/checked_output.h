// A stream buffer that writes to a file descriptor and keeps the first
// failure, so that a full disk or a short write on standard output ends the
// report program with an error instead of a silent exit code 0.
#pragma once

#include <cstddef>
#include <streambuf>
#include <string>

namespace volmar {

class CheckedOutput final : public std::streambuf {
public:
    explicit CheckedOutput(int fd);
    CheckedOutput(const CheckedOutput&) = delete;
    CheckedOutput& operator=(const CheckedOutput&) = delete;
    ~CheckedOutput() override;

    // Writes out what is buffered. true when every byte so far reached the
    // descriptor; otherwise Error() tells why not.
    [[nodiscard]] bool Finish();
    // errno of the first failed write (EIO for a write that took nothing),
    // 0 while none failed.
    [[nodiscard]] int Error() const { return m_error; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;
    int sync() override;

private:
    bool Drain();

    int m_fd;
    int m_error = 0;
    std::string m_buffer;
};

}  // namespace volmar
