/*
 * Gathers stream output in a string and writes it out once 64 KiB have collected, or on a flush,
 * Finish or destruction. All writing goes through Drain, whose first error sticks and makes later
 * output fail.
 */
#include "base/checked_output.h"

#include <unistd.h>
#include <cerrno>

#include "base/write_all.h"

namespace volmar {

namespace {

constexpr std::size_t BufferSize = 64 * 1024;

}  // namespace

CheckedOutput::CheckedOutput(int fd) : m_fd(fd)
{
    m_buffer.reserve(BufferSize);
}

// An error here is lost; only an earlier Finish reports it.
CheckedOutput::~CheckedOutput()
{
    (void)Drain();
}

bool CheckedOutput::Finish()
{
    return Drain();
}

CheckedOutput::int_type CheckedOutput::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return Drain() ? traits_type::not_eof(c) : traits_type::eof();
    // No put area is set, so single characters arrive here one by one.
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize CheckedOutput::xsputn(const char* data, std::streamsize count)
{
    if (m_error != 0)
        return 0;  // the stream turns bad; nothing more is written
    m_buffer.append(data, static_cast<std::size_t>(count));
    if (m_buffer.size() >= BufferSize && !Drain())
        return 0;
    return count;
}

int CheckedOutput::sync()
{
    return Drain() ? 0 : -1;
}

bool CheckedOutput::Drain()
{
    if (m_error == 0)
        m_error = WriteAll(m_fd, m_buffer);
    // Emptied after a failure too, so a failed block is not retried.
    m_buffer.clear();
    return m_error == 0;
}

}  // namespace volmar
