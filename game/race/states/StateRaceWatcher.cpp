#include "game/race/states/StateRaceWatcher.h"

#include "game/physics/record/RaceJumpEvent.h"
#include "game/race/core/RaceMode.h"

FM3_IMPLEMENT_TYPE(StateRaceWatcher, "StateRaceWatcher", Fm3::ModeState)

StateRaceWatcher::StateRaceWatcher() : landing(1), jumpLength(0.0), landingTime(0), mpFollowed(nullptr)
{
}

RaceMode* StateRaceWatcher::GetRaceMode() const
{
    return dynamic_cast<RaceMode*>(GetMode());
}

void StateRaceWatcher::OnEvent(Fm3::Event* event)
{
    if (event && event->IsKindOf(RaceJumpEvent::ClassType()))
    {
        const auto* jump = static_cast<const RaceJumpEvent*>(event);
        if (jump->mpSkier == mpFollowed)
        {
            const RaceMode* mode = GetRaceMode();
            landingTime = mode ? static_cast<int>(mode->raceClock * 1000.0) : 0;
            landing = jump->mLanded ? 1 : 0;
            jumpLength = jump->mAirDistance > 0.0 ? jump->mAirDistance : 0.0;
            return;
        }
    }
    ModeState::OnEvent(event);
}

void StateRaceWatcher::ResetJumpHud()
{
    mpDialog = nullptr;
    landing = 1;
    jumpLength = 0.0;
    landingTime = 0;
    RaceMode* mode = GetRaceMode();
    mpFollowed = mode ? mode->GetFocusAvatar() : nullptr;
}

void StateRaceWatcher::UpdateJumpHud()
{
    RaceMode* mode = GetRaceMode();
    mpFollowed = mode ? mode->GetFocusAvatar() : nullptr;
}
