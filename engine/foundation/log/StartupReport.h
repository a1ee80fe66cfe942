#pragma once

namespace Fm3
{

// Tells whoever started the program why its start failed: one line
// "<program>: <text>" on standard error, written at once. The log keeps its
// own line for the same failure; this one reaches a terminal, or the parent
// that reads the program's output, also when there is no log.
[[gnu::format(printf, 1, 2)]] void ReportStartupFailure(const char* format, ...);

} // namespace Fm3
