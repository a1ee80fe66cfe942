#pragma once

#include "tools/servers/RunProof.h"

#include <string>
#include <vector>

namespace Fm3
{

// The texts the loopback servers put into their answers for a player to
// read, in the language the game names in its requests ("de" German, any
// other English), and amounts in that language's form ("1,00" in German).
// Texts are UTF-8; "%1", "%2" stand for the arguments (a text may leave one
// out: the stored run names its time in ms, and in German as a race time).
class AnswerTexts
{
public:
    enum class Id
    {
        QualifyingOpen,
        QualifyingLuck,
        Tournaments,
        RunStored,
        WrongLogin,
        RaceAgainst,
        NoOpponentNow,
        NoOpponentFound,
        YouWon,
        YouLost,
        MatchWon,
        MatchLost,
        MatchInvalid,
        RunFinished,
        RunGaveUp,
        StakeRefused,
        // Refused requests: the game shows these as they come.
        NotLoggedIn,
        UnknownNickname,
        WrongPassword,
        InvalidVersion,
        InvalidEdition,
        IllegalTimestamp,
        UnknownCommand,
        OperatorsOnly,
        UnknownPlayer,
        NoOpenTournament,
        UnknownTrack,
        InvalidCredit,
        InvalidTime,
        // A run whose race data do not prove the result claimed.
        RunNotReadable,
        RunOtherTime,
        RunOtherPlayer,
        RunOtherEdition,
        RunOtherGame,
        RunOtherTrack,
        RunOtherWeather,
        RunOtherRaceType,
        UnknownGhostMode,
        UnknownGame,
        InvalidAdvertising,
        NotStored,
    };

    static std::string Text(Id id, const std::string& language, const std::vector<std::string>& arguments = {});
    // An amount text of the servers ("12.50", "-1.00") in the language's form.
    static std::string Amount(const std::string& amount, const std::string& language);
    // A race time in ms as the game writes times in every language:
    // "1:23.456".
    static std::string RaceTime(int milliseconds);
    // A tournament's title in the language: the demo edition's tournaments
    // have German titles of their own; any other keeps its title.
    static std::string TournamentTitle(const std::string& name, const std::string& title,
                                       const std::string& language);
    // A match state word or run status the platform keeps ("won", "lost",
    // "invalid", "finished", "gave up") as the player reads it; other words
    // unchanged.
    static std::string StateWord(const std::string& word, const std::string& language);
    // The text that refuses a run for the fault of its race data.
    static Id RunRefusal(RunProof::Fault fault);
};

} // namespace Fm3
