#pragma once

#include "engine/foundation/core/String.h"

#include <string>

namespace Fm3
{

class Application;
class CommandLine;
class Watchdog;

// The program's factory of its application, exported under the name
// "createApplication" from the program itself.
using CreateApplicationFunction = Application* (*)(CommandLine* commandLine);

// Looks up "createApplication" in the running program (not in the file the
// name gives, which only goes to the log) and calls it with the command
// line; null when the program or the export cannot be found, or when the
// factory answers null.
Application* CreateApplicationFromModule(const std::u16string& exeFileName, CommandLine* commandLine);

// The game's start-up and the frame of its whole run, behind ProgramMain:
// initialisers, image library and log thresholds, the file access, the
// application from the program's export, its pre-start, the system
// configuration (with the graphics presets on a first start), the texts,
// the start-up window (again after each visit of the help page, unless
// "skiplauncher" is set), then the system of the chosen kind until the
// player quits; last the terminators and the engine-wide lock. The
// instance is the program's module; the int is ignored. Returns the
// process exit code: the run's; 0 when the player quits in the start-up
// window; 1 for an unknown renderer; -1 without an application or when the
// system does not start; -4 when the pre-start fails; -5 when the start-up
// window fails; -6 without a system configuration.
int StartSystem(void* instance, int, String& commandLineText, Watchdog* watchdog);

} // namespace Fm3
