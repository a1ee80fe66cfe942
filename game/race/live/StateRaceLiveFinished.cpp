/*
 * Leads the player from the finish through the advertising pages to the result list and on to the
 * next state. Enter looks at the previous state: a StateRaceLiveSendGame supplies texts and
 * ranking rows, any other means the training comparison. The timer, Escape and the okay and next
 * commands move the page number on, and ShowPage swaps the dialogs to match. Page 0 has no dialog,
 * pages 1 to pageCount - 1 are advertising and page pageCount is the result. pageDialogs records
 * what is open, so that ShowPage and Leave can close it.
 */
#include "game/race/live/StateRaceLiveFinished.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiImage.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/services/TextTableInterface.h"
#include "engine/runtime/system/System.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/skier/Avatar.h"
#include "game/physics/skier/Skier.h"
#include "game/race/app/RaceHost.h"
#include "game/physics/record/RaceDataText.h"
#include "game/race/live/RaceLiveMode.h"
#include "game/race/live/RaceTimingSums.h"
#include "game/race/live/StateRaceLiveNewGame.h"
#include "game/race/live/StateRaceLiveReplay.h"
#include "game/race/live/StateRaceLiveSendGame.h"
#include "game/race/live/StateRaceLiveStartMenu.h"
#include "game/race/live/StateRaceLiveStarting.h"
#include "game/settings/profile/Profile.h"
#include "game/settings/profile/ProfileConfig.h"

#include <algorithm>
#include <cstdio>
#include <string>

using Fm3::GuiDialog;
using Fm3::String;

FM3_IMPLEMENT_TYPE(StateRaceLiveFinished, "StateRaceLiveFinished", Fm3::ModeState)

namespace LiveFinishedParts
{

// The key id of Escape.
constexpr int KeyEscape = 16;
// Link animation 4 flips a dialog in; close animation 5 flips it out.
constexpr int FlipIn = 4;
constexpr int FlipOut = 5;
// Images of a training row tinted in the racer's colour.
constexpr int RowPieces = 5;

Fm3::GuiSystem* FinishedGui()
{
    return dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem());
}

Profile* ActiveProfile()
{
    RaceHost* host = RaceHost::Get();
    return host ? host->GetActiveProfile() : nullptr;
}

std::u16string Wide(const char* text)
{
    std::u16string wide;
    Fm3::NarrowToWide(wide, text);
    return wide;
}

// The profile's nickname, or its profile name when that is empty.
std::u16string ProfileRowName(Profile* profile)
{
    std::u16string name = ProfileConfig::GetNickname(profile);
    if (name.empty() && profile)
        Fm3::Utf8ToWide(name, profile->GetName().GetText());
    return name;
}

// The final time of the profile's kept run for the track and weather,
// whatever its status; 0 without one.
int KeptRunTime(Profile* profile, int track, int weather)
{
    String text;
    if (!profile || !ProfileConfig::GetTrainingRace(profile, track, weather, text))
        return 0;
    // The kept run is stored as text and is decoded just to read its time; text that does not
    // decode counts as no run.
    Fm3::Pointer<RaceData> run = RaceDataText::Decode(text);
    return run ? run->mFinalTime : 0;
}

// The racer's player name, from its run record when that holds one.
std::u16string RacerName(Fm3::Avatar* racer)
{
    const RaceData* record = racer ? racer->GetRecord() : nullptr;
    if (record && record->mpPlayerData)
        return record->mpPlayerData->mName;
    return racer ? racer->GetPlayerName() : std::u16string();
}

int MissedGates(Fm3::Avatar* racer)
{
    // A null racer, or one that is not an Fm3::Skier, counts as having missed no gates.
    auto* skier = dynamic_cast<Fm3::Skier*>(racer);
    return skier ? skier->GetMissedGates() : 0;
}

void SetText(GuiDialog* dialog, const std::string& id, const std::u16string& text)
{
    dialog->SetElementText(String(id.c_str()), text, Fm3::GuiText::ClassType());
}

} // namespace LiveFinishedParts

StateRaceLiveFinished::StateRaceLiveFinished()
    : pauseTimer(0.0), mpSendState(nullptr), page(-1), pageCount(1), pageDialogs(4, 4), international(false)
{
}

RaceLiveMode* StateRaceLiveFinished::LiveMode() const
{
    return dynamic_cast<RaceLiveMode*>(GetMode());
}

bool StateRaceLiveFinished::HasBonusPage() const
{
    // The bonus page needs both a code from the send state and a message text to show it with.
    // Enter counts the pages by this answer and ShowAdvertising maps page numbers to texts by it,
    // so the two must agree.
    if (!mpSendState || mpSendState->bonusCode.empty())
        return false;
    Fm3::System* system = Fm3::System::Current();
    Fm3::TextTableInterface* table = system ? system->GetTextTable() : nullptr;
    std::u16string text;
    return table && table->GetText(text, String("ad_bonuscode_message"));
}

bool StateRaceLiveFinished::OwnSkierFirst(int ownMissed, int ownTime, int ghostMissed, int ghostTime)
{
    // Gates outrank time: one missed gate at 60000 loses to none at 65000.
    if (ownMissed != ghostMissed)
        return ownMissed < ghostMissed;
    // With equal gates and equal times the ghost comes first, as the own time has to be strictly
    // lower.
    return ghostTime == 0 || ownTime < ghostTime;
}

void StateRaceLiveFinished::Enter(Fm3::ModeState* previous)
{
    ModeState::Enter(previous);
    pauseTimer = FinishPause;
    pageDialogs.RemoveAll();
    // The pointer is kept for the later pages, so the send state has to live as long as this state
    // shows them.
    mpSendState = dynamic_cast<StateRaceLiveSendGame*>(previous);
    pageCount = 1;
    // Page 0 is counted here but the result list is not. Two texts and a bonus code give 2 + 1 + 1
    // = 4: page 1 is the bonus code, pages 2 and 3 are the texts and page 4 is the result. In
    // training the count is 1 and the result is page 1.
    if (mpSendState)
        pageCount = mpSendState->texts.GetQuantity() + 1 + (HasBonusPage() ? 1 : 0);
    international = ProfileConfig::GetRanking(LiveFinishedParts::ActiveProfile()) == 1;
    // No page has the number -1, so the first ShowPage counts as a change.
    page = -1;
    ShowPage(0);
}

void StateRaceLiveFinished::Leave(Fm3::ModeState* next)
{
    if (Fm3::GuiSystem* gui = LiveFinishedParts::FinishedGui())
    {
        for (int i = 0; i < pageDialogs.GetQuantity(); ++i)
            gui->CloseDialog(pageDialogs[i], -1);
    }
    // The list does not own the dialogs, so its pointers must go once they are closed.
    pageDialogs.RemoveAll();
    if (RaceLiveMode* mode = LiveMode())
        mode->CloseFinishLineAd(0);
    ModeState::Leave(next);
}

void StateRaceLiveFinished::ShowPage(int n)
{
    // Taken before page is overwritten. It is false when the ranking switch shows the same page
    // again, and the list is then replaced without the flip.
    const bool changed = n != page;
    page = n;
    Fm3::GuiSystem* gui = LiveFinishedParts::FinishedGui();
    if (gui)
    {
        for (int i = 0; i < pageDialogs.GetQuantity(); ++i)
            gui->CloseDialog(pageDialogs[i], changed ? LiveFinishedParts::FlipOut : 0);
    }
    pageDialogs.RemoveAll();
    RaceLiveMode* mode = LiveMode();
    // Page 0 stops here, so the HUD layout of the race stays as it is while the finish is in view.
    if (n == 0 || !mode)
        return;
    mode->CreateHudLayout(0, false);
    // With a pageCount of 4, pages 1 to 3 are advertising and page 4 falls through to the result.
    // In training page 1 falls through at once.
    if (n < pageCount)
    {
        ShowAdvertising(n);
        return;
    }
    if (mpSendState)
        ShowRanking(*mode, changed);
    else
        ShowTrainingResult(*mode);
    // The result dialog is the first entry only because the banner is appended after this step;
    // the other way round the focus would be tried on the banner.
    if (pageDialogs.GetQuantity() > 0)
    {
        if (auto* result = dynamic_cast<GuiDialog*>(pageDialogs[0]))
            result->FocusButton(String("restart"));
    }
    if (gui)
    {
        // The banner joins the list so that it closes together with the page.
        if (Fm3::GuiElement* banner = gui->CreateHud(String("ad_startmenu_top"), 0, 1, 0, 0.0f))
            pageDialogs.Append(banner);
    }
}

void StateRaceLiveFinished::ShowAdvertising(int n)
{
    Fm3::GuiSystem* gui = LiveFinishedParts::FinishedGui();
    if (!gui || !mpSendState)
        return;
    const bool bonus = HasBonusPage();
    GuiDialog* dialog = nullptr;
    // The bonus code takes page 1 and moves the texts back by one page.
    if (n == 1 && bonus)
    {
        std::u16string text;
        gui->GetText(text, String("ad_bonuscode_message"));
        gui->SetTextOverride(String("ad_bonuscodebox_message"), text);
        dialog = gui->CreateDialog(String("ad_bonuscodebox"), false, String(), LiveFinishedParts::FlipIn);
    }
    else
    {
        const Fm3::Array<std::u16string>& texts = mpSendState->texts;
        std::u16string text;
        // The first text is read on page 2 with a bonus page and on page 1 without. The check for
        // an empty list must stay: the upper limit would be -1, and std::clamp is undefined when
        // it lies below the lower one.
        if (texts.GetQuantity() > 0)
            text = texts[std::clamp(bonus ? n - 2 : n - 1, 0, texts.GetQuantity() - 1)];
        gui->SetTextOverride(String("ad_messagebox_message"), text);
        dialog = gui->CreateDialog(String("ad_messagebox"), false, String(), LiveFinishedParts::FlipIn);
    }
    if (dialog)
        pageDialogs.Append(dialog);
}

void StateRaceLiveFinished::ShowTrainingResult(RaceLiveMode& mode)
{
    Fm3::GuiSystem* gui = LiveFinishedParts::FinishedGui();
    GuiDialog* dialog =
        gui ? gui->CreateDialog(String("race_result_train"), false, String(), LiveFinishedParts::FlipIn)
            : nullptr;
    if (!dialog)
        return;
    pageDialogs.Append(dialog);

    // Both racers compared at the track's last checkpoint. A ghost whose
    // run ended before it (a run left in the pause menu) has no place in the
    // list: the own run stands alone.
    const int checkpoints = mode.checkpointDistances.GetQuantity();
    Fm3::Avatar* own = mode.GetAvatar(0);
    Fm3::Avatar* ghost = mode.GetAvatar(1);
    int ownTime = 0;
    // The last checkpoint has the index checkpoints - 1, so it is read only when the racer has the
    // full count; otherwise the time stays 0.
    if (own && checkpoints > 0 && own->GetCheckpointQuantity() >= checkpoints)
        ownTime = own->GetCheckpointTime(checkpoints - 1);
    int ghostTime = 0;
    if (ghost && checkpoints > 0 && ghost->GetRecordedCheckpointQuantity() >= checkpoints)
        ghostTime = ghost->GetRecordedCheckpointTime(checkpoints - 1);
    // Clearing the pointer lets the code below test for a ghost in one way, and OwnSkierFirst is
    // not asked here about a ghost without a time.
    if (ghostTime == 0)
        ghost = nullptr;

    struct Row
    {
        Fm3::Avatar* racer;
        int time;
    };
    Row rows[2] = {{own, ownTime}, {ghost, ghostTime}};
    const bool ghostFirst = ghost && !OwnSkierFirst(LiveFinishedParts::MissedGates(own), ownTime,
                                                    LiveFinishedParts::MissedGates(ghost), ghostTime);
    if (ghostFirst)
        std::swap(rows[0], rows[1]);
    // The own row carries its gap to the ghost as the HUD showed it at the
    // finish: "-" on green ahead, "+" on red behind.
    const bool gapShown = ghost && ownTime != 0;
    // Without a ghost or an own time there is nothing to compare; the gap text then stays empty
    // and both bars are hidden.
    const int gap = gapShown ? RaceMode::FinishGap(ownTime, ghostTime, ghostTime) : 0;
    for (int i = 0; i < 2; ++i)
    {
        const std::string digit = std::to_string(i);
        // The null test comes first because an empty row would equal a missing own skier and pass
        // for the own row.
        const bool ownRow = rows[i].racer && rows[i].racer == own;
        std::u16string gapText;
        if (ownRow && gapShown)
        {
            RaceMode::WriteHudTimeDiff(gap, gapText);
            dialog->SetElementColor(String(("gapbar" + digit).c_str()),
                                    gui->ParseColor(String(RaceMode::HudDiffColour(gap))),
                                    Fm3::GuiImage::ClassType());
        }
        dialog->SetElementHidden(String(("gapbar" + digit).c_str()), gapText.empty(),
                                 Fm3::GuiImage::ClassType());
        LiveFinishedParts::SetText(dialog, "gap" + digit, gapText);
        if (!rows[i].racer)
        {
            // An empty row gets blank texts, so nothing from the dialog's layout is left standing
            // in it.
            for (const char* column : {"rank", "name", "time"})
                LiveFinishedParts::SetText(dialog, column + digit, std::u16string());
            continue;
        }
        LiveFinishedParts::SetText(dialog, "rank" + digit, LiveFinishedParts::Wide(i == 0 ? "1" : "2"));
        LiveFinishedParts::SetText(dialog, "name" + digit, LiveFinishedParts::RacerName(rows[i].racer));
        LiveFinishedParts::SetText(dialog, "time" + digit, mode.FormatTime(rows[i].time, 3));
    }

    const Fm3::ColorRGBA player = gui->ParseColor(String("player"));
    const Fm3::ColorRGBA ghostColour = gui->ParseColor(String("ghost"));
    for (int k = 0; k < LiveFinishedParts::RowPieces; ++k)
    {
        const std::string digit = std::to_string(k);
        // The colours follow the racers, not the places: when the ghost leads, the images first0
        // to first4 take its colour and the second ones the player's.
        dialog->SetElementColor(String(("first" + digit).c_str()), ghostFirst ? ghostColour : player,
                                Fm3::GuiImage::ClassType());
        dialog->SetElementColor(String(("second" + digit).c_str()), ghostFirst ? player : ghostColour,
                                Fm3::GuiImage::ClassType());
    }
}

// ShowPage calls this only with mpSendState set; the row lists are read from it without another
// check.
void StateRaceLiveFinished::ShowRanking(RaceLiveMode& mode, bool animate)
{
    Fm3::GuiSystem* gui = LiveFinishedParts::FinishedGui();
    if (!gui)
        return;
    gui->SetTextOverride(String("race_result_national"), std::u16string());
    gui->SetTextOverride(String("race_result_international"), std::u16string());
    GuiDialog* dialog =
        gui->CreateDialog(String("race_result"), false, String(), animate ? LiveFinishedParts::FlipIn : 0);
    if (!dialog)
        return;
    pageDialogs.Append(dialog);
    dialog->SetPlacement(1, 2, 0.01f);
    dialog->SelectButton(String(international ? "international" : "national"), true);

    Fm3::Avatar* own = mode.GetOwnSkier();
    const RaceData* record = own ? own->GetRecord() : nullptr;
    RaceHost* host = RaceHost::Get();
    // The flag depends on the edition in the own run's player data. Where the record, the player
    // data or the host is missing, the dialog keeps the image it has.
    const String* flag = record && record->mpPlayerData && host
                             ? host->GetFlagSource(record->mpPlayerData->mEdition)
                             : nullptr;
    if (flag)
        dialog->SetElementImage(String("national"), *flag);

    // All ten rows are blanked first, as the loop below fills only those it has entries for: a
    // list of three leaves rows 3 to 9 empty. It also blanks the percent of ranks that show none.
    for (int i = 0; i < ResultRows; ++i)
    {
        const std::string digit = std::to_string(i);
        for (const char* column : {"rank", "name", "time", "percent"})
            LiveFinishedParts::SetText(dialog, column + digit, std::u16string());
    }
    const Fm3::Array<Fm3::GhostListEntry>& rows =
        international ? mpSendState->internationalRows : mpSendState->nationalRows;
    // The server sends at most nine rows; further ones have no room.
    for (int i = 0; i < std::min(rows.GetQuantity(), ResultRows); ++i)
    {
        const Fm3::GhostListEntry& row = rows[i];
        const std::string digit = std::to_string(i);
        char number[24];
        // The longest 32-bit number takes 11 characters, so with the sign after it and the
        // terminator the buffer has room to spare.
        std::snprintf(number, sizeof number, "%d.", static_cast<int>(row.first));
        LiveFinishedParts::SetText(dialog, "rank" + digit, LiveFinishedParts::Wide(number));
        LiveFinishedParts::SetText(dialog, "name" + digit, row.name);
        LiveFinishedParts::SetText(dialog, "time" + digit, mode.FormatTime(row.second, 3));
        // The rank decides, not the place in the list: rank 9 shows its percent in whichever row
        // it stands, rank 8 leaves it blank.
        if (row.first >= PercentFromRank)
        {
            // ToInt32 cuts the fraction, so 87.9 reads as 87%, and it keeps NaN or a huge value
            // from reaching a plain cast.
            std::snprintf(number, sizeof number, "%d%%",
                          static_cast<int>(RaceTimingSums::ToInt32(row.value)));
            LiveFinishedParts::SetText(dialog, "percent" + digit, LiveFinishedParts::Wide(number));
        }
    }
}

void StateRaceLiveFinished::NextPage()
{
    // The page may reach pageCount itself, since that is the result list. In training, where the
    // count is 1, the first call shows the result and the second leaves for the start menu.
    if (page < pageCount)
    {
        ShowPage(page + 1);
        return;
    }
    RaceLiveMode* mode = LiveMode();
    if (!mode)
        return;
    mode->SetFocusAvatar(nullptr);
    mode->SetState(&StateRaceLiveStartMenu::ClassType());
}

void StateRaceLiveFinished::Update(double frameTime)
{
    if (page == 0)
    {
        pauseTimer -= frameTime;
        if (pauseTimer < 0.0)
        {
            if (pageCount < 1)
            {
                if (RaceLiveMode* mode = LiveMode())
                    mode->SetState(&StateRaceLiveStartMenu::ClassType());
                return;
            }
            // This moves page off 0, so the timer no longer runs and later pages wait for a
            // command.
            ShowPage(1);
        }
    }
    ModeState::Update(frameTime);
}

void StateRaceLiveFinished::OnEvent(Fm3::Event* event)
{
    // Escape is taken only while the finish is in view; on later pages it goes to the base class
    // like other events.
    if (page == 0 && event && event->IsKindOf(Fm3::KeyEvent::ClassType()))
    {
        // The IsKindOf test above is what makes this unchecked cast valid.
        const auto& key = static_cast<const Fm3::KeyEvent&>(*event);
        if (key.keyId == LiveFinishedParts::KeyEscape && key.state == 0)
        {
            NextPage();
            return;
        }
    }
    ModeState::OnEvent(event);
}

void StateRaceLiveFinished::TakeOverPendingGhost(RaceLiveMode& mode)
{
    // The order matters: the old ghosts go before the new one is added, and the pending ghost and
    // its rows are handed over before their places are emptied. Emptied first, the next run would
    // get a null ghost and no rows.
    mode.ClearGhosts();
    mode.AddGhost(mode.GetPendingGhost(), false);
    mode.ghostRows = mode.pendingGhostRows;
    mode.SetPendingGhost(nullptr);
    mode.pendingGhostRows.RemoveAll();
    mode.RemoveAllAvatars();
}

void StateRaceLiveFinished::RebuildTrainingRows(RaceLiveMode& mode)
{
    Profile* active = LiveFinishedParts::ActiveProfile();
    // The own profile supplies the ghost unless the player has turned that off; then the profile
    // with the chosen name is looked up, which may give null.
    Profile* ghostProfile = active;
    if (active && !ProfileConfig::GetShowOwnGhost(active))
    {
        RaceHost* host = RaceHost::Get();
        ProfileConfig* profiles = host ? host->GetProfileConfig() : nullptr;
        ghostProfile = profiles ? profiles->Find(ProfileConfig::GetGhostProfileName(active)) : nullptr;
    }
    mode.ghostRows.RemoveAll();
    // The ghost's row comes first and the own row second. With the own ghost shown both rows come
    // from the same profile and hold the same time.
    for (Profile* profile : {ghostProfile, active})
    {
        Fm3::GhostListEntry row;
        row.name = LiveFinishedParts::ProfileRowName(profile);
        // A ghost profile that was not found still gets its row, with the time 0.
        row.second = LiveFinishedParts::KeptRunTime(profile, mode.trackId, mode.weather);
        mode.ghostRows.Append(row);
    }
}

bool StateRaceLiveFinished::OnCommand(Fm3::GuiElement* command)
{
    RaceLiveMode* mode = LiveMode();
    if (!mode || !command)
        return ModeState::OnCommand(command);
    const String name = command->GetName();
    if (name == String("okay") || name == String("next"))
    {
        NextPage();
        return true;
    }
    if (name == String("game"))
    {
        // The pending ghost is taken over before the start menu opens, so that it is already in
        // place for a run started from there.
        if (mode->GetPendingGhost())
            TakeOverPendingGhost(*mode);
        mode->SetState(&StateRaceLiveStartMenu::ClassType());
        return true;
    }
    if (name == String("replay"))
    {
        // Unlike game and restart, the replay leaves the pending ghost pending.
        mode->SetState(&StateRaceLiveReplay::ClassType());
        return true;
    }
    if (name == String("national") || name == String("international"))
    {
        international = name == String("international");
        ProfileConfig::SetRanking(LiveFinishedParts::ActiveProfile(), international ? 1 : 0);
        // The same page number rebuilds the list from the other rows without the flip. The choice
        // is already in the profile, where the next Enter reads it.
        ShowPage(page);
        return true;
    }
    if (name == String("restart"))
    {
        const bool online = mode->IsOnline();
        const bool timeLeft = mode->HasOnlineTimeLeft(RaceLiveMode::RestartTimeLeft);
        // A pending ghost brings its own rows, so this branch comes first and skips the rebuilding
        // below, in training as well.
        if (mode->GetPendingGhost())
        {
            TakeOverPendingGhost(*mode);
            if (online && !timeLeft)
                mode->SetState(&StateRaceLiveNewGame::ClassType());
            else
                mode->SetState(&StateRaceLiveStarting::ClassType());
            return true;
        }
        if (online)
        {
            // Online without a pending ghost the current ghosts and rows stay; only the time left
            // decides where the restart leads.
            mode->SetState(timeLeft ? &StateRaceLiveStarting::ClassType()
                                    : &StateRaceLiveNewGame::ClassType());
            return true;
        }
        // Only a training restart gets here. The rows are read again so that they carry the kept
        // times as the profiles hold them now.
        RebuildTrainingRows(*mode);
        mode->SetState(&StateRaceLiveStarting::ClassType());
        return true;
    }
    return ModeState::OnCommand(command);
}
