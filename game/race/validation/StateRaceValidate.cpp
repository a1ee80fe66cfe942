/*
 * Judges one submitted run in two steps. Enter decodes the race data that SetGame copied and
 * either reports a fault with level -1 or starts the re-simulation; OnEvent then compares the
 * stopped run with the submitted one. The pointer submitted links the steps: it stays set while a
 * result is awaited, which ValidationMode::IsWaiting reads.
 */
#include "game/race/validation/StateRaceValidate.h"

#include "engine/runtime/event/Event.h"
#include "game/physics/race/RaceStoppedEvent.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/record/RaceDataText.h"
#include "game/race/validation/ValidationMode.h"

FM3_IMPLEMENT_TYPE(StateRaceValidate, "StateRaceValidate", StateRaceValidationMode)

void StateRaceValidate::SetGame(std::unique_ptr<ValidationGame> next)
{
    game = std::move(next);
    if (!game)
        return;
    nickname = game->nickname;
    claimedTime = game->claimedTime;
    credit = game->credit;
    raceData = game->raceData;
}

void StateRaceValidate::Enter(Fm3::ModeState* previous)
{
    StateRaceValidationMode::Enter(previous);
    ValidationMode* mode = GetValidationMode();
    if (!mode)
        return;
    submitted = RaceDataText::Decode(raceData);
    const char16_t* failed = ValidationMode::RunFault(submitted, *mode, credit, &claimedTime);
    if (failed)
    {
        // Cleared before Report, because an unarmed mode stays in this state and would otherwise
        // seem to be still re-simulating.
        submitted = nullptr;
        mode->Report(-1, nickname, credit, failed);
        return;
    }
    ValidationMode::Resimulate(*mode, submitted);
}

void StateRaceValidate::OnEvent(Fm3::Event* event)
{
    ValidationMode* mode = GetValidationMode();
    if (!mode || !event || !event->IsKindOf(RaceStoppedEvent::ClassType()))
    {
        StateRaceValidationMode::OnEvent(event);
        return;
    }
    const RaceData& run = static_cast<RaceStoppedEvent&>(*event).mRunRecord;
    if (!submitted)
        return;
    // The local pointer holds the data for the comparison, while the cleared member makes a second
    // stop event return early.
    const Fm3::Pointer<RaceData> claimed = submitted;
    submitted = nullptr;
    if (run.mStatus != RaceData::Finished)
    {
        mode->Report(-1, nickname, credit, u"finishline not reached!");
        return;
    }
    const char16_t* failed = ValidationMode::ResultFault(run, claimedTime, *claimed);
    if (failed)
        mode->Report(-1, nickname, credit, failed);
    else
        mode->Report(2, nickname, credit, u"finaltime ok");
}
