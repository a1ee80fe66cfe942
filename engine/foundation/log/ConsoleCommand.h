#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"

namespace Fm3
{

// A named operation that an outside party (the watchdog parent) can run in
// the live game. A command is reachable by name from its construction to its
// destruction; a name registered twice keeps the earlier command.
class ConsoleCommand
{
public:
    // usage: the syntax line, ';' between the name and the arguments.
    // argumentCount: -1 for a variable number; not enforced.
    ConsoleCommand(const String& name, int argumentCount, const String& usage);
    // Removes the registry entry of the command's name.
    virtual ~ConsoleCommand();

    ConsoleCommand(const ConsoleCommand&) = delete;
    ConsoleCommand& operator=(const ConsoleCommand&) = delete;

    // Appends the command's output to output; true on success.
    virtual bool Execute(const Array<String>& arguments, Array<String>& output) = 0;

    const String& GetName() const { return name; }
    int GetArgumentCount() const { return argumentCount; }
    const String& GetUsage() const { return usage; }

private:
    String name;
    int argumentCount;
    String usage;
};

// Runs the command registered under name; an unknown name is logged
// ("unknown console command: %s") and gives false.
bool ExecuteConsoleCommand(const String& name, const Array<String>& arguments, Array<String>& output);

} // namespace Fm3
