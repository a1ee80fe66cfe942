#pragma once

#include "engine/foundation/core/String.h"

#include <string>

namespace Fm3
{

// The updater's own log "updater.log" in the current folder: the first line
// of a run truncates it, unless another updater's run (a second updater
// started while the first one's game runs) still holds it, whose lines are
// then kept; every line is "MM/DD/YY HH:MM:SS text" in local time, ended by
// CR LF, the file opened and closed for each line.
void UpdaterLog(const char* text);
// Narrows first: characters from 256 up become '?', the others their low byte.
void UpdaterLogW(const std::u16string& text);

// A path (or address) as it goes into a log line: control characters and
// the backslash written as escapes ("\n", "\r", "\t", "\\", "\xNN"), so
// that no text from outside can begin a line of its own.
std::string LogEscaped(const std::string& path);

// Widens a narrow text byte by byte (each byte the character of that code),
// at most 511 characters.
std::u16string WidenForMessage(const char* text);

// Logs "LastErrorMessage()", then the system's text of the last error
// (errno) followed by "\n" and text, or text alone when errno is 0, to
// "updater.log", and shows it as UpdaterMessageBox does.
void LastErrorMessage(const char* text);

// Formats a text of at most 1024 characters, writes it to "updater.log" and,
// when interactive, to the standard output as UTF-16 (two bytes per
// character, least significant first).
void ConsolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Shows a message in the box titled "Halvorine Smart Updater" when
// interactive: an error box while the window's display runs, else on the
// standard error.
void UpdaterMessageBox(const char* text);

} // namespace Fm3
