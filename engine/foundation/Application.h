#pragma once

#include "engine/foundation/String.h"

namespace Fm3
{

class CommandLine;
class Event;
class FileIO;
class GuiSystem;
class MmxConnection;
class ParameterList;
class SystemConfig;

// The program's application object as the system sees it: the operations the
// system calls at the fixed points of its start, run and end, and what the
// system's accessors read. The application base fills these in with its
// mode, configuration and frame; the game derives from it.
class Application
{
public:
    virtual ~Application() = default;

    // The game's own start, after the services exist; false ends the start.
    virtual bool Startup(CommandLine& commandLine) = 0;
    virtual GuiSystem* CreateGuiSystem(FileIO* fileIO) = 0;
    virtual MmxConnection* CreateConnection() = 0;
    virtual void OnExit() = 0;
    virtual void OnEvent(Event* event) = 0;

    // Replaces every "[name]" of a start-up parameter or text token in text.
    virtual void ReplaceTokens(String& text) = 0;
    // The start-up parameters (edition, language, ...), names without case.
    virtual ParameterList* GetParameters() = 0;
    // The machine's settings from "SystemConfig.xml".
    virtual SystemConfig* GetSystemConfig() = 0;

    virtual bool IsDeveloper() const = 0;
    virtual bool IsTestServer() const = 0;
    virtual bool IsTvMode() const = 0;
    virtual bool IsGuiWireframe() const = 0;
};

} // namespace Fm3
