#include "engine/foundation/log/ConsoleCommand.h"

#include "engine/foundation/core/HashTable.h"
#include "engine/foundation/log/Log.h"

namespace Fm3
{

namespace
{

// Built on first use, so that commands created by static initialisers of
// any unit find it; destroyed at exit after every such command.
HashTable<String, ConsoleCommand*>& Registry()
{
    static HashTable<String, ConsoleCommand*> commands(128);
    return commands;
}

} // namespace

ConsoleCommand::ConsoleCommand(const String& commandName, int arguments, const String& usageLine)
    : name(commandName), argumentCount(arguments), usage(usageLine)
{
    Registry().Insert(name, this);
}

ConsoleCommand::~ConsoleCommand()
{
    Registry().Remove(name);
}

bool ExecuteConsoleCommand(const String& name, const Array<String>& arguments, Array<String>& output)
{
    ConsoleCommand** command = Registry().Find(name);
    if (!command)
    {
        Log::Error("unknown console command: %s", name.GetText());
        return false;
    }
    return (*command)->Execute(arguments, output);
}

} // namespace Fm3
