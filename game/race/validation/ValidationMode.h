#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "game/race/core/RaceMode.h"
#include "game/race/validation/ValidationGame.h"

#include <cstdint>
#include <string>

class RaceData;

// The operator's check of submitted runs: it fetches the runs of a track's
// ranking (or of a tournament) that the game server has not checked yet,
// checks each run's data against what the player claimed, re-simulates the
// run from its recorded input in large frames and reports the verdict back.
// Invalid runs are reported only when the mode is armed; otherwise they are
// logged and the mode waits for the operator. There is no menu.
class ValidationMode : public RaceMode
{
public:
    // The race time one frame advances by while a run is re-simulated.
    static constexpr double ResimulationStep = 2.0;
    // The pause between frames while the mode waits (for runs, for the
    // answer to a verdict, or for the operator after an invalid run when
    // unarmed), in ms.
    static constexpr int FetchPause = 50;

    // tournamentId below 0 checks the runs of the track's ranking.
    ValidationMode(int tournamentId, bool armed);
    // Frees the runs not yet checked.
    ~ValidationMode() override;

    // The loading frames take the frame time as it is; while the mode
    // waits the application pauses and the race stands; otherwise the race
    // moves by ResimulationStep.
    void Update(double frameTime) override;
    // Whether no run is being re-simulated: runs are fetched, a verdict is
    // being reported, or (unarmed) an invalid run waits for the operator.
    bool IsWaiting();
    void Draw() override;
    // Only the states see the events.
    void OnEvent(Fm3::Event* event) override;
    // The banners go, the game server login is made for the active profile
    // with the developer version text, then runs are fetched.
    void EnterFirstState() override;

    // The next run to check, or a new fetch when none is left.
    void NextGame();
    // The verdict on a run goes to the reporting state; an invalid run is
    // reported only when armed, and always logged.
    void Report(int level, const std::u16string& nickname, int credit, const std::u16string& comment);

    // The game server's answer value of one run, "nickname,claimed
    // ms,credit,race-data text", appended to the runs; a value of fewer
    // than four parts is logged and skipped (false).
    bool AddGame(const std::u16string& value);
    int GetGameCount() const { return games.GetQuantity(); }
    const ValidationGame* GetGame(int index) const { return games[index]; }

    // The ski values of a submitted run's player, as both validation modes
    // check them: each 0 or more, at most 100 together; false without a
    // player.
    static bool SkiPropertiesValid(const RaceData& run);
    // Why a submitted run cannot be re-simulated, the reason the report
    // gives: no run, another race type, a run of another track or weather
    // than the mode checks, another credit, another final time than the
    // claimed one (when one is claimed), invalid ski values. Null for a run
    // fit to race again.
    static const char16_t* RunFault(const RaceData* run, const RaceMode& place, std::int32_t credit,
                                    const std::int32_t* claimedTime);
    // Why a re-simulated run that reached the finish does not bear out the
    // submitted one: another final time than the claimed one, or another
    // time at a checkpoint than the run's data claims (or another number of
    // them). Null when both agree.
    static const char16_t* ResultFault(const RaceData& again, std::int32_t claimedTime, const RaceData& submitted);
    // The run re-simulated alone from its recorded input, followed by the
    // camera in mode 1; null when no racer could be made.
    static Fm3::Avatar* Resimulate(RaceMode& mode, RaceData* run);

    std::int32_t tournamentId;
    std::uint8_t armed;
    // The version text the login sends: the build's developer version.
    Fm3::String versionHash;

private:
    Fm3::Array<ValidationGame*> games;
};
