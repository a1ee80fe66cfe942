/*
 * Writes each line to a descriptor as little-endian UTF-16 and echoes it to the debug output. The
 * bytes are built before the mutex is taken; the mutex then covers the file writes, cutRest and
 * reported. What an earlier cut line still needs goes out first, and the new line follows only
 * when all of that was written.
 */
#include "engine/foundation/log/LogFileWriter.h"

#include "compat/os/DebugOutput.h"
#include "engine/foundation/log/StartupReport.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace Fm3
{

namespace
{

const char LineEnd[4] = {'\r', '\0', '\n', '\0'};

} // namespace

LogFileWriter::LogFileWriter(int descriptor, const std::string& fileName) : file(descriptor), name(fileName)
{
}

LogFileWriter::~LogFileWriter()
{
    if (file >= 0)
        close(file);
}

std::size_t LogFileWriter::WriteBytes(const char* bytes, std::size_t size, int& error)
{
    std::size_t done = 0;
    error = 0;
    while (done < size)
    {
        const ssize_t written = ::write(file, bytes + done, size - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            // A write that returns 0 sets no errno, so it is treated as a full disk.
            error = written < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    return done;
}

bool LogFileWriter::EndCutLine()
{
    int error = 0;
    const std::size_t done = WriteBytes(cutRest.data(), cutRest.size(), error);
    // Keeps only the bytes still owed, so that the next call continues where this one stopped.
    cutRest.erase(0, done);
    return cutRest.empty();
}

void LogFileWriter::Write(const char16_t* line)
{
    if (file < 0 || !line)
        return;
    const std::size_t units = std::char_traits<char16_t>::length(line);
    std::string bytes;
    bytes.reserve(units * 2);
    for (std::size_t i = 0; i < units; ++i)
    {
        bytes += static_cast<char>(line[i] & 0xFF);
        bytes += static_cast<char>(line[i] >> 8);
    }
    {
        std::lock_guard<std::mutex> lock(writing);
        int error = 0;
        std::size_t done = 0;
        if (cutRest.empty() || EndCutLine())
            done = WriteBytes(bytes.data(), bytes.size(), error);
        else
            error = ENOSPC;
        if (done > 0 && done < bytes.size())
        {
            // The rest of the unit cut in two (and of its pair), then the
            // line end.
            std::size_t end = (done + 1) & ~static_cast<std::size_t>(1);
            // If done is 5, end is 6 and line[2] is the unit that was cut. When that is a high
            // surrogate, end becomes 8 to take in its low half as well.
            const char16_t last = line[end / 2 - 1];
            if (last >= 0xD800 && last <= 0xDBFF && end < bytes.size())
                end += 2;
            cutRest = bytes.substr(done, end - done) + std::string(LineEnd, sizeof LineEnd);
        }
        if (done < bytes.size() && !reported)
        {
            reported = true;
            ReportStartupFailure("cannot write the log file %s: %s; lines are lost", name.c_str(),
                                 std::strerror(error != 0 ? error : ENOSPC));
        }
    }
    // Runs outside the lock and also for a line the file did not get, so echoes from several
    // threads may come in another order than in the file.
    WriteDebugOutput(line);
}

} // namespace Fm3
