/*
 * Translates between the game's values and the commands of the server. Each builder assigns a
 * fresh NetworkCommand to the caller's object and then adds the parameters, so the object can be
 * used again for another command. The parsers go the other way: they check the column count first
 * and then read the columns by fixed position. Most commands about a track come in two forms, one
 * with track and weather and one with a tournament number instead. The parameter names are not
 * uniform between commands, so they cannot be shared blindly.
 */
#include "engine/network/server/ServerCommands.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/network/server/NetworkCommand.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace Fm3
{

namespace
{

// A decimal fraction cut toward zero to a whole number (C atof rules),
// kept in floating point: the text may be any length.
double WholePart(std::u16string_view text)
{
    std::string ascii;
    WideToAscii(ascii, text);
    // atof reads the leading number and ignores what follows it; text without a number gives 0. So
    // "12.7" becomes 12, "-3.9" becomes -3 and an empty text 0.
    return std::trunc(std::atof(ascii.c_str()));
}

// Milliseconds held at the int32 limits; a text that is no number at all
// ("nan", or infinities of both signs added) counts as 0.
int SaturatedMilliseconds(double milliseconds)
{
    // This test has to come first: every comparison with NaN is false, so NaN would pass both
    // limits and reach the cast, which is undefined for it.
    if (std::isnan(milliseconds))
        return 0;
    // Both limits are exact in a double. Values at or beyond them are answered here because
    // casting a double outside the int range is undefined.
    if (milliseconds >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (milliseconds <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<int>(milliseconds);
}

} // namespace

void SetGhostModeParameters(const std::u16string& parameter, int mode, NetworkCommand& command)
{
    command.AddParameterInt("mode", mode);
    if (mode <= 2)
        return;
    if (mode != 5)
    {
        command.AddParameter("parameter", parameter);
        return;
    }
    // "1:30.9" gives 1 * 60000 + 30 * 1000 = 90000 and "45" gives 45000. Each part is cut to a
    // whole number before it is scaled, so fractions of a second or minute are lost.
    const std::size_t colon = parameter.find(u':');
    double milliseconds = 0.0;
    if (colon == std::u16string::npos)
    {
        milliseconds = WholePart(parameter) * 1000.0;
    }
    else
    {
        const std::u16string_view text(parameter);
        // Only the first colon divides the text. In "1:30:20" the second part is "30:20", of which
        // WholePart reads 30.
        milliseconds =
            WholePart(text.substr(0, colon)) * 60000.0 + WholePart(text.substr(colon + 1)) * 1000.0;
    }
    command.AddParameterInt("parameter", SaturatedMilliseconds(milliseconds));
}

// The keys here are "trackid" and "weatherid", as in "queryplayers"; "newgame", "getranking" and
// "getfriends" use "track" and "weather" for the same pair.
void BuildGetGhostCommand(NetworkCommand& command, int mode, const std::u16string& parameter, int track,
                          int weather)
{
    command = NetworkCommand("getghost");
    SetGhostModeParameters(parameter, mode, command);
    command.AddParameterInt("trackid", track);
    command.AddParameterInt("weatherid", weather);
}

// The mode parameters are added before the tournament number, which takes the place of both track
// and weather.
void BuildGetGhostCommandForTournament(NetworkCommand& command, int mode, const std::u16string& parameter,
                                       int tournament)
{
    command = NetworkCommand("getghost");
    SetGhostModeParameters(parameter, mode, command);
    command.AddParameterInt("tournamentid", tournament);
}

void BuildNewGameCommand(NetworkCommand& command, int track, int weather)
{
    command = NetworkCommand("newgame");
    command.AddParameterInt("track", track);
    command.AddParameterInt("weather", weather);
}

void BuildNewGameCommandForTournament(NetworkCommand& command, int tournament)
{
    command = NetworkCommand("newgame");
    command.AddParameterInt("tournamentid", tournament);
}

// The data goes in as a String through AddParameterString, unlike the UTF-16 texts of the other
// builders. The two groups of statistics have the same shape: sum, sum2 and count.
void BuildSendGameCommand(NetworkCommand& command, int credit, const String& data, int time, int fpsSum,
                          int fpsSum2, int fpsCount, int physicsSum, int physicsSum2, int physicsCount)
{
    command = NetworkCommand("sendgame");
    command.AddParameterInt("credit", credit);
    command.AddParameterString("data", data);
    command.AddParameterInt("time", time);
    command.AddParameterInt("fps_sum", fpsSum);
    command.AddParameterInt("fps_sum2", fpsSum2);
    command.AddParameterInt("fps_count", fpsCount);
    command.AddParameterInt("phys_sum", physicsSum);
    command.AddParameterInt("phys_sum2", physicsSum2);
    command.AddParameterInt("phys_count", physicsCount);
}

void BuildGetRankingCommand(NetworkCommand& command, int track, int weather)
{
    command = NetworkCommand("getranking");
    command.AddParameterInt("track", track);
    command.AddParameterInt("weather", weather);
    // Both ranking builders send the same fixed quantity, so a change here belongs in the
    // tournament form too.
    command.AddParameterInt("maxquantity", 9);
}

void BuildGetRankingCommandForTournament(NetworkCommand& command, int tournament)
{
    command = NetworkCommand("getranking");
    command.AddParameterInt("tournamentid", tournament);
    command.AddParameterInt("maxquantity", 9);
}

void BuildGetFriendsCommand(NetworkCommand& command, int track, int weather)
{
    command = NetworkCommand("getfriends");
    command.AddParameterInt("track", track);
    command.AddParameterInt("weather", weather);
}

void BuildGetFriendsCommandForTournament(NetworkCommand& command, int tournament)
{
    command = NetworkCommand("getfriends");
    command.AddParameterInt("tournamentid", tournament);
}

void BuildQueryPlayersCommand(NetworkCommand& command, const std::u16string& pattern, int track, int weather)
{
    command = NetworkCommand("queryplayers");
    command.AddParameter("pattern", pattern);
    command.AddParameterInt("trackid", track);
    command.AddParameterInt("weatherid", weather);
}

void BuildQueryPlayersCommandForTournament(NetworkCommand& command, const std::u16string& pattern,
                                           int tournament)
{
    command = NetworkCommand("queryplayers");
    command.AddParameter("pattern", pattern);
    command.AddParameterInt("tournamentid", tournament);
}

// Sends "active" as 0 in every case; the caller has no parameter to choose another value.
void BuildSetFriendCommand(NetworkCommand& command, const std::u16string& nickname)
{
    command = NetworkCommand("setfriend");
    command.AddParameter("nick", nickname);
    command.AddParameterInt("active", 0);
}

void BuildGetRegisterDataCommand(NetworkCommand& command)
{
    command = NetworkCommand("getregisterdata");
}

bool ParseGetGhostResponse(std::u16string& raceData, const NetworkCommand& command, std::u16string& text,
                           Array<GhostListEntry>& ghosts)
{
    // The count is checked before anything is written, so a short answer leaves all three outputs
    // as they were.
    if (command.GetColumnQuantity() < 3)
        return false;
    text = command.GetColumnText(0);
    raceData = command.GetColumnText(1);
    ParseGhostList(command.GetColumnText(2), ghosts);
    return true;
}

bool ParseNewGameResponse(const NetworkCommand& command, int& gameNumber, float& time)
{
    if (command.GetColumnQuantity() < 2)
        return false;
    gameNumber = command.GetColumnInt(0);
    time = static_cast<float>(command.GetColumnInt(1));
    return true;
}

// Appends to the list without clearing it, so entries the caller left there stay in front. The
// text is already replaced when a negative count makes the result false.
bool ParseTextListResponse(const NetworkCommand& command, std::u16string& text, Array<std::u16string>& list)
{
    if (command.GetColumnQuantity() < 3)
        return false;
    text = command.GetColumnText(0);
    const int count = command.GetColumnInt(1);
    if (count < 0)
        return false;
    // Both the count and the columns present end the loop. With 5 columns a count of 2 takes
    // columns 2 and 3, and a count of 9 takes columns 2, 3 and 4.
    for (int i = 2; i < command.GetColumnQuantity() && i - 2 < count; ++i)
        list.Append(command.GetColumnText(i));
    return true;
}

bool ParseTwoListResponse(const NetworkCommand& command, Array<GhostListEntry>& first,
                          Array<GhostListEntry>& second)
{
    if (command.GetColumnQuantity() < 1)
        return false;
    ParseGhostList(command.GetColumnText(0), first);
    // Without a second column the second list is not touched, so a caller that reuses its list
    // keeps the earlier entries.
    if (command.GetColumnQuantity() > 1)
        ParseGhostList(command.GetColumnText(1), second);
    return true;
}

bool ParseTwoTextResponse(const NetworkCommand& command, std::u16string& first, std::u16string& second)
{
    if (command.GetColumnQuantity() < 1)
        return false;
    first = command.GetColumnText(0);
    // A missing second column leaves second with the value the caller passed in, not with an empty
    // text.
    if (command.GetColumnQuantity() > 1)
        second = command.GetColumnText(1);
    return true;
}

bool ParseRegisterDataResponse(const NetworkCommand& command, RegisterData& data)
{
    if (command.GetColumnQuantity() < 8)
        return false;
    data.text0 = command.GetColumnText(0);
    data.number1 = command.GetColumnInt(1);
    data.text2 = command.GetColumnText(2);
    data.text3 = command.GetColumnText(3);
    const std::u16string date = command.GetColumnText(4);
    // When there is no '-', find returns npos and substr keeps the whole text.
    data.year = date.substr(0, date.find(u'-'));
    data.number5 = command.GetColumnInt(5);
    data.text6 = command.GetColumnText(6);
    data.number7 = command.GetColumnInt(7);
    // The minimum of 8 covers columns 0 to 7; the ninth is optional, and the -1 is assigned
    // explicitly so that a reused data object does not keep an old number.
    data.number8 = command.GetColumnQuantity() > 8 ? command.GetColumnInt(8) : -1;
    return true;
}

// Adds to the message instead of replacing it: "x" with the columns "a" and "b" becomes
// "xa<br/>b".
bool ParseMessageResponse(std::u16string& message, const NetworkCommand& command)
{
    if (command.GetColumnQuantity() > 0)
        message += command.GetColumnText(0);
    if (command.GetColumnQuantity() > 1)
    {
        message += u"<br/>";
        message += command.GetColumnText(1);
    }
    return true;
}

bool ParseRankingRowsResponse(std::u16string& message, const NetworkCommand& command, Array<RankingRow>& rows)
{
    message = command.GetColumnQuantity() > 0 ? command.GetColumnText(0) : std::u16string(u"ok");
    if (command.GetColumnInt(1) > 0)
    {
        // Column 1 only switches the rows on; how many are read depends on the columns present.
        // With 16 columns rows start at 2 and 9, since 9 + 7 = 16; with 15 the second group is
        // incomplete and is left out.
        for (int first = 2; first + 7 <= command.GetColumnQuantity(); first += 7)
        {
            RankingRow row;
            row.text = command.GetColumnString(first);
            row.first = command.GetColumnInt(first + 1);
            row.second = command.GetColumnInt(first + 2);
            row.name = command.GetColumnText(first + 3);
            row.third = command.GetColumnInt(first + 4);
            row.fourth = command.GetColumnInt(first + 5);
            row.fifth = command.GetColumnInt(first + 6);
            rows.Append(row);
        }
    }
    // Rows are appended, so rows that were in the list before the call also make this true.
    return rows.GetQuantity() > 0;
}

} // namespace Fm3
