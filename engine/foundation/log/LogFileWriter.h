#pragma once

#include "engine/foundation/log/LogWriter.h"

namespace Fm3
{

// Writes each line as UTF-16 little-endian to an open file in one write, so
// that the line is complete in the file when the call returns and lines of
// other threads and of other processes appending to the same file stay
// whole; echoes the line to the debug output. Owns the descriptor.
class LogFileWriter : public LogWriter
{
public:
    explicit LogFileWriter(int descriptor);
    ~LogFileWriter() override;

    LogFileWriter(const LogFileWriter&) = delete;
    LogFileWriter& operator=(const LogFileWriter&) = delete;

    void Write(const char16_t* line) override;

private:
    int file;
};

} // namespace Fm3
