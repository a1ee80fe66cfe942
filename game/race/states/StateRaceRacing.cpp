#include "game/race/states/StateRaceRacing.h"

#include "engine/runtime/system/System.h"
#include "game/race/app/RaceHost.h"
#include "game/race/states/StateRaceStarting.h"

FM3_IMPLEMENT_TYPE(StateRaceRacing, "StateRaceRacing", StateRaceWatcher)

StateRaceRacing::StateRaceRacing()
    : positionShown(0), checkpointTime(0), lastCheckpoint(-1), mpComparison(nullptr), mpTrackPos(nullptr)
{
}

void StateRaceRacing::Enter(Fm3::ModeState* previous)
{
    StateRaceWatcher::Enter(previous);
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

void StateRaceRacing::Update(double)
{
    UpdateJumpHud();
}
