/*
 * Turns printf-style calls into UTF-16 lines for the installed LogWriter. The variadic methods
 * only collect their arguments and hand them, with a category and a level, to Write or WriteW.
 * These two drop a message that is over the category's threshold, or that has no writer to go to,
 * before any formatting is done. Narrow text is formatted first and then widened, while wide text
 * is formatted as UTF-16 directly.
 */
#include "engine/foundation/log/Log.h"

#include "engine/foundation/core/FormatWide.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/LogWriter.h"

#include <cstdio>
#include <new>
#include <string>
#include <string_view>

namespace Fm3
{

void Log::Write(const LogCategory& category, int level, const char* format, va_list arguments)
{
    // With threshold 2, levels 0 to 2 pass and level 3 is dropped.
    if (!category.Accepts(level))
        return;
    if (!format || !LogWriter::GetInstalled())
        return;

    // Measuring uses up the argument list it is given, so it works on a copy and leaves arguments
    // intact for the second vsnprintf.
    va_list measure;
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0)
        return;
    // One byte more than the length, for the terminating zero: "abc" measures 3 and takes 4.
    char* text = static_cast<char*>(SystemCalls::Allocate(static_cast<std::size_t>(length) + 1));
    if (!text)
        return;
    std::vsnprintf(text, static_cast<std::size_t>(length) + 1, format, arguments);

    // A line that finds no memory is lost; the log never fails its caller,
    // which may be telling that memory ran out.
    try
    {
        std::u16string wide;
        NarrowToWide(wide, std::string_view(text, static_cast<std::size_t>(length)));
        // Freed and set to null before the line is written, so that a bad_alloc out of WriteLine
        // does not make the handler free the same block again.
        SystemCalls::Deallocate(text);
        text = nullptr;
        LogWriter::WriteLine(category, level, wide.c_str());
    }
    catch (const std::bad_alloc&)
    {
        SystemCalls::Deallocate(text);
    }
}

void Log::WriteW(const LogCategory& category, int level, const char16_t* format, va_list arguments)
{
    if (!category.Accepts(level))
        return;
    if (!format || !LogWriter::GetInstalled())
        return;
    // Declared outside the try, so that the single Deallocate at the end releases the text also
    // when WriteLine throws bad_alloc.
    char16_t* text = nullptr;
    try
    {
        text = FormatWideV(format, arguments);
        if (text)
            LogWriter::WriteLine(category, level, text);
    }
    catch (const std::bad_alloc&)
    {
    }
    SystemCalls::Deallocate(text);
}

// A macro because va_start must run in the variadic function itself, naming its last fixed
// parameter. It declares a local called arguments and expands to several statements, so it fits
// once in a scope and not as the body of an unbraced if.
#define FM_LOG_NARROW(category, level, format)                                                               \
    va_list arguments;                                                                                       \
    va_start(arguments, format);                                                                             \
    Write(category, level, format, arguments);                                                               \
    va_end(arguments)

#define FM_LOG_WIDE(category, level, format)                                                                 \
    va_list arguments;                                                                                       \
    va_start(arguments, format);                                                                             \
    WriteW(category, level, format, arguments);                                                              \
    va_end(arguments)

void Log::Error(const char* format, ...)
{
    FM_LOG_NARROW(DefaultLogCategory, 0, format);
}

void Log::ErrorW(const char16_t* format, ...)
{
    FM_LOG_WIDE(DefaultLogCategory, 0, format);
}

void Log::Warning(const char* format, ...)
{
    FM_LOG_NARROW(DefaultLogCategory, 1, format);
}

void Log::WarningW(const char16_t* format, ...)
{
    FM_LOG_WIDE(DefaultLogCategory, 1, format);
}

void Log::Info(const char* format, ...)
{
    FM_LOG_NARROW(DefaultLogCategory, 2, format);
}

void Log::InfoW(const char16_t* format, ...)
{
    FM_LOG_WIDE(DefaultLogCategory, 2, format);
}

void Log::Debug(const char* format, ...)
{
    FM_LOG_NARROW(DefaultLogCategory, 3, format);
}

void Log::DebugW(const char16_t* format, ...)
{
    FM_LOG_WIDE(DefaultLogCategory, 3, format);
}

void Log::CategoryError(const LogCategory& category, const char* format, ...)
{
    FM_LOG_NARROW(category, 0, format);
}

void Log::CategoryErrorW(const LogCategory& category, const char16_t* format, ...)
{
    FM_LOG_WIDE(category, 0, format);
}

void Log::CategoryInfo(const LogCategory& category, const char* format, ...)
{
    FM_LOG_NARROW(category, 2, format);
}

void Log::CategoryInfoW(const LogCategory& category, const char16_t* format, ...)
{
    FM_LOG_WIDE(category, 2, format);
}

void Log::CategoryDebug(const LogCategory& category, const char* format, ...)
{
    FM_LOG_NARROW(category, 3, format);
}

void Log::CategoryDebugW(const LogCategory& category, const char16_t* format, ...)
{
    FM_LOG_WIDE(category, 3, format);
}

void Log::CategoryAtLevel(const LogCategory& category, int level, const char* format, ...)
{
    FM_LOG_NARROW(category, level, format);
}

#undef FM_LOG_NARROW
#undef FM_LOG_WIDE

} // namespace Fm3
