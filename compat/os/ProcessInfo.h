#pragma once

#include <string>
#include <vector>

namespace Fm3
{

// What a process knows about its own start.

// The arguments of this process (argv) as one command-line text: arguments
// separated by one blank, an argument that holds a blank, tab or line break
// enclosed in double quotes. Empty when they cannot be read.
std::string GetProcessCommandLine();

// An argument vector as one command-line text (the rules above).
std::string BuildCommandLineText(const std::vector<std::string>& arguments);

// The file name of the running program without its folder ("game"), for
// messages on the terminal.
std::string GetProgramName();

// The full path of the running program's file, so that it can start
// itself again; empty when it cannot be read.
std::string GetProgramPath();

// The handle of the running program's own module, for looking up its
// exported symbols. Valid for the whole run.
void* GetProgramModule();

} // namespace Fm3
