/*
 * Checks the functions that turn typed arguments into a NetworkCommand and those that read an
 * answer's columns back into typed values. Builders are compared by flattening the command into
 * one line of text with Parameters; parsers are fed a command that Answered makes from literal
 * columns. Several tests keep their inputs in tables, so a new input there needs only another
 * entry. Parsers report failure through the return value, and some cases also pin what the outputs
 * hold afterwards.
 */
#include "engine/network/server/ServerCommands.h"
#include "engine/network/server/NetworkCommand.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Fm3;

namespace
{

std::string Narrow(const std::u16string& text)
{
    std::string narrow;
    // A code unit outside ASCII becomes '?', so texts that differ only in such characters compare
    // equal here.
    for (char16_t c : text)
        narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return narrow;
}

// "name=value&..." of the command's parameters.
std::string Parameters(const NetworkCommand& command)
{
    std::string text = command.GetName().GetText();
    // A ":" goes before the first parameter and "&" before later ones; without parameters only the
    // name remains, as in "getregisterdata".
    for (int i = 0; i < command.GetParameterQuantity(); ++i)
        text += std::string(i ? "&" : ":") + command.GetParameterName(i).GetText() + "=" +
                Narrow(command.GetParameterValue(i));
    return text;
}

// Column 0 "Go", column 1 the count, then filler columns.
std::vector<std::u16string> Counted(const char16_t* count, int fillers)
{
    std::vector<std::u16string> columns = {u"Go", count};
    // The new size includes the two leading columns: Counted(u"9", 14) gives 16 columns, enough
    // for two ranking rows of seven.
    columns.resize(static_cast<std::size_t>(2 + fillers), u"7");
    return columns;
}

NetworkCommand Answered(const std::vector<std::u16string>& columns)
{
    NetworkCommand command("x");
    for (const std::u16string& column : columns)
        command.AddColumn(column);
    return command;
}

} // namespace

TEST(ServerCommands, BuildersWriteTheProtocolsNamesInOrder)
{
    // In mode 5 the text is read as minutes and seconds and sent in milliseconds: "1:23.9" is 60 +
    // 23 = 83 seconds, sent as 83000 with the fraction dropped. "35791:24" is 2147484 seconds;
    // times 1000 that passes the int32 maximum by 353, so 2147483647 is sent. Mode 3 passes the
    // text on unchanged, and mode 2 leaves the parameter out.
    struct Case
    {
        std::function<void(NetworkCommand&)> build;
        // The order of the parameters counts too. maxquantity=9 and active=0 are expected although
        // the calls pass no such argument.
        const char* expected;
    } cases[] = {
        {[](NetworkCommand& c) { BuildGetGhostCommand(c, 5, u"1:23.9", 3, 4); },
         "getghost:mode=5&parameter=83000&trackid=3&weatherid=4"},
        {[](NetworkCommand& c) { BuildGetGhostCommand(c, 5, u"90", 3, 4); },
         "getghost:mode=5&parameter=90000&trackid=3&weatherid=4"},
        {[](NetworkCommand& c) { BuildGetGhostCommand(c, 5, u"2:05", 3, 4); },
         "getghost:mode=5&parameter=125000&trackid=3&weatherid=4"},
        // Long numbers hold at the int32 limits; no number at all is 0.
        {[](NetworkCommand& c) { BuildGetGhostCommand(c, 5, u"99999999999:00", 3, 4); },
         "getghost:mode=5&parameter=2147483647&trackid=3&weatherid=4"},
        {[](NetworkCommand& c) { BuildGetGhostCommand(c, 5, u"-99999999999", 3, 4); },
         "getghost:mode=5&parameter=-2147483648&trackid=3&weatherid=4"},
        {[](NetworkCommand& c) { BuildGetGhostCommand(c, 5, u"35791:24", 3, 4); },
         "getghost:mode=5&parameter=2147483647&trackid=3&weatherid=4"},
        {[](NetworkCommand& c) { BuildGetGhostCommand(c, 5, u"inf:-inf", 3, 4); },
         "getghost:mode=5&parameter=0&trackid=3&weatherid=4"},
        {[](NetworkCommand& c) { BuildGetGhostCommand(c, 2, u"ignored", 3, 4); },
         "getghost:mode=2&trackid=3&weatherid=4"},
        {[](NetworkCommand& c) { BuildGetGhostCommand(c, 3, u"Anna", 3, 4); },
         "getghost:mode=3&parameter=Anna&trackid=3&weatherid=4"},
        {[](NetworkCommand& c) { BuildGetGhostCommandForTournament(c, 0, u"", 12); },
         "getghost:mode=0&tournamentid=12"},
        {[](NetworkCommand& c) { BuildNewGameCommand(c, 3, 4); }, "newgame:track=3&weather=4"},
        {[](NetworkCommand& c) { BuildNewGameCommandForTournament(c, 12); }, "newgame:tournamentid=12"},
        {[](NetworkCommand& c) { BuildSendGameCommand(c, 1, "QUJD", 83000, 2, 3, 4, 5, 6, 7); },
         "sendgame:credit=1&data=QUJD&time=83000&fps_sum=2&fps_sum2=3&fps_count=4&phys_sum=5&phys_sum2=6&"
         "phys_count=7"},
        {[](NetworkCommand& c) { BuildGetRankingCommand(c, 3, 4); },
         "getranking:track=3&weather=4&maxquantity=9"},
        {[](NetworkCommand& c) { BuildGetRankingCommandForTournament(c, 12); },
         "getranking:tournamentid=12&maxquantity=9"},
        {[](NetworkCommand& c) { BuildGetFriendsCommand(c, 3, 4); }, "getfriends:track=3&weather=4"},
        {[](NetworkCommand& c) { BuildGetFriendsCommandForTournament(c, 12); }, "getfriends:tournamentid=12"},
        {[](NetworkCommand& c) { BuildQueryPlayersCommand(c, u"An*", 3, 4); },
         "queryplayers:pattern=An*&trackid=3&weatherid=4"},
        {[](NetworkCommand& c) { BuildQueryPlayersCommandForTournament(c, u"An*", 12); },
         "queryplayers:pattern=An*&tournamentid=12"},
        {[](NetworkCommand& c) { BuildSetFriendCommand(c, u"Anna"); }, "setfriend:nick=Anna&active=0"},
        {[](NetworkCommand& c) { BuildGetRegisterDataCommand(c); }, "getregisterdata"},
    };
    for (const Case& c : cases)
    {
        // A used command is filled afresh.
        NetworkCommand command("old");
        // A builder that only appended would leave stale=1 in front of its own parameters and fail
        // the text comparison.
        command.AddParameterInt("stale", 1);
        command.AddColumn(u"stale");
        c.build(command);
        EXPECT_EQ(Parameters(command), c.expected);
        // The flattened text does not show columns, so their removal needs its own check.
        EXPECT_EQ(command.GetColumnQuantity(), 0) << c.expected;
    }
}

TEST(ServerCommands, ParsersCheckTheColumnsTheyNeed)
{
    std::u16string a;
    std::u16string b;
    Array<GhostListEntry> ghosts;
    // Three columns are needed, so two fail. On success the first text argument receives column 1
    // and the later one column 0, the reverse of the column order.
    EXPECT_FALSE(ParseGetGhostResponse(a, Answered({u"t", u"race"}), b, ghosts));
    EXPECT_TRUE(ParseGetGhostResponse(a, Answered({u"t", u"race", u"1,Anna,2,3.5,4"}), b, ghosts));
    EXPECT_EQ(a, u"race");
    EXPECT_EQ(b, u"t");
    ASSERT_EQ(ghosts.GetQuantity(), 1);
    EXPECT_EQ(ghosts[0].name, u"Anna");

    int number = -1;
    float time = -1.0f;
    EXPECT_FALSE(ParseNewGameResponse(Answered({u"12"}), number, time));
    EXPECT_TRUE(ParseNewGameResponse(Answered({u"12", u"600000"}), number, time));
    EXPECT_EQ(number, 12);
    EXPECT_EQ(time, 600000.0f);

    Array<GhostListEntry> first;
    Array<GhostListEntry> second;
    EXPECT_FALSE(ParseTwoListResponse(Answered({}), first, second));
    // One column is enough, and the missing second list stays empty. In the next successful call
    // the ten comma-separated fields of column 1 make two entries of five.
    EXPECT_TRUE(ParseTwoListResponse(Answered({u"1,A,2,3,4"}), first, second));
    EXPECT_EQ(first.GetQuantity(), 1);
    EXPECT_EQ(second.GetQuantity(), 0);
    EXPECT_TRUE(ParseTwoListResponse(Answered({u"", u"1,B,2,3,4,5,C,6,7,8"}), first, second));
    EXPECT_EQ(second.GetQuantity(), 2);

    // Presetting both texts shows that a missing second column leaves its output as it was instead
    // of clearing it.
    a = u"keep";
    b = u"keep";
    EXPECT_FALSE(ParseTwoTextResponse(Answered({}), a, b));
    EXPECT_TRUE(ParseTwoTextResponse(Answered({u"mine"}), a, b));
    EXPECT_EQ(a, u"mine");
    EXPECT_EQ(b, u"keep");

    std::u16string message = u"> ";
    // The parser appends to the text it is given, so the "> " prefix survives. An answer without
    // columns succeeds and adds nothing.
    EXPECT_TRUE(ParseMessageResponse(message, Answered({})));
    EXPECT_TRUE(ParseMessageResponse(message, Answered({u"Qualifying", u"starts now"})));
    EXPECT_EQ(message, u"> Qualifying<br/>starts now");
}

TEST(ServerCommands, RegisterDataNeedsEightColumnsAndKeepsTheYearOfTheDate)
{
    const std::vector<std::u16string> columns = {u"Anna",       u"1", u"Berg", u"a@b.de",
                                                 u"2007-12-05", u"2", u"DE",   u"3"};
    RegisterData data;
    // Seven columns are one short of the required eight. The digit in a field's name is the index
    // of its column; the year comes from column 4.
    EXPECT_FALSE(ParseRegisterDataResponse(Answered({columns.begin(), columns.begin() + 7}), data));
    ASSERT_TRUE(ParseRegisterDataResponse(Answered(columns), data));
    EXPECT_EQ(data.text0, u"Anna");
    EXPECT_EQ(data.number1, 1);
    EXPECT_EQ(data.text2, u"Berg");
    EXPECT_EQ(data.text3, u"a@b.de");
    EXPECT_EQ(data.year, u"2007");
    EXPECT_EQ(data.number5, 2);
    EXPECT_EQ(data.text6, u"DE");
    EXPECT_EQ(data.number7, 3);
    // The e-mail choice in a ninth column, -1 without one.
    EXPECT_EQ(data.number8, -1);
    std::vector<std::u16string> withInfo = columns;
    withInfo.push_back(u"6");
    ASSERT_TRUE(ParseRegisterDataResponse(Answered(withInfo), data));
    EXPECT_EQ(data.number8, 6);
    // "2007-12-05" is reduced to the part before its first dash; a value without a dash is kept
    // whole.
    std::vector<std::u16string> undated = columns;
    undated[4] = u"1999";
    ASSERT_TRUE(ParseRegisterDataResponse(Answered(undated), data));
    EXPECT_EQ(data.year, u"1999");
}

TEST(ServerCommands, RankingRowsAreCompleteGroupsOfSevenAfterAPositiveCount)
{
    // The count in column 1 only has to be positive; the number of rows follows from the columns
    // present. Count 9 with 16 columns gives (16 - 2) / 7 = 2 rows. The first case has 12 columns,
    // so 10 / 7 gives 1 row and three columns are left over.
    struct Case
    {
        const char* name;
        std::vector<std::u16string> columns;
        bool result;
        int rows;
        // Column 0 is stored even when the count makes the parser return false; with no columns at
        // all the message becomes "ok".
        std::u16string message;
    } cases[] = {
        {"one row, partial group ignored",
         {u"Go", u"1", u"r", u"1", u"2", u"Anna", u"3", u"4", u"5", u"x", u"y", u"z"},
         true,
         1,
         u"Go"},
        {"count 0 reads nothing", Counted(u"0", 20), false, 0, u"Go"},
        {"negative count reads nothing", Counted(u"-2", 14), false, 0, u"Go"},
        {"no columns", {}, false, 0, u"ok"},
        {"two rows", Counted(u"9", 14), true, 2, u"Go"},
    };
    for (const Case& c : cases)
    {
        std::u16string message;
        Array<RankingRow> rows;
        EXPECT_EQ(ParseRankingRowsResponse(message, Answered(c.columns), rows), c.result) << c.name;
        EXPECT_EQ(rows.GetQuantity(), c.rows) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }
    // Each column holds a different value, so a swapped field would show. The name is the fourth
    // column of a group, between the second and the third number.
    std::u16string message;
    Array<RankingRow> rows;
    ParseRankingRowsResponse(message, Answered({u"Go", u"1", u"r", u"1", u"2", u"Anna", u"3", u"4", u"5"}),
                             rows);
    ASSERT_EQ(rows.GetQuantity(), 1);
    EXPECT_STREQ(rows[0].text.GetText(), "r");
    EXPECT_EQ(rows[0].first, 1);
    EXPECT_EQ(rows[0].second, 2);
    EXPECT_EQ(rows[0].name, u"Anna");
    EXPECT_EQ(rows[0].third, 3);
    EXPECT_EQ(rows[0].fourth, 4);
    EXPECT_EQ(rows[0].fifth, 5);
}

TEST(ServerCommands, SendGameListReadsOnlyTheColumnsPresent)
{
    // The list starts at column 2 and ends at the count or the last column, whichever comes first:
    // count 5 with two entries present gives 2. At least three columns are required, so count 1
    // with no entry fails, while count 0 with a spare column succeeds with an empty list.
    struct Case
    {
        const char* name;
        std::vector<std::u16string> columns;
        bool result;
        std::vector<std::string> list;
    } cases[] = {
        {"count larger than the columns", {u"done", u"5", u"a", u"b"}, true, {"a", "b"}},
        {"count smaller", {u"done", u"1", u"a", u"b"}, true, {"a"}},
        {"count 0", {u"done", u"0", u"a"}, true, {}},
        {"negative count", {u"done", u"-1", u"a"}, false, {}},
        {"too few columns", {u"done", u"1"}, false, {}},
    };
    for (const Case& c : cases)
    {
        std::u16string text;
        Array<std::u16string> list;
        EXPECT_EQ(ParseTextListResponse(Answered(c.columns), text, list), c.result) << c.name;
        std::vector<std::string> read;
        for (int i = 0; i < list.GetQuantity(); ++i)
            read.push_back(Narrow(list[i]));
        EXPECT_EQ(read, c.list) << c.name;
    }
}
