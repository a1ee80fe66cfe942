/*
 * Registers a new player or changes the data of an existing account, both on the same form. A new
 * player sees the terms first and accepting them brings up the form; an edit opens the form at
 * once, filled from the account. SendForm checks the entries and sends them, a registration
 * directly and an edit through a logged-in game session. OnEvent turns the reply into a message
 * and lets StoreAccount write the profile on success; Continue follows when the player confirms.
 * mpDialog holds the page, mpBox the box in front of it.
 */
#include "game/app/menu/StateMenuRegistration.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/math/ColorRGBA.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/network/server/GameSession.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/network/server/NetworkSession.h"
#include "engine/runtime/app/ParameterList.h"
#include "engine/runtime/event/SessionEvent.h"
#include "engine/runtime/system/System.h"
#include "game/app/Game.h"
#include "game/app/menu/MenuMode.h"
#include "game/app/menu/RegistrationDialog.h"
#include "game/app/menu/StateMenuEditData.h"
#include "game/app/menu/StateMenuLogin.h"
#include "game/app/menu/StateMenuOptionsProfiles.h"
#include "game/app/menu/StateMenuStartCash.h"
#include "game/app/menu/StateMenuStartQualifying.h"
#include "game/app/menu/StateMenuStartTournament.h"
#include "game/app/menu/StateMenuTrackSelectionVideo.h"
#include "game/settings/config/AppConfig.h"
#include "game/settings/profile/Profile.h"
#include "game/settings/profile/ProfileConfig.h"

FM3_IMPLEMENT_TYPE(StateMenuRegistration, "StateMenuRegistration", StateMenuMode)

using Fm3::String;

namespace StateMenuRegistrationParts
{

// A field the server refused: its error code, the message, the form's
// label and its input.
struct FieldError
{
    // Compared with the error code of the answered request.
    int code;
    // Becomes the alias of the common message box's text.
    const char* message;
    // This element is coloured, while the next one receives the focus.
    const char* label;
    const char* input;
};

// Label and input do not always share a name: code 22 colours "dayofbirth" but focuses
// "registration_birthyear", and code 27 pairs "city" with "registration_zip". A code not listed
// here leads to the general error box.
const FieldError FieldErrors[] = {
    {17, "message_register_nickname", "nickname", "registration_nickname"},
    {18, "message_register_password", "password", "registration_password"},
    {19, "message_register_email", "email", "registration_email"},
    {20, "message_register_name", "name", "registration_name"},
    {21, "message_register_surname", "surname", "registration_surname"},
    {22, "message_register_birthyear", "dayofbirth", "registration_birthyear"},
    {23, "message_register_country", "country", "registration_country"},
    {27, "message_register_zip", "city", "registration_zip"},
};

// The colour of the label of a refused field.
const Fm3::ColorRGBA RefusedLabel(1.0f, 0.4f, 0.4f, 1.0f);

// The status of a reply that shows no box at all.
constexpr int StatusSilent = 4;

// The shortest entries the form takes.
constexpr std::size_t MinimumNickname = 3;
// Applied to new accounts only; an edit may leave the password empty to keep the old one.
constexpr std::size_t MinimumPassword = 6;
// Holds for the first name and the last name alike.
constexpr std::size_t MinimumName = 2;
constexpr std::size_t MinimumZip = 4;

// Without a game or its parameters the result is an empty string, so the request still carries the
// parameter.
String Option(Game* game, const char* name)
{
    Fm3::ParameterList* options = game ? game->GetParameters() : nullptr;
    return options ? options->GetValue(String(name)) : String();
}

bool IsSelected(Fm3::GuiDialog& dialog, const char* id)
{
    // The search asks for the button type, which is what permits the cast below. A button the form
    // lacks counts as not selected.
    Fm3::GuiElement* found = dialog.FindElement(String(id), Fm3::GuiButton::ClassType());
    return found && static_cast<Fm3::GuiButton*>(found)->IsDown();
}

} // namespace StateMenuRegistrationParts

using namespace StateMenuRegistrationParts;

StateMenuRegistration::StateMenuRegistration()
    : registered(false), enteredFromLogin(false), editing(false), optionsFlag(false), mpBox(nullptr),
      waitingDirect(false)
{
}

StateMenuRegistration::~StateMenuRegistration()
{
    // Only a registration sets this flag. An edit travels through the game session and is not
    // cancelled here.
    if (waitingDirect)
        CancelRequest();
}

RegistrationDialog* StateMenuRegistration::GetForm() const
{
    // Null while the terms are on show, as their page is a plain dialog; other methods use this to
    // tell which page is open.
    return dynamic_cast<RegistrationDialog*>(mpDialog);
}

Fm3::GuiText* StateMenuRegistration::GetTerms() const
{
    auto* page = dynamic_cast<Fm3::GuiDialog*>(mpDialog);
    // The form is a dialog too and has to be ruled out first. OnCommand relies on this to tell
    // "next" on the terms from "next" on the form.
    if (!page || GetForm())
        return nullptr;
    return static_cast<Fm3::GuiText*>(page->FindElement(String("agb"), Fm3::GuiText::ClassType()));
}

void StateMenuRegistration::Enter(Fm3::ModeState* previous)
{
    ModeState::Enter(previous);
    registered = false;
    MenuMode* menu = GetMenuMode();
    // Copied on entry, so Continue decides by the value the menu had when this state began.
    optionsFlag = menu && menu->optionsFlag;
    enteredFromLogin = previous && previous->IsKindOf(StateMenuLogin::ClassType());
    // Used only inside Enter, to fill the form; afterwards only the `editing` flag remains.
    auto* editData = previous ? dynamic_cast<StateMenuEditData*>(previous) : nullptr;
    editing = editData != nullptr;
    mpBox = nullptr;
    // The form that edits an account is titled as the page that opened it
    // and confirms with "OK"; a new player's form registers and sends.
    if (Fm3::GuiSystem* gui = GetGui())
    {
        // Aliases belong to the GUI and outlast this state, so a new registration must remove
        // those of an earlier edit. Either way they are settled before the page opens.
        if (editing)
        {
            gui->SetAlias(String("dialog_send"), String("dialog_okay"));
            gui->SetAlias(String("registration_title"), String("editdata_title"));
        }
        else
        {
            gui->RemoveAlias(String("dialog_send"));
            gui->RemoveAlias(String("registration_title"));
        }
    }
    if (editing)
    {
        OpenPage("registration");
        if (RegistrationDialog* form = GetForm())
            form->FillFromAccount(ProfileConfig::GetNickname(GetActiveProfile()), *editData);
        return;
    }
    Fm3::GuiDialog* terms = OpenPage("agb");
    // A step of 0 moves nothing but sets the two page buttons for the first page.
    ScrollTerms(0);
    if (terms)
        terms->FocusButton(String("next"));
}

// Moves the terms by whole pages and sets the page buttons. With 50 lines and 20 visible, paging
// down goes from 0 to 20 to 40, where 40 + 20 reaches past the end and "page_down" is disabled.
// Paging up from 40 gives 20, then 0, where "page_up" is disabled.
void StateMenuRegistration::ScrollTerms(int pages)
{
    Fm3::GuiText* text = GetTerms();
    auto* page = dynamic_cast<Fm3::GuiDialog*>(mpDialog);
    if (!text || !page)
        return;
    const int count = text->GetLineQuantity();
    // A text without a line limit counts as wholly visible, which disables both buttons.
    const int visible = text->GetMaxLines() > 0 ? text->GetMaxLines() : count;
    int first = text->GetFirstLine();
    // Stops at the first line: from 15 with 20 visible the result is 0, not -5.
    if (pages < 0)
        first = first - visible > 0 ? first - visible : 0;
    else if (pages > 0 && first + visible < count)
        first += visible;
    if (first != text->GetFirstLine())
        text->SetFirstLine(first);
    page->DisableButton(String("page_up"), first == 0);
    page->DisableButton(String("page_down"), first + visible >= count);
}

void StateMenuRegistration::OpenForm()
{
    Fm3::GuiSystem* gui = GetGui();
    if (gui && mpDialog)
        gui->CloseDialog(mpDialog, -1);
    // Cleared so that GetForm and GetTerms cannot meet the closed terms page should the form fail
    // to open.
    mpDialog = nullptr;
    OpenPage("registration");
    Game* game = GetGame();
    AppConfig* config = game ? game->GetGameConfig() : nullptr;
    int country = 1;
    // Set again on failure, so that the choice does not depend on what an unsuccessful GetCountry
    // left in the variable.
    if (!config || !config->GetCountry(country))
        country = 1;
    if (RegistrationDialog* form = GetForm())
        form->SelectCountry(country);
}

bool StateMenuRegistration::OnCommand(Fm3::GuiElement* command)
{
    const String name = command ? command->GetName() : String();
    bool handled = true;
    if (name == String("back"))
    {
        // An edit was not entered from the login either, so "back" takes it to the profile list.
        GoTo(enteredFromLogin ? StateMenuLogin::ClassType() : StateMenuOptionsProfiles::ClassType());
    }
    else if (name == String("accept") || (name == String("next") && GetTerms()))
    {
        // The terms page's continuing button, whatever its name, accepts
        // them; the form is not checked before it is shown.
        OpenForm();
        // Leaves before the call to the base that the other branches end with.
        return true;
    }
    else if (name == String("next") || name == String("send") || name == String("retry"))
    {
        // The same check and the same request serve all three names; "retry" also has the old box
        // closed.
        SendForm(name == String("retry"));
    }
    else if (name == String("cancel"))
    {
        CloseBox(mpBox);
        CancelRequest();
        // Cleared so that the destructor does not cancel a second time.
        waitingDirect = false;
    }
    else if (name == String("okay"))
    {
        CloseBox(mpBox);
        RegistrationDialog* form = GetForm();
        // The success box and the error boxes share this button. `registered` tells them apart:
        // after an error only the box closes and the player is back on the form.
        if (form && form->IsComplete(true) && registered)
            Continue();
    }
    else if (name == String("page_up") || name == String("page_down"))
    {
        ScrollTerms(name == String("page_up") ? -1 : 1);
    }
    else
    {
        handled = false;
    }
    // The base comes first so that it sees handled commands as well; swapped, the expression would
    // stop at `handled`.
    return StateMenuMode::OnCommand(command) || handled;
}

int StateMenuRegistration::ChosenGender(RegistrationDialog& form)
{
    // Everything but a selected male button gives 1. CheckForm makes sure that one of the two is
    // selected before anything is sent.
    return IsSelected(form, "registration_male") ? 0 : 1;
}

// Returns the message of the first rule that fails, or null when the form may be sent. The player
// thus gets one message at a time, in the order of the tests.
const char* StateMenuRegistration::CheckForm(RegistrationDialog& form) const
{
    if (!form.IsComplete(true))
        return "message_noemptyfields";
    // The size counts UTF-16 units, so a character outside the basic plane counts as two.
    if (form.GetNickname().size() < MinimumNickname)
        return "message_bad_nickname";
    // An edit skips these tests: its own profile would be found under the nickname, and its
    // password may stay empty.
    if (!editing)
    {
        Game* game = GetGame();
        ProfileConfig* profiles = game ? game->GetProfileConfig() : nullptr;
        // A profile that a login with an unknown nickname left is not an
        // account: registering that nickname takes it over.
        Profile* existing = profiles ? profiles->Find(ProfileConfig::ToProfileName(form.GetNickname())) : nullptr;
        if (existing && ProfileConfig::GetRegistered(existing))
            return "message_profileexists";
        if (form.GetPassword().size() < MinimumPassword)
            return "message_bad_password";
    }
    if (form.GetFirstName().size() < MinimumName)
        return "message_bad_name";
    if (form.GetLastName().size() < MinimumName)
        return "message_bad_surname";
    if (!Fm3::IsValidEmail(form.GetEmail()))
        return "message_bad_email";
    // A minimum age of 0 sets no age limit for registering. StoreAccount asks the same function
    // with 18 to find out whether the player is mature.
    if (!Fm3::HasMinimumAge(form.GetBirthYear(), u"1", u"1", 0))
        return "message_bad_birthyear";
    if (form.GetZipCode().size() < MinimumZip)
        return "message_bad_zip";
    // Applies to edits too, where two empty entries are equal and pass.
    if (form.GetPassword() != form.GetConfirmation())
        return "message_password_confirm_missmatch";
    if (!IsSelected(form, "registration_male") && !IsSelected(form, "registration_female"))
        return "message_bad_sex";
    return nullptr;
}

void StateMenuRegistration::SendForm(bool retry)
{
    RegistrationDialog* form = GetForm();
    if (!form)
        return;
    // Nothing is sent while a rule fails; the box names that rule.
    if (const char* failed = CheckForm(*form))
    {
        mpBox = ShowMessageBox(failed);
        return;
    }
    if (retry)
        CloseBox(mpBox);
    const std::u16string& password = form->GetPassword();
    // An empty password stays an empty digest instead of being hashed, which the edit below takes
    // as "unchanged".
    String digest = password.empty() ? String() : ProfileConfig::HashPassword(password);
    String legacyDigest = password.empty() ? String() : ProfileConfig::HashPasswordLegacy(password);
    const int gender = ChosenGender(*form);
    Game* game = GetGame();
    auto next = std::make_shared<Fm3::NetworkRequest>();
    if (editing)
    {
        Profile* profile = GetActiveProfile();
        ProfileConfig::SetGender(profile, gender);
        String storedDigest;
        String storedLegacy;
        ProfileConfig::GetPasswords(profile, storedDigest, storedLegacy);
        // No new password was entered, so the request repeats the stored digest and the account
        // keeps its password.
        if (password.empty())
        {
            digest = storedDigest;
            legacyDigest = storedLegacy;
        }
        next->NewCommand(String("setregisterdata"));
        form->FillRequest(*next);
        next->AddParameterString(String("pass"), digest);
        // The login uses the stored digests even when a new password was entered, because the
        // server knows only the old one until it has accepted this command. The new digest travels
        // as the parameter "pass".
        Fm3::GameSession* session =
            StateMenuEditData::LogInAs(form->GetNickname(), storedDigest, storedLegacy);
        if (!session)
            return;
        session->Send(next, GetMode(), this);
        // Kept after sending, as the state's current request, until the next one replaces it.
        request = std::move(next);
        mpBox = ShowWaitingBox("message_register_data");
        return;
    }
    next->NewCommand(String("register"));
    next->AddParameter(String("nick"), form->GetNickname());
    next->AddParameterString(String("pass"), digest);
    form->FillRequest(*next);
    // These details go with a new registration only; an edit sends just the form and the digest.
    next->AddParameterString(String("clientedition"), Option(game, "edition"));
    next->AddParameterString(String("language"), Option(game, "language"));
    next->AddParameterString(String("hardwareinfo"), Fm3::NetworkSession::HardwareInfoText());
    Fm3::System* system = Fm3::System::Current();
    next->AddParameterString(String("installationid"), system ? system->GetInstallationId() : String());
    // After a failed send neither the kept request nor the waiting flag changes, and no waiting
    // box opens.
    if (!SendDirect(next.get()))
        return;
    // The channel replaced what it held, so the older request may go now.
    request = std::move(next);
    waitingDirect = true;
    mpBox = ShowWaitingBox("message_register");
}

void StateMenuRegistration::OnEvent(Fm3::Event* event)
{
    // A network event without a request is no reply and goes to the base like any other event.
    const bool reply = event && event->IsKindOf(Fm3::NetworkEvent::ClassType()) &&
                       static_cast<Fm3::NetworkEvent*>(event)->mpRequest;
    if (!reply)
    {
        ModeState::OnEvent(event);
        return;
    }
    Reply answer;
    TakeReply(event, mpBox, answer);
    // Both flags are reset before the reply is judged, so the outcome of an earlier attempt cannot
    // let "okay" continue.
    waitingDirect = false;
    registered = false;
    Fm3::GuiSystem* gui = GetGui();
    RegistrationDialog* form = GetForm();
    // The authentication error is tested before the status, so a refused login is never taken for
    // a success.
    if (answer.authError != 0)
    {
        ChooseErrorBox(answer);
    }
    else if (answer.status == Fm3::NetworkRequest::StatusOk)
    {
        registered = true;
        // Only the text is chosen here; the box itself opens at the end of the method and shows
        // this alias.
        if (gui)
            gui->SetAlias(String("messagebox_message"),
                          String(editing ? "message_register_data_ok" : "message_register_ok"));
    }
    else if (answer.status == Fm3::NetworkRequest::StatusCommandError && answer.request)
    {
        const int code = answer.request->GetErrorCode();
        const FieldError* field = nullptr;
        // The codes in the table are distinct, so at most one entry matches.
        for (const FieldError& candidate : FieldErrors)
        {
            if (candidate.code == code)
                field = &candidate;
        }
        if (!field)
        {
            ChooseErrorBox(answer);
        }
        else
        {
            if (gui)
                gui->SetAlias(String("messagebox_message"), String(field->message));
            // The message appears even without the form; marking the field needs it.
            if (form)
            {
                form->SetElementColor(String(field->label), RefusedLabel, Fm3::GuiText::ClassType());
                form->FocusButton(String(field->input));
            }
        }
    }
    else if (answer.status == StatusSilent)
    {
        // Leaves before the end of the method, so no box opens and nothing is stored.
        return;
    }
    else
    {
        ChooseErrorBox(answer);
    }
    // The account is stored as soon as the reply is in, not when the player presses "okay" in the
    // box.
    if (registered && form)
        StoreAccount(*form);
    mpBox = OpenBox(answer.dialog);
}

// Writes the accepted entries to a profile. An edit changes the active profile; a registration
// first finds or adds the profile named after the nickname and makes it active, so that the common
// part below works on the right one in both cases.
void StateMenuRegistration::StoreAccount(RegistrationDialog& form)
{
    Game* game = GetGame();
    ProfileConfig* profiles = game ? game->GetProfileConfig() : nullptr;
    if (!profiles)
        return;
    const std::u16string& nickname = form.GetNickname();
    const std::u16string& password = form.GetPassword();
    const bool mature = Fm3::HasMinimumAge(form.GetBirthYear(), u"1", u"1", 18);
    if (!editing)
    {
        const String name = ProfileConfig::ToProfileName(nickname);
        // The name and the missing nickname are noted now, because once the new profile is active
        // the old one can no longer be asked for through the game.
        Profile* previous = game->GetActiveProfile();
        const String previousName = previous ? previous->GetName() : String();
        const bool previousUnnamed = previous && ProfileConfig::GetNickname(previous).empty();
        Profile* profile = profiles->Find(name);
        // A profile found under this name is taken over with its own settings; only a newly added
        // one copies those of the profile in use so far.
        if (!profile)
        {
            profile = profiles->Add(name);
            if (profile)
                ProfileConfig::CopySettings(previous, profile);
        }
        if (!profile)
            return;
        ProfileConfig::SetNickname(profile, nickname);
        // The account's data go to no other profile than the one it names.
        if (!game->SetActiveProfile(name))
        {
            Fm3::Log::Error("StateMenuRegistration: the account '%s' could not be made the active profile",
                            name.GetText());
            return;
        }
        // A profile without a nickname only stood in until there was an account, so it goes once
        // the named one is active. If both have the same name it is the very profile just
        // registered and must stay.
        if (previousUnnamed && !(previousName == name))
            profiles->Remove(previousName);
    }
    // Fetched again, as a registration has just changed the active profile.
    Profile* active = game->GetActiveProfile();
    ProfileConfig::SetRegistered(active, 1);
    // An edit with an empty password leaves the stored digests as they are.
    if (!password.empty())
        ProfileConfig::SetPasswords(active, ProfileConfig::HashPassword(password),
                                    ProfileConfig::HashPasswordLegacy(password));
    ProfileConfig::SetGender(active, ChosenGender(form));
    ProfileConfig::SetMature(active, mature ? 1 : 0);
    // Saved once, after all the values are set.
    SaveProfiles();
}

// Picks the next state by the first condition that holds: a pending video comes before everything,
// then the profile list for anyone who did not come here from the login on the way to a race.
// Entered from the login with the options flag clear and raceType at RaceQualifying, the player
// goes on to StateMenuStartQualifying; any race type other than the two named ends at
// StateMenuStartCash.
void StateMenuRegistration::Continue()
{
    MenuMode* menu = GetMenuMode();
    if (!menu)
        return;
    if (menu->videoFlag)
        GoTo(StateMenuTrackSelectionVideo::ClassType());
    else if (!enteredFromLogin || editing || optionsFlag)
        GoTo(StateMenuOptionsProfiles::ClassType());
    else if (menu->raceType == MenuMode::RaceQualifying)
        GoTo(StateMenuStartQualifying::ClassType());
    else if (menu->raceType == MenuMode::RaceTournament)
        GoTo(StateMenuStartTournament::ClassType());
    else
        GoTo(StateMenuStartCash::ClassType());
}
