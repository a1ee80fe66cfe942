/*
 * Runs the player's own race against the opponent's run until it is finished, out of time, paused
 * or cut off from the server. Each frame Update runs the shared racing update, shows the time
 * left, then serves the radar and the keys. OnEvent sorts incoming events, and the own skier's
 * stop goes to OnOwnStop, which records statistics and, for a finished run, fills the HUD lines
 * before StateCashFinishedRace takes over. Enter reads mpOpponent from the mode, and OnOwnStop
 * uses it to decide whether the opponent's line is filled.
 */
#include "game/race/cash/StateCashRacing.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/runtime/app/OfflineStatRecord.h"
#include "engine/runtime/system/System.h"
#include "game/physics/race/RaceStoppedEvent.h"
#include "game/physics/record/RaceCheckpointEvent.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/skier/Avatar.h"
#include "game/race/app/RaceHost.h"
#include "game/race/cash/CashMode.h"
#include "game/race/cash/CashOnlineTime.h"
#include "game/race/cash/CashRaceRules.h"
#include "game/race/cash/StateCashBadConnection.h"
#include "game/race/cash/StateCashFinishedRace.h"
#include "game/race/cash/StateCashPaused.h"

using Fm3::Avatar;
using Fm3::String;

FM3_IMPLEMENT_TYPE(StateCashRacing, "StateCashRacing", StateRaceRacing)

StateCashRacing::StateCashRacing() : mpOpponent(nullptr), ownCheckpointTime(0)
{
}

CashMode* StateCashRacing::Cash() const
{
    return dynamic_cast<CashMode*>(GetMode());
}

void StateCashRacing::Enter(Fm3::ModeState* previous)
{
    if (dynamic_cast<StateCashBadConnection*>(previous))
    {
        // The race goes on where it stopped; the connection box had the
        // cursor shown.
        if (Fm3::System* system = Fm3::System::Current())
            system->ShowCursor(0);
        // mpOpponent still holds what the first entry stored, because Leave returned early on the
        // way out too.
        return;
    }
    StateRaceRacing::Enter(previous);
    CashMode* mode = Cash();
    mpOpponent = mode ? mode->mpOpponentAvatar : nullptr;
    // Set after the shared entry, so nothing that entry stores there can replace it. It is null
    // without a cash mode or an opponent.
    mpComparison = mpOpponent;
}

void StateCashRacing::Leave(Fm3::ModeState* next)
{
    // Whatever comes next shows a box or a page the player clicks: the
    // cursor shows, and the pointer stays where he moves it.
    if (Fm3::System* system = Fm3::System::Current())
        system->ShowCursor(1);
    // Pairs with the early return in Enter: skipping just one of the two would run the shared
    // entry and leaving a different number of times.
    if (dynamic_cast<StateCashBadConnection*>(next))
        return;
    StateRaceRacing::Leave(next);
}

void StateCashRacing::Update(double frameTime)
{
    StateRaceRacing::Update(frameTime);
    CashMode* mode = Cash();
    if (!mode)
        return;
    const std::int32_t left = CashOnlineTime::Remaining(*mode);
    CashOnlineTime::Show(*mode, left, 0);
    // With 0 left the race still goes on; -1 is the first value that ends it. The early return
    // keeps the radar and the keys from being served after the state has been handed over.
    if (left < 0)
    {
        mode->PauseRace();
        mode->CreateHudLayout(0, false);
        mode->SetState(&StateCashFinishedRace::ClassType());
        return;
    }
    mode->UpdateRadar();
    mode->PollKeys();
}

void StateCashRacing::OnEvent(Fm3::Event* event)
{
    CashMode* mode = Cash();
    // Non-null just when mode is, so the branches that test own may dereference mode.
    Avatar* own = mode ? mode->GetOwnSkier() : nullptr;
    if (CashRaceRules::TakeServerEvent(mode, event))
        return;
    if (own && event && event->IsKindOf(RaceCheckpointEvent::ClassType()) &&
        static_cast<const RaceCheckpointEvent&>(*event).mpSkier == own)
    {
        ownCheckpointTime = own->GetFinalTime();
        return;
    }
    if (own && event && event->IsKindOf(RaceStoppedEvent::ClassType()))
    {
        auto& stopped = static_cast<RaceStoppedEvent&>(*event);
        // The opponent's stop fails this test and falls through to the shared state.
        if (stopped.mpRacer == own)
        {
            OnOwnStop(*mode, *own, stopped.mRunRecord);
            return;
        }
    }
    if (mode && CashRaceRules::IsEscape(event))
    {
        mode->PauseRace();
        mode->SetState(&StateCashPaused::ClassType());
        return;
    }
    StateRaceRacing::OnEvent(event);
}

void StateCashRacing::OnOwnStop(CashMode& mode, Avatar& own, const RaceData& run)
{
    if (RaceHost* host = RaceHost::Get())
    {
        // Filled before the status is tested, so a run that ended without finishing counts as
        // well: it adds starts 1 and finishes 0, a finished one 1 and 1.
        Fm3::OfflineStatRecord record;
        record.trackId = mode.trackId;
        record.tournamentId = -1;
        record.weatherId = run.mWeatherId;
        record.mode = 0;
        record.time = run.mFinalTime;
        record.meters = run.mDistance;
        record.starts = 1;
        record.finishes = run.mStatus == RaceData::Finished ? 1 : 0;
        record.laps = 1;
        host->AddPlayStatistics(record);
    }
    // A run out of the race waits here for the player to give up or the
    // time to run out.
    if (run.mStatus != RaceData::Finished)
        return;

    mode.SetFocusAvatar(&own);
    mode.cameraMode = 0;
    // Built before the name and ghost lines are fetched, so that the texts below go to the lines
    // of this layout.
    mode.CreateHudLayout(4, mpOpponent != nullptr);
    const Fm3::Rtti& textType = Fm3::GuiText::ClassType();
    if (Fm3::GuiDialog* line = mode.GetNameLine())
    {
        line->SetElementText(String("name"), CashRaceRules::PlayerName(&own), textType);
        line->SetElementText(String("time"), mode.FormatTime(run.mFinalTime, 3), textType);
    }
    Fm3::GuiDialog* line = mode.GetGhostLine();
    if (line && mpOpponent)
    {
        const int recorded = mpOpponent->GetRecordedCheckpointQuantity();
        // The opponent's time is that of the last recorded checkpoint: with 5 recorded, index 4 is
        // read. With none recorded the line shows a time of 0 instead of reading index -1.
        const int time = recorded > 0 ? mpOpponent->GetRecordedCheckpointTime(recorded - 1) : 0;
        line->SetElementText(String("name"), CashRaceRules::PlayerName(mpOpponent), textType);
        line->SetElementText(String("time"), mode.FormatTime(time, 3), textType);
        CashRaceRules::ShowFlag(line, mpOpponent->GetRecordedRecord());
    }
    mode.SetState(&StateCashFinishedRace::ClassType());
}
