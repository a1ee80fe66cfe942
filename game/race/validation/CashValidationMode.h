#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Pointer.h"
#include "game/race/cash/CashMode.h"

#include <string>

namespace Fm3
{
class MmxConnection;
}
class StateCashValidate;

// The operator's check of cash-game runs: logged in to the cash-game
// server as validator, it asks for one run after another ("valgetrace"),
// re-simulates each from its recorded input and reports the verdict
// ("valsetrace"). With nothing to validate it asks again every few seconds.
// It runs on the cash track and keeps the cash mode's event handling; it has
// no lobby and no dialogs.
class CashValidationMode : public CashMode
{
public:
    // While waiting for runs, or for the time to ask for one again, the
    // application pauses this long between frames, in ms.
    static constexpr int WaitPause = 500;
    // While a verdict's answer is awaited, in ms.
    static constexpr int ReplyPause = 50;
    // The race time a re-simulation frame asks for; the cash mode's limit
    // makes it MaxFrameTime.
    static constexpr double ResimulationStep = 2.0;
    // Seconds before a run is asked for again.
    static constexpr int RetryDelay = 5;

    CashValidationMode();
    ~CashValidationMode() override;

    // The loading frames take the frame time (limited); while the mode waits
    // for runs it pauses (WaitPause, or ReplyPause for the answer to a
    // verdict) and the race stands; otherwise the race moves by the cash
    // mode's limit.
    void Update(double frameTime) override;
    void Draw() override;
    void OnEvent(Fm3::Event* event) override;
    // The banners go; runs are asked for.
    void EnterFirstState() override;

    // A run received: it waits its turn.
    void AddRace(StateCashValidate* race);
    // The next run received becomes the top state, or a new request when
    // none is left.
    void NextRace();
    // The verdict on a run goes to the reporting state, which becomes the
    // state; an invalid run is logged.
    void Report(int level, const std::u16string& comment);
    // The reporting state gets the verdict (its retry time cleared when
    // asked) and becomes the state.
    void PassVerdict(int level, const std::u16string& comment, bool clearRetry);
    int GetRaceCount() const { return races.GetQuantity(); }

    // The game's connection to the cash-game server; null without one.
    static Fm3::MmxConnection* GetConnection();
    // The application time in seconds.
    static double GetApplicationTime();

private:
    Fm3::Array<Fm3::Pointer<StateCashValidate>> races;
};
