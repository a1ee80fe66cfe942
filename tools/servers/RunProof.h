#pragma once

#include <optional>
#include <string>

namespace Fm3
{

// What a run's race-data text proves of the result a client claims for it:
// the servers take a result only when the text decodes to a run record
// whose final time is the time claimed, whose player is the account that
// sends it, skiing in the edition its game logged in with, which was raced
// where the game it is sent for is raced (on its track, in its weather, as
// its kind of race) and, where the game is known, whose credit is the
// game's. The record's input is not simulated here: whether the run was
// skied as recorded is the validation's to find.
class RunProof
{
public:
    // The kinds of race the record names (its race type), as the game
    // races them for the servers.
    static constexpr int QualifyingRace = 1;
    static constexpr int TournamentRace = 2;
    static constexpr int CashRace = 3;

    // Where a game is raced.
    struct Place
    {
        int track = 0;
        int weather = 0;
        int raceType = QualifyingRace;
    };

    enum class Fault
    {
        // The text proves the result.
        Proven,
        // The text is no run record (empty, not the text form, or not one
        // that decodes).
        NoRun,
        // The record's final time is not the time claimed.
        OtherTime,
        // The record's player is not the account that sends it.
        OtherPlayer,
        // The record's player skis in another edition than the one the
        // sender's game logged in with (its flag would show).
        OtherEdition,
        // The record was raced on another track, in another weather or as
        // another kind of race than the game it is sent for: it would be
        // ranked and served as a ghost where it was not raced.
        OtherTrack,
        OtherWeather,
        OtherRaceType,
        // The record is the run of another game than the one it is sent
        // for (its credit is not the game's).
        OtherGame,
    };

    // The first fault of the race-data text for the time in ms, the
    // account's nickname (UTF-8), the edition its login named, the place of
    // the game it is sent for and, when given, that game's credit; Proven
    // when it has none.
    static Fault Check(const std::string& data, int claimedTime, const std::string& nickname,
                       const std::string& edition, const Place& place,
                       std::optional<int> credit = std::nullopt);
};

} // namespace Fm3
