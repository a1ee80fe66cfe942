#pragma once

#include "engine/network/mmx/MmxClientRequest.h"

#include <cstdint>
#include <string>

namespace Fm3
{
class MmxConnection;
class ModeState;
} // namespace Fm3

// A request to the cash-game server: the command word as the first pair,
// the command's parameters after it, and the reply check that every answer
// passes before it reaches its state ("errorcode", "errormessage",
// "errorurl"). A reply that fails the check closes the connection instead:
// the waiting state learns of it through the closed event.
class CashCommand : public Fm3::MmxClientRequest
{
    FM3_DECLARE_TYPE

public:
    // Adds "command" with the word as the first request pair.
    CashCommand(Fm3::ModeState* owner, const char* command);
    ~CashCommand() override;

    // Delivers the reply to the owner when ParseResponse accepts it, else
    // closes the connection.
    void OnServerResponse(Fm3::MmxConnection* connection) override;
    // The common check: "errorcode" must be there and be a decimal integer;
    // a code other than 0 needs "errormessage" ("errorurl" is optional).
    // The commands read their own fields after it when the code is 0.
    virtual bool ParseResponse();

    std::int32_t GetErrorCode() const { return errorCode; }
    const std::u16string& GetErrorMessage() const { return errorMessage; }
    const std::u16string& GetErrorUrl() const { return errorUrl; }

protected:
    // Request pairs: an int as decimal text, a wide text as it is, a narrow
    // text read as UTF-8.
    void AddInt(const char* name, int value);
    void AddText(const char* name, const std::u16string& value);
    void AddString(const char* name, const Fm3::String& value);

    // Reply fields; each answers whether the field was there and leaves the
    // value alone when it was not. Ints follow the C library's rules (text
    // that is no number gives 0), strings are the wide value narrowed.
    bool ReadText(const char* name, std::u16string& value) const;
    bool ReadString(const char* name, Fm3::String& value) const;
    bool ReadInt(const char* name, std::int32_t& value) const;

    std::int32_t errorCode;
    std::u16string errorMessage;
    std::u16string errorUrl;
};
