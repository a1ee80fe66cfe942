#include "engine/foundation/log/LogFileWriter.h"

#include "compat/os/DebugOutput.h"

#include <bit>
#include <cerrno>
#include <string>
#include <unistd.h>

namespace Fm3
{

LogFileWriter::LogFileWriter(int descriptor) : file(descriptor)
{
}

LogFileWriter::~LogFileWriter()
{
    if (file >= 0)
        close(file);
}

void LogFileWriter::Write(const char16_t* line)
{
    if (file < 0 || !line)
        return;
    const std::size_t units = std::char_traits<char16_t>::length(line);
    const char* bytes = reinterpret_cast<const char*>(line);
    std::string swapped;
    if constexpr (std::endian::native != std::endian::little)
    {
        swapped.reserve(units * 2);
        for (std::size_t i = 0; i < units; ++i)
        {
            swapped += static_cast<char>(line[i] & 0xFF);
            swapped += static_cast<char>(line[i] >> 8);
        }
        bytes = swapped.data();
    }
    // A failed write is not retried; a short one (a signal, a full disk)
    // goes on with the rest of the line.
    std::size_t done = 0;
    const std::size_t size = units * sizeof(char16_t);
    while (done < size)
    {
        const ssize_t written = ::write(file, bytes + done, size - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += static_cast<std::size_t>(written);
    }
    WriteDebugOutput(line);
}

} // namespace Fm3
