/*
 * Runs the menu shown before a live race, with one page dialog open at a time, filled from the
 * active profile and the race mode. Button presses enter through OnCommand, which starts the race,
 * leaves, or changes the page itself and passes other names to the open page's handler; that
 * handler stores the choice in the profile and redraws. Network replies enter through OnEvent
 * while a network box is open. The ghostSettingsChanged flag collects changes made on the pages
 * and decides whether an online start needs a new game. A trip to StateRaceLiveFriend keeps the
 * page dialog alive, so Enter and Leave both cut short for it.
 */
#include "game/race/live/StateRaceLiveStartMenu.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/element/GuiElement.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiCheckBox.h"
#include "engine/gui/widget/GuiImage.h"
#include "engine/gui/widget/GuiInput.h"
#include "engine/gui/widget/GuiModel.h"
#include "engine/gui/widget/GuiSlider.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/network/server/NetworkCommand.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/network/server/ServerCommands.h"
#include "engine/runtime/mode/Mode.h"
#include "engine/runtime/mode/ModeStack.h"
#include "engine/runtime/system/System.h"
#include "engine/scene/graph/Node.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceData.h"
#include "game/race/app/RaceHost.h"
#include "game/physics/record/RaceDataText.h"
#include "game/race/live/RaceLiveMode.h"
#include "game/race/live/SkiSettings.h"
#include "game/race/live/StateRaceLiveFriend.h"
#include "game/race/live/StateRaceLiveGetReplay.h"
#include "game/race/live/StateRaceLiveNewGame.h"
#include "game/race/live/StateRaceLiveReplay.h"
#include "game/race/live/StateRaceLiveStarting.h"
#include "game/race/states/SkiPreview.h"
#include "game/settings/profile/Profile.h"
#include "game/settings/profile/ProfileConfig.h"

#include <cstdlib>
#include <memory>
#include <string>

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateRaceLiveStartMenu, "StateRaceLiveStartMenu", Fm3::ModeState)

std::int32_t StateRaceLiveStartMenu::friendAction = StateRaceLiveStartMenu::FriendLookUp;
// Static, like friendAction: OnFriendsCommand fills both just before it switches to
// StateRaceLiveFriend, so the chosen name and the action outlive the change of state.
Fm3::GhostListEntry StateRaceLiveStartMenu::friendEntry;

namespace LiveStartMenuParts
{

// Indexed by the page number, so the order has to match the page constants. Each name serves three
// times: as the end of the dialog's name, as the tab button's name and as the command that
// OnCommand compares.
const char* const PageNames[StateRaceLiveStartMenu::PageCount] = {"track", "ski", "ghost", "friends",
                                                                  "sound"};
// The arrows step through the modes 1 to 5. A stored 6 is turned into 2 before it is used.
const int GhostModeCount = 5;
// The input kinds of the ghost modes that take a parameter (3, 4, 5).
const int ParameterKinds[3] = {1, 7, 8};

// Null when there is no current GUI system or it is of another type, which is why callers test the
// result.
Fm3::GuiSystem* Gui()
{
    return dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem());
}

// Widens char by char without decoding, so each char becomes one UTF-16 unit.
std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// The digit after the prefix (0 to 8); -1 when the name is not one.
int CommandDigit(const String& name, const char* prefix)
{
    const std::string text = name.GetText();
    const std::string start(prefix);
    // The length test allows exactly one character after the prefix: with "remove", the name
    // "remove3" gives 3, while "remove" and "remove12" give -1.
    if (text.size() != start.size() + 1 || text.compare(0, start.size(), start) != 0)
        return -1;
    const char digit = text.back();
    return digit >= '0' && digit <= '8' ? digit - '0' : -1;
}

// The nickname comes first and the profile's own name stands in when it is empty. A null profile
// gives an empty text, which lets callers pass the result of a failed lookup.
std::u16string ShownName(Profile* profile)
{
    if (!profile)
        return std::u16string();
    std::u16string nickname = ProfileConfig::GetNickname(profile);
    if (nickname.empty())
        nickname = Wide(profile->GetName().GetText());
    return nickname;
}

// The profile's stored run for the place, decoded; null without one.
Fm3::Pointer<RaceData> StoredRun(Profile* profile, int track, int weather)
{
    String text;
    // A failed lookup and an empty stored text both count as having no run, so the decoder is
    // given non-empty text only.
    if (!profile || !ProfileConfig::GetTrainingRace(profile, track, weather, text) || text.GetLength() == 0)
        return Fm3::Pointer<RaceData>();
    return RaceDataText::Decode(text);
}

// Answers from the stored text alone, without decoding it, which is enough to enable or disable a
// button.
bool HasStoredRun(Profile* profile, int track, int weather)
{
    String text;
    return profile && ProfileConfig::GetTrainingRace(profile, track, weather, text) && text.GetLength() > 0;
}

// Null, or an element that is not a button, counts as unchecked, because the cast then yields
// null.
bool IsChecked(Fm3::GuiElement* element)
{
    auto* button = dynamic_cast<Fm3::GuiButton*>(element);
    return button && button->IsDown();
}

// The ski preview's element, looked up every frame: its name is made once.
const String& SkiElementName()
{
    static const String name("ski");
    return name;
}

} // namespace LiveStartMenuParts

namespace P = LiveStartMenuParts;

// The ski page is the first one shown. Afterwards the page number stays in the object, so a later
// Enter reopens the page that was last in use.
StateRaceLiveStartMenu::StateRaceLiveStartMenu()
    : mpProfile(nullptr), mpAdTop(nullptr), mpConfirmDialog(nullptr), mpNetworkBox(nullptr), page(PageSki),
      friendsLoaded(false), friendsScroll(0), ghostSettingsChanged(false)
{
}

// Null when the state's mode is missing or of another type; the methods below test for that before
// touching race data.
RaceLiveMode* StateRaceLiveStartMenu::LiveMode() const
{
    return dynamic_cast<RaceLiveMode*>(GetMode());
}

Fm3::GuiDialog* StateRaceLiveStartMenu::PageDialog() const
{
    return dynamic_cast<Fm3::GuiDialog*>(mpDialog);
}

// The class type matters in this search, since the tab button of the ski page goes by the name
// "ski" too. On a page without such a model the result is null.
Fm3::GuiModel* StateRaceLiveStartMenu::SkiModel() const
{
    Fm3::GuiDialog* dialog = PageDialog();
    return dialog
               ? dynamic_cast<Fm3::GuiModel*>(dialog->FindElement(P::SkiElementName(), Fm3::GuiModel::ClassType()))
               : nullptr;
}

// Called before another ski is created and when the menu is left, so the preview's three members
// are given up together.
void StateRaceLiveStartMenu::ReleaseSki()
{
    SkiPreview::Release(mpModelView, mpSkiWaiting, mpSkiShown);
}

void StateRaceLiveStartMenu::Enter(Fm3::ModeState* previous)
{
    // Leave kept everything open for this trip, so only the rows are drawn again, at the same
    // scroll position. That also shows a list which TakeFriends stored in the meantime.
    if (dynamic_cast<StateRaceLiveFriend*>(previous))
    {
        ShowFriends(friendsScroll);
        return;
    }
    ModeState::Enter(previous);
    mpConfirmDialog = nullptr;
    mpNetworkBox = nullptr;
    RaceLiveMode* mode = LiveMode();
    if (!mode)
        return;
    // Recorded runs are queued only when the mode holds no ghosts, so ghosts that are already
    // there are left as they are.
    if (mode->GetGhostCount() == 0)
        mode->QueueRecordedRuns(true);
    mode->RemoveAllAvatars();
    // A replay counts as a change of ghosts: the next online start then goes through
    // StateRaceLiveNewGame instead of straight to StateRaceLiveStarting.
    if (dynamic_cast<StateRaceLiveReplay*>(previous))
        ghostSettingsChanged = true;
    mode->CreateHudLayout(0, false);
    mode->ResumeRace();
    mode->SetFocusAvatar(nullptr);
    RaceHost* host = RaceHost::Get();
    // Read again on every full entry, as the active profile may have changed since the last one.
    // Without a host it is null.
    mpProfile = host ? host->GetActiveProfile() : nullptr;
    if (Fm3::GuiSystem* gui = P::Gui())
        mpAdTop = gui->CreateHud(String("ad_startmenu_top"), 0, 1, 0, 0.0f);
    // Training disables the friends tab, so a friends page remembered from an online race would
    // leave the player on a page whose tab is off. The track page takes its place.
    if (mode->raceType == RaceLiveMode::Training && page == PageFriends)
        page = PageTrack;
    ShowPage(page);
}

void StateRaceLiveStartMenu::Leave(Fm3::ModeState* next)
{
    // The friend state works on top of the open page. Closing the dialogs here would leave Enter's
    // short path with nothing to redraw.
    if (dynamic_cast<StateRaceLiveFriend*>(next))
        return;
    // The preview is released while the dialog that displays it still exists.
    ReleaseSki();
    // The page handlers change the profile in many small steps; saving on the way out stores them
    // together.
    RaceHost::SaveProfiles();
    if (Fm3::GuiSystem* gui = P::Gui())
    {
        if (mpConfirmDialog)
            gui->CloseDialog(mpConfirmDialog, -1);
        if (mpNetworkBox)
            gui->CloseDialog(mpNetworkBox, -1);
        if (mpDialog)
            gui->CloseDialog(mpDialog, 0);
        if (mpAdTop)
            gui->CloseDialog(mpAdTop, 0);
    }
    // The closed dialogs must not be reached again: later calls test these pointers to learn
    // whether a dialog is open.
    mpConfirmDialog = nullptr;
    mpNetworkBox = nullptr;
    mpAdTop = nullptr;
    mpDialog = nullptr;
}

// Closes the old page, opens the new one and fills it from the profile and the mode. It may be
// called for the page already open, as the retry command does, and then rebuilds it.
void StateRaceLiveStartMenu::ShowPage(int n)
{
    Fm3::GuiSystem* gui = P::Gui();
    RaceLiveMode* mode = LiveMode();
    if (!gui || !mode)
        return;
    if (mpDialog)
        gui->CloseDialog(mpDialog, -1);
    mpDialog = nullptr;
    // A number outside the range falls back to the track page, which keeps the index into
    // PageNames valid.
    page = n >= 0 && n < PageCount ? n : PageTrack;
    const bool training = mode->raceType == RaceLiveMode::Training;
    // Page and race type make up the dialog's name: "startmenu_ski" for the ski page,
    // "startmenu_ghost_train" for the ghost page in training.
    std::string name = std::string("startmenu_") + P::PageNames[page];
    if (training && page == PageGhost)
    {
        // Training has a ghost dialog of its own. The aliases point three of its text names at
        // those of the online page, so both share the same wording.
        name += "_train";
        gui->SetAlias(String("startmenu_ghost_train_show"), String("startmenu_ghost_show"));
        gui->SetAlias(String("startmenu_ghost_train_own_ghost"), String("startmenu_ghost_own_ghost"));
        gui->SetAlias(String("startmenu_ghost_train_title"), String("startmenu_ghost_title"));
    }
    Fm3::GuiDialog* dialog = gui->CreateDialog(String(name.c_str()), false, String(), 4);
    mpDialog = dialog;
    // The page number is already set here, but mpDialog stays null, so PageDialog returns null and
    // the other methods skip their drawing.
    if (!dialog)
        return;
    dialog->SelectButton(String(P::PageNames[page]), true);
    dialog->FocusButton(String(P::PageNames[page]));
    if (training)
        dialog->DisableButton(String("friends"), true);

    RaceHost* host = RaceHost::Get();
    switch (page)
    {
        case PageTrack:
        {
            // The race's own track and weather: a challenge's are the
            // tournament's, not the last ones chosen for training.
            RaceHost::Track track;
            const bool known = host && host->GetTrack(mode->trackId, track);
            // The profile's selected track is only the fallback, for a track the host does not
            // know or one with a negative index.
            const int index = known && track.index >= 0 ? track.index : ProfileConfig::GetSelectedTrack(mpProfile);
            std::u16string text;
            // The title is looked up by number, so index 3 reads the text "track3" of
            // "trackselection".
            gui->GetElementText(text, String(("track" + std::to_string(index)).c_str()),
                                String("trackselection"));
            dialog->SetElementText(String("title"), text, Fm3::GuiText::ClassType());
            const int weather = mode->weather;
            // Weather 4 is snowy and 2 is icy; any other value shows as sunny. Weather 2 thus uses
            // the image "weather_icy_dwn".
            const char* look = weather == 4 ? "snowy" : weather == 2 ? "icy" : "sunny";
            dialog->SetElementImage(String("weather"),
                                    String((std::string("weather_") + look + "_dwn").c_str()));
            // Picture and description hang on the track's name, which exists only if the host knew
            // the track.
            if (known)
            {
                dialog->SetElementImage(String("picture"), String("map_") + track.name);
                // Emptied first, so that a description which is not found cannot leave the title
                // standing in the info field.
                text.clear();
                gui->GetElementText(text, track.name, String("track_info"));
                dialog->SetElementText(String("info"), text, Fm3::GuiText::ClassType());
            }
            break;
        }
        case PageSki:
        {
            int carve = ProfileConfig::GetSkiCarve(mpProfile);
            int grip = ProfileConfig::GetSkiGrip(mpProfile);
            int speed = ProfileConfig::GetSkiSpeed(mpProfile);
            // The balancing works on these three variables in place, and its results are what the
            // page shows.
            RaceLiveMode::BalanceSkiValues(carve, grip, speed, 0);
            ShowSkiValues(carve, grip, speed, true);
            dialog->SetElementText(String("max"), u"100", Fm3::GuiText::ClassType());
            // A dialog without a model element gets no ski, so none is created that could not be
            // displayed.
            if (SkiModel())
            {
                ReleaseSki();
                int style = ProfileConfig::GetSkiStyle(mpProfile);
                const int count = host ? host->GetSkiStyleCount() : 0;
                // A style outside the range becomes the last one: with five styles both -1 and 7
                // turn into 4. With no styles at all the result is -1.
                if (style < 0 || style >= count)
                    style = count - 1;
                if (host)
                    mpSkiWaiting = host->CreateSki(style);
            }
            // Has to follow ShowSkiValues, because it reads the numbers back from the input
            // fields.
            RefreshSki();
            break;
        }
        case PageGhost:
            dialog->SetCheckBox(String("show"), ProfileConfig::GetShowGhosts(mpProfile) != 0);
            // Training picks a ghost among the profiles' stored runs, while the online races pick
            // a ghost mode with an optional parameter.
            if (training)
                ShowTrainingGhost();
            else
                ShowGhostMode(false);
            break;
        case PageFriends:
            dialog->SetElementText(String("up"), std::u16string(), Fm3::GuiButton::ClassType());
            dialog->SetElementText(String("down"), std::u16string(), Fm3::GuiButton::ClassType());
            dialog->SetElementText(String("name"), std::u16string(), Fm3::GuiInput::ClassType());
            ShowFriends(0);
            // Once a list has arrived it is kept and not asked for again. After a failed request
            // the flag is still false, so the next opening of the page tries again.
            if (!friendsLoaded)
                SendFriendsRequest();
            break;
        case PageSound:
        {
            dialog->SetElementText(String("song_name"), std::u16string(), Fm3::GuiText::ClassType());
            // The race keeps no own-music files of its own: the own music shows
            // off, as it does with an empty list.
            const bool own = false;
            // The check box, both song buttons and the song name all follow this one flag, so they
            // cannot contradict each other.
            dialog->SetCheckBox(String("mine"), own);
            dialog->DisableButton(String("song_prev"), !own);
            dialog->DisableButton(String("song_next"), !own);
            dialog->SetElementHidden(String("song_name"), !own, Fm3::GuiText::ClassType());
            break;
        }
        default:
            break;
    }
}

void StateRaceLiveStartMenu::ShowSkiValues(int carve, int grip, int speed, bool fields)
{
    // The order is carve, grip, speed, the same one that OnSkiCommand passes to
    // SkiSettings::FromCommand.
    const int values[3] = {carve, grip, speed};
    SkiSettings::Show(PageDialog(), mpProfile, values, fields);
}

// Takes the three values from the input fields, not from the profile, and updates both the preset
// display and the ski on show. The fields must therefore be filled before it is called.
void StateRaceLiveStartMenu::RefreshSki()
{
    Fm3::GuiDialog* dialog = PageDialog();
    if (!dialog)
        return;
    int values[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
    {
        auto* field = dynamic_cast<Fm3::GuiInput*>(
            dialog->FindElement(String(SkiSettings::Names[i]), Fm3::GuiInput::ClassType()));
        // A field that the dialog lacks counts as 0.
        values[i] = field ? field->GetIntValue() : 0;
    }
    SkiSettings::ShowPreset(*dialog, values);
    RaceHost* host = RaceHost::Get();
    // The ski may still be waiting, so this part is skipped until one is shown; Update calls this
    // method again at that moment.
    if (host && mpSkiShown && SkiModel())
    {
        // The appearance call wants grip before carve, so the first two values change places:
        // fields of 10, 20 and 30 are passed as 20, 10, 30.
        const int equipment[3] = {values[1], values[0], values[2]};
        host->ApplyAvatarAppearance(mpSkiShown, 0, 0, 0.0f, 0.0f, equipment, true, true);
    }
}

void StateRaceLiveStartMenu::Update(double frameTime)
{
    // Looked up again each frame, since a page change replaces the dialog and its model with it.
    Fm3::GuiModel* model = SkiModel();
    // When the waiting ski has just come on show it still lacks the chosen settings, so they are
    // applied in the same frame.
    if (page == PageSki && SkiPreview::ShowWaiting(mpModelView, mpSkiWaiting, mpSkiShown, model))
        RefreshSki();
    SkiPreview::Turn(model);
    ModeState::Update(frameTime);
}

bool StateRaceLiveStartMenu::OnSkiCommand(const String& name)
{
    // The command is worked out from the profile's values, which FromCommand changes in place. If
    // it returns false the name was not a ski command, and OnCommand offers it to the base class.
    int values[3] = {ProfileConfig::GetSkiCarve(mpProfile), ProfileConfig::GetSkiGrip(mpProfile),
                     ProfileConfig::GetSkiSpeed(mpProfile)};
    if (!SkiSettings::FromCommand(name, PageDialog(), values))
        return false;
    // The fields are written first because RefreshSki reads them back; the other way round the ski
    // would show the values from before the command.
    ShowSkiValues(values[0], values[1], values[2], true);
    RefreshSki();
    return true;
}

// Draws the online ghost page from the profile. The argument is true after a change of mode, when
// the old parameter no longer fits, and false when the page opens and the stored parameter must
// survive.
void StateRaceLiveStartMenu::ShowGhostMode(bool emptyParameter)
{
    Fm3::GuiDialog* dialog = PageDialog();
    Fm3::GuiSystem* gui = P::Gui();
    if (!dialog || !gui)
        return;
    int mode = ProfileConfig::GetGhostMode(mpProfile);
    // The replacement is written back to the profile, so that later readers of the mode see 2 as
    // well.
    if (mode == 6)
    {
        mode = 2;
        ProfileConfig::SetGhostMode(mpProfile, mode);
    }
    // One key serves two tables: for mode 4 the id "mode4" finds the caption in "getghost" and the
    // explanation in "getghost_help".
    const String id(("mode" + std::to_string(mode)).c_str());
    std::u16string text;
    gui->GetElementText(text, id, String("getghost"));
    dialog->SetElementText(String("mode"), text, Fm3::GuiText::ClassType());
    // Cleared before the field is filled below, which then shows the empty parameter.
    if (emptyParameter)
        ProfileConfig::SetGhostParameter(mpProfile, std::u16string());
    dialog->SetElementText(String("parameter"), ProfileConfig::GetGhostParameter(mpProfile),
                           Fm3::GuiInput::ClassType());
    // Modes 1 and 2 take no parameter, so their input field is hidden.
    dialog->SetElementHidden(String("parameter"), mode <= 2, Fm3::GuiInput::ClassType());
    // The bounds keep the index within ParameterKinds: mode 3 uses entry 0 and mode 5 uses entry
    // 2. Mode 4 therefore sets input kind 7.
    if (mode > 2 && mode <= P::GhostModeCount)
    {
        if (auto* input = dynamic_cast<Fm3::GuiInput*>(
                dialog->FindElement(String("parameter"), Fm3::GuiInput::ClassType())))
            input->SetInputType(P::ParameterKinds[mode - 3]);
    }
    // Emptied so that a missing help text does not repeat the mode's caption.
    text.clear();
    gui->GetElementText(text, id, String("getghost_help"));
    dialog->SetElementText(String("parameter_help"), text, Fm3::GuiText::ClassType());
}

// Finds the other profile whose run serves as the training ghost; the result is never the active
// profile. Null means there is no such profile, and callers then fall back to the own ghost.
Profile* StateRaceLiveStartMenu::GhostProfile()
{
    RaceHost* host = RaceHost::Get();
    ProfileConfig* config = host ? host->GetProfileConfig() : nullptr;
    if (!config || config->GetCount() < 2)
        return nullptr;
    // The stored name may belong to a profile that is gone or to the active one; in both cases a
    // substitute is chosen below.
    Profile* named = config->Find(ProfileConfig::GetGhostProfileName(mpProfile));
    if (named && named != mpProfile)
        return named;
    Profile* other = nullptr;
    for (int i = 0; i < config->GetCount(); ++i)
    {
        // The loop runs to the end, so the last profile other than the active one wins: with A, B
        // and C, and A active, the choice is C.
        if (config->GetAt(i) != mpProfile)
            other = config->GetAt(i);
    }
    // Storing the substitute's name lets the next call find it directly and keeps the choice
    // stable.
    if (other)
        ProfileConfig::SetGhostProfileName(mpProfile, other->GetName());
    return other;
}

// Brings all controls of the training ghost page in line with the profile. The handlers call it
// again after a change instead of adjusting single buttons.
void StateRaceLiveStartMenu::ShowTrainingGhost()
{
    Fm3::GuiDialog* dialog = PageDialog();
    RaceLiveMode* mode = LiveMode();
    if (!dialog || !mode)
        return;
    // Deleting concerns the player's own run only, whichever ghost is selected.
    dialog->DisableButton(String("delete"), !P::HasStoredRun(mpProfile, mode->trackId, mode->weather));
    Profile* ghostProfile = GhostProfile();
    // With nobody else to choose, the own ghost is switched on before the setting is read below,
    // and the check box is locked.
    if (!ghostProfile)
    {
        dialog->DisableButton(String("mine"), true);
        ProfileConfig::SetShowOwnGhost(mpProfile, 1);
    }
    const bool mine = ProfileConfig::GetShowOwnGhost(mpProfile) != 0;
    dialog->SetCheckBox(String("mine"), mine);
    dialog->DisableButton(String("less"), mine);
    dialog->DisableButton(String("more"), mine);
    // The name is greyed to half strength while the arrows are off, and gets its full colour back
    // when another profile can be chosen.
    if (mine)
        dialog->SetElementColor(String("mode"), Fm3::ColorRGBA(0.5f, 0.5f, 0.5f, 0.5f),
                                Fm3::GuiText::ClassType());
    else
        dialog->SetElementColor(String("mode"), Fm3::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f),
                                Fm3::GuiText::ClassType());
    Profile* shown = mine ? mpProfile : ghostProfile;
    // The run to watch is that of the profile shown, so this button can be off while the delete
    // button is on.
    dialog->DisableButton(String("watch"), !P::HasStoredRun(shown, mode->trackId, mode->weather));
    dialog->SetElementText(String("mode"), P::ShownName(shown), Fm3::GuiText::ClassType());
}

// Serves both ghost pages; the race type decides what the arrows and the watch button mean. Nearly
// every branch raises ghostSettingsChanged, which OnCommand reads at an online start. True means
// the name was handled, even if nothing could be done.
bool StateRaceLiveStartMenu::OnGhostCommand(const String& name, Fm3::GuiElement* command)
{
    RaceLiveMode* mode = LiveMode();
    Fm3::GuiDialog* dialog = PageDialog();
    if (!mode)
        return false;
    const bool training = mode->raceType == RaceLiveMode::Training;
    const bool more = name == String("more");
    if (more || name == String("less"))
    {
        ghostSettingsChanged = true;
        if (!training)
        {
            int ghostMode = ProfileConfig::GetGhostMode(mpProfile);
            // Mode 6 steps as if it were 2, so "more" leads from it to 3 and "less" to 1.
            if (ghostMode == 6)
                ghostMode = 2;
            ghostMode += more ? 1 : -1;
            // The modes wrap around at both ends: 5 and "more" gives 6 and so 1, while 1 and
            // "less" gives 0 and so 5.
            if (ghostMode > P::GhostModeCount)
                ghostMode = 1;
            if (ghostMode < 1)
                ghostMode = P::GhostModeCount;
            ProfileConfig::SetGhostMode(mpProfile, ghostMode);
            ShowGhostMode(true);
            return true;
        }
        RaceHost* host = RaceHost::Get();
        ProfileConfig* config = host ? host->GetProfileConfig() : nullptr;
        Profile* current = GhostProfile();
        const int count = config ? config->GetCount() : 0;
        // With no second profile there is nothing to step to, but the command still counts as
        // handled.
        if (!current || count < 2)
            return true;
        int index = 0;
        while (index < count && config->GetAt(index) != current)
            ++index;
        Profile* next = current;
        for (int step = 0; step < count; ++step)
        {
            // Adding count - 1 steps back without going below zero: with four profiles, index 0
            // leads to (0 + 3) % 4 = 3.
            index = (index + (more ? 1 : count - 1)) % count;
            // The active profile is passed over. With two profiles the search therefore comes back
            // to the one already chosen.
            if (config->GetAt(index) != mpProfile)
            {
                next = config->GetAt(index);
                break;
            }
        }
        ProfileConfig::SetGhostProfileName(mpProfile, next->GetName());
        if (dialog)
        {
            dialog->DisableButton(String("watch"), !P::HasStoredRun(next, mode->trackId, mode->weather));
            dialog->SetElementText(String("mode"), P::ShownName(next), Fm3::GuiText::ClassType());
        }
        return true;
    }
    if (name == String("parameter"))
    {
        ghostSettingsChanged = true;
        // If the sender is not an input field, an empty parameter is stored.
        auto* input = dynamic_cast<Fm3::GuiInput*>(command);
        ProfileConfig::SetGhostParameter(mpProfile, input ? input->GetValue() : std::u16string());
        return true;
    }
    if (name == String("show"))
    {
        ghostSettingsChanged = true;
        ProfileConfig::SetShowGhosts(mpProfile, P::IsChecked(command) ? 1 : 0);
        return true;
    }
    if (name == String("watch"))
    {
        RaceHost::SaveProfiles();
        // Online the ghost comes from elsewhere, so StateRaceLiveGetReplay takes over. Training
        // goes on below with a run stored in a profile.
        if (!training)
        {
            ghostSettingsChanged = true;
            mode->SetState(&StateRaceLiveGetReplay::ClassType());
            return true;
        }
        mode->ClearGhosts();
        Profile* shown = ProfileConfig::GetShowOwnGhost(mpProfile) != 0 ? mpProfile : GhostProfile();
        Fm3::Pointer<RaceData> run = P::StoredRun(shown, mode->trackId, mode->weather);
        bool queued = false;
        // A run from another track or race type is not added, nor is a missing one. The replay
        // state is still entered, without that ghost.
        if (run && run->mTrackId == mode->trackId && run->mRaceType == mode->raceType)
            queued = mode->AddGhost(run, false);
        else
            Fm3::Log::Info("incompatible ghost, trackid or racetype differs");
        mode->ghostRows.RemoveAll();
        // An empty row goes in first, so the watched ghost's row has index 1.
        mode->ghostRows.Append(Fm3::GhostListEntry());
        if (queued)
        {
            Fm3::GhostListEntry row;
            row.name = P::ShownName(shown);
            // The run can be read without another test, since queued is true only if it was there.
            row.second = run->mFinalTime;
            mode->ghostRows.Append(row);
        }
        // Enter raises the flag again on the way back from StateRaceLiveReplay.
        ghostSettingsChanged = false;
        mode->SetState(&StateRaceLiveReplay::ClassType());
        return true;
    }
    if (name == String("mine"))
    {
        ghostSettingsChanged = true;
        if (dialog && !GhostProfile())
        {
            // With one profile the own ghost is the only one.
            ShowTrainingGhost();
            return true;
        }
        ProfileConfig::SetShowOwnGhost(mpProfile, P::IsChecked(command) ? 1 : 0);
        ShowTrainingGhost();
        return true;
    }
    if (name == String("delete"))
    {
        ghostSettingsChanged = true;
        Fm3::GuiSystem* gui = P::Gui();
        // Deleting takes two commands of the same name. The first, from the page, opens the
        // question; the second, from inside that dialog, carries it out.
        if (!mpConfirmDialog)
        {
            mpConfirmDialog =
                gui ? gui->CreateDialog(String("race_ghost_delete"), true, String(), 4) : nullptr;
            return true;
        }
        // Another press of the page's own button while the question is open must not count as a
        // confirmation.
        if (!command || command->GetDialog() != mpConfirmDialog)
            return true;
        ProfileConfig::RemoveTrainingRaces(mpProfile, mode->trackId, mode->weather);
        if (gui)
            gui->CloseDialog(mpConfirmDialog, -1);
        mpConfirmDialog = nullptr;
        if (dialog)
        {
            dialog->DisableButton(String("delete"), true);
            // The watch button goes off only if the deleted run was the one selected; another
            // profile's run can still be watched.
            if (ProfileConfig::GetShowOwnGhost(mpProfile) != 0)
                dialog->DisableButton(String("watch"), true);
        }
        RaceHost::SaveProfiles();
        return true;
    }
    // Only an open question can be cancelled here. Without one the name falls through to the base
    // class.
    if (name == String("cancel") && mpConfirmDialog)
    {
        ghostSettingsChanged = true;
        if (Fm3::GuiSystem* gui = P::Gui())
            gui->CloseDialog(mpConfirmDialog, -1);
        mpConfirmDialog = nullptr;
        return true;
    }
    return false;
}

void StateRaceLiveStartMenu::ShowFriends(int s)
{
    // Paging up near the top can give a negative start, which becomes 0.
    if (s < 0)
        s = 0;
    // Kept even if nothing can be drawn now, so Enter can return to this position.
    friendsScroll = s;
    Fm3::GuiDialog* dialog = PageDialog();
    RaceLiveMode* mode = LiveMode();
    if (!dialog || !mode || page != PageFriends)
        return;
    const int ghostMode = ProfileConfig::GetGhostMode(mpProfile);
    const std::u16string parameter = ProfileConfig::GetGhostParameter(mpProfile);
    for (int r = 0; r < FriendRows; ++r)
    {
        const std::string digit = std::to_string(r);
        const String name(("name" + digit).c_str());
        const String rank(("rank" + digit).c_str());
        const String time(("time" + digit).c_str());
        const String ghost(("ghost" + digit).c_str());
        const String remove(("remove" + digit).c_str());
        const int index = s + r;
        if (index < friends.GetQuantity())
        {
            const Fm3::GhostListEntry& entry = friends[index];
            dialog->SetElementText(name, entry.name, Fm3::GuiText::ClassType());
            // A rank below 1 means none is known and shows as a dash. A time below 1 likewise gets
            // a placeholder, and its ghost button is disabled, as there is no run to race.
            dialog->SetElementText(rank, entry.first < 1 ? u"-" : P::Wide(std::to_string(entry.first)),
                                   Fm3::GuiText::ClassType());
            dialog->SetElementText(time, entry.second < 1 ? u"-:--.---" : mode->FormatTime(entry.second, 3),
                                   Fm3::GuiText::ClassType());
            dialog->DisableButton(ghost, entry.second < 1);
            // Marks the friend who is the current ghost: mode 4 with this very name, the pair that
            // OnFriendsCommand stores for a ghost button.
            dialog->SelectButton(ghost, ghostMode == 4 && parameter == entry.name);
            // Both buttons are made visible again, because an earlier pass may have hidden them
            // when the row was empty.
            for (const String* button : {&ghost, &remove})
            {
                dialog->SetElementHidden(*button, false, Fm3::GuiButton::ClassType());
                dialog->SetElementText(*button, std::u16string(), Fm3::GuiButton::ClassType());
            }
        }
        else
        {
            // Rows past the end of the list are blanked, or the names of the previous view would
            // stay on screen.
            for (const String* text : {&name, &rank, &time})
                dialog->SetElementText(*text, std::u16string(), Fm3::GuiText::ClassType());
            dialog->SetElementHidden(ghost, true, Fm3::GuiButton::ClassType());
            dialog->SetElementHidden(remove, true, Fm3::GuiButton::ClassType());
        }
    }
    dialog->DisableButton(String("up"), s < 1);
    // A list that ends exactly with the last row has no further page, hence the comparison
    // includes equality.
    dialog->DisableButton(String("down"), s + FriendRows >= friends.GetQuantity());
}

void StateRaceLiveStartMenu::SetFriends(const std::u16string& rows)
{
    // Emptied first, so the new rows replace the old list instead of joining it.
    friends.RemoveAll();
    Fm3::ParseGhostList(rows, friends);
    // Set even when the reply holds no rows, so a player without friends does not trigger a
    // request at every visit.
    friendsLoaded = true;
}

// Lets another state of the same mode hand over a new list. The menu is found by type name in the
// stack's registry, and without one the rows are dropped. Nothing is drawn here; that waits for
// Enter.
void StateRaceLiveStartMenu::TakeFriends(Fm3::Mode& mode, const std::u16string& rows)
{
    Fm3::ModeStack* stack = mode.GetStack();
    Fm3::Pointer<Fm3::ModeState>* found =
        stack ? stack->GetRegistry().Find(String(ClassType().GetName())) : nullptr;
    if (auto* menu = found ? dynamic_cast<StateRaceLiveStartMenu*>(found->Get()) : nullptr)
        menu->SetFriends(rows);
}

void StateRaceLiveStartMenu::SendFriendsRequest()
{
    RaceLiveMode* mode = LiveMode();
    if (!mode)
        return;
    auto request = std::make_shared<Fm3::NetworkRequest>();
    Fm3::NetworkCommand command;
    // Qualification asks by track and weather, other race types by the tournament's id.
    if (mode->raceType == RaceLiveMode::Qualification)
        Fm3::BuildGetFriendsCommand(command, mode->trackId, mode->weather);
    else
        Fm3::BuildGetFriendsCommandForTournament(command, mode->tournamentId);
    request->AddCommand(command);
    if (Fm3::GuiSystem* gui = P::Gui())
        gui->SetAlias(String("networkbox_message"), String("message_getfriends"));
    // The request's box stands beside the page: the mode opens it as the
    // state's dialog, which the page dialog is again afterwards.
    Fm3::GuiElement* pageDialog = mpDialog;
    mpDialog = nullptr;
    // On success the mode has put its box into mpDialog, from where it is moved to mpNetworkBox.
    if (mode->SendRequest(this, std::move(request), String("message_getfriends"), true))
        mpNetworkBox = mpDialog;
    else
    {
        // A request that could not be sent opens a box with the error text instead. It is kept in
        // the same member, so cancel and retry treat both alike.
        if (Fm3::GuiSystem* gui = P::Gui())
            gui->SetAlias(String("networkbox_message"), String("message_network_error"));
        mode->ShowReplyBox(this, String("networkbox"));
        mpNetworkBox = mpDialog;
    }
    mpDialog = pageDialog;
}

bool StateRaceLiveStartMenu::OnFriendsCommand(const String& name)
{
    RaceLiveMode* mode = LiveMode();
    Fm3::GuiDialog* dialog = PageDialog();
    if (!mode)
        return false;
    if (name == String("up") || name == String("down"))
    {
        // Moves by a full page. ShowFriends limits the lower end, and the upper end is held by its
        // disabling of the down button.
        ShowFriends(friendsScroll + (name == String("up") ? -FriendRows : FriendRows));
        return true;
    }
    // Edits of the name field need no action, since its text is read when "add" is pressed.
    if (name == String("name"))
        return true;
    if (name == String("add"))
    {
        auto* input = dialog ? dynamic_cast<Fm3::GuiInput*>(
                                   dialog->FindElement(String("name"), Fm3::GuiInput::ClassType()))
                             : nullptr;
        if (input)
        {
            // Starts from a blank entry, so no rank or time from an earlier friend goes along with
            // the name.
            friendEntry = Fm3::GhostListEntry();
            friendEntry.name = input->GetValue();
            friendAction = FriendLookUp;
            // An empty name stays on the page, as there is nobody to look up.
            if (!friendEntry.name.empty())
                mode->SetState(&StateRaceLiveFriend::ClassType());
        }
        return true;
    }
    const int remove = P::CommandDigit(name, "remove");
    const int ghost = P::CommandDigit(name, "ghost");
    if (remove >= 0 || ghost >= 0)
    {
        // A row beyond the list names nobody.
        const int index = friendsScroll + (remove >= 0 ? remove : ghost);
        if (index < 0 || index >= friends.GetQuantity())
            return true;
        if (remove >= 0)
        {
            friendEntry = Fm3::GhostListEntry();
            friendEntry.name = friends[index].name;
            friendAction = FriendRemove;
            mode->SetState(&StateRaceLiveFriend::ClassType());
            return true;
        }
        // Mode 4 takes a name as its parameter. Both are stored before the ghost page opens, which
        // then shows them and keeps the parameter.
        ProfileConfig::SetGhostMode(mpProfile, 4);
        ProfileConfig::SetGhostParameter(mpProfile, friends[index].name);
        ghostSettingsChanged = true;
        ShowPage(PageGhost);
        return true;
    }
    const bool retry = name == String("retry");
    if (name == String("cancel") || retry)
    {
        if (mpNetworkBox)
        {
            if (Fm3::GuiSystem* gui = P::Gui())
                gui->CloseDialog(mpNetworkBox, -1);
        }
        mpNetworkBox = nullptr;
        // Rebuilding the page sends the request again, as long as no list has been received.
        // Cancel leaves the page as it is.
        if (retry)
            ShowPage(PageFriends);
        return true;
    }
    return false;
}

bool StateRaceLiveStartMenu::OnSoundCommand(const String& name, Fm3::GuiElement* command)
{
    Fm3::GuiDialog* dialog = PageDialog();
    // There is no song to change to, so the command just keeps the name field blank.
    if (name == String("song_next") || name == String("song_prev"))
    {
        if (dialog)
            dialog->SetElementText(String("song_name"), std::u16string(), Fm3::GuiText::ClassType());
        return true;
    }
    if (name == String("mine"))
    {
        // The tick is taken back at once and a message explains why, so the setting in the profile
        // is not touched on this path.
        if (P::IsChecked(command))
        {
            // The race has no own music to play.
            if (dialog)
                dialog->SetCheckBox(String("mine"), false);
            if (Fm3::GuiSystem* gui = P::Gui())
            {
                gui->SetAlias(String("messagebox_message"), String("message_nomusikfiles"));
                gui->CreateDialog(String("messagebox"), true, String(), 4);
            }
            return true;
        }
        if (dialog)
        {
            dialog->SetCheckBox(String("mine"), false);
            dialog->DisableButton(String("song_prev"), true);
            dialog->DisableButton(String("song_next"), true);
            dialog->SetElementHidden(String("song_name"), true, Fm3::GuiText::ClassType());
        }
        ProfileConfig::SetOwnMusic(mpProfile, 0);
        return true;
    }
    if (name == String("volume"))
    {
        if (auto* slider = dynamic_cast<Fm3::GuiSlider*>(command))
            ProfileConfig::SetMusicVolume(mpProfile, slider->GetValue());
        return true;
    }
    // Closes whichever dialog holds the pressed button, because the message box is not kept in a
    // member.
    if (name == String("okay"))
    {
        if (command && command->GetDialog())
        {
            if (Fm3::GuiSystem* gui = P::Gui())
                gui->CloseDialog(command->GetDialog(), -1);
        }
        if (dialog)
            dialog->SetCheckBox(String("mine"), false);
        return true;
    }
    return false;
}

// Prepares the rows for a training start: first the ghost's, then the player's. Both are added
// even without a run, and with the own ghost selected they describe the same profile.
void StateRaceLiveStartMenu::BuildTrainingGhostRows()
{
    RaceLiveMode* mode = LiveMode();
    RaceHost* host = RaceHost::Get();
    ProfileConfig* config = host ? host->GetProfileConfig() : nullptr;
    if (!mode)
        return;
    // The name may match no profile. The pointer is then null, and the row gets an empty name and
    // no time.
    Profile* ghostProfile =
        ProfileConfig::GetShowOwnGhost(mpProfile) != 0
            ? mpProfile
            : (config ? config->Find(ProfileConfig::GetGhostProfileName(mpProfile)) : nullptr);
    mode->ghostRows.RemoveAll();
    for (Profile* profile : {ghostProfile, mpProfile})
    {
        Fm3::GhostListEntry row;
        row.name = P::ShownName(profile);
        Fm3::Pointer<RaceData> run = P::StoredRun(profile, mode->trackId, mode->weather);
        // Only a finished run supplies a time; otherwise the row keeps the value it was created
        // with.
        if (run && run->mStatus == RaceData::Finished)
            row.second = run->mFinalTime;
        mode->ghostRows.Append(row);
    }
}

bool StateRaceLiveStartMenu::OnCommand(Fm3::GuiElement* command)
{
    RaceLiveMode* mode = LiveMode();
    const String name = command ? command->GetName() : String();
    if (!mode)
        return ModeState::OnCommand(command);
    if (name == String("race"))
    {
        RaceHost::SaveProfiles();
        if (mode->raceType == RaceLiveMode::Training)
        {
            // The rows must be in the mode before the state changes, since the switch leaves this
            // menu.
            BuildTrainingGhostRows();
            mode->SetState(&StateRaceLiveStarting::ClassType());
        }
        else if (mode->HasOnlineTimeLeft(RaceLiveMode::RestartTimeLeft) && !ghostSettingsChanged)
            mode->SetState(&StateRaceLiveStarting::ClassType());
        else
            mode->SetState(&StateRaceLiveNewGame::ClassType());
        // The changes have been taken into account by this start, so counting begins afresh.
        ghostSettingsChanged = false;
        return true;
    }
    if (name == String("menu"))
    {
        if (RaceHost* host = RaceHost::Get())
            host->SwitchToMenu();
        return true;
    }
    for (int n = 0; n < PageCount; ++n)
    {
        // The tab names are tested before the page's own commands, so they work on every page.
        // Pressing the open page's tab does nothing but is still handled.
        if (name == String(P::PageNames[n]))
        {
            if (n != page)
                ShowPage(n);
            return true;
        }
    }
    bool taken = false;
    switch (page)
    {
        case PageSki:
            taken = OnSkiCommand(name);
            break;
        case PageGhost:
            taken = OnGhostCommand(name, command);
            break;
        case PageFriends:
            taken = OnFriendsCommand(name);
            break;
        case PageSound:
            taken = OnSoundCommand(name, command);
            break;
        default:
            break;
    }
    // What the page did not recognise goes to the base class. The track page has no commands of
    // its own, so its names all end up there.
    return taken || ModeState::OnCommand(command);
}

void StateRaceLiveStartMenu::OnEvent(Fm3::Event* event)
{
    RaceLiveMode* mode = LiveMode();
    if (mode && mpNetworkBox)
    {
        Fm3::GuiElement* pageDialog = mpDialog;
        // HandleReply works on the state's dialog, so the network box takes the page's place for
        // the length of the call.
        mpDialog = mpNetworkBox;
        const bool handled = mode->HandleReply(this, event,
                                               [this](Fm3::NetworkRequest& request)
                                               {
                                                   Fm3::NetworkCommand& answer =
                                                       request.FindCommand(String("getfriends"));
                                                   // An answer without columns holds no list. False is
                                                   // returned with the box still open, and HandleReply
                                                   // decides how to go on.
                                                   if (answer.GetColumnQuantity() < 1)
                                                       return false;
                                                   if (Fm3::GuiSystem* gui = P::Gui())
                                                       gui->CloseDialog(mpDialog, -1);
                                                   // Clearing the pointer is the sign of success: it
                                                   // becomes a null mpNetworkBox below.
                                                   mpDialog = nullptr;
                                                   SetFriends(answer.GetColumnText(1));
                                                   return true;
                                               });
        // Whatever box the call left behind, the same one or another, is the one that cancel and
        // retry must close.
        mpNetworkBox = mpDialog;
        mpDialog = pageDialog;
        if (handled)
        {
            // No box left means the request is over, so the list is drawn from the top. If another
            // page is open by now, ShowFriends only resets the scroll position.
            if (!mpNetworkBox)
                ShowFriends(0);
            return;
        }
    }
    ModeState::OnEvent(event);
}
