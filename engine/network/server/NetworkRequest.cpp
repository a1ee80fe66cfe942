/*
 * Keeps a batch's commands in order and hands out references into that list, falling back to the
 * one shared empty command when a look-up fails. Callers thus never test for null, but they must
 * not write to a result that may be the shared command, since the change would show in every later
 * failed look-up.
 */
#include "engine/network/server/NetworkRequest.h"

namespace Fm3
{

// The status is StatusOk before any answer has arrived, so it says nothing about whether the
// request was sent.
NetworkRequest::NetworkRequest() : commands(1, 1), status(StatusOk), errorCode(0), failedIndex(0)
{
}

NetworkCommand& NetworkRequest::AddCommand(const NetworkCommand& command)
{
    NetworkCommand* stored = commands.Append(command);
    return stored ? *stored : NetworkCommand::GetEmpty();
}

NetworkCommand& NetworkRequest::NewCommand(const String& name)
{
    return AddCommand(NetworkCommand(name));
}

void NetworkRequest::AddParameter(const String& name, const std::u16string& value)
{
    if (commands.GetQuantity() > 0)
        commands[commands.GetQuantity() - 1].AddParameter(name, value);
}

void NetworkRequest::AddParameterString(const String& name, const String& value)
{
    if (commands.GetQuantity() > 0)
        commands[commands.GetQuantity() - 1].AddParameterString(name, value);
}

void NetworkRequest::AddParameterInt(const String& name, int value)
{
    if (commands.GetQuantity() > 0)
        commands[commands.GetQuantity() - 1].AddParameterInt(name, value);
}

NetworkCommand& NetworkRequest::GetCommand(int index)
{
    if (index < 0 || index >= commands.GetQuantity())
        return NetworkCommand::GetEmpty();
    return commands[index];
}

const NetworkCommand& NetworkRequest::GetCommand(int index) const
{
    if (index < 0 || index >= commands.GetQuantity())
        return NetworkCommand::GetEmpty();
    return commands[index];
}

NetworkCommand& NetworkRequest::FindCommand(const String& name)
{
    for (int i = 0; i < commands.GetQuantity(); ++i)
    {
        if (commands[i].GetName() == name)
            return commands[i];
    }
    return NetworkCommand::GetEmpty();
}

// The failed index counts only together with StatusCommandError; its initial 0 would otherwise
// point at the first command.
NetworkCommand& NetworkRequest::GetErrorCommand()
{
    if (status != StatusCommandError)
        return NetworkCommand::GetEmpty();
    return GetCommand(failedIndex);
}

std::u16string NetworkRequest::GetErrorText()
{
    NetworkCommand& failed = GetErrorCommand();
    // Compares identity, not content, so a stored command without a name still counts as found.
    if (failed.IsSame(NetworkCommand::GetEmpty()))
        return std::u16string();
    return failed.GetColumnText(0);
}

} // namespace Fm3
