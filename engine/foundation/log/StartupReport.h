#pragma once

namespace Fm3
{

// Tells whoever started the program why its start failed: one line
// "<program>: <text>" on standard error, written at once. The log keeps its
// own line for the same failure; this one reaches a terminal, or the parent
// that reads the program's output, also when there is no log. A start ends
// at its first failure, so only the first one of a process is told: a
// failure that follows from it (a later step that gives up because an
// earlier one did) adds no second line.
[[gnu::format(printf, 1, 2)]] void ReportStartupFailure(const char* format, ...);

// The same line for a problem that the start goes on with (the log that
// cannot be written); it does not count as the start's failure.
[[gnu::format(printf, 1, 2)]] void ReportStartupProblem(const char* format, ...);

// Tells that the start has no options at all (the same line, at once). A
// start without options ends for the first required option it lacks; that
// failure then adds no line of its own (ReportMissingOption).
[[gnu::format(printf, 1, 2)]] void ReportNoOptions(const char* format, ...);
// A required option is missing: ReportStartupFailure, unless the start was
// told to have no options at all, which already said why.
[[gnu::format(printf, 1, 2)]] void ReportMissingOption(const char* format, ...);

// Forgets what was told, as a new process starts: for tests that run
// several starts in one process.
void ForgetStartupReports();

} // namespace Fm3
