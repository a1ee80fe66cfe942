/*
 * Runs the live race from the end of the countdown until the racer stops, pauses or runs out of
 * online time. Update watches the deadline taken over from the countdown state, while OnEvent
 * reacts to checkpoints, stops and the pause key. A stop of the focus racer goes to OnOwnStop,
 * which books the run, fills the finish lines and picks the next state. The online clock helpers
 * are static because the pause menu uses them too, with its own deadline.
 */
#include "game/race/live/StateRaceLiveRacing.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/system/System.h"
#include "engine/foundation/log/Log.h"
#include "game/physics/race/RaceStoppedEvent.h"
#include "game/physics/record/RaceCheckpointEvent.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/skier/Avatar.h"
#include "game/race/app/RaceHost.h"
#include "game/physics/record/RaceDataText.h"
#include "game/race/live/RaceLiveMode.h"
#include "game/race/live/StateRaceLiveDisqualified.h"
#include "game/race/live/StateRaceLiveFinished.h"
#include "game/race/live/StateRaceLivePaused.h"
#include "game/race/live/StateRaceLiveSendGame.h"
#include "game/race/live/StateRaceLiveStarting.h"
#include "game/settings/profile/ProfileConfig.h"

#include <algorithm>
#include <cstdint>
#include <limits>

using Fm3::Avatar;
using Fm3::String;

namespace LiveRacingParts
{

constexpr int KeyEscape = 16;

Fm3::GuiSystem* RacingGui()
{
    return dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem());
}

// Gives 0.0 when there is no system or application, in which case SecondsLeft measures from zero.
double RacingApplicationTime()
{
    Fm3::System* system = Fm3::System::Current();
    Fm3::Application* application = system ? system->GetApplication() : nullptr;
    return application ? application->GetTime() : 0.0;
}

// The country flag of the racer's recorded (or, for the own skier, own)
// player data in the line's "flag".
void ShowRacerFlag(Fm3::GuiDialog* line, const RaceData* record)
{
    RaceHost* host = RaceHost::Get();
    // The flag is left as it is when the record or its player data is missing.
    if (host && record && record->mpPlayerData)
        host->ShowFlag(line, record->mpPlayerData->mEdition);
}

// Narrows without wrapping round: 3000000 seconds times 1000 is 3000000000, above the 32-bit
// maximum, and becomes 2147483647 instead of a negative time.
std::int32_t Saturated(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

} // namespace LiveRacingParts

using namespace LiveRacingParts;

FM3_IMPLEMENT_TYPE(StateRaceLiveRacing, "StateRaceLiveRacing", StateRaceRacing)

StateRaceLiveRacing::StateRaceLiveRacing() : deadline(0)
{
}

std::int32_t StateRaceLiveRacing::SecondsLeft(std::int32_t until)
{
    // With a deadline of 100 and an application time of 87.5, the difference of 12.5 goes to
    // WholeSeconds, the same conversion the countdown state offers. Past the deadline the
    // difference is negative.
    return StateRaceLiveStarting::WholeSeconds(static_cast<double>(until) - RacingApplicationTime());
}

void StateRaceLiveRacing::ShowOnlineTime(RaceLiveMode& mode, std::int32_t secondsLeft,
                                         std::int32_t timedOutBelow)
{
    auto* element = dynamic_cast<Fm3::GuiDialog*>(mode.mpOnlineTimeHud);
    Fm3::GuiSystem* gui = RacingGui();
    if (!element || !gui)
        return;
    std::u16string text;
    // The caller sets the limit: at 0 seconds left, racing passes 0 and still shows a time, while
    // the pause menu passes 1 and shows the timed-out text.
    if (secondsLeft < timedOutBelow)
        gui->GetElementText(text, String("timed_out"), String("online"));
    else
        text = mode.FormatTime(Saturated(static_cast<std::int64_t>(secondsLeft) * 1000), 0);
    element->SetElementText(String("time"), text, Fm3::GuiText::ClassType());
}

void StateRaceLiveRacing::TimeOut(RaceLiveMode& mode)
{
    // Set before the state change, so the title is already in place when the disqualified state
    // takes over.
    if (Fm3::GuiSystem* gui = RacingGui())
        gui->SetAlias(String("race_disqualified_title"), String("message_passed_timeout"));
    mode.SetState(&StateRaceLiveDisqualified::ClassType());
}

std::int32_t StateRaceLiveRacing::FinishDifference(std::int32_t ownTime, std::int32_t ghostTime,
                                                   std::int32_t ghostFinal)
{
    return RaceMode::FinishGap(ownTime, ghostTime, ghostFinal);
}

void StateRaceLiveRacing::Enter(Fm3::ModeState* previous)
{
    StateRaceRacing::Enter(previous);
    RaceMode* mode = GetRaceMode();
    if (!mode)
        return;
    // Only the countdown brings a new deadline. Returning from the pause menu keeps the old one,
    // so pausing gains no online time.
    if (auto* countdown = dynamic_cast<StateRaceLiveStarting*>(previous))
        deadline = countdown->deadline;
    // Avatar 1 is the rival to compare with; a run without one has a null comparison.
    mpComparison = mode->GetAvatarCount() >= 2 ? mode->GetAvatar(1) : nullptr;
    // The timing sums of the run cover the frames since its start or its
    // last pause.
    mode->GetFrameTimes().RemoveAll();
    mode->GetStepTimes().RemoveAll();
}

// Pausing leaves this state too, so the cursor is back for the menu and the advertisement
// statistics are stored at every pause as well as at the end of the run.
void StateRaceLiveRacing::Leave(Fm3::ModeState* next)
{
    StateRaceRacing::Leave(next);
    if (Fm3::System* system = Fm3::System::Current())
        system->ShowCursor(1);
    if (auto* mode = dynamic_cast<RaceLiveMode*>(GetMode()))
        mode->StoreAdStatistics(0);
}

void StateRaceLiveRacing::Update(double frameTime)
{
    StateRaceRacing::Update(frameTime);
    auto* mode = dynamic_cast<RaceLiveMode*>(GetMode());
    if (!mode)
        return;
    if (mode->IsOnline())
    {
        const std::int32_t left = SecondsLeft(deadline);
        mode->ShowOnlineTimeHud(left < RaceLiveMode::OnlineTimeShownBelow);
        ShowOnlineTime(*mode, left, 0);
        // Strictly below zero: the run goes on while 0 seconds are left.
        if (left < 0)
            TimeOut(*mode);
    }
    mode->UpdateRadar();
    mode->PollKeys();
}

void StateRaceLiveRacing::OnEvent(Fm3::Event* event)
{
    auto* mode = dynamic_cast<RaceLiveMode*>(GetMode());
    Avatar* focus = mode ? mode->GetFocusAvatar() : nullptr;
    if (mode && event && event->IsKindOf(RaceCheckpointEvent::ClassType()))
    {
        const auto& checkpoint = static_cast<const RaceCheckpointEvent&>(*event);
        // Events of other racers, such as the ghost, do not match the focus and go on to the base
        // class.
        if (focus && checkpoint.mpSkier == focus)
        {
            checkpointTime = focus->GetFinalTime();
            return;
        }
    }
    if (mode && event && event->IsKindOf(RaceStoppedEvent::ClassType()))
    {
        auto& stopped = static_cast<RaceStoppedEvent&>(*event);
        // Only the focus racer's stop ends the run; a ghost that arrives first does not.
        if (focus && stopped.mpRacer == focus)
        {
            OnOwnStop(*mode, *focus, stopped.mRunRecord);
            return;
        }
    }
    if (mode && event && event->IsKindOf(Fm3::KeyEvent::ClassType()))
    {
        const auto& key = static_cast<const Fm3::KeyEvent&>(*event);
        if (key.device == 0 && key.state == 0 && key.keyId == LiveRacingParts::KeyEscape)
        {
            // The race is halted before the pause menu takes over; the menu undoes this with
            // ResumeRace when it returns here.
            mode->PauseRace();
            mode->SetState(&StateRaceLivePaused::ClassType());
            return;
        }
    }
    StateRaceRacing::OnEvent(event);
}

// The order matters: the run is booked and, offline, offered as training best before any branch
// leaves, so unfinished runs count too, and IsNewBest further down already sees the result of that
// store.
void StateRaceLiveRacing::OnOwnStop(RaceLiveMode& mode, Avatar& racer, RaceData& record)
{
    Fm3::Log::Info("run ended, status %d, final time %d", static_cast<int>(record.mStatus), record.mFinalTime);
    mode.AddPlayStatistics(&record);
    if (!mode.IsOnline())
        mode.StoreTrainingBest();
    // A run that did not finish gets no finish lines and no comparison.
    if (record.mStatus != RaceData::Finished)
    {
        mode.CreateHudLayout(0, false);
        mode.SetState(&StateRaceLiveDisqualified::ClassType());
        return;
    }

    mode.SetFocusAvatar(&racer);
    mode.cameraMode = 0;
    Avatar* second = mode.GetAvatarCount() >= 2 ? mode.GetAvatar(1) : nullptr;
    // The second argument asks for the ghost's line only if there is a rival. Both lines are
    // fetched after this call, so the texts go to the lines of the finish layout.
    mode.CreateHudLayout(4, second != nullptr);
    const Fm3::Rtti& textType = Fm3::GuiText::ClassType();
    const int finalTime = racer.GetFinalTime();
    if (Fm3::GuiDialog* line = mode.GetNameLine())
    {
        line->SetElementText(String("name"), racer.GetPlayerName(), textType);
        line->SetElementText(String("time"), mode.FormatTime(finalTime, 3), textType);
        ShowRacerFlag(line, racer.GetRecord());
    }
    Fm3::GuiDialog* ghostLine = mode.GetGhostLine();
    if (ghostLine && second)
    {
        // Checkpoints count from 0, so with five of them the last is 4. Both racers are compared
        // at this same index.
        const int last = racer.GetCheckpointQuantity() - 1;
        const RaceData* recorded = second->GetRecordedRecord();
        // The ghost's side comes from its recorded run, not from how far its avatar has got on the
        // track. Without a record its final time is passed as 0.
        const std::int32_t difference =
            FinishDifference(racer.GetCheckpointTime(last), second->GetRecordedCheckpointTime(last),
                             recorded ? recorded->mFinalTime : 0);
        if (Fm3::GuiSystem* gui = RacingGui())
        {
            // Colour and text come from the same difference, so the tint always fits the number
            // shown.
            const Fm3::ColorRGBA colour = gui->ParseColor(String(RaceMode::HudDiffColour(difference)));
            TintLine(ghostLine, String("bg1"), colour);
            TintLine(ghostLine, String("bg2"), colour);
        }
        ghostLine->SetElementText(String("name"), second->GetPlayerName(), textType);
        std::u16string shown;
        RaceMode::WriteHudTimeDiff(difference, shown);
        ghostLine->SetElementText(String("time"), shown, textType);
        ShowRacerFlag(ghostLine, recorded);
    }
    // Asked while this run's mode data is still in place, before the state changes.
    mode.ShowFinishLineAd(IsNewBest(mode, finalTime));
    if (mode.IsOnline())
        mode.SetState(&StateRaceLiveSendGame::ClassType());
    else
        mode.SetState(&StateRaceLiveFinished::ClassType());
}

// Online the time must beat the entry from the mode's ghost list, so a tie is no new best. Offline
// it is compared with the profile's kept training run.
bool StateRaceLiveRacing::IsNewBest(RaceLiveMode& mode, int finalTime) const
{
    if (mode.IsOnline())
        return finalTime < mode.GetGhostListEntry(false).second;
    RaceHost* host = RaceHost::Get();
    String stored;
    // With no kept run to compare with, the time counts as a best.
    if (!ProfileConfig::GetTrainingRace(host ? host->GetActiveProfile() : nullptr, mode.trackId, mode.weather,
                                        stored))
        return true;
    Fm3::Pointer<RaceData> kept = RaceDataText::Decode(stored);
    // Equality must count, because OnOwnStop has already called StoreTrainingBest: if this run of
    // 61234 was just kept, the comparison is 61234 with 61234, and a strict test would deny the
    // new best. Matching an older best therefore counts as well.
    return !kept || kept->mStatus != RaceData::Finished || finalTime <= kept->mFinalTime;
}
