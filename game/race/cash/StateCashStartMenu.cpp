/*
 * Drives the cash lobby: it shows one tab dialog at a time, fills it from the mode's lobby data
 * and the active profile, and turns button names into state changes. Enter reads the profile and
 * calls ShowTab, which builds the dialog and then runs RefreshLobby and SelectAnte on it. Later
 * server updates set the refresh flag, and Update redraws from it. The mode's selectedAnteText is
 * shared: it follows the profile's ante, except while a match's details are open, when it holds
 * that match's ante. Ski values and the ante live in the profile, which is saved on leaving and
 * before a race is asked for.
 */
#include "game/race/cash/StateCashStartMenu.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/element/GuiContainer.h"
#include "engine/gui/element/GuiElement.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiModel.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/network/mmx/MmxConnection.h"
#include "engine/runtime/mode/ModeStack.h"
#include "engine/runtime/system/System.h"
#include "engine/scene/graph/Node.h"
#include "game/race/app/RaceHost.h"
#include "game/race/cash/CashMode.h"
#include "game/race/cash/CashRaceRules.h"
#include "game/race/cash/ExitUrl.h"
#include "game/race/cash/StateCashAcquireGame.h"
#include "game/race/cash/StateCashGetReplay.h"
#include "game/race/cash/StateCashLogout.h"
#include "game/race/live/RaceLiveMode.h"
#include "game/race/live/SkiSettings.h"
#include "game/race/states/SkiPreview.h"
#include "game/settings/profile/ProfileConfig.h"

#include <algorithm>
#include <string>

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateCashStartMenu, "StateCashStartMenu", CashModeState)

namespace CashStartMenuParts
{

// Indexed by the Tab enum, so the order must match it. Each name serves three times: as the ending
// of the dialog's name, as the tab's button and as the command that opens it.
const char* const TabNames[StateCashStartMenu::TabCount] = {"ski", "lobby", "help"};
// The values a profile without any ski values starts with.
const int FirstSki[3] = {35, 50, 15};

// The element texts each tab takes from the text table: element, text id.
struct TabText
{
    const char* element;
    const char* textId;
};
// The race and challenge buttons appear in all three tables, which is why ShowTab runs
// RefreshLobby for each tab and not just for the lobby.
const TabText SkiTexts[] = {
    {"startmenu_cash_ski_race", "startmenu_cash_race"},
    {"startmenu_cash_ski_challenge", "startmenu_cash_challenge"},
    {"startmenu_cash_ski_help", "startmenu_cash_lobby_help"},
    {"startmenu_cash_ski_preset0", "startmenu_ski_preset0"},
    {"startmenu_cash_ski_preset1", "startmenu_ski_preset1"},
    {"startmenu_cash_ski_preset2", "startmenu_ski_preset2"},
    {"startmenu_cash_ski_preset3", "startmenu_ski_preset3"},
    {"startmenu_cash_ski_carve", "startmenu_ski_carve"},
    {"startmenu_cash_ski_grip", "startmenu_ski_grip"},
    {"startmenu_cash_ski_speed", "startmenu_ski_speed"},
    {"startmenu_cash_ski_points", "startmenu_ski_points"},
};
// The step buttons of the ski tab show no text.
const char* const SkiStepButtons[] = {
    "startmenu_cash_ski_carve_minus", "startmenu_cash_ski_carve_plus",  "startmenu_cash_ski_grip_minus",
    "startmenu_cash_ski_grip_plus",   "startmenu_cash_ski_speed_minus", "startmenu_cash_ski_speed_plus",
};
const TabText LobbyTexts[] = {
    {"startmenu_cash_lobby_nogames", "message_cash_nogames"},
    {"startmenu_cash_lobby_race", "startmenu_cash_race"},
    {"startmenu_cash_lobby_challenge", "startmenu_cash_challenge"},
};
const TabText HelpTexts[] = {
    {"startmenu_cash_help_race", "startmenu_cash_race"},
    {"startmenu_cash_help_challenge", "startmenu_cash_challenge"},
    {"startmenu_cash_help_help", "startmenu_cash_lobby_help"},
    {"startmenu_cash_help_message", "message_cash_help"},
};

Fm3::GuiSystem* Gui()
{
    return dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem());
}

std::u16string Digits(int value)
{
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

String Numbered(const char* prefix, int n)
{
    // Builds the names of numbered elements, such as "ante" and 2 to "ante2". CommandDigit reads
    // them back.
    return String((prefix + std::to_string(n)).c_str());
}

// The digit after the prefix (0 to 9); -1 when the name is not one.
int CommandDigit(const String& name, const char* prefix)
{
    const std::string text = name.GetText();
    const std::string start(prefix);
    // The name must be exactly one character longer than the prefix: for "ante", "ante3" gives 3,
    // while "ante", "ante12" and "antex" give -1.
    if (text.size() != start.size() + 1 || text.compare(0, start.size(), start) != 0)
        return -1;
    const char digit = text.back();
    return digit >= '0' && digit <= '9' ? digit - '0' : -1;
}

// The name of the dialog's button that has the focus; empty for none.
String FocusedButton(Fm3::GuiElement* dialog)
{
    // A null dialog fails the cast as well and gives the empty name.
    auto* container = dynamic_cast<Fm3::GuiContainer*>(dialog);
    if (!container)
        return String();
    Fm3::Array<Fm3::GuiElement*> buttons;
    container->CollectElements(Fm3::GuiButton::ClassType(), buttons);
    for (int i = 0; i < buttons.GetQuantity(); ++i)
    {
        if (static_cast<Fm3::GuiButton*>(buttons[i])->HasFocus())
            return buttons[i]->GetName();
    }
    return String();
}

// Whether the game's connection to the cash server is closed (or there is
// none).
bool ConnectionClosed()
{
    Fm3::System* system = Fm3::System::Current();
    auto* connection = system ? dynamic_cast<Fm3::MmxConnection*>(system->GetConnection()) : nullptr;
    // A missing system or a connection of another type also counts as closed, so the "menu"
    // command then goes straight to the menu without a logout.
    return !connection || connection->IsClosed();
}

} // namespace CashStartMenuParts

namespace P = CashStartMenuParts;

StateCashStartMenu::StateCashStartMenu()
    : mpProfile(nullptr), mpTabDialog(nullptr), mpSecondDialog(nullptr), tab(TabLobby)
{
}

StateCashStartMenu::~StateCashStartMenu() = default;

CashMode* StateCashStartMenu::Cash() const
{
    return dynamic_cast<CashMode*>(GetMode());
}

Fm3::GuiModel* StateCashStartMenu::SkiModel() const
{
    // The tab is tested along with the dialog, so callers get null on the lobby and help tabs and
    // need no check of their own.
    return mpTabDialog && tab == TabSki ? dynamic_cast<Fm3::GuiModel*>(mpTabDialog->FindElement(
                                              String("ski"), Fm3::GuiModel::ClassType()))
                                        : nullptr;
}

void StateCashStartMenu::ReleasePreview()
{
    SkiPreview::Release(mpPreview, mpSkiWaiting, mpPreviewSkier);
}

void StateCashStartMenu::Enter(Fm3::ModeState* previous)
{
    // Match details left open from before must go first: RefreshLobby, reached through ShowTab,
    // takes an open own dialog for the details of the selected match.
    CloseDialog();
    ModeState::Enter(previous);
    if (CashMode* mode = Cash())
    {
        mode->RemoveAllAvatars();
        mode->CreateHudLayout(0, false);
        mode->ResumeRace();
        mode->SetFocusAvatar(nullptr);
    }
    RaceHost* host = RaceHost::Get();
    // Read before ShowTab, which takes the ski values and the ante from this profile.
    mpProfile = host ? host->GetActiveProfile() : nullptr;
    ShowTab(tab);
}

void StateCashStartMenu::Leave(Fm3::ModeState* next)
{
    ReleasePreview();
    // Choosing an ante changes just the profile in memory, so this save is what keeps the choice
    // when the player leaves without asking for a race.
    RaceHost::SaveProfiles();
    if (Fm3::GuiSystem* gui = P::Gui())
    {
        for (Fm3::GuiElement* dialog : {static_cast<Fm3::GuiElement*>(mpTabDialog), mpSecondDialog})
        {
            if (dialog)
                gui->CloseDialog(dialog, -1);
        }
    }
    // The pointers are cleared because the state object can be entered again, and ShowTab would
    // otherwise close a dialog that is already gone. The tab number stays, so the next entry opens
    // the same tab.
    mpTabDialog = nullptr;
    mpSecondDialog = nullptr;
    CloseDialog();
    ModeState::Leave(next);
}

void StateCashStartMenu::ShowTab(int n)
{
    Fm3::GuiSystem* gui = P::Gui();
    CashMode* mode = Cash();
    if (gui && mpTabDialog)
        gui->CloseDialog(mpTabDialog, -1);
    mpTabDialog = nullptr;
    // An index outside 0 to 2 falls back to the skis: 3 or -1 both give TabSki. The tab is stored
    // before the dialog is created, because SkiModel and the switch below depend on it.
    tab = n >= 0 && n < TabCount ? n : TabSki;

    // Three zeros stand for a profile that has no ski values yet. A single zero is a valid choice
    // and is left alone. The starting values 35, 50 and 15 add up to the 100 shown as the maximum.
    if (ProfileConfig::GetSkiCarve(mpProfile) == 0 && ProfileConfig::GetSkiGrip(mpProfile) == 0 &&
        ProfileConfig::GetSkiSpeed(mpProfile) == 0)
    {
        ProfileConfig::SetSkiCarve(mpProfile, P::FirstSki[0]);
        ProfileConfig::SetSkiGrip(mpProfile, P::FirstSki[1]);
        ProfileConfig::SetSkiSpeed(mpProfile, P::FirstSki[2]);
        RaceHost::SaveProfiles();
    }

    // The texts are set before the dialog is created, under full element names that include the
    // tab, so none of these calls needs mpTabDialog.
    switch (tab)
    {
        case TabSki:
            for (const P::TabText& text : P::SkiTexts)
                SetText(String(text.element), String(text.textId));
            for (const char* button : P::SkiStepButtons)
                SetTextDirect(String(button), std::u16string());
            break;
        case TabLobby:
            for (const P::TabText& text : P::LobbyTexts)
                SetText(String(text.element), String(text.textId));
            break;
        default:
            for (const P::TabText& text : P::HelpTexts)
                SetText(String(text.element), String(text.textId));
            break;
    }

    const String tabName(P::TabNames[tab]);
    // Without a GUI system, or when creation fails, the method ends below with no dialog; the
    // other methods test mpTabDialog for that case.
    mpTabDialog = gui ? gui->CreateDialog(String("startmenu_cash_") + tabName, false, String(), 4) : nullptr;
    if (!mpTabDialog || !mode)
        return;
    mpTabDialog->SelectButton(tabName, true);
    mpTabDialog->FocusButton(tabName);

    if (tab == TabSki)
    {
        int carve = ProfileConfig::GetSkiCarve(mpProfile);
        int grip = ProfileConfig::GetSkiGrip(mpProfile);
        int speed = ProfileConfig::GetSkiSpeed(mpProfile);
        // The stored values are balanced before they are shown, and ShowSkiValues then works with
        // the balanced ones.
        RaceLiveMode::BalanceSkiValues(carve, grip, speed, 0);
        ShowSkiValues(carve, grip, speed);
        mpTabDialog->SetElementText(String("max"), u"100", Fm3::GuiText::ClassType());
        if (SkiModel())
        {
            // The view is new: the preview is made for it anew.
            ReleasePreview();
            RaceHost* host = RaceHost::Get();
            const int count = host ? host->GetSkiStyleCount() : 0;
            int style = ProfileConfig::GetSkiStyle(mpProfile);
            // A style outside the list becomes the last one: with 6 styles, a stored 9 or -1 gives
            // 5. With no styles the result is -1, and the count test below keeps it from being
            // used.
            if (style < 0 || style >= count)
                style = count - 1;
            // The new ski is only kept waiting here; Update hands it to the view through
            // SkiPreview::ShowWaiting.
            if (host && count > 0)
                mpSkiWaiting = host->CreateSki(style);
        }
    }

    RefreshLobby();
    // The ante is read after RefreshLobby, which may have lowered the stored one.
    SelectAnte(ProfileConfig::GetCashAnte(mpProfile));
}

void StateCashStartMenu::SelectAnte(int index)
{
    CashMode* mode = Cash();
    // Keeps the index inside anteTexts, so a stored -1 selects ante 0 and one that is too large
    // selects the last.
    index = std::clamp(index, 0, CashMode::AnteCount - 1);
    if (mpTabDialog)
        mpTabDialog->SelectButton(P::Numbered("ante", index), true);
    if (mode)
        mode->selectedAnteText = mode->anteTexts[index];
}

void StateCashStartMenu::RefreshLobby()
{
    CashMode* mode = Cash();
    Fm3::GuiDialog* dialog = mpTabDialog;
    if (!mode || !dialog)
        return;
    dialog->SetElementText(String("balance_value"), mode->balanceText, Fm3::GuiText::ClassType());
    dialog->SetElementText(String("toptime_value"), mode->topTimeText, Fm3::GuiText::ClassType());
    dialog->SetElementText(String("challenger_value"), mode->challengerText, Fm3::GuiText::ClassType());

    int highestOffered = -1;
    for (int i = 0; i < CashMode::AnteCount; ++i)
    {
        const std::u16string& ante = mode->anteTexts[i];
        const String button = P::Numbered("ante", i);
        // An ante without a text is not on offer: its button shows "-" and is disabled.
        dialog->SetElementText(button, ante.empty() ? std::u16string(u"-") : ante,
                               Fm3::GuiButton::ClassType());
        dialog->DisableButton(button, ante.empty());
        if (!ante.empty())
            highestOffered = i;
    }
    // A stored ante above the highest on offer is lowered to it: with antes 0 to 2 offered and 4
    // stored, the profile gets 2. With none on offer the stored ante stays, so a lobby whose data
    // has not arrived does not lose the player's choice.
    if (highestOffered >= 0 && ProfileConfig::GetCashAnte(mpProfile) > highestOffered)
    {
        ProfileConfig::SetCashAnte(mpProfile, highestOffered);
        SelectAnte(highestOffered);
    }
    // The next race is asked for with the stored ante: the race HUD shows its
    // text as it is now, unless a match's details show that match's ante.
    if (!GetDialog())
        KeepAnteText();

    // A missing balance or a missing first ante blocks both buttons. They are enabled again by the
    // next refresh that finds both texts.
    const bool closed = mode->balanceText.empty() || mode->anteTexts[0].empty();
    dialog->DisableButton(String("race"), closed);
    dialog->DisableButton(String("challenge"), closed);

    // At most five rows are used. With 2 matches, rows 0 and 1 show and rows 2 to 4 are hidden;
    // with 8, the last three have no row.
    const int listed = std::min(mode->matches.GetQuantity(), static_cast<int>(ListedMatches));
    const bool detailsOpen = GetDialog() != nullptr;
    // The line's words from the edition's texts; the ante and the state come
    // from the platform in the game's language.
    std::u16string gameFor;
    std::u16string idLabel;
    if (Fm3::GuiSystem* gui = P::Gui())
    {
        gui->GetText(gameFor, String("startmenu_cash_match_line"));
        gui->GetText(idLabel, String("startmenu_cash_match_line_id"));
    }
    int detailsMatch = -1;
    for (int i = 0; i < ListedMatches; ++i)
    {
        const String element = P::Numbered("match", i);
        if (i < listed)
        {
            const CashGameInfo& match = mode->matches[i];
            dialog->SetElementText(
                element, gameFor + u" " + match.ante + u", " + match.state + u"<br/>" + idLabel + u" " + match.matchId,
                Fm3::GuiButton::ClassType());
            // The open match is found by its id, not by its row, since an update can move it. If
            // an id appeared twice, the first row would win.
            if (detailsOpen && detailsMatch < 0 && match.matchId == mode->selectedMatchId)
                detailsMatch = i;
        }
        dialog->SetElementHidden(element, i >= listed, Fm3::GuiButton::ClassType());
    }
    if (detailsMatch >= 0)
    {
        // The details show the match's new values; the focus stays where it was.
        const String focused = P::FocusedButton(GetDialog());
        // ShowMatch opens the dialog again, so the focused button's name is taken before the call
        // and focused afterwards. It also puts the match's ante back into selectedAnteText if
        // SelectAnte replaced it above.
        ShowMatch(detailsMatch);
        auto* shown = dynamic_cast<Fm3::GuiDialog*>(GetDialog());
        if (shown && focused.GetLength() > 0)
            shown->FocusButton(focused);
    }
    else if (detailsOpen)
        CloseMatch();
    dialog->SetElementHidden(String("nogames"), listed > 0, Fm3::GuiText::ClassType());
}

void StateCashStartMenu::ShowMatch(int i)
{
    CashMode* mode = Cash();
    // Rejects rows beyond the current list, so callers may pass a row number without checking it
    // against the number of matches.
    if (!mode || i < 0 || i >= std::min(mode->matches.GetQuantity(), static_cast<int>(ListedMatches)))
        return;
    const CashGameInfo& match = mode->matches[i];
    std::u16string anteLabel;
    if (Fm3::GuiSystem* gui = P::Gui())
        gui->GetText(anteLabel, String("dialog_ante"));
    SetTextDirect(String("startmenu_cash_match_state"), match.state);
    SetTextDirect(String("startmenu_cash_match_date"), match.date);
    SetTextDirect(String("startmenu_cash_match_matchid"), match.matchId);
    SetTextDirect(String("startmenu_cash_match_ante"), anteLabel + u": " + match.ante);
    SetTextDirect(String("startmenu_cash_match_profit"), match.profit);
    SetTextDirect(String("startmenu_cash_match_me_name"), ProfileConfig::GetNickname(mpProfile));
    SetTextDirect(String("startmenu_cash_match_me_time"), match.own.secondTimeText);
    SetTextDirect(String("startmenu_cash_match_me_crashes"), match.own.crashesText);
    SetTextDirect(String("startmenu_cash_match_opponent_name"), match.opponent.name);
    SetTextDirect(String("startmenu_cash_match_opponent_time"), match.opponent.secondTimeText);
    SetTextDirect(String("startmenu_cash_match_opponent_crashes"), match.opponent.crashesText);
    // Opened after the texts are set, so the dialog comes up with this match's values.
    ShowDialog(String("startmenu_cash_match"), true);
    // RefreshLobby uses this id to find the match again when the list changes. The ante text below
    // takes the place of the profile's until CloseMatch.
    mode->selectedMatchId = match.matchId;
    mode->selectedAnteText = match.ante;
}

void StateCashStartMenu::CloseMatch()
{
    CloseDialog();
    if (CashMode* mode = Cash())
        mode->selectedMatchId.clear();
    // ShowMatch had put the match's ante into the selected text, so the profile's must be restored
    // here for the next race.
    KeepAnteText();
}

void StateCashStartMenu::KeepAnteText()
{
    if (CashMode* mode = Cash())
        mode->selectedAnteText =
            mode->anteTexts[std::clamp(ProfileConfig::GetCashAnte(mpProfile), 0, CashMode::AnteCount - 1)];
}

void StateCashStartMenu::ShowSkiValues(int carve, int grip, int speed)
{
    const int values[3] = {carve, grip, speed};
    // Show comes before RefreshPreview because the preview reads its values back from the profile,
    // not from these arguments.
    SkiSettings::Show(mpTabDialog, mpProfile, values, true);
    RefreshPreview();
}

void StateCashStartMenu::RefreshPreview()
{
    if (!mpTabDialog || tab != TabSki)
        return;
    const int values[3] = {ProfileConfig::GetSkiCarve(mpProfile), ProfileConfig::GetSkiGrip(mpProfile),
                           ProfileConfig::GetSkiSpeed(mpProfile)};
    SkiSettings::ShowPreset(*mpTabDialog, values);
    RaceHost* host = RaceHost::Get();
    if (host && mpPreviewSkier)
    {
        // The order differs from the profile's: grip comes first, then carve, then speed. Carve
        // 35, grip 50 and speed 15 are passed as 50, 35, 15.
        const int equipment[3] = {values[1], values[0], values[2]};
        host->ApplyAvatarAppearance(mpPreviewSkier, ProfileConfig::GetSuitStyle(mpProfile),
                                    ProfileConfig::GetSkiStyle(mpProfile), 0.0f, 0.0f, equipment, true, true);
    }
}

void StateCashStartMenu::Update(double frameTime)
{
    Fm3::GuiModel* model = SkiModel();
    // Once the waiting ski has become the shown one, it still needs the profile's suit, ski style
    // and values, which RefreshPreview applies.
    if (tab == TabSki && SkiPreview::ShowWaiting(mpPreview, mpSkiWaiting, mpPreviewSkier, model))
        RefreshPreview();
    SkiPreview::Turn(model);
    if (refresh)
    {
        // Cleared before the redraw, so a request that arrives during it is kept for the next
        // frame. Several updates within one frame cost a single redraw.
        refresh = 0;
        RefreshLobby();
    }
    ModeState::Update(frameTime);
}

void StateCashStartMenu::OnEvent(Fm3::Event* event)
{
    if (CashRaceRules::TakeServerEvent(Cash(), event))
        return;
    ModeState::OnEvent(event);
}

bool StateCashStartMenu::OnSkiCommand(const String& name)
{
    int values[3] = {ProfileConfig::GetSkiCarve(mpProfile), ProfileConfig::GetSkiGrip(mpProfile),
                     ProfileConfig::GetSkiSpeed(mpProfile)};
    // FromCommand starts from the profile's values and changes this copy. False means the name is
    // no ski command, and OnCommand goes on looking.
    if (!SkiSettings::FromCommand(name, mpTabDialog, values))
        return false;
    ShowSkiValues(values[0], values[1], values[2]);
    return true;
}

bool StateCashStartMenu::OnCommand(Fm3::GuiElement* command)
{
    CashMode* mode = Cash();
    const String name = command ? command->GetName() : String();
    if (!mode)
        return ModeState::OnCommand(command);
    // Names are tried in order and the first match ends the search. Race, menu, tab, ante, deposit
    // and back work on each tab; the ski commands need the ski tab, the match rows and "replay"
    // the lobby tab.
    const bool race = name == String("race");
    if (race || name == String("challenge"))
    {
        RaceHost::SaveProfiles();
        // Raised for each request, so two requests in a row carry different numbers. Both kinds go
        // through the same state and differ in gameMode: 0 for a race, 1 for a challenge.
        ++mode->acquisitionId;
        mode->gameMode = race ? 0 : 1;
        mode->SetState(&StateCashAcquireGame::ClassType());
        return true;
    }
    if (name == String("menu"))
    {
        // An open connection goes through the logout state first; a closed one has nothing to log
        // out from.
        if (P::ConnectionClosed())
        {
            if (RaceHost* host = RaceHost::Get())
                host->SwitchToMenu();
        }
        else
            mode->SetState(&StateCashLogout::ClassType());
        return true;
    }
    for (int n = 0; n < TabCount; ++n)
    {
        if (name == String(P::TabNames[n]))
        {
            ShowTab(n);
            return true;
        }
    }
    const int ante = P::CommandDigit(name, "ante");
    if (ante >= 0 && ante < CashMode::AnteCount)
    {
        ProfileConfig::SetCashAnte(mpProfile, ante);
        // Stores the index first, then marks the button and takes over the ante text, so profile
        // and mode agree on the next race.
        SelectAnte(ante);
        return true;
    }
    if (name == String("deposit"))
    {
        std::u16string url;
        // A URL that does not convert is passed on empty, so no partly converted text reaches
        // Quit.
        if (!Fm3::Utf8ToWide(url, mode->depositUrl.GetText()))
            url.clear();
        ExitUrl::Quit(url, "StateCashStartMenu: Url");
        return true;
    }
    if (name == String("back"))
    {
        CloseMatch();
        return true;
    }
    if (tab == TabSki && OnSkiCommand(name))
        return true;
    if (tab == TabLobby)
    {
        const int match = P::CommandDigit(name, "match");
        if (match >= 0 && match <= ListedMatches)
        {
            ShowMatch(match);
            return true;
        }
        if (name == String("replay"))
        {
            mode->SetState(&StateCashGetReplay::ClassType());
            return true;
        }
    }
    return ModeState::OnCommand(command);
}
