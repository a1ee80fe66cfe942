/*
 * Replays recorded runs as racers, with a HUD, cameras and keys to choose among them. Restart
 * builds the racers and gives each a ReplayHudEntry; checkpoint events update the entry of the
 * racer concerned, and each frame Update advances the focus racer's entry and draws the HUD from
 * it. Keys change the focus and the camera, in video mode with the digits too. The entries and the
 * fastest pair point at racers, so they have to be dropped and rebuilt together with them.
 */
#include "game/race/states/StateRaceReplay.h"

#include "engine/foundation/log/Log.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiImage.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/system/System.h"
#include "engine/services/sound/Channel2d.h"
#include "game/physics/record/RaceCheckpointEvent.h"
#include "game/physics/skier/Avatar.h"
#include "game/race/app/RaceHost.h"
#include "game/race/core/RaceMode.h"

using Fm3::Avatar;

FM3_IMPLEMENT_TYPE(StateRaceReplay, "StateRaceReplay", StateRaceWatcher)

namespace
{

// Engine key ids of the two Shift keys.
constexpr int LeftShift = 31;
constexpr int RightShift = 32;

bool ShiftHeld()
{
    Fm3::System* system = Fm3::System::Current();
    if (!system)
        return false;
    return system->IsKeyDown(system->GetScanCode(0, LeftShift)) ||
           system->IsKeyDown(system->GetScanCode(0, RightShift));
}

void SetCursor(bool visible)
{
    Fm3::System* system = Fm3::System::Current();
    if (system)
        system->ShowCursor(visible ? 1 : 0);
}

// The racer's recorded player name and country flag in the line.
void ShowRacer(Fm3::GuiDialog* line, Avatar* racer)
{
    // Callers pass lines and racers unchecked, for instance a null ghost when a single run is
    // replayed, so a gap at any step simply leaves the line as it is.
    const RaceData* recorded = racer ? racer->GetRecordedRecord() : nullptr;
    if (!line || !recorded || !recorded->mpPlayerData)
        return;
    line->SetElementText(Fm3::String("name"), recorded->mpPlayerData->mName, Fm3::GuiText::ClassType());
    if (RaceHost* host = RaceHost::Get())
        host->ShowFlag(line, recorded->mpPlayerData->mEdition);
}

// The race time of a racer in ms.
int RaceTime(Avatar* racer)
{
    return racer ? racer->GetFinalTime() : 0;
}

} // namespace

StateRaceReplay::StateRaceReplay()
    : focusIndex(0), cameraType(0), keepGhosts(0), pairFixed(0), hudText(0), keyCodes{}, mpFastest(nullptr),
      mpSecondFastest(nullptr), stoppedCount(0), positionWritten(0), results(1, 8), mpExtraElement(nullptr),
      entries(128)
{
    Fm3::System* system = Fm3::System::Current();
    // keyCodes[i] is the code of digit i, so OnKey can compare a key with keyCodes[3] to recognise
    // "3".
    for (int i = 0; i < 6; ++i)
        keyCodes[i] = system ? system->ScanCodeFromChar(static_cast<char16_t>(u'0' + i)) : 0;
}

StateRaceReplay::~StateRaceReplay() = default;

void StateRaceReplay::Enter(Fm3::ModeState* previous)
{
    StateRaceWatcher::Enter(previous);
    stoppedCount = 0;
    positionWritten = 0;
    mpExtraElement = nullptr;
    RaceMode* mode = GetRaceMode();
    if (mode)
        mode->replaying = true;
    // The race's music gives way to the menu music for the length of the replay; Leave swaps them
    // back.
    if (mode && mode->GetMusicChannel())
        mode->GetMusicChannel()->request = Fm3::Channel::RequestStop;
    RaceHost* host = RaceHost::Get();
    if (host)
        host->PlayMenuMusic(true);
    Restart();
    ResetJumpHud();
}

void StateRaceReplay::Leave(Fm3::ModeState* next)
{
    RaceMode* mode = GetRaceMode();
    if (mode)
    {
        mode->replaying = false;
        // With keepGhosts set the recorded runs are queued again on leaving; otherwise the racers
        // are removed.
        if (keepGhosts)
            mode->QueueRecordedRuns(false);
        else
            mode->RemoveAllAvatars();
        mode->CreateHudLayout(0, false);
    }
    RaceHost* host = RaceHost::Get();
    if (host && mpExtraElement)
        host->CloseElement(mpExtraElement);
    mpExtraElement = nullptr;
    // These pointers and the keys of the entries refer to racers that may just have been removed,
    // so none may outlive this call.
    mpFastest = nullptr;
    mpSecondFastest = nullptr;
    entries.RemoveAll();
    if (host)
        host->PlayMenuMusic(false);
    if (mode && mode->GetMusicChannel())
        mode->GetMusicChannel()->request = Fm3::Channel::RequestPlay;
    StateRaceWatcher::Leave(next);
}

void StateRaceReplay::Update(double)
{
    RaceMode* mode = GetRaceMode();
    Avatar* racer = mode ? mode->GetFocusAvatar() : nullptr;
    // A racer without an entry gets no replay HUD, yet the jump HUD is still updated below.
    ReplayHudEntry* entry = racer ? entries.Find(racer) : nullptr;
    if (entry)
        UpdateReplayHud(*mode, *racer, *entry);
    UpdateJumpHud();
}

// Works in three steps: the entry's layout advances by race time and position, the mode's HUD is
// rebuilt if it shows another layout, and the texts are written. It runs for the focus racer
// alone, so the entries of the others can lag behind until SelectRacer catches them up.
void StateRaceReplay::UpdateReplayHud(RaceMode& mode, Avatar& racer, ReplayHudEntry& entry)
{
    static const Fm3::String nameId("name");
    static const Fm3::String timeId("time");
    static const Fm3::String positionId("position");
    static const Fm3::String kmhId("kmh");
    static const Fm3::String bg1Id("bg1");
    static const Fm3::String bg2Id("bg2");
    static const Fm3::String ghostColour("ghost");
    const Fm3::Rtti& textType = Fm3::GuiText::ClassType();

    const int t = RaceTime(&racer);
    const int pos = racer.GetTrackPositionInt();
    const Fm3::Array<int>& checkpoints = mode.checkpointDistances;
    const int next = entry.checkpoint + 1;

    // The entry's layout machine.
    if (entry.layout == 1)
    {
        if (t > StartShowTime)
        {
            // The start ends for every racer at once, on the first frame past 3000 ms. Otherwise a
            // racer chosen later would still be in layout 1 and bring the start HUD back.
            for (int i = 0; i < mode.GetAvatarCount(); ++i)
            {
                if (ReplayHudEntry* other = entries.Find(mode.GetAvatar(i)))
                    other->layout = 2;
            }
        }
    }
    else if (entry.layout == 2 || entry.layout == 5)
    {
        // Approaching a checkpoint opens layout 3 from either layout: one at 400 opens it at
        // position 301 but not at 300. Layout 5, set by SelectRacer, otherwise falls back to 2
        // after 3000 ms.
        if (next < checkpoints.GetQuantity() && pos <= checkpoints[next] &&
            checkpoints[next] < pos + CheckpointAhead)
        {
            entry.time = t;
            entry.layout = 3;
        }
        else if (entry.layout == 5 && t > entry.time + StartShowTime)
            entry.layout = 2;
    }
    else if (entry.layout == 3 && t > entry.time + CheckpointShowTime)
    {
        // entry.time is set on the approach and again at the crossing, so the 5000 ms count from
        // the later one: opened at 40000 and crossed at 42000, the layout lasts until just past
        // 47000. Clearing the flag lets the next approach show the running time again.
        entry.checkpointPending = 0;
        if (entry.finished)
        {
            entry.layout = 4;
            const int last = racer.GetRecordedCheckpointQuantity() - 1;
            entry.time = last >= 0 ? racer.GetRecordedCheckpointTime(last) : t;
        }
        else
            entry.layout = 2;
    }

    // A rival chosen at a checkpoint is kept, so the difference on display does not jump to
    // another racer. Before the first checkpoint, or after SelectRacer has cleared it, the rival
    // is picked anew each frame.
    Avatar* ghost = entry.mpComparison ? entry.mpComparison : ComparisonRacer(&racer);
    // A new layout shows the racers' names and flags.
    if (entry.layout != mode.GetHudLayout())
    {
        // The mode has one HUD while each racer has a layout of its own, so moving the focus to a
        // racer in another layout also rebuilds it here. Video mode shows no ghost line.
        mode.CreateHudLayout(entry.layout, ghost && !mode.videoMode);
        ShowRacer(mode.GetNameLine(), &racer);
        ShowRacer(mode.GetGhostLine(), ghost);
    }

    // Layout 3 alone is not enough, as it already opens on the approach; the crossing event sets
    // checkpointPending. A finished racer stays in this case, which freezes the time at its last
    // checkpoint.
    const bool atCheckpoint = entry.finished || (entry.checkpointPending && entry.layout == 3);
    if (Fm3::GuiDialog* line = mode.GetNameLine())
    {
        if (atCheckpoint)
            RaceMode::WriteTime(racer.GetCheckpointTime(entry.checkpoint), 3, timeText);
        else
            RaceMode::WriteTime(t, 1, timeText);
        line->SetElementText(timeId, timeText, textType);
        if (!positionWritten)
        {
            line->SetElementText(positionId, u"1", textType);
            positionWritten = 1;
        }
    }
    auto* speed = dynamic_cast<Fm3::GuiDialog*>(mode.GetHudElement(RaceMode::HudPlayerSpeed));
    // Computed in long long so that the factor 360 cannot overflow an int; a speed of 20000 shows
    // as 72.
    if (speed && !speed->IsHidden())
        speed->SetElementNumber(kmhId,
                                static_cast<int>(static_cast<long long>(racer.GetSpeed()) * 360 / 100000), 0,
                                textType, std::u16string());

    Fm3::GuiDialog* ghostLine = mode.GetGhostLine();
    auto* gui = dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem());
    if (!ghost || !ghostLine || !gui)
        return;
    const int recorded = ghost->GetRecordedCheckpointQuantity();
    int diff = 0;
    if (!atCheckpoint)
    {
        const int layout = mode.GetHudLayout();
        // At the start and the finish the ghost's last recorded time is the target, otherwise that
        // of the coming checkpoint. With four recorded times at is 3 at the start; with none it is
        // -1, and the range test below leaves the text empty.
        const int at = layout == 1 || layout == 4 ? recorded - 1 : next;
        if (at >= 0 && at < recorded)
            RaceMode::WriteTime(ghost->GetRecordedCheckpointTime(at), 1, timeText);
        else
            timeText.clear();
        // Replaces the tint that a time difference may have left on the two backgrounds.
        TintLine(ghostLine, bg1Id, gui->ParseColor(ghostColour));
        TintLine(ghostLine, bg2Id, gui->ParseColor(ghostColour));
    }
    else
    {
        const int own = racer.GetCheckpointTime(entry.checkpoint);
        if (entry.finished)
        {
            const RaceData* run = ghost->GetRecordedRecord();
            // A ghost with fewer recorded checkpoints has no time to compare here, so 0 goes to
            // FinishGap along with the run's final time.
            const int there =
                entry.checkpoint < recorded ? ghost->GetRecordedCheckpointTime(entry.checkpoint) : 0;
            diff = RaceMode::FinishGap(own, there, run ? run->mFinalTime : 0);
        }
        else
            diff = own - ghost->GetRecordedCheckpointTime(entry.checkpoint);
        RaceMode::WriteHudTimeDiff(diff, timeText);
        const Fm3::ColorRGBA colour = gui->ParseColor(Fm3::String(RaceMode::HudDiffColour(diff)));
        TintLine(ghostLine, bg1Id, colour);
        TintLine(ghostLine, bg2Id, colour);
    }
    ghostLine->SetElementText(timeId, timeText, textType);
}

void StateRaceReplay::PauseRace()
{
    RaceMode* mode = GetRaceMode();
    if (mode)
        mode->PauseRace();
    // The button names what it will do next, so a paused race offers "play" and ResumeRace puts
    // "pause" back.
    ShowPauseText("play");
}

void StateRaceReplay::ResumeRace()
{
    RaceMode* mode = GetRaceMode();
    if (mode)
        mode->ResumeRace();
    ShowPauseText("pause");
}

Fm3::GuiDialog* StateRaceReplay::GetReplayDialog() const
{
    // No dialog at this level, which turns ShowPauseText into a no-op.
    return nullptr;
}

void StateRaceReplay::ShowPauseText(const char* id)
{
    Fm3::GuiDialog* dialog = GetReplayDialog();
    if (!dialog)
        return;
    std::u16string text;
    // The id selects one of the dialog's texts, which becomes the label of the button "pause".
    dialog->GetText(text, Fm3::String(id), Fm3::String());
    dialog->SetElementText(Fm3::String("pause"), text, Fm3::GuiButton::ClassType());
}

void StateRaceReplay::Restart()
{
    // The entries are keyed by racer pointers and go before the racers do. The new racers must
    // then exist before the fastest pair, the focus and the new entries can be set up.
    entries.RemoveAll();
    results.RemoveAll();
    stoppedCount = 0;
    pairFixed = 0;
    hudText = 0;
    RaceMode* mode = GetRaceMode();
    if (!mode)
        return;
    mode->RemoveAllAvatars();
    mode->CreateGhostAvatars(false);
    FindFastestPair();

    const int count = mode->GetAvatarCount();
    Avatar* second = nullptr;
    RaceHost* host = RaceHost::Get();
    if (mode->videoMode)
    {
        focusIndex = host ? host->GetVideoFocus() : 0;
        cameraType = host ? host->GetVideoCamera() : 0;
        // A stored focus beyond the racers, such as 4 with two runs, falls back to 0 and is
        // written back, so the host does not keep an index that fits no racer.
        if (focusIndex >= count || focusIndex < 0)
        {
            focusIndex = 0;
            if (host)
                host->SetVideoFocus(0);
        }
        mode->SetFocusAvatar(mode->GetAvatar(focusIndex));
        // The next racer, wrapping round: after index 4 of five comes 0. A single racer gets
        // itself.
        second = count > 0 ? mode->GetAvatar((focusIndex + 1) % count) : nullptr;
        // Camera types 1 and 2 share mode camera 1 and differ in the focus racer's own camera
        // mode, 0 or 1. ApplyCameraType holds the same mapping, so change both together.
        switch (cameraType)
        {
            case 1:
            case 2:
                mode->cameraMode = 1;
                break;
            case 3:
                mode->cameraMode = 2;
                break;
            case 4:
                mode->cameraMode = 3;
                break;
            default:
                mode->cameraMode = 0;
                break;
        }
        Avatar* focus = mode->GetFocusAvatar();
        if (focus)
            focus->SetCameraMode(cameraType == 2 ? 1 : 0);
        SetCursor(cameraType != 3);
    }
    else
    {
        mode->SetFocusAvatar(mode->GetAvatar(0));
        if (!mode->GetFocusAvatar())
            Fm3::Log::Error("Error in Replay Restart: no focus Avatar!");
        second = count >= 2 ? mode->GetAvatar(1) : nullptr;
        mode->cameraMode = 0;
    }
    mode->CreateHudLayout(1, second && !mode->videoMode);
    ShowRacer(mode->GetNameLine(), mode->GetFocusAvatar());
    ShowRacer(mode->GetGhostLine(), second);

    for (int i = 0; i < count; ++i)
    {
        ReplayHudEntry entry;
        // Each entry starts in the layout just created, so the first update finds nothing to
        // rebuild while the start lasts.
        entry.layout = mode->GetHudLayout();
        entries.Insert(mode->GetAvatar(i), entry);
    }
    // The race is set going last, when the focus, the HUD and the entries that checkpoint events
    // look up are in place.
    mode->StartPhysics();
    mode->ResumeRace();
}

// Finds the two lowest recorded final times in one pass. With 62000, 60000 and 61000 the first
// leads, the second pushes it to second place, and the third then takes that place, leaving 60000
// and 61000. On equal times the earlier racer keeps its place.
void StateRaceReplay::FindFastestPair()
{
    mpFastest = nullptr;
    mpSecondFastest = nullptr;
    RaceMode* mode = GetRaceMode();
    if (!mode)
        return;
    for (int i = 0; i < mode->GetAvatarCount(); ++i)
    {
        Avatar* racer = mode->GetAvatar(i);
        const RaceData* recorded = racer->GetRecordedRecord();
        // Racers without a record never enter the pair, so the GetRecordedRecord calls below can
        // be dereferenced.
        if (!recorded)
            continue;
        const int time = recorded->mFinalTime;
        if (!mpFastest || time < mpFastest->GetRecordedRecord()->mFinalTime)
        {
            mpSecondFastest = mpFastest;
            mpFastest = racer;
        }
        else if (!mpSecondFastest || time < mpSecondFastest->GetRecordedRecord()->mFinalTime)
            mpSecondFastest = racer;
    }
}

// Picks the rival shown beside a racer: none when alone, the other one of two. Among three or more
// it is the racer furthest down the track, or the fastest pair once somebody has finished. From
// three racers on, racer must not be null.
Avatar* StateRaceReplay::ComparisonRacer(Avatar* racer)
{
    RaceMode* mode = GetRaceMode();
    const int count = mode ? mode->GetAvatarCount() : 0;
    if (count < 2)
        return nullptr;
    if (count == 2)
        return mode->GetAvatar(0) == racer ? mode->GetAvatar(1) : mode->GetAvatar(0);
    // From the first finish on, recorded final times decide instead of track positions: the
    // fastest racer is set against the second fastest, everyone else against the fastest.
    if (pairFixed)
        return racer == mpFastest ? mpSecondFastest : mpFastest;
    Avatar* leader = nullptr;
    for (int i = 0; i < count; ++i)
    {
        Avatar* candidate = mode->GetAvatar(i);
        if (!leader || candidate->GetTrackPosition() > leader->GetTrackPosition())
            leader = candidate;
    }
    if (racer->GetTrackPosition() != leader->GetTrackPosition())
        return leader;
    // The leader is measured against the best of the rest. At positions 900, 850 and 870 the racer
    // at 900 gets the one at 870, and the other two get the one at 900.
    Avatar* runnerUp = nullptr;
    for (int i = 0; i < count; ++i)
    {
        Avatar* candidate = mode->GetAvatar(i);
        if (candidate == leader)
            continue;
        if (!runnerUp || candidate->GetTrackPosition() > runnerUp->GetTrackPosition())
            runnerUp = candidate;
    }
    return runnerUp;
}

void StateRaceReplay::ApplyCameraType()
{
    RaceMode* mode = GetRaceMode();
    if (!mode)
        return;
    Avatar* focus = mode->GetFocusAvatar();
    // Set on every call, so leaving type 3, which hides the cursor in video mode, brings it back.
    // Types 0, 3 and 4 leave the racer's own camera mode untouched.
    bool cursor = true;
    switch (cameraType)
    {
        case 0:
            mode->cameraMode = 0;
            break;
        case 1:
            mode->cameraMode = 1;
            if (focus)
                focus->SetCameraMode(0);
            break;
        case 2:
            mode->cameraMode = 1;
            if (focus)
                focus->SetCameraMode(1);
            break;
        case 3:
            mode->cameraMode = 2;
            cursor = !mode->videoMode;
            break;
        case 4:
            mode->cameraMode = 3;
            break;
        default:
            break;
    }
    SetCursor(cursor);
}

void StateRaceReplay::OnEvent(Fm3::Event* event)
{
    if (!event)
        return;
    RaceMode* mode = GetRaceMode();
    if (mode && event->IsKindOf(RaceCheckpointEvent::ClassType()))
    {
        const auto* checkpoint = static_cast<const RaceCheckpointEvent*>(event);
        Avatar* racer = checkpoint->mpSkier;
        // Looked up by the event's racer and not by the focus, so the racers off screen keep their
        // checkpoint state too.
        ReplayHudEntry* entry = entries.Find(racer);
        if (entry)
        {
            entry->checkpoint = checkpoint->mCheckpointIndex;
            entry->checkpointPending = 1;
            entry->mpComparison = ComparisonRacer(racer);
            entry->time = RaceTime(racer);
            entry->layout = 3;
            // Indices count from 0, so with five checkpoints index 4 is the finish. pairFixed is
            // set after the rival was chosen above: the first finisher among three or more is
            // still compared by track position, later ones by the fastest pair.
            if (checkpoint->mCheckpointIndex + 1 == mode->checkpointDistances.GetQuantity())
            {
                pairFixed = 1;
                entry->finished = 1;
                entry->layout = 4;
            }
        }
        return;
    }
    if (mode && event->IsKindOf(Fm3::KeyEvent::ClassType()))
    {
        const auto* key = static_cast<const Fm3::KeyEvent*>(event);
        if (key->device == 0 && key->state == 0)
        {
            OnKey(*key);
            // In video mode the key ends here; otherwise the base state receives it as well, even
            // when OnKey has used it.
            if (mode->videoMode)
                return;
        }
    }
    StateRaceWatcher::OnEvent(event);
}

// Relies on OnEvent having checked that there is a race mode.
void StateRaceReplay::OnKey(const Fm3::KeyEvent& key)
{
    RaceMode* mode = GetRaceMode();
    RaceHost* host = RaceHost::Get();
    const int code = key.GetKeyCode();
    const bool video = mode->videoMode != 0;
    if (host && code == host->GetKeyCamera())
    {
        // Video mode cycles through types 0 to 4, other replays through 0 to 2, so type 2 is
        // followed by 3 or by 0.
        cameraType = (cameraType + 1) % (video ? 5 : 3);
        ApplyCameraType();
        return;
    }
    if (!video)
        return;
    const bool shift = ShiftHeld();
    // The key "0" steps on to the next racer, or with Shift to the next camera, wrapping at the
    // end.
    if (code == keyCodes[0])
    {
        if (shift)
        {
            cameraType = (cameraType + 1) % 5;
            ApplyCameraType();
        }
        else
        {
            const int count = mode->GetAvatarCount();
            SelectRacer(count > 0 ? (focusIndex + 1) % count : 0);
        }
        return;
    }
    for (int i = 1; i <= 5; ++i)
    {
        if (code != keyCodes[i])
            continue;
        // Digits count from 1 and the choices from 0: "3" selects the racer at index 2, and with
        // Shift camera type 2.
        if (shift)
        {
            cameraType = i - 1;
            ApplyCameraType();
        }
        else
        {
            // Applied to the old focus first, because SelectRacer passes that racer's camera mode
            // on to the new one.
            ApplyCameraType();
            SelectRacer(i - 1);
        }
        return;
    }
}

void StateRaceReplay::SelectRacer(int index)
{
    RaceMode* mode = GetRaceMode();
    // The focus stays put during the start layout, which the racers leave together.
    if (mode->GetHudLayout() == 1)
        return;
    Avatar* racer = mode->GetAvatar(index);
    if (!racer)
        return;
    Avatar* old = mode->GetFocusAvatar();
    const int chase = old ? old->GetCameraMode() : 0;
    mode->SetFocusAvatar(racer);
    focusIndex = index;
    racer->SetCameraMode(chase);

    ReplayHudEntry* entry = entries.Find(racer);
    if (!entry)
        return;
    const int t = RaceTime(racer);
    bool switchHud = false;
    // The end of layout 3 is otherwise checked for the focus racer alone, so an entry off screen
    // may have run out long ago. Crossed at 40000 and selected at 46000, it drops its rival and
    // moves to layout 5; selected at 43000, it goes on showing the checkpoint.
    if (entry->layout == 3)
    {
        if (t > entry->time + 5000)
        {
            const bool pending = entry->checkpointPending != 0;
            entry->mpComparison = nullptr;
            entry->checkpointPending = 0;
            if (entry->finished)
            {
                if (pending)
                    entry->layout = 4;
            }
            else
                switchHud = true;
        }
    }
    else if (entry->layout == 2 || entry->layout == 5)
        switchHud = !entry->finished;
    if (switchHud)
    {
        // Built here because two racers may be in the same layout, and the update would then keep
        // the old racer's name and flag. With HUD and entry both at 5 it has nothing to rebuild,
        // and the layout runs for 3000 ms from t.
        mode->CreateHudLayout(5, entry->mpComparison != nullptr);
        ShowRacer(mode->GetNameLine(), racer);
        entry->layout = 5;
        entry->time = t;
    }
}
