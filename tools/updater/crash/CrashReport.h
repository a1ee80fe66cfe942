#pragma once

#include "engine/foundation/core/String.h"

namespace Fm3
{

// The crash report: the watchdog server calls it when the game ends with an
// exit code other than 0, when a program could not be started (-1000) and
// when the game asks for the help page (0); every code is reported alike.
// It opens the crash-report address (the "bugreport" option, else the
// build's) with the desktop's opener, carrying the exit code, the version
// hash the updater handed the game ("unknown" without one), the updater's
// options, an identification digest (MD5 of the build's digest prefix, the
// code and the installation id) and the tail of the game's log
// ("gamelogfile"): its last 32 KiB of UTF-16 as UTF-8, packed, in Base64,
// percent-encoded, cut at line feeds so that the address stays within 2048
// characters. A log that cannot be opened sends its error text, an empty
// one "error".
void ReportCrash(const String& program, const String& text, int exitCode, const String& logFile);

} // namespace Fm3
