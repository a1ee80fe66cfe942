#pragma once

#include "engine/foundation/object/Pointer.h"

#include <cstdint>

namespace Fm3
{

class Application;
class CommandLine;
class FileIO;
class TextTableInterface;
class Watchdog;

// The renderer the player chose: the selected value of the system
// configuration's "renderer" (0 OpenGL, 1 Direct3D 9, -1 when it is missing),
// set by the start-up once the launcher has closed.
extern std::int32_t RendererChoice;

// Creates the system of the chosen kind, initialises it with the services and
// the application, runs it, and afterwards deletes the application and then
// the system. The flag "null" chooses the windowless kind whatever the
// renderer choice says; the windowed kinds (renderer 0 OpenGL, 1 Direct3D 9)
// are not part of this build, so without it the run ends with 1 like an
// unknown renderer kind (or none chosen), and no window is made. Returns the run's exit code:
// -1 without an application or when the system does not start. Takes the
// application and the text table in every case.
int RunApplication(Application* application, CommandLine& commandLine, Pointer<FileIO> fileIO,
                   TextTableInterface* textTable, Watchdog* watchdog);

} // namespace Fm3
