/*
 * Builds the name-value requests of the cash commands and checks their replies. A derived
 * constructor adds its parameters through the Add helpers, which fill the request list. When the
 * reply arrives, OnServerResponse calls the virtual ParseResponse, and its answer decides between
 * delivery and closing the connection.
 */
#include "game/race/cashnet/CashCommand.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/network/mmx/MmxConnection.h"
#include "game/race/cashnet/CashFields.h"

#include <cstdio>

FM3_IMPLEMENT_TYPE(CashCommand, "CashCommand", Fm3::MmxClientRequest)

CashCommand::CashCommand(Fm3::ModeState* owner, const char* command)
    : Fm3::MmxClientRequest(owner), errorCode(0)
{
    // This runs before a derived constructor's body, which is what puts the command word ahead of
    // the parameters.
    AddString("command", Fm3::String(command));
}

CashCommand::~CashCommand() = default;

void CashCommand::OnServerResponse(Fm3::MmxConnection* connection)
{
    // True means well formed, not successful: an error reply is delivered too, so the owner has to
    // look at the error code.
    if (ParseResponse())
    {
        Fm3::MmxClientRequest::OnServerResponse(connection);
        return;
    }
    // The waiting state hears of it through the connection's closed event.
    if (connection)
        connection->Close();
}

bool CashCommand::ParseResponse()
{
    std::u16string code;
    if (!CashFields::ReadText(responseList, "errorcode", code))
        return false;
    // A garbled code is no success: the reply is malformed like one without
    // a code.
    if (!CashFields::ParseDecimal(code, errorCode))
        return false;
    if (errorCode == 0)
        return true;
    // A code of 5 with a message is accepted, while the same code without one is refused as
    // malformed.
    if (!CashFields::ReadText(responseList, "errormessage", errorMessage))
        return false;
    CashFields::ReadText(responseList, "errorurl", errorUrl);
    return true;
}

void CashCommand::AddInt(const char* name, int value)
{
    char text[32];
    // The longest int, "-2147483648", needs 12 characters with its terminator, so 32 suffice.
    std::snprintf(text, sizeof text, "%d", value);
    AddString(name, Fm3::String(text));
}

void CashCommand::AddText(const char* name, const std::u16string& value)
{
    requestList.Add(Fm3::String(name), value);
}

void CashCommand::AddString(const char* name, const Fm3::String& value)
{
    std::u16string wide;
    Fm3::Utf8ToWide(wide, std::string_view(value.GetText(), static_cast<std::size_t>(value.GetLength())));
    requestList.Add(Fm3::String(name), wide);
}

bool CashCommand::ReadText(const char* name, std::u16string& value) const
{
    return CashFields::ReadText(responseList, name, value);
}

bool CashCommand::ReadString(const char* name, Fm3::String& value) const
{
    return CashFields::ReadString(responseList, name, value);
}

bool CashCommand::ReadInt(const char* name, std::int32_t& value) const
{
    return CashFields::ReadInt(responseList, name, value);
}
