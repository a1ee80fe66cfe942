/*
 * Lets the player gather ghosts and choose camera, quality and focus before a replay is watched or
 * recorded. Enter fills the mode's ghost queue from the racers present, or asks the server for the
 * names remembered in the profile; the answers pass through OnEvent to AcceptGhostAnswers, which
 * queues the runs. The pages show the mode's queue, while the remembered list is what
 * SaveRememberedList writes back before the menu or the replay opens, so a removal has to change
 * both. The waiting flag tells the request made on entry, whose answer opens the page, from one
 * made with the add button.
 */
#include "game/race/live/StateRaceVideoStartMenu.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/element/GuiContainer.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiInput.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/network/server/NetworkClient.h"
#include "engine/network/server/NetworkCommand.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/network/server/ServerCommands.h"
#include "engine/runtime/system/System.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceData.h"
#include "game/race/app/RaceHost.h"
#include "game/physics/record/RaceDataText.h"
#include "game/race/live/RaceLiveMode.h"
#include "game/race/live/StateRaceLiveReplay.h"
#include "game/settings/profile/Profile.h"
#include "game/settings/profile/ProfileConfig.h"

#include <memory>
#include <string>

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateRaceVideoStartMenu, "StateRaceVideoStartMenu", Fm3::ModeState)

namespace VideoStartMenuParts
{

// The order must match the page values, which index this array. Each name serves three times: as
// the end of the dialog's name, as the page's radio and as the command that opens the page.
constexpr const char* PageNames[] = {"help", "ghosts", "camera"};
constexpr int FirstVideoGhostMode = 2;
constexpr int LastVideoGhostMode = 6;
// The one mode served from the training run stored in the profile; the other modes ask the server.
constexpr int OwnRunMode = 6;
constexpr int CameraCount = 5;
constexpr int QualityCount = 2;
constexpr int LinkAnimation = 4;

Fm3::GuiSystem* Gui()
{
    return dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem());
}

Profile* ActiveProfile()
{
    RaceHost* host = RaceHost::Get();
    return host ? host->GetActiveProfile() : nullptr;
}

// The name the player goes by: the nickname, else the profile's name.
std::u16string PlayerName(Profile* profile)
{
    std::u16string name = ProfileConfig::GetNickname(profile);
    if (name.empty() && profile)
        Fm3::Utf8ToWide(name, profile->GetName().GetText());
    return name;
}

std::u16string GhostName(RaceData* run)
{
    return run && run->mpPlayerData ? run->mpPlayerData->mName : std::u16string();
}

int Wrap(int value, int count)
{
    // The C++ remainder takes the sign of the dividend, so count is added before the second
    // division: Wrap(-1, 5) goes from -1 to 4, and Wrap(5, 5) gives 0. The count must not be 0.
    return ((value % count) + count) % count;
}

// The video ghost mode as this menu knows it; anything else is stored as the
// first.
int VideoGhostMode(Profile* profile)
{
    const int mode = ProfileConfig::GetVideoGhostMode(profile);
    if (mode >= FirstVideoGhostMode && mode <= LastVideoGhostMode)
        return mode;
    // Reading the mode can therefore write to the profile. A stored 9 is replaced by 2, and the
    // next call finds a valid value.
    ProfileConfig::SetVideoGhostMode(profile, FirstVideoGhostMode);
    return FirstVideoGhostMode;
}

// The digit of a command "<prefix>d" with d in 0..4; -1 for any other.
int RowDigit(const String& name, const char* prefix)
{
    const std::string text = name.GetText();
    const std::string start(prefix);
    // The exact length keeps similar commands apart: "remove3" gives 3, while "remove", "remove12"
    // and "focus_more" give -1.
    if (text.size() != start.size() + 1 || text.compare(0, start.size(), start) != 0)
        return -1;
    const char digit = text.back();
    return digit >= '0' && digit < '0' + StateRaceVideoStartMenu::MaxGhosts ? digit - '0' : -1;
}

// The lines the text's window shows: its line limit, else all of them.
int WindowLines(const Fm3::GuiText& text)
{
    // Without a limit the whole text counts as one window, so there is nothing to page through and
    // both help buttons end up disabled at the first line.
    return text.GetMaxLines() > 0 ? text.GetMaxLines() : text.GetLineQuantity();
}

std::u16string Wide(const char* text)
{
    std::u16string wide;
    Fm3::Utf8ToWide(wide, text);
    return wide;
}

} // namespace VideoStartMenuParts

using namespace VideoStartMenuParts;

StateRaceVideoStartMenu::StateRaceVideoStartMenu()
    : mpPageDialog(nullptr), mpMessageBox(nullptr), mpNetworkBox(nullptr), ownRunPosition(-1), page(0),
      waiting(0)
{
}

RaceLiveMode* StateRaceVideoStartMenu::LiveMode() const
{
    return dynamic_cast<RaceLiveMode*>(GetMode());
}

Fm3::GuiDialog* StateRaceVideoStartMenu::PageDialog() const
{
    return dynamic_cast<Fm3::GuiDialog*>(mpPageDialog);
}

void StateRaceVideoStartMenu::Enter(Fm3::ModeState* previous)
{
    ModeState::Enter(previous);
    mpPageDialog = nullptr;
    mpMessageBox = nullptr;
    mpNetworkBox = nullptr;
    ownRunPosition = -1;
    waiting = 0;
    RaceLiveMode* mode = LiveMode();
    if (!mode)
        return;
    Profile* profile = ActiveProfile();
    page = ProfileConfig::GetVideoPage(profile);
    // The stored page indexes PageNames later, so a value outside the pages falls back to the help
    // page.
    if (page < 0 || page > CameraPage)
        page = HelpPage;
    // The list as last saved: whatever path leads here, saving it again
    // keeps the earlier names.
    remembered.RemoveAll();
    ProfileConfig::GetVideoGhosts(profile, remembered);
    const bool fromReplay = previous && previous->IsKindOf(StateRaceLiveReplay::ClassType());
    // With ghosts already queued, or on the way back from the replay, the server is not asked
    // again, even if the queue is empty after the replay.
    if (mode->GetGhostCount() > 0 || fromReplay)
    {
        if (mode->GetAvatarCount() > 0)
        {
            // The runs are queued while the racers still exist; after RemoveAllAvatars there would
            // be no racers left to take them from.
            mode->QueueRecordedRuns(false);
            mode->RemoveAllAvatars();
        }
        ShowPage(page);
        return;
    }
    // Once a request is on its way no page is open. It is opened by the answer in
    // AcceptGhostAnswers or by the cancel command.
    if (!RequestRememberedGhosts())
        ShowPage(page);
}

void StateRaceVideoStartMenu::Leave(Fm3::ModeState* next)
{
    if (Fm3::GuiSystem* gui = Gui())
    {
        // Any of the three may be null, for instance the page while the first request is still
        // waiting.
        for (Fm3::GuiElement* dialog : {mpPageDialog, mpMessageBox, mpNetworkBox})
        {
            if (dialog)
                gui->CloseDialog(dialog, -1);
        }
    }
    mpPageDialog = nullptr;
    mpMessageBox = nullptr;
    mpNetworkBox = nullptr;
    // The state's own dialog can be the network box closed above, so it is cleared before the base
    // state leaves.
    SetDialog(nullptr);
    ModeState::Leave(next);
}

bool StateRaceVideoStartMenu::RequestRememberedGhosts()
{
    // The mode is used without a test from here on; Enter calls this only after it has found a
    // RaceLiveMode.
    RaceLiveMode* mode = LiveMode();
    auto request = std::make_shared<Fm3::NetworkRequest>();
    const bool tournament = mode->raceType == RaceLiveMode::Tournament;
    for (int i = 0; i < remembered.GetQuantity(); ++i)
    {
        const VideoGhostParameter& entry = remembered[i];
        // A training entry is not asked from the server. As the sole entry it is queued right
        // away; among others its position is only noted, and AcceptGhostAnswers adds the run once
        // the server's ghosts are in.
        if (entry.training != 0)
        {
            ownRunPosition = entry.position;
            if (remembered.GetQuantity() == 1)
                AddOwnTrainingRun();
            continue;
        }
        // Mode 4 goes with a player's name as its parameter, which is why the remembered name is
        // enough to fetch the ghost again.
        Fm3::NetworkCommand command;
        if (tournament)
            Fm3::BuildGetGhostCommandForTournament(command, 4, entry.name, mode->tournamentId);
        else
            Fm3::BuildGetGhostCommand(command, 4, entry.name, mode->trackId, mode->weather);
        request->AddCommand(command);
    }
    // An empty list, or one with training entries alone, needs no server. False tells Enter to
    // open the page itself, as it also does after a failed send.
    if (request->GetCommandQuantity() == 0)
        return false;
    if (!Send(request, "message_newgame", false))
        return false;
    // Set only after the request went out, so a failed send does not leave the menu waiting for an
    // answer.
    waiting = 1;
    return true;
}

bool StateRaceVideoStartMenu::Send(const std::shared_ptr<Fm3::NetworkRequest>& request,
                                   const char* waitMessage, bool networkBox)
{
    RaceLiveMode* mode = LiveMode();
    // The request pattern replaces the state's dialog: that is the network
    // box, never the page.
    SetDialog(mpNetworkBox);
    const bool sent = mode && mode->SendRequest(this, request, String(waitMessage), networkBox);
    // Whatever dialog SendRequest leaves behind is taken over, even when sending failed, so that
    // okay and cancel can close it.
    mpNetworkBox = GetDialog();
    return sent;
}

Fm3::Pointer<RaceData> StateRaceVideoStartMenu::StoredTrainingRun(bool& missing) const
{
    RaceLiveMode* mode = LiveMode();
    String text;
    // Null alone can't tell the two failures apart. With missing set there is no stored run; with
    // missing false and a null result the stored text could not be decoded. The add command picks
    // its message by this.
    missing = !mode || !ProfileConfig::GetTrainingRace(ActiveProfile(), mode->trackId, mode->weather, text);
    if (missing)
        return nullptr;
    return RaceDataText::Decode(text);
}

void StateRaceVideoStartMenu::AddOwnTrainingRun()
{
    bool missing = false;
    Fm3::Pointer<RaceData> run = StoredTrainingRun(missing);
    // An unfinished or undecodable run is passed over without a message here, unlike in the add
    // command, which reports it.
    if (run && run->mStatus == RaceData::Finished)
        QueueUnlessNamed(run);
}

bool StateRaceVideoStartMenu::IsQueued(const std::u16string& name) const
{
    RaceLiveMode* mode = LiveMode();
    for (int i = 0; mode && i < mode->GetGhostCount(); ++i)
    {
        // Ghosts are told apart by name alone. A run without player data has the empty name, so
        // two such runs count as the same ghost.
        if (GhostName(mode->GetGhost(i)) == name)
            return true;
    }
    return false;
}

void StateRaceVideoStartMenu::QueueUnlessNamed(RaceData* run)
{
    RaceLiveMode* mode = LiveMode();
    // The first run under a name stays and a later one is dropped, even if its time differs.
    if (mode && run && !IsQueued(GhostName(run)))
        mode->AddGhost(run, true);
}

void StateRaceVideoStartMenu::ShowPage(int newPage)
{
    Fm3::GuiSystem* gui = Gui();
    if (!gui)
        return;
    // The former page closes before its pointer is overwritten, as nothing else would be left to
    // close it with.
    if (mpPageDialog)
        gui->CloseDialog(mpPageDialog, -1);
    // A number outside the pages opens the help page; page is stored before the dialog is built
    // because the refresh methods below test it.
    page = newPage >= HelpPage && newPage <= CameraPage ? newPage : HelpPage;
    mpPageDialog = gui->CreateDialog(String("videostartmenu_") + String(PageNames[page]), false, String(),
                                     LinkAnimation);
    Fm3::GuiDialog* dialog = PageDialog();
    if (!dialog)
        return;
    dialog->SelectButton(String(PageNames[page]), true);
    RaceLiveMode* mode = LiveMode();
    // Without a queued ghost there is no run to show, so neither video button can be pressed.
    const bool empty = !mode || mode->GetGhostCount() == 0;
    dialog->DisableButton(String("watchvideo"), empty);
    dialog->DisableButton(String("makevideo"), empty);

    Profile* profile = ActiveProfile();
    if (page == GhostsPage)
    {
        // The rows come first because they enable or disable the focus radios, one of which is
        // then selected.
        RefreshGhostRows();
        RefreshFocusRadio();
    }
    else if (page == CameraPage)
    {
        std::u16string text;
        // The text is looked up by the stored number: camera 2 reads "camera2" from "cameralist",
        // and the quality below works the same way.
        gui->GetElementText(
            text, String(("camera" + std::to_string(ProfileConfig::GetVideoCamera(profile))).c_str()),
            String("cameralist"));
        dialog->SetElementText(String("cameralist"), text, Fm3::GuiText::ClassType());
        gui->GetElementText(
            text, String(("quality" + std::to_string(ProfileConfig::GetVideoQuality(profile))).c_str()),
            String("qualitylist"));
        dialog->SetElementText(String("qualitylist"), text, Fm3::GuiText::ClassType());
        dialog->DisableButton(String("focus_less"), empty);
        dialog->DisableButton(String("focus_more"), empty);
        // SetFocusText leaves the field untouched when the queue is empty, so the blank text has
        // to be set here.
        if (empty)
            dialog->SetElementText(String("focuslist"), std::u16string(), Fm3::GuiText::ClassType());
        else
            SetFocusText();
    }
    else
    {
        RefreshHelpButtons();
    }
}

void StateRaceVideoStartMenu::SetFocusText()
{
    RaceLiveMode* mode = LiveMode();
    Fm3::GuiDialog* dialog = PageDialog();
    if (!mode || !dialog || mode->GetGhostCount() == 0)
        return;
    Profile* profile = ActiveProfile();
    int focus = ProfileConfig::GetVideoFocus(profile);
    // The focus is an index into the queue, not a name, and may lie past the end after a removal:
    // focus 3 with two ghosts becomes 0. The corrected value is stored, so the replay and the
    // pages agree.
    if (focus < 0 || focus >= mode->GetGhostCount())
    {
        focus = 0;
        ProfileConfig::SetVideoFocus(profile, focus);
    }
    dialog->SetElementText(String("focuslist"), GhostName(mode->GetGhost(focus)), Fm3::GuiText::ClassType());
}

void StateRaceVideoStartMenu::RefreshGhostRows()
{
    RaceLiveMode* mode = LiveMode();
    Fm3::GuiDialog* dialog = PageDialog();
    if (!mode || !dialog || page != GhostsPage)
        return;
    // The loop covers all rows and not just the queued ghosts, so that a row emptied by a removal
    // is hidden again.
    for (int i = 0; i < MaxGhosts; ++i)
    {
        const std::string digit = std::to_string(i);
        Fm3::Pointer<RaceData> run = mode->GetGhost(i);
        if (run)
        {
            dialog->SetElementText(String(("name" + digit).c_str()), GhostName(run),
                                   Fm3::GuiText::ClassType());
            // A final time below 1 stands for no time and shows dashes instead of a zero.
            const std::u16string time =
                run->mFinalTime < 1 ? Wide("-:--.---") : mode->FormatTime(run->mFinalTime, 3);
            dialog->SetElementText(String(("time" + digit).c_str()), time, Fm3::GuiText::ClassType());
        }
        for (const char* element : {"time", "name", "focus", "remove"})
            dialog->SetElementHidden(String((element + digit).c_str()), !run, Fm3::GuiText::ClassType());
        dialog->DisableButton(String(("focus" + digit).c_str()), !run);
    }
    RefreshAddingControls();
    // Tested again here because ghosts come and go while the page stays open, and ShowPage sets
    // these buttons only when it opens a page.
    const bool empty = mode->GetGhostCount() == 0;
    dialog->DisableButton(String("watchvideo"), empty);
    dialog->DisableButton(String("makevideo"), empty);
}

void StateRaceVideoStartMenu::RefreshAddingControls()
{
    RaceLiveMode* mode = LiveMode();
    Fm3::GuiDialog* dialog = PageDialog();
    Fm3::GuiSystem* gui = Gui();
    if (!mode || !dialog || !gui || page != GhostsPage)
        return;
    Profile* profile = ActiveProfile();
    // A full queue locks the controls for adding; removing a ghost leads back here through
    // RefreshGhostRows and unlocks the buttons.
    const bool full = mode->GetGhostCount() >= MaxGhosts;
    for (const char* button : {"add", "parameter", "more", "less"})
        dialog->DisableButton(String(button), full);
    if (full)
    {
        dialog->SetElementColor(String("ghost_mode"), Fm3::ColorRGBA(0.5f, 0.5f, 0.5f, 0.5f),
                                Fm3::GuiText::ClassType());
        dialog->SetElementText(String("more"), std::u16string(), Fm3::GuiButton::ClassType());
        dialog->SetElementText(String("less"), std::u16string(), Fm3::GuiButton::ClassType());
    }
    const int ghostMode = VideoGhostMode(profile);
    std::u16string modeName;
    gui->GetElementText(modeName, String(("mode" + std::to_string(ghostMode)).c_str()), String("getghost"));
    dialog->SetElementText(String("ghost_mode"), modeName, Fm3::GuiText::ClassType());
    auto* input =
        dynamic_cast<Fm3::GuiInput*>(dialog->FindElement(String("parameter"), Fm3::GuiInput::ClassType()));
    if (!input)
        return;
    // The field is open for modes 3 to 5 while there is room. Mode 2 takes no parameter, and the
    // own-run mode has a fixed name.
    input->SetDisabled(full || ghostMode < 3 || ghostMode == OwnRunMode);
    input->SetInputType(ghostMode == 3 ? 1 : ghostMode == 4 ? 7 : 8);
    // For the own run the player's name is only displayed; the stored parameter is not changed
    // here.
    input->SetText(ghostMode == OwnRunMode ? PlayerName(profile)
                                           : ProfileConfig::GetVideoGhostParameter(profile),
                   false);
}

void StateRaceVideoStartMenu::RefreshFocusRadio()
{
    RaceLiveMode* mode = LiveMode();
    Fm3::GuiDialog* dialog = PageDialog();
    if (!mode || !dialog || page != GhostsPage)
        return;
    Profile* profile = ActiveProfile();
    int focus = ProfileConfig::GetVideoFocus(profile);
    // The same correction as in SetFocusText, needed before the number becomes part of a radio's
    // name: an index past the queue would select the radio of a hidden row.
    if (focus < 0 || focus >= mode->GetGhostCount())
    {
        focus = 0;
        ProfileConfig::SetVideoFocus(profile, focus);
    }
    dialog->SelectButton(String(("focus" + std::to_string(focus)).c_str()), true);
}

void StateRaceVideoStartMenu::RefreshHelpButtons()
{
    Fm3::GuiDialog* dialog = PageDialog();
    if (!dialog || page != HelpPage)
        return;
    auto* text =
        dynamic_cast<Fm3::GuiText*>(dialog->FindElement(String("helpmessage"), Fm3::GuiText::ClassType()));
    if (!text)
        return;
    dialog->DisableButton(String("page_up"), text->GetFirstLine() <= 0);
    dialog->DisableButton(String("page_down"),
                          text->GetFirstLine() + WindowLines(*text) >= text->GetLineQuantity());
}

void StateRaceVideoStartMenu::ScrollHelp(int direction)
{
    Fm3::GuiDialog* dialog = PageDialog();
    auto* text = dialog ? dynamic_cast<Fm3::GuiText*>(
                              dialog->FindElement(String("helpmessage"), Fm3::GuiText::ClassType()))
                        : nullptr;
    if (!text)
        return;
    const int first = text->GetFirstLine() + direction * WindowLines(*text);
    text->SetFirstLine(first > 0 ? first : 0);
    RefreshHelpButtons();
}

void StateRaceVideoStartMenu::SaveRememberedList()
{
    RaceLiveMode* mode = LiveMode();
    Profile* profile = ActiveProfile();
    if (!mode)
        return;
    Fm3::Array<VideoGhostParameter> list;
    // The queued ghosts lead the new list in queue order. The training mark makes the next Enter
    // take that run from the profile instead of asking the server.
    for (int i = 0; i < mode->GetGhostCount(); ++i)
    {
        Fm3::Pointer<RaceData> run = mode->GetGhost(i);
        VideoGhostParameter entry;
        entry.name = GhostName(run);
        entry.position = i;
        entry.training = run && run->mRaceType == RaceLiveMode::Training ? 1 : 0;
        list.Append(entry);
    }
    // Earlier names that are not queued, such as ghosts the server did not deliver, fill the
    // places left. A queue of A, B with B, C remembered gives A, B, C. IsQueued prevents a name
    // from being listed twice.
    for (int i = 0; i < remembered.GetQuantity() && list.GetQuantity() < MaxGhosts; ++i)
    {
        if (!IsQueued(remembered[i].name))
            list.Append(remembered[i]);
    }
    remembered = list;
    ProfileConfig::SetVideoGhosts(profile, remembered);
    // The parameter field is looked up only on the ghosts page; from another page the stored
    // parameter stays as it is.
    if (page == GhostsPage)
    {
        Fm3::GuiDialog* dialog = PageDialog();
        auto* input = dialog ? dynamic_cast<Fm3::GuiInput*>(
                                   dialog->FindElement(String("parameter"), Fm3::GuiInput::ClassType()))
                             : nullptr;
        if (input)
            ProfileConfig::SetVideoGhostParameter(profile, input->GetValue());
    }
    // Comes last so that both the list and the parameter set above are part of what is saved.
    RaceHost::SaveProfiles();
}

void StateRaceVideoStartMenu::OpenBox(const char* box, const char* aliasId, const char* message)
{
    Fm3::GuiSystem* gui = Gui();
    if (!gui)
        return;
    // The alias carries the message into the box, so it is set before the dialog is created.
    gui->SetAlias(String(aliasId), String(message));
    // There is one network box at a time; the former one, often the wait box, closes before its
    // pointer is replaced.
    CloseBox(mpNetworkBox);
    mpNetworkBox = gui->CreateDialog(String(box), true, String(), LinkAnimation);
    SetDialog(mpNetworkBox);
}

void StateRaceVideoStartMenu::CloseBox(Fm3::GuiElement*& box)
{
    Fm3::GuiSystem* gui = Gui();
    if (box && gui)
        gui->CloseDialog(box, -1);
    // The state must not keep a closed dialog. The comparison has to come before box is cleared,
    // and since box is a reference, the caller's member itself becomes null.
    if (box == GetDialog())
        SetDialog(nullptr);
    box = nullptr;
}

void StateRaceVideoStartMenu::OnEvent(Fm3::Event* event)
{
    RaceLiveMode* mode = LiveMode();
    // HandleReply works with the state's dialog, so the network box is put there first, as Send
    // does for the request.
    SetDialog(mpNetworkBox);
    const bool handled = mode && mode->HandleReply(this, event,
                                                   [this](Fm3::NetworkRequest& request)
                                                   { return AcceptGhostAnswers(request); });
    if (handled)
    {
        // A box of the request pattern is the network box now.
        if (GetDialog() != mpNetworkBox)
            mpNetworkBox = GetDialog();
        return;
    }
    ModeState::OnEvent(event);
}

bool StateRaceVideoStartMenu::AcceptGhostAnswers(Fm3::NetworkRequest& request)
{
    // The wait box goes first, so a message opened below does not lie over it.
    CloseBox(mpNetworkBox);
    RaceLiveMode* mode = LiveMode();
    if (!mode)
        return true;
    bool incomplete = false;
    bool notFound = false;
    bool unfinished = false;
    // Each answer is judged by itself and sets at most one of the three flags, so one bad answer
    // does not keep the other ghosts out of the queue.
    for (int i = 0; i < request.GetCommandQuantity(); ++i)
    {
        const Fm3::NetworkCommand& command = request.GetCommand(i);
        if (!(command.GetName() == String("getghost")))
            continue;
        std::u16string raceData;
        std::u16string text;
        Fm3::Array<Fm3::GhostListEntry> rows;
        if (!Fm3::ParseGetGhostResponse(raceData, command, text, rows))
        {
            incomplete = true;
            continue;
        }
        String ascii;
        Fm3::Pointer<RaceData> run;
        if (!raceData.empty() && Fm3::WideToAsciiString(ascii, raceData))
            run = RaceDataText::Decode(ascii);
        // An empty or undecodable answer leaves run null. A run of another race type counts as not
        // found too, since it does not belong to this race.
        if (!run || run->mRaceType != mode->raceType)
        {
            notFound = true;
            continue;
        }
        if (run->mStatus != RaceData::Finished)
        {
            unfinished = true;
            continue;
        }
        QueueUnlessNamed(run);
    }
    // After the request made on entry the flags are ignored: the page opens with whatever arrived.
    // The own run comes last, so it is dropped if a server ghost already has its name.
    if (waiting)
    {
        waiting = 0;
        if (ownRunPosition >= 0)
            AddOwnTrainingRun();
        ShowPage(page);
        return true;
    }
    if (notFound)
    {
        OpenBox("networkbox", "networkbox_message", "message_noghost");
        return true;
    }
    // A missing ghost has been reported above, and an unfinished one comes before an incomplete
    // answer. Only an incomplete answer on its own gets past this block and returns false to
    // HandleReply.
    if (!incomplete || unfinished)
    {
        // This box is held in mpNetworkBox, not in mpMessageBox; the okay command closes it
        // through its second branch.
        if (unfinished)
            OpenBox("messagebox", "messagebox_message", "message_notfinished");
        else
        {
            // Both methods return at once on another page, so an answer that arrives after the
            // player has changed pages still leaves the queue right.
            RefreshGhostRows();
            RefreshFocusRadio();
        }
        return true;
    }
    return false;
}

bool StateRaceVideoStartMenu::OnCommand(Fm3::GuiElement* command)
{
    RaceLiveMode* mode = LiveMode();
    if (!mode || !command)
        return ModeState::OnCommand(command);
    Profile* profile = ActiveProfile();
    const String name = command->GetName();
    Fm3::GuiDialog* dialog = PageDialog();

    if (name == String("cancel"))
    {
        CloseBox(mpNetworkBox);
        Fm3::System* system = Fm3::System::Current();
        if (auto* client = system ? dynamic_cast<Fm3::NetworkClient*>(system->GetRequestChannel()) : nullptr)
            client->Cancel();
        // Cleared so that the answer to a later add is not taken for the one made on entry. If
        // that first request was cancelled no page is open yet, hence the ShowPage below.
        waiting = 0;
        if (!mpPageDialog)
            ShowPage(page);
        return true;
    }
    if (name == String("okay"))
    {
        // Only one box closes per command: the message box of the own-run check goes first, then
        // the network box.
        if (mpMessageBox)
            CloseBox(mpMessageBox);
        else
            CloseBox(mpNetworkBox);
        return true;
    }
    if (name == String("add"))
    {
        // The command is used up without effect while the message box is open or the queue is
        // full.
        if (mpMessageBox || mode->GetGhostCount() >= MaxGhosts)
            return true;
        auto* input = dialog ? dynamic_cast<Fm3::GuiInput*>(
                                   dialog->FindElement(String("parameter"), Fm3::GuiInput::ClassType()))
                             : nullptr;
        const std::u16string parameter = input ? input->GetValue() : std::u16string();
        const int ghostMode = VideoGhostMode(profile);
        // The own run needs no request. It ends in one of three ways: no stored run, a run that is
        // unfinished or unreadable, or a run put into the queue.
        if (ghostMode == OwnRunMode)
        {
            bool missing = false;
            Fm3::Pointer<RaceData> run = StoredTrainingRun(missing);
            if (missing)
                OpenBox("networkbox", "networkbox_message", "message_noghost");
            else if (!run || run->mStatus != RaceData::Finished)
            {
                if (Fm3::GuiSystem* gui = Gui())
                {
                    gui->SetAlias(String("messagebox_message"), String("message_notfinished"));
                    mpMessageBox = gui->CreateDialog(String("messagebox"), true, String(), LinkAnimation);
                }
            }
            else
            {
                QueueUnlessNamed(run);
                RefreshGhostRows();
                RefreshFocusRadio();
            }
            return true;
        }
        // Mode 2 is sent without a parameter; the other modes need one. In mode 4 a name already
        // in the queue sends nothing, as QueueUnlessNamed would drop the answer anyway.
        if (ghostMode < 3 || (!parameter.empty() && !(ghostMode == 4 && IsQueued(parameter))))
        {
            ProfileConfig::SetVideoGhostParameter(profile, parameter);
            // Read back from the profile, so the request carries the parameter as the profile
            // holds it.
            const std::u16string stored = ProfileConfig::GetVideoGhostParameter(profile);
            auto request = std::make_shared<Fm3::NetworkRequest>();
            Fm3::NetworkCommand ghostCommand;
            if (mode->raceType == RaceLiveMode::Tournament)
                Fm3::BuildGetGhostCommandForTournament(ghostCommand, ghostMode, stored, mode->tournamentId);
            else
                Fm3::BuildGetGhostCommand(ghostCommand, ghostMode, stored, mode->trackId, mode->weather);
            request->AddCommand(ghostCommand);
            Send(request, "message_getghost", true);
        }
        return true;
    }
    if (name == String("less") || name == String("more"))
    {
        const int step = name == String("more") ? 1 : -1;
        const int count = LastVideoGhostMode - FirstVideoGhostMode + 1;
        // The modes are shifted to start at 0 for the wrap and back again. From 6, "more" gives
        // Wrap(5, 5) = 0 and so mode 2; from 2, "less" gives Wrap(-1, 5) = 4 and so mode 6.
        const int next =
            FirstVideoGhostMode + Wrap(VideoGhostMode(profile) - FirstVideoGhostMode + step, count);
        ProfileConfig::SetVideoGhostMode(profile, next);
        // The old parameter belonged to the former mode. It is emptied before the refresh, which
        // copies it into the field.
        ProfileConfig::SetVideoGhostParameter(profile, std::u16string());
        RefreshAddingControls();
        return true;
    }
    for (int p = HelpPage; p <= CameraPage; ++p)
    {
        if (name == String(PageNames[p]))
        {
            ProfileConfig::SetVideoPage(profile, p);
            // The open page is not rebuilt when its own radio is pressed, which keeps its field
            // contents and scroll position.
            if (p != page)
                ShowPage(p);
            return true;
        }
    }
    if (name == String("menu"))
    {
        // Saved before the switch, because the parameter is read from the page's field while the
        // dialog is still open.
        SaveRememberedList();
        if (RaceHost* host = RaceHost::Get())
            host->SwitchToMenu();
        return true;
    }
    if (name == String("makevideo") || name == String("watchvideo"))
    {
        const bool record = name == String("makevideo");
        if (!record && mode->GetGhostCount() == 0)
            return true;
        // Saving reads the queue and the open page, and Leave closes that page, so it has to
        // happen before the state changes.
        SaveRememberedList();
        // Set in the mode before the state change, so that the replay state finds it on entry.
        mode->recording = record ? 1 : 0;
        mode->SetState(&StateRaceLiveReplay::ClassType());
        return true;
    }
    if (name == String("camera_more") || name == String("camera_less"))
    {
        // The cameras form a ring of 0 to 4: "more" leads from 4 to 0, "less" from 0 to 4.
        const int camera = Wrap(
            ProfileConfig::GetVideoCamera(profile) + (name == String("camera_more") ? 1 : -1), CameraCount);
        ProfileConfig::SetVideoCamera(profile, camera);
        if (Fm3::GuiSystem* gui = Gui(); gui && dialog)
        {
            std::u16string text;
            gui->GetElementText(text, String(("camera" + std::to_string(camera)).c_str()),
                                String("cameralist"));
            dialog->SetElementText(String("cameralist"), text, Fm3::GuiText::ClassType());
        }
        return true;
    }
    if (name == String("quality_more") || name == String("quality_less"))
    {
        // With two qualities both buttons do the same: from 0, +1 and -1 both wrap to 1.
        const int quality =
            Wrap(ProfileConfig::GetVideoQuality(profile) + (name == String("quality_more") ? 1 : -1),
                 QualityCount);
        ProfileConfig::SetVideoQuality(profile, quality);
        if (Fm3::GuiSystem* gui = Gui(); gui && dialog)
        {
            std::u16string text;
            gui->GetElementText(text, String(("quality" + std::to_string(quality)).c_str()),
                                String("qualitylist"));
            dialog->SetElementText(String("qualitylist"), text, Fm3::GuiText::ClassType());
        }
        return true;
    }
    if (name == String("focus_more") || name == String("focus_less"))
    {
        // Besides having nothing to focus on, an empty queue would make Wrap divide by 0.
        if (mode->GetGhostCount() > 0)
        {
            const int focus =
                Wrap(ProfileConfig::GetVideoFocus(profile) + (name == String("focus_more") ? 1 : -1),
                     mode->GetGhostCount());
            ProfileConfig::SetVideoFocus(profile, focus);
            SetFocusText();
        }
        return true;
    }
    if (const int row = RowDigit(name, "remove"); row >= 0)
    {
        // A row without a ghost has nothing to remove.
        if (row < mode->GetGhostCount())
        {
            // The name is taken now, as the queue is cleared before the remembered list is
            // filtered by it.
            const std::u16string removed = GhostName(mode->GetGhost(row));
            // The queue is rebuilt without the row: removing row 1 of A, B, C leaves A, C in
            // order. The pointers in kept hold the runs while ClearGhosts empties the queue.
            Fm3::Array<Fm3::Pointer<RaceData>> kept;
            for (int i = 0; i < mode->GetGhostCount(); ++i)
            {
                if (i != row)
                    kept.Append(mode->GetGhost(i));
            }
            mode->ClearGhosts();
            for (int i = 0; i < kept.GetQuantity(); ++i)
                mode->AddGhost(kept[i], true);
            // The name has to leave the remembered list too; otherwise SaveRememberedList would
            // find it missing from the queue and append it again.
            Fm3::Array<VideoGhostParameter> list;
            for (int i = 0; i < remembered.GetQuantity(); ++i)
            {
                if (remembered[i].name != removed)
                    list.Append(remembered[i]);
            }
            remembered = list;
            RefreshGhostRows();
            // The focus may now point past the shorter queue; this call sets it back to 0 and
            // selects that radio.
            RefreshFocusRadio();
        }
        return true;
    }
    if (const int row = RowDigit(name, "focus"); row >= 0)
    {
        // The row number is the queue index itself, so it is stored without conversion. Rows
        // without a ghost have their radio disabled.
        ProfileConfig::SetVideoFocus(profile, row);
        return true;
    }
    if (name == String("page_up") || name == String("page_down"))
    {
        ScrollHelp(name == String("page_down") ? 1 : -1);
        return true;
    }
    return ModeState::OnCommand(command);
}
