#pragma once

#include "engine/foundation/core/String.h"

#include <vector>

namespace Fm3
{

class CommandLine;

// Reads the run's options from the state's options into the state. False
// when a required option is missing: "hash" alone is enough (nothing else is
// read); otherwise "language", "edition" and "game" are required, and
// without "check" either "execute", the flag "release" (with the release
// tool's eight options when interactive) or "install".
bool ParseUpdaterOptions();

// The version file's path on the update host: "/game/live|test/edition/_",
// then "module." for each module or "main." when there is none, then
// "txt.bin"; at most 255 characters.
String BuildVersionPath(const String& game, const String& edition, const std::vector<String>& modules, bool test);

// True when the option is on the command line, with or without a value.
bool HasOption(CommandLine& line, const char* name);
// True when the option is there and its value (if it has one) is not "0".
bool HasFlag(CommandLine& line, const char* name);

} // namespace Fm3
