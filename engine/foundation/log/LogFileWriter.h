#pragma once

#include "engine/foundation/log/LogWriter.h"

#include <cstdio>

namespace Fm3
{

// Writes each line as UTF-16 little-endian to an open file, flushes at once
// and echoes the line to the debug output. Owns the file.
class LogFileWriter : public LogWriter
{
public:
    explicit LogFileWriter(std::FILE* file);
    ~LogFileWriter() override;

    LogFileWriter(const LogFileWriter&) = delete;
    LogFileWriter& operator=(const LogFileWriter&) = delete;

    void Write(const char16_t* line) override;

private:
    std::FILE* file;
};

} // namespace Fm3
