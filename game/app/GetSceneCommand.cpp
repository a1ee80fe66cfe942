/*
 * Builds the command with one text for both strings and answers every call alike.
 */
#include "game/app/GetSceneCommand.h"

GetSceneCommand::GetSceneCommand() : ConsoleCommand(Fm3::String("GetScene"), -1, Fm3::String("GetScene"))
{
}

bool GetSceneCommand::Execute(const Fm3::Array<Fm3::String>&, Fm3::Array<Fm3::String>&)
{
    return true;
}
