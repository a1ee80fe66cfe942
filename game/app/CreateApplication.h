#pragma once

namespace Fm3
{
class Application;
class CommandLine;
} // namespace Fm3

// The program's application: a new Game, deleted by the start-up after the
// run. Exported from the program, where the start-up looks it up by name.
extern "C" Fm3::Application* createApplication(Fm3::CommandLine* commandLine);
