#pragma once

#include "engine/foundation/log/LogWriter.h"

#include <mutex>
#include <string>

namespace Fm3
{

// Writes each line as UTF-16 little-endian to an open file in one write, so
// that the line is complete in the file when the call returns and lines of
// other threads and of other processes appending to the same file stay
// whole; echoes the line to the debug output. Owns the descriptor.
//
// A write that fails (a full disk) is not retried: the first line lost is
// told once on standard error, naming the file. A line cut short is ended
// before the next line that gets through, so that this one starts a line
// of its own.
class LogFileWriter : public LogWriter
{
public:
    // name: the file as the report of a lost line names it.
    explicit LogFileWriter(int descriptor, const std::string& name = std::string());
    ~LogFileWriter() override;

    LogFileWriter(const LogFileWriter&) = delete;
    LogFileWriter& operator=(const LogFileWriter&) = delete;

    void Write(const char16_t* line) override;

private:
    // Writes what it can of bytes; the count written.
    std::size_t WriteBytes(const char* bytes, std::size_t size, int& error);
    // Completes the unit cut in two, and ends the cut line.
    bool EndCutLine();

    int file;
    std::string name;
    std::mutex writing;
    // What a cut line still needs before the next one: the rest of its last
    // unit (or units, for a pair) and the line end.
    std::string cutRest;
    bool reported = false;
};

} // namespace Fm3
