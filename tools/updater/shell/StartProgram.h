#pragma once

#include "engine/foundation/core/String.h"

namespace Fm3
{

// Starts a program: under the watchdog server as the process "game" (with
// the log "game.log"), or plainly from the command line executable +
// arguments (arguments begin with a blank; nothing is put between), cut into
// an argument vector with the quoting rules of the command line and started
// without a shell, its standard streams on /dev/null. 0 started, 1 it could
// not be started (under the watchdog: logged "could not start " and the
// program; plainly: shown with the system's text), 3 no executable.
int StartProgramm(const String& executable, const String& arguments, bool viaWatchdog);

// Appends to text the arguments of commandLine after its first one (the
// program's path), each preceded by one blank and in double quotes when it
// holds a blank. The text is cut at blanks and tabs; a part in double
// quotes keeps its blanks and loses its quotes.
void AppendArguments(String& text, const char* commandLine);
// AppendArguments with the process's own command line.
void AppendOwnArguments(String& text);

} // namespace Fm3
