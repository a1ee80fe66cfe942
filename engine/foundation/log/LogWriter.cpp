/*
 * Builds finished log lines and passes them to the process's one writer. The writer sits in an
 * atomic pointer: Install publishes it with release order and WriteLine loads it with acquire
 * order, so a thread that sees the pointer also sees the constructed writer. Install owns what it
 * is given and deletes the writer it replaces.
 */
#include "engine/foundation/log/LogWriter.h"

#include "compat/os/Clock.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/LogCategory.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace Fm3
{

namespace
{

std::atomic<LogWriter*> installed{nullptr};

} // namespace

void LogWriter::WriteLine(const LogCategory& category, int /*level*/, const char16_t* text)
{
    LogWriter* writer = installed.load(std::memory_order_acquire);
    if (!writer || !text)
        return;

    const UtcTime now = ReadUtcTime();
    char stamp[80];
    // Zero padding keeps the fields aligned: 5 March 2031, 07:08:09 gives 20310305070809.
    const int stampLength = std::snprintf(stamp, sizeof stamp, "%04i%02i%02i%02i%02i%02i", now.year,
                                          now.month, now.day, now.hour, now.minute, now.second);

    std::u16string line;
    line.reserve(32 + std::char_traits<char16_t>::length(text));
    for (int i = 0; i < stampLength && i < static_cast<int>(sizeof stamp); ++i)
        line += static_cast<char16_t>(static_cast<unsigned char>(stamp[i]));
    line += u'|';
    // The default category leaves its field empty but keeps both bars, as in "stamp||text".
    if (category.GetId() != DefaultLogCategory.GetId())
    {
        std::u16string name;
        NarrowToWide(name, category.GetName().GetText());
        line += name;
    }
    line += u'|';
    line += text;
    line += u"\r\n";
    writer->Write(line.c_str());
}

LogWriter* LogWriter::GetInstalled()
{
    return installed.load(std::memory_order_acquire);
}

void LogWriter::Install(LogWriter* writer)
{
    delete installed.exchange(writer, std::memory_order_acq_rel);
}

} // namespace Fm3
