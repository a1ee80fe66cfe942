/*
 * Judges one submitted cash run. Enter decodes the text and checks the run; a fault is reported at
 * once, otherwise the re-simulation starts. When the simulated run stops, OnEvent compares its
 * record with the submitted one and passes the verdict to the mode. Levels are -1 for a fault, 2
 * for a matching result and 3 for a run that did not finish.
 */
#include "game/race/validation/StateCashValidate.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/runtime/event/Event.h"
#include "game/physics/race/RaceStoppedEvent.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/record/RaceDataText.h"
#include "game/race/validation/CashValidationMode.h"
#include "game/race/validation/ValidationMode.h"

#include <string>

FM3_IMPLEMENT_TYPE(StateCashValidate, "StateCashValidate", StateCashValidationMode)

StateCashValidate::StateCashValidate(std::int32_t best, std::int32_t hash, const Fm3::String& data)
    : bestTime(best), gameHash(hash), raceData(data)
{
}

void StateCashValidate::Enter(Fm3::ModeState* previous)
{
    StateCashValidationMode::Enter(previous);
    CashValidationMode* mode = GetValidationMode();
    if (!mode)
        return;
    submitted = RaceDataText::Decode(raceData);
    // The cash server claims no time of its own with the run.
    const char16_t* failed = ValidationMode::RunFault(submitted, *mode, gameHash, nullptr);
    // RunFault gives null for no fault, otherwise the text that becomes the verdict's comment.
    if (failed)
    {
        // With no submitted run held, a later stop event gives no second verdict.
        submitted = nullptr;
        mode->Report(-1, failed);
        return;
    }
    std::string name;
    Fm3::WideToUtf8(name, submitted->mpPlayerData->mName);
    Fm3::Log::Info("testing user: %s", name.c_str());
    ValidationMode::Resimulate(*mode, submitted);
}

void StateCashValidate::OnEvent(Fm3::Event* event)
{
    CashValidationMode* mode = GetValidationMode();
    if (!mode || !event || !event->IsKindOf(RaceStoppedEvent::ClassType()))
    {
        StateCashValidationMode::OnEvent(event);
        return;
    }
    const RaceData& run = static_cast<RaceStoppedEvent&>(*event).mRunRecord;
    // A run is judged once: the first stop clears submitted, and further stops end here.
    if (!submitted)
        return;
    // Keeps the claimed run alive for the comparison below after the member is cleared.
    const Fm3::Pointer<RaceData> claimed = submitted;
    submitted = nullptr;
    if (run.mStatus != RaceData::Finished)
    {
        // A run given up before the finish is no cheat: passed on as it
        // is, without a log line.
        mode->PassVerdict(3, u"gave up", false);
        return;
    }
    const char16_t* failed = ValidationMode::ResultFault(run, bestTime, *claimed);
    if (failed)
        mode->Report(-1, failed);
    else
        mode->Report(2, u"finaltime ok");
}
