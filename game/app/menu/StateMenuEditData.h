#pragma once

#include "game/app/menu/StateMenuMode.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Fm3
{
class GameSession;
class NetworkRequest;
} // namespace Fm3

// The password check before the account data are edited: the page
// "editdata" takes the nickname (fixed when the active profile has one) and
// the password, logs the session in with them and fetches the account's
// data ("getregisterdata"); with the data the registration state opens its
// form filled from the fields below.
class StateMenuEditData : public StateMenuMode
{
    FM3_DECLARE_TYPE

public:
    StateMenuEditData();

    void Enter(Fm3::ModeState* previous) override;
    // Only the session's reply to the data request is the state's.
    void OnEvent(Fm3::Event* event) override;
    // "back"; "okay", "send" or "retry" send the request (an "okay" while
    // the state's box is open only closes it); "cancel" drops the request.
    bool OnCommand(Fm3::GuiElement* command) override;

    // The account's data of the last answer.
    std::u16string firstName;
    std::u16string lastName;
    std::u16string email;
    std::u16string birthYear;
    std::int32_t male;
    std::int32_t country;
    std::u16string zipCode;
    std::int32_t location;
    // The e-mails asked for as the form sends them (0, 4, 6 or 1); -1 when
    // the server does not say.
    std::int32_t info;
    bool dataReceived;
    // The open waiting, message or error box; null when none is.
    Fm3::GuiElement* mpBox;

    // The session logged in as the account: the options "edition" and
    // "language", the nickname, the login digest (the legacy one in the
    // edition "K4", else the password's), no legacy digest and the version
    // hash. Null without a game session.
    static Fm3::GameSession* LogInAs(const std::u16string& nickname, const Fm3::String& digest,
                                     const Fm3::String& legacyDigest);

private:
    // Logs the session in with the entered password and sends the request.
    void Send(bool retry);
    // Reads the answer into the account fields; false when it is too short.
    bool ReadAnswer(Fm3::NetworkRequest* request);
};
