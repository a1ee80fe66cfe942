/*
 * Runs the HUD while the player races. Each frame the focus racer's time and track position move
 * the HUD through its layouts (1 start, 2 racing, 3 checkpoint), and the player's line, the speed
 * and the ghost's line are then written for the layout in force. lastCheckpoint and checkpointTime
 * carry the state between frames and survive a pause. The ghost's line is written only if a
 * derived state has set mpComparison.
 */
#include "game/race/states/StateRaceRacing.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiImage.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/runtime/system/System.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/skier/Avatar.h"
#include "game/race/app/RaceHost.h"
#include "game/race/core/RaceMode.h"
#include "game/race/states/StateRaceStarting.h"

#include <cstdio>

using Fm3::Avatar;
using Fm3::String;

namespace
{

// The country flag of the racer's edition in the line's "flag".
void ShowFlag(Fm3::GuiDialog* line, Avatar* racer)
{
    RaceHost* host = RaceHost::Get();
    const RaceData* record = racer ? racer->GetRecord() : nullptr;
    if (host && record && record->mpPlayerData)
        host->ShowFlag(line, record->mpPlayerData->mEdition);
}

// The racer's player name; read in place when the run record holds it.
const std::u16string& PlayerName(Avatar& racer, std::u16string& scratch)
{
    const RaceData* record = racer.GetRecord();
    if (record && record->mpPlayerData)
        return record->mpPlayerData->mName;
    // The returned reference points into the caller's scratch here, so it holds only until that
    // string is written again.
    scratch = racer.GetPlayerName();
    return scratch;
}

} // namespace

FM3_IMPLEMENT_TYPE(StateRaceRacing, "StateRaceRacing", StateRaceWatcher)

StateRaceRacing::StateRaceRacing()
    : positionShown(0), checkpointTime(0), lastCheckpoint(-1), mpComparison(nullptr), mpTrackPos(nullptr)
{
}

void StateRaceRacing::Enter(Fm3::ModeState* previous)
{
    StateRaceWatcher::Enter(previous);
    // Cleared on every entry, so a derived state has to set its ghost after calling this method.
    mpComparison = nullptr;
    if (previous && previous->IsKindOf(StateRaceStarting::ClassType()))
    {
        lastCheckpoint = -1;
        checkpointTime = 0;
    }
    positionShown = 0;
    Fm3::System* system = Fm3::System::Current();
    if (system)
        system->ShowCursor(0);
    RaceHost* host = RaceHost::Get();
    if (host && Fm3::System::IsDeveloperMode())
        mpTrackPos = host->CreateDialog(Fm3::String("trackpos"), false, -1, false);
    ResetJumpHud();
}

void StateRaceRacing::Leave(Fm3::ModeState* next)
{
    Fm3::System* system = Fm3::System::Current();
    if (system)
        system->ShowCursor(1);
    RaceHost* host = RaceHost::Get();
    if (host && mpTrackPos)
        host->CloseElement(mpTrackPos);
    mpTrackPos = nullptr;
    StateRaceWatcher::Leave(next);
}

void StateRaceRacing::Update(double frameTime)
{
    RaceMode* mode = GetRaceMode();
    Avatar* racer = mode ? mode->GetFocusAvatar() : nullptr;
    if (racer)
        UpdateRacingHud(*mode, *racer, frameTime);
    UpdateJumpHud();
}

void StateRaceRacing::UpdateRacingHud(RaceMode& mode, Avatar& racer, double frameTime)
{
    static const String nameId("name");
    static const String timeId("time");
    static const String positionId("position");
    static const String kmhId("kmh");
    static const String posId("pos");
    static const String bg1Id("bg1");
    static const String bg2Id("bg2");
    const Fm3::Rtti& textType = Fm3::GuiText::ClassType();

    const int now = racer.GetFinalTime();
    const int pos = racer.GetTrackPositionInt();
    const Fm3::Array<int>& checkpoints = mode.checkpointDistances;

    // The layouts follow the run: the start, racing, and a while at each
    // checkpoint from 100 m before it.
    int next = lastCheckpoint + 1;
    const int layout = mode.GetHudLayout();
    if (layout == 2)
    {
        // The window is half open: with a checkpoint at 500 it opens at position 401 (500 < 501)
        // but not yet at 400, and it still opens exactly at 500.
        if (next < checkpoints.GetQuantity() && pos <= checkpoints[next] &&
            checkpoints[next] < pos + CheckpointAhead)
        {
            checkpointTime = now;
            mode.CreateHudLayout(3, mpComparison != nullptr);
            ShowFlag(mode.GetNameLine(), &racer);
            ShowFlag(mode.GetGhostLine(), mpComparison);
        }
    }
    else if (layout == 3)
    {
        // lastCheckpoint stays put while the layout shows, so next keeps naming the checkpoint on
        // display. Opened at 20000 ms, the layout ends on the first frame after 25000 ms, and only
        // then does next move on.
        if (now > checkpointTime + CheckpointShowTime)
        {
            mode.CreateHudLayout(2, false);
            lastCheckpoint = next;
            next = lastCheckpoint + 1;
        }
    }
    else if (layout == 1 && now > StartShowTime)
        mode.CreateHudLayout(2, false);

    // next may have moved on above, in which case this asks about the following checkpoint. The
    // racer's own time is shown only once it has been stored, which the quantity test ensures
    // before GetCheckpointTime is called.
    const bool passed = next < checkpoints.GetQuantity() && checkpoints[next] < pos;
    const bool showCheckpoint = mode.GetHudLayout() == 3 && passed && next < racer.GetCheckpointQuantity();

    if (Fm3::GuiDialog* line = mode.GetNameLine())
    {
        if (showCheckpoint)
            RaceMode::WriteTime(racer.GetCheckpointTime(next), 3, timeText);
        else
            RaceMode::WriteTime(now, 1, timeText);
        line->SetElementText(timeId, timeText, textType);
        line->SetElementText(nameId, PlayerName(racer, nameText), textType);
        if (!positionShown)
        {
            line->SetElementText(positionId, u"1", textType);
            positionShown = 1;
        }
    }

    auto* speed = dynamic_cast<Fm3::GuiDialog*>(mode.GetHudElement(RaceMode::HudPlayerSpeed));
    // Widened before multiplying, since a speed above about 5.9 million times 360 would overflow
    // an int. A speed of 25000 shows as 90; fractions are cut off. The number stands still while a
    // checkpoint time shows.
    if (speed && !speed->IsHidden() && !showCheckpoint)
        speed->SetElementNumber(kmhId,
                                static_cast<int>(static_cast<long long>(racer.GetSpeed()) * 360 / 100000), 0,
                                textType, std::u16string());

    auto* trackPos = dynamic_cast<Fm3::GuiDialog*>(mpTrackPos);
    if (trackPos && Fm3::System::IsDeveloperMode())
    {
        // Frames per second and track position. Two ints of at most 11 characters, the space and
        // the terminator need 24 bytes, and the text is plain ASCII, so it can be widened
        // character by character.
        char text[32];
        std::snprintf(text, sizeof(text), "%d %d", frameTime > 0.0 ? static_cast<int>(1.0 / frameTime) : 0,
                      pos);
        std::u16string wide;
        for (const char* c = text; *c; ++c)
            wide.push_back(static_cast<char16_t>(*c));
        trackPos->SetElementText(posId, wide, textType);
    }

    Fm3::GuiDialog* ghostLine = mode.GetGhostLine();
    if (!mpComparison || !ghostLine)
        return;
    Avatar& ghost = *mpComparison;
    const int recorded = ghost.GetRecordedCheckpointQuantity();
    // True once the ghost's recorded time for this checkpoint lies in the past, that is, when the
    // ghost has already been there.
    const bool ghostThere = next < recorded && ghost.GetRecordedCheckpointTime(next) < now;
    if (!passed)
    {
        // The ghost got there first, so the player's delay counts up: recorded 30000, now 31200
        // gives 1200.
        if (ghostThere)
            RaceMode::WriteTimeDiff(now - ghost.GetRecordedCheckpointTime(next), timeText);
        else if (recorded < 1)
            RaceMode::WriteTime(0, 1, timeText);
        else
        {
            const int shown = mode.GetHudLayout();
            // While the ghost is not there yet its target time shows: the last recorded one in
            // layouts 1 and 4, otherwise the one for the coming checkpoint. -1 marks a missing
            // time and leaves the text blank.
            const int at = shown == 1 || shown == 4 ? recorded - 1 : next;
            const int time = at < recorded ? ghost.GetRecordedCheckpointTime(at) : -1;
            if ((mode.raceType == 3 && shown == 1) || time < 0)
                timeText.clear();
            else
                RaceMode::WriteTime(time, 1, timeText);
        }
        ghostLine->SetElementText(timeId, timeText, textType);
    }
    else
    {
        const int own = racer.GetCheckpointTime(next);
        // Against a ghost still on its way the lead grows with the clock: own 30000, now 31500
        // gives -1500. Once the ghost arrives at 33000 the difference settles at -3000.
        const int diff = ghostThere ? own - ghost.GetRecordedCheckpointTime(next) : own - now;
        RaceMode::WriteHudTimeDiff(diff, timeText);
        ghostLine->SetElementText(timeId, timeText, textType);
        if (auto* gui = dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem()))
        {
            const Fm3::ColorRGBA colour = gui->ParseColor(String(RaceMode::HudDiffColour(diff)));
            TintLine(ghostLine, bg1Id, colour);
            TintLine(ghostLine, bg2Id, colour);
        }
    }
    ghostLine->SetElementText(nameId, PlayerName(ghost, nameText), textType);
}
