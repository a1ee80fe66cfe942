#pragma once

#include "game/app/menu/StateMenuMode.h"

#include <memory>
#include <string>

class RegistrationDialog;

namespace Fm3
{
class GuiText;
class NetworkRequest;
} // namespace Fm3

// Registration of a new player account, and the change of an existing
// account's data. A new account starts at the terms of use ("agb"), whose
// text scrolls by pages; accepting them opens the form (the dialog kind
// "registration"). Entered from the account editing (StateMenuEditData) the
// form opens at once, filled. The form is checked, then sent as "register"
// straight to the server or as "setregisterdata" over the session; a
// successful answer stores the account in the active profile (a new
// profile named after the nickname when the account is new), and the
// "okay" of the answer's box leads on to the race start or back to the
// profiles list.
class StateMenuRegistration : public StateMenuMode
{
    FM3_DECLARE_TYPE

public:
    StateMenuRegistration();
    // Drops a direct request still in flight, which the channel would
    // otherwise use after the state is gone.
    ~StateMenuRegistration() override;

    void Enter(Fm3::ModeState* previous) override;
    // The reply to the state's request; other events as in any state.
    void OnEvent(Fm3::Event* event) override;
    bool OnCommand(Fm3::GuiElement* command) override;

    // The form while it is the state's dialog; null on the terms page.
    RegistrationDialog* GetForm() const;
    // The request sent last; null before the first.
    Fm3::NetworkRequest* GetRequest() const { return request.get(); }

    // The last request was answered successfully.
    bool registered;
    bool enteredFromLogin;
    // The account exists and the form edits it.
    bool editing;
    // The menu's options flag when the state was entered.
    bool optionsFlag;
    // The open waiting, message or error box; null when none is.
    Fm3::GuiElement* mpBox;

private:
    // The terms' text element; null when the terms page is not shown.
    Fm3::GuiText* GetTerms() const;
    // The terms move by pages (0 stays) and the page buttons follow.
    void ScrollTerms(int pages);
    // The terms are accepted: the form replaces them with the edition's
    // country chosen.
    void OpenForm();
    // Checks the form and sends it; a failed check opens its message box.
    void SendForm(bool retry);
    // The first check the form fails, as its message id; null when it
    // passes them all.
    const char* CheckForm(RegistrationDialog& form) const;
    // Gender 0 when the male button is selected, else 1.
    static int ChosenGender(RegistrationDialog& form);
    // "okay" of the box after a successful answer: the next state.
    void Continue();
    // A successful answer: the account goes into the active profile, which
    // is made first when the account is new.
    void StoreAccount(RegistrationDialog& form);

    std::shared_ptr<Fm3::NetworkRequest> request;
    // A direct request is in flight.
    bool waitingDirect;
};
