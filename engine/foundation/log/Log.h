#pragma once

#include "engine/foundation/log/LogCategory.h"

#include <cstdarg>

#define FM_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))

namespace Fm3
{

// The printf-style log calls. Narrow formats take narrow arguments; the W
// forms take a UTF-16 format whose %s and %c take UTF-16 text (see
// FormatWide). A message below its category's threshold costs one comparison.
class Log
{
public:
    Log() = delete;

    static void Error(const char* format, ...) FM_PRINTF_FORMAT(1, 2);
    static void ErrorW(const char16_t* format, ...);
    static void Warning(const char* format, ...) FM_PRINTF_FORMAT(1, 2);
    static void WarningW(const char16_t* format, ...);
    static void Info(const char* format, ...) FM_PRINTF_FORMAT(1, 2);
    static void InfoW(const char16_t* format, ...);
    static void Debug(const char* format, ...) FM_PRINTF_FORMAT(1, 2);
    static void DebugW(const char16_t* format, ...);

    static void CategoryError(const LogCategory& category, const char* format, ...) FM_PRINTF_FORMAT(2, 3);
    static void CategoryErrorW(const LogCategory& category, const char16_t* format, ...);
    static void CategoryInfo(const LogCategory& category, const char* format, ...) FM_PRINTF_FORMAT(2, 3);
    static void CategoryInfoW(const LogCategory& category, const char16_t* format, ...);
    static void CategoryDebug(const LogCategory& category, const char* format, ...) FM_PRINTF_FORMAT(2, 3);
    static void CategoryDebugW(const LogCategory& category, const char16_t* format, ...);
    static void CategoryAtLevel(const LogCategory& category, int level, const char* format, ...)
        FM_PRINTF_FORMAT(3, 4);

    // Core of the narrow calls: threshold test, format, widen, write.
    static void Write(const LogCategory& category, int level, const char* format, va_list arguments)
        FM_PRINTF_FORMAT(3, 0);
    // Core of the wide calls.
    static void WriteW(const LogCategory& category, int level, const char16_t* format, va_list arguments);
};

} // namespace Fm3
