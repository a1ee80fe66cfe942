#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "engine/runtime/app/GhostList.h"

#include <cstdint>
#include <string>

namespace Fm3
{

class NetworkCommand;

// The commands of the game server: builders fill the command they are given
// (name and parameters in sending order), parsers read the answer columns
// of an answered command and say whether it had enough of them. A parser
// that finds too few leaves its outputs as far as they were filled.

// One row of a tournament ranking, in the order of its seven columns.
struct RankingRow
{
    String text;
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::u16string name;
    std::int32_t third = 0;
    std::int32_t fourth = 0;
    std::int32_t fifth = 0;
};

// The fields of the registration-data dialog, in the order of the answer.
struct RegisterData
{
    std::u16string text0;
    std::int32_t number1 = 0;
    std::u16string text2;
    std::u16string text3;
    // Column 4 cut before its first '-': the year of a date.
    std::u16string year;
    std::int32_t number5 = 0;
    std::u16string text6;
    std::int32_t number7 = 0;
    // Column 8 when the server sends it; -1 without.
    std::int32_t number8 = -1;
};

// Appends "mode" and, for a mode above 2, "parameter": for mode 5 the time
// text (minutes, ':', seconds; without ':' seconds only) in milliseconds,
// for the others the text itself.
void SetGhostModeParameters(const std::u16string& parameter, int mode, NetworkCommand& command);

void BuildGetGhostCommand(NetworkCommand& command, int mode, const std::u16string& parameter, int track,
                          int weather);
void BuildGetGhostCommandForTournament(NetworkCommand& command, int mode, const std::u16string& parameter,
                                       int tournament);
void BuildNewGameCommand(NetworkCommand& command, int track, int weather);
void BuildNewGameCommandForTournament(NetworkCommand& command, int tournament);
// data is the run's race-data text.
void BuildSendGameCommand(NetworkCommand& command, int credit, const String& data, int time, int fpsSum,
                          int fpsSum2, int fpsCount, int physicsSum, int physicsSum2, int physicsCount);
void BuildGetRankingCommand(NetworkCommand& command, int track, int weather);
void BuildGetRankingCommandForTournament(NetworkCommand& command, int tournament);
void BuildGetFriendsCommand(NetworkCommand& command, int track, int weather);
void BuildGetFriendsCommandForTournament(NetworkCommand& command, int tournament);
void BuildQueryPlayersCommand(NetworkCommand& command, const std::u16string& pattern, int track, int weather);
void BuildQueryPlayersCommandForTournament(NetworkCommand& command, const std::u16string& pattern,
                                           int tournament);
void BuildSetFriendCommand(NetworkCommand& command, const std::u16string& nickname);
void BuildGetRegisterDataCommand(NetworkCommand& command);

// "getghost": raceData = column 1 (empty without a ghost), text = column 0,
// column 2 into the ghost list. Needs 3 columns.
bool ParseGetGhostResponse(std::u16string& raceData, const NetworkCommand& command, std::u16string& text,
                           Array<GhostListEntry>& ghosts);
// "newgame": the game's number and its deadline in milliseconds. Needs 2.
bool ParseNewGameResponse(const NetworkCommand& command, int& gameNumber, float& time);
// "sendgame": column 0, then a count and as many of the texts after it as
// exist. Needs 3 columns and a count that is not negative.
bool ParseTextListResponse(const NetworkCommand& command, std::u16string& text, Array<std::u16string>& list);
// "getranking", "queryplayers": column 0 into first, column 1 (when there)
// into second. Needs 1.
bool ParseTwoListResponse(const NetworkCommand& command, Array<GhostListEntry>& first,
                          Array<GhostListEntry>& second);
// "getfriends": column 0, and column 1 when there. Needs 1.
bool ParseTwoTextResponse(const NetworkCommand& command, std::u16string& first, std::u16string& second);
// "getregisterdata". Needs 8.
bool ParseRegisterDataResponse(const NetworkCommand& command, RegisterData& data);
// "startqualifyingmode": appends column 0 and "<br/>" and column 1 as far as
// they exist; always true.
bool ParseMessageResponse(std::u16string& message, const NetworkCommand& command);
// "starttournamentmode": message "ok" or column 0; with a number above 0 in
// column 1 the complete groups of seven columns from column 2 on become
// rows. True when the list holds any row.
bool ParseRankingRowsResponse(std::u16string& message, const NetworkCommand& command,
                              Array<RankingRow>& rows);

} // namespace Fm3
