/*
 * Plays a run with the radar refreshed after each replay update, and moves the mode on once its
 * focus avatar stops. Other racers' stops go to the base replay.
 */
#include "game/race/tv/StateRaceTvReplay.h"

#include "game/physics/race/RaceStoppedEvent.h"
#include "game/race/tv/TvMode.h"

FM3_IMPLEMENT_TYPE(StateRaceTvReplay, "StateRaceTvReplay", StateRaceReplay)

void StateRaceTvReplay::Update(double frameTime)
{
    StateRaceReplay::Update(frameTime);
    if (RaceMode* mode = GetRaceMode())
        mode->UpdateRadar();
}

void StateRaceTvReplay::OnEvent(Fm3::Event* event)
{
    auto* mode = dynamic_cast<TvMode*>(GetMode());
    if (mode && event && event->IsKindOf(RaceStoppedEvent::ClassType()))
    {
        const auto& stopped = static_cast<const RaceStoppedEvent&>(*event);
        if (stopped.mpRacer && stopped.mpRacer == mode->GetFocusAvatar())
        {
            // NextJob switches the state, so the base replay never sees this stop.
            mode->NextJob();
            return;
        }
    }
    StateRaceReplay::OnEvent(event);
}
