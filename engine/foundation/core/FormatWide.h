#pragma once

#include <cstdarg>

namespace Fm3
{

// printf for UTF-16 formats. Conversions and modifiers are those of C; %s and
// %ls take a zero-terminated UTF-16 text (null prints "(null)"), %c and %lc a
// UTF-16 unit; %hs and %hc take narrow text, widened as NarrowToWide does.
// %n is not supported (its argument is skipped). The result is allocated
// with SystemCalls::Allocate (length + 1 units) and freed by the caller with
// SystemCalls::Deallocate; null for a null format or when memory is exhausted.
char16_t* FormatWideV(const char16_t* format, va_list arguments);
char16_t* FormatWide(const char16_t* format, ...);

} // namespace Fm3
