/*
 * Drives the validation loop by switching states. It starts in StateCashGetGames; runs received
 * queue in races, and NextRace makes the front one the top state. The run's verdict comes back
 * through Report or PassVerdict, which store it in the registered StateCashSetChecked and switch
 * to that state, whose batch also asks for the next run. Update chooses the frame's race time and
 * pause from the state on top.
 */
#include "game/race/validation/CashValidationMode.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/network/mmx/MmxConnection.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/mode/ModeStack.h"
#include "engine/runtime/system/System.h"
#include "game/race/states/StateRaceLoading.h"
#include "game/race/validation/StateCashGetGames.h"
#include "game/race/validation/StateCashSetChecked.h"
#include "game/race/validation/StateCashValidate.h"

#include <algorithm>
#include <string>

using Fm3::String;

CashValidationMode::CashValidationMode()
{
    RegisterState(new StateCashGetGames);
    RegisterState(new StateCashSetChecked);
}

CashValidationMode::~CashValidationMode() = default;

void CashValidationMode::Update(double frameTime)
{
    if (IsTopState(&StateRaceLoading::ClassType()))
    {
        // A long loading frame is cut to MaxFrameTime, and the cash mode's own update is passed
        // over.
        RaceMode::Update(std::min(frameTime, MaxFrameTime));
        return;
    }
    int pause = 0;
    if (IsTopState(&StateCashGetGames::ClassType()))
        pause = WaitPause;
    else if (IsTopState(&StateCashSetChecked::ClassType()))
    {
        // After a verdict: its answer, with the next run, comes soon; with
        // nothing to validate the state waits seconds for its retry time.
        const auto* report = dynamic_cast<const StateCashSetChecked*>(GetStack()->GetTop());
        pause = report && report->retryTime != 0 ? WaitPause : ReplyPause;
    }
    if (pause > 0)
    {
        if (Fm3::System* system = Fm3::System::Current())
            system->Sleep(pause);
        // A zero step keeps the mode updating while the race stands still.
        CashMode::Update(0.0);
        return;
    }
    CashMode::Update(ResimulationStep);
}

void CashValidationMode::Draw()
{
    // Draws as RaceMode does, without going through CashMode's drawing.
    RaceMode::Draw();
}

void CashValidationMode::OnEvent(Fm3::Event* event)
{
    CashMode::OnEvent(event);
}

void CashValidationMode::EnterFirstState()
{
    FreeAdBanners();
    SetState(&StateCashGetGames::ClassType());
}

void CashValidationMode::AddRace(StateCashValidate* race)
{
    if (race)
        races.Append(Fm3::Pointer<StateCashValidate>(race));
}

void CashValidationMode::NextRace()
{
    if (races.GetQuantity() == 0)
    {
        SetState(&StateCashGetGames::ClassType());
        return;
    }
    // Holds the run while it moves from the queue to the registry and the stack.
    const Fm3::Pointer<StateCashValidate> next = races[0];
    races.Remove(0);
    // The run before it leaves the registry to this one.
    GetStack()->GetRegistry().Remove(String(StateCashValidate::ClassType().GetName()));
    // The registry is keyed by type name and all runs share one type, which is why the earlier
    // entry had to go first.
    RegisterState(next);
    GetStack()->ReplaceTopState(next);
}

void CashValidationMode::Report(int level, const std::u16string& comment)
{
    if (level < 0)
    {
        std::string text;
        Fm3::WideToUtf8(text, comment);
        Fm3::Log::Error("REMOVING FROM RANKING: %i, comment %s", level, text.c_str());
    }
    PassVerdict(level, comment, true);
}

void CashValidationMode::PassVerdict(int level, const std::u16string& comment, bool clearRetry)
{
    // The reporting state is looked up by its type name, as registered in the constructor.
    Fm3::Pointer<Fm3::ModeState>* entry =
        GetStack()->GetRegistry().Find(String(StateCashSetChecked::ClassType().GetName()));
    auto* report = entry ? dynamic_cast<StateCashSetChecked*>(entry->Get()) : nullptr;
    if (!report)
        return;
    // Level and comment must be in place before the switch, because the state's Enter builds its
    // request from them.
    report->level = level;
    report->comment = comment;
    // A retry time of 0 also makes Update use the short ReplyPause while the answer is awaited.
    if (clearRetry)
        report->retryTime = 0;
    SetState(&StateCashSetChecked::ClassType());
}

Fm3::MmxConnection* CashValidationMode::GetConnection()
{
    Fm3::System* system = Fm3::System::Current();
    return system ? dynamic_cast<Fm3::MmxConnection*>(system->GetConnection()) : nullptr;
}

double CashValidationMode::GetApplicationTime()
{
    Fm3::System* system = Fm3::System::Current();
    Fm3::Application* application = system ? system->GetApplication() : nullptr;
    return application ? application->GetTime() : 0.0;
}
