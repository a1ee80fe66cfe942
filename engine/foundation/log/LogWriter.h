#pragma once

namespace Fm3
{

class LogCategory;

// A sink of complete log lines. One writer serves the whole process; it is
// installed by OpenLogFile and removed by CloseLogFile.
class LogWriter
{
public:
    virtual ~LogWriter() = default;
    // Takes one complete, zero-terminated line.
    virtual void Write(const char16_t* line) = 0;

    // Stamps text with the UTC time and the category name and hands the line
    // to the installed writer; nothing happens while none is installed. The
    // level is not part of the line.
    static void WriteLine(const LogCategory& category, int level, const char16_t* text);

    static LogWriter* GetInstalled();
    // Makes writer (null for none) the installed one and takes it over; the
    // writer installed before is deleted.
    static void Install(LogWriter* writer);
};

} // namespace Fm3
