/*
 * Takes a nickname and password and makes the matching local profile the active one, adding it
 * when it does not exist. Enter remembers where the player came from; this origin decides whether
 * a profile is being added and where "back" and Continue lead. LogIn stores the account in the
 * profile, saves and hands over to Continue. Register opens either the registration state or, in
 * some setups, a web address after shutdown. MenuMode's race type and video flag are read to
 * choose the next state.
 */
#include "game/app/menu/StateMenuLogin.h"

#include "engine/foundation/codec/PercentEncode.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiInput.h"
#include "engine/runtime/app/ParameterList.h"
#include "engine/runtime/system/System.h"
#include "game/app/Game.h"
#include "game/app/menu/MenuMode.h"
#include "game/app/menu/StateMenuMain.h"
#include "game/app/menu/StateMenuOptionsProfiles.h"
#include "game/app/menu/StateMenuPlay.h"
#include "game/app/menu/StateMenuProfileLogin.h"
#include "game/app/menu/StateMenuRegistration.h"
#include "game/app/menu/StateMenuStartCash.h"
#include "game/app/menu/StateMenuStartQualifying.h"
#include "game/app/menu/StateMenuStartTournament.h"
#include "game/app/menu/StateMenuTrackSelectionVideo.h"
#include "game/settings/config/AppConfig.h"
#include "game/settings/profile/Profile.h"
#include "game/settings/profile/ProfileConfig.h"

FM3_IMPLEMENT_TYPE(StateMenuLogin, "StateMenuLogin", StateMenuMode)

using Fm3::String;

namespace StateMenuLoginParts
{

// The shortest nickname taken.
constexpr std::size_t ShortestNickname = 3;

// The value of the page's input field of the id; empty without one.
std::u16string FieldValue(Fm3::GuiElement* page, const char* id)
{
    auto* dialog = dynamic_cast<Fm3::GuiDialog*>(page);
    Fm3::GuiElement* field = dialog ? dialog->FindElement(String(id), Fm3::GuiInput::ClassType()) : nullptr;
    return field ? static_cast<Fm3::GuiInput*>(field)->GetValue() : std::u16string();
}

void Focus(Fm3::GuiElement* page, const char* id)
{
    if (auto* dialog = dynamic_cast<Fm3::GuiDialog*>(page))
    {
        dialog->SelectButton(String(id), true);
        dialog->FocusButton(String(id));
    }
}

// The text percent-encoded over its UTF-8 bytes, widened again (the
// encoding is plain ASCII).
std::u16string Encoded(const std::u16string& text)
{
    // The encoder works on bytes, so the text becomes UTF-8 first: "é" is the bytes C3 A9 and ends
    // as "%C3%A9".
    String bytes;
    Fm3::WideToUtf8String(bytes, text);
    const String encoded = Fm3::PercentEncode(bytes);
    std::u16string wide;
    // The cast through unsigned char keeps a byte from being sign-extended when it is widened.
    for (const char* c = encoded.GetText(); *c; ++c)
        wide += static_cast<char16_t>(static_cast<unsigned char>(*c));
    return wide;
}

} // namespace StateMenuLoginParts

using namespace StateMenuLoginParts;

StateMenuLogin::StateMenuLogin() : mpPrevious(nullptr), mpBox(nullptr)
{
}

bool StateMenuLogin::IsAdding() const
{
    // Depends on the origin kept by Enter, not on the state visited last.
    return mpPrevious && mpPrevious->IsKindOf(StateMenuOptionsProfiles::ClassType());
}

void StateMenuLogin::Enter(Fm3::ModeState* previous)
{
    StateMenuMode::Enter(previous);
    // Registration and profile login are side trips from this page. Coming back from them keeps
    // the older origin, so a player who started in the profile options is still adding a profile.
    const bool returning = previous && (previous->IsKindOf(StateMenuRegistration::ClassType()) ||
                                        previous->IsKindOf(StateMenuProfileLogin::ClassType()));
    if (!returning)
        mpPrevious = previous;
    mpBox = nullptr;
    Fm3::GuiDialog* page = OpenPage("login");
    if (!page)
        return;
    // When adding, the field starts empty rather than with the active profile's nickname, since a
    // new name is wanted.
    const std::u16string nickname =
        IsAdding() ? std::u16string() : ProfileConfig::GetNickname(GetActiveProfile());
    page->SetElementText(String("nickname"), nickname, Fm3::GuiInput::ClassType());
    page->SetElementText(String("password"), std::u16string(), Fm3::GuiInput::ClassType());
    Focus(page, nickname.empty() ? "nickname" : "password");
}

bool StateMenuLogin::OnCommand(Fm3::GuiElement* command)
{
    const String name = command ? command->GetName() : String();
    MenuMode* menu = GetMenuMode();
    if (name == String("back"))
    {
        // Only the race types other than cash, outside the video choice, go back a single step.
        // Cash, video or a missing menu mode lead to the main menu, even while adding.
        if (menu && menu->raceType != MenuMode::RaceCash && !menu->videoFlag)
        {
            if (IsAdding())
                GoTo(StateMenuOptionsProfiles::ClassType());
            else
            {
                menu->optionsFlag = false;
                GoTo(StateMenuPlay::ClassType());
            }
        }
        else
            GoTo(StateMenuMain::ClassType());
        return true;
    }
    if (name == String("register"))
    {
        Register();
        return true;
    }
    if (name == String("okay"))
    {
        // The name matched, so command is not null here. Page and message boxes both have an
        // "okay"; the dialog it belongs to tells them apart.
        Fm3::GuiDialog* from = command->GetDialog();
        if (from && from != mpDialog)
        {
            // The "okay" of a message box over the page.
            Fm3::GuiElement* box = from;
            // CloseBox gets a pointer of its own, so from keeps its value for the comparison with
            // mpBox.
            CloseBox(box);
            if (from == mpBox)
                mpBox = nullptr;
            Focus(mpDialog, "nickname");
            return true;
        }
        LogIn();
        return true;
    }
    return StateMenuMode::OnCommand(command);
}

std::u16string StateMenuLogin::RegistrationAddress(const std::u16string& base, const std::u16string& nickname,
                                                   const String& language)
{
    std::u16string wideLanguage;
    Fm3::Utf8ToWide(wideLanguage, language.GetText());
    // Both values are encoded, so a nickname "a&b" is sent as "a%26b" and does not start a new
    // parameter. An empty nickname still leaves "&nick=" in the address. The base must already
    // have a query.
    return base + u"&nick=" + Encoded(nickname) + u"&language=" + Encoded(wideLanguage);
}

void StateMenuLogin::Register()
{
    MenuMode* menu = GetMenuMode();
    Game* game = GetGame();
    AppConfig* config = game ? game->GetGameConfig() : nullptr;
    int onlineModes = 0;
    // The count stays 0 when the config is missing or has no value, so only an explicit 2 selects
    // this case.
    const bool legacyModes = config && config->GetOnlineModes(onlineModes) && onlineModes == 2;
    const bool fromCashEntry = menu && mpPrevious && mpPrevious->IsKindOf(StateMenuMain::ClassType()) &&
                               menu->raceType == MenuMode::RaceCash && !menu->videoFlag;
    std::u16string base;
    // The web address is used only if one of the two cases holds and the config gives a non-empty
    // one; otherwise registration takes place in the menu. Past this check config is set, so game
    // is not null either, which the code below relies on.
    if (!(legacyModes || fromCashEntry) || !config || !config->GetRegistrationUrl(base) || base.empty())
    {
        GoTo(StateMenuRegistration::ClassType());
        return;
    }
    Profile* profile = GetActiveProfile();
    // The nickname is passed on only for a registered profile; otherwise the parameter stays
    // empty.
    const std::u16string nickname =
        ProfileConfig::GetRegistered(profile) ? ProfileConfig::GetNickname(profile) : std::u16string();
    Fm3::ParameterList* options = game->GetParameters();
    const String language = options ? options->GetValue(String("language")) : String();
    const std::u16string address = RegistrationAddress(base, nickname, language);
    if (Fm3::System* system = Fm3::System::Current())
        system->SetExitUrl(address.c_str());
    Fm3::System::Shutdown(0, "StateMenuLogin registration url");
}

void StateMenuLogin::LogIn()
{
    const std::u16string nickname = FieldValue(mpDialog, "nickname");
    const std::u16string password = FieldValue(mpDialog, "password");
    // Tested before any profile is looked up or changed; "ab" is refused, "abc" taken. The size
    // counts UTF-16 units.
    if (nickname.size() < ShortestNickname)
    {
        mpBox = ShowMessageBox("message_bad_nickname");
        return;
    }
    Game* game = GetGame();
    ProfileConfig* profiles = game ? game->GetProfileConfig() : nullptr;
    if (!profiles)
        return;
    const String name = ProfileConfig::ToProfileName(nickname);
    if (profiles->Find(name))
    {
        // An existing name is an error only when adding. In the other cases logging in switches to
        // that profile.
        if (IsAdding())
        {
            mpBox = ShowMessageBox("message_profileexists");
            return;
        }
        if (!game->SetActiveProfile(name))
            return;
    }
    else
    {
        Profile* previous = game->GetActiveProfile();
        // Name and nickname are read now, because the active profile changes below and the old one
        // is later removed by its name.
        const String previousName = previous ? previous->GetName() : String();
        const bool previousUnnamed = previous && ProfileConfig::GetNickname(previous).empty();
        Profile* added = profiles->Add(name);
        if (!added)
            return;
        ProfileConfig::CopySettings(previous, added);
        // The account goes nowhere else than to the profile it names.
        if (!game->SetActiveProfile(name))
        {
            // Undoes the Add, so a failed switch leaves no extra profile behind.
            profiles->Remove(name);
            return;
        }
        // A former profile without a nickname is replaced by the new one. It goes only after its
        // settings were copied and the new profile became active.
        if (previousUnnamed)
            profiles->Remove(previousName);
    }
    // Both branches got here through a successful SetActiveProfile, so this is the profile of the
    // entered nickname.
    Profile* active = game->GetActiveProfile();
    ProfileConfig::SetNickname(active, nickname);
    // Both digests are stored, not the password itself; the current and the legacy one are kept
    // side by side.
    ProfileConfig::SetPasswords(active, ProfileConfig::HashPassword(password),
                                ProfileConfig::HashPasswordLegacy(password));
    // Saved before Continue leaves the state, so the next state finds the account on record.
    SaveProfiles();
    Continue();
}

void StateMenuLogin::Continue()
{
    MenuMode* menu = GetMenuMode();
    // The order matters: adding a profile comes before the video choice, and that before the race
    // type. Cash is the fallback, also without a menu mode.
    if (IsAdding())
        GoTo(StateMenuProfileLogin::ClassType());
    else if (menu && menu->videoFlag)
        GoTo(StateMenuTrackSelectionVideo::ClassType());
    else if (menu && menu->raceType == MenuMode::RaceQualifying)
        GoTo(StateMenuStartQualifying::ClassType());
    else if (menu && menu->raceType == MenuMode::RaceTournament)
        GoTo(StateMenuStartTournament::ClassType());
    else
        GoTo(StateMenuStartCash::ClassType());
}
