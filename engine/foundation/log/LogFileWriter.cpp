#include "engine/foundation/log/LogFileWriter.h"

#include "compat/DebugOutput.h"
#include "engine/foundation/core/SystemCalls.h"

#include <bit>
#include <string>

namespace Fm3
{

LogFileWriter::LogFileWriter(std::FILE* logFile) : file(logFile)
{
}

LogFileWriter::~LogFileWriter()
{
    if (file)
        SystemCalls::Fclose(file);
}

void LogFileWriter::Write(const char16_t* line)
{
    if (!file || !line)
        return;
    const std::size_t units = std::char_traits<char16_t>::length(line);
    // One write per line: the stream's own lock keeps lines from different
    // threads whole.
    if constexpr (std::endian::native == std::endian::little)
    {
        std::fwrite(line, sizeof(char16_t), units, file);
    }
    else
    {
        std::string bytes;
        bytes.reserve(units * 2);
        for (std::size_t i = 0; i < units; ++i)
        {
            bytes += static_cast<char>(line[i] & 0xFF);
            bytes += static_cast<char>(line[i] >> 8);
        }
        std::fwrite(bytes.data(), 1, bytes.size(), file);
    }
    std::fflush(file);
    WriteDebugOutput(line);
}

} // namespace Fm3
