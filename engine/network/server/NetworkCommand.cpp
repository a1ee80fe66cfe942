/*
 * Stores a command's parameters as wide text and converts its answer columns back on demand. The
 * text and integer setters all end in AddParameter, and the narrow and integer getters build on
 * GetColumnText, whose range check therefore covers them too.
 */
#include "engine/network/server/NetworkCommand.h"

#include "engine/foundation/core/TextUtils.h"

#include <cstdio>
#include <cstdlib>

namespace Fm3
{

NetworkCommand::NetworkCommand(const String& name) : name(name)
{
}

NetworkCommand& NetworkCommand::GetEmpty()
{
    static NetworkCommand empty;
    return empty;
}

// The two arrays are parallel: both grow here together, so one index names a parameter and its
// value.
void NetworkCommand::AddParameter(const String& parameterName, const std::u16string& value)
{
    parameterNames.Append(parameterName);
    parameterValues.Append(value);
}

void NetworkCommand::AddParameterString(const String& parameterName, const String& value)
{
    std::u16string wide;
    NarrowToWide(wide, std::string_view(value.GetText(), static_cast<std::size_t>(value.GetLength())));
    AddParameter(parameterName, wide);
}

void NetworkCommand::AddParameterInt(const String& parameterName, int value)
{
    // The longest int, "-2147483648", needs 12 bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%i", value);
    AddParameterString(parameterName, String(text));
}

std::u16string NetworkCommand::GetColumnText(int index) const
{
    if (index < 0 || index >= columns.GetQuantity())
        return std::u16string();
    return columns[index];
}

String NetworkCommand::GetColumnString(int index) const
{
    std::string ascii;
    WideToAscii(ascii, GetColumnText(index));
    return String(static_cast<int>(ascii.size()), ascii.data());
}

int NetworkCommand::GetColumnInt(int index) const
{
    return std::atoi(GetColumnString(index).GetText());
}

} // namespace Fm3
