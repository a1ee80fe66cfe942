#pragma once

#include "game/app/menu/StateMenuMode.h"

#include <string>

// Nickname and password entry. "okay" binds them to a local profile (the
// profile of that name, or a new one that takes over the settings of the
// previous one) and goes on along the road the player came: back to the
// profile list through the profile login, to the video track choice or to
// a race start. The server checks the entries only in the state that
// follows. "register" opens the edition's registration web page (the game
// ends with its address) or the registration form.
class StateMenuLogin : public StateMenuMode
{
    FM3_DECLARE_TYPE

public:
    StateMenuLogin();

    // The login page; the state it came from is remembered unless it came
    // back from the registration or the profile login.
    void Enter(Fm3::ModeState* previous) override;
    bool OnCommand(Fm3::GuiElement* command) override;
    // The state the login was entered from, kept across returns from the
    // registration and the profile login; null before the first Enter.
    virtual Fm3::ModeState* GetPreviousState() const { return mpPrevious; }

    // The registration page's address: the edition's address followed by
    // "&nick=" and the nickname and "&language=" and the language, both
    // percent-encoded (UTF-8) so that neither adds query fields.
    static std::u16string RegistrationAddress(const std::u16string& base, const std::u16string& nickname,
                                              const Fm3::String& language);

    // The state entered from (not owned: the mode owns its states).
    Fm3::ModeState* mpPrevious;
    // The message box open over the page; null when none is.
    Fm3::GuiElement* mpBox;

private:
    // A new profile is being added from the profile list.
    bool IsAdding() const;
    // "register": the web page or the registration form.
    void Register();
    // "okay" on the page: checks the entries, binds them to a profile and
    // goes on.
    void LogIn();
    // The state after a successful "okay".
    void Continue();
};
