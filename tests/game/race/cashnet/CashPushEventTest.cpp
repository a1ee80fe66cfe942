// The pushed messages as the cash mode gets them: the lobby's update with
// its matches and the found opponent, and the number rules of the fields.

#include "CashTestSupport.h"

#include "engine/foundation/core/TextUtils.h"
#include "game/race/cashnet/CashFields.h"
#include "game/race/cashnet/CashPushEventGameAvailable.h"
#include "game/race/cashnet/CashPushEventUpdate.h"

#include <climits>

using namespace CashTesting;

namespace CashPushTesting
{

// Joins the text and the number of a field side by side, so one comparison shows both. Crashes
// sent as "2x" end in "2x/2".
std::string Describe(const CashGameInfo::Player& player)
{
    return Narrow(player.name) + "/" + Narrow(player.status) + "/" + Narrow(player.firstTimeText) + "/" +
           std::to_string(player.firstTime) + "/" + Narrow(player.secondTimeText) + "/" +
           std::to_string(player.secondTime) + "/" + Narrow(player.crashesText) + "/" +
           std::to_string(player.crashes);
}

// One line for the whole match, with the player overload used for both sides.
std::string Describe(const CashGameInfo& match)
{
    return Narrow(match.matchId) + " " + Narrow(match.state) + " " + Narrow(match.ante) + " " +
           Narrow(match.date) + " " + Narrow(match.profit) + " own " + Describe(match.own) + " opponent " +
           Describe(match.opponent);
}

// The ids in list order; an empty id stays in as an empty string, which keeps it distinct from no
// match.
std::vector<std::string> MatchIds(const CashPushEventUpdate& update)
{
    std::vector<std::string> ids;
    for (int i = 0; i < update.matches.GetQuantity(); ++i)
        ids.push_back(Narrow(update.matches[i].matchId));
    return ids;
}

} // namespace CashPushTesting

using namespace CashPushTesting;

// The match list has no count on the wire. Reading goes by index from matchid0 and stops at the
// first missing key or after five matches, so a match behind a gap is not seen.
TEST(CashPushEvent, UpdateReadsTheLobbyAndItsMatchesUpToTheFirstGapOrTheFifth)
{
    struct Case
    {
        const char* what;
        const char* pushed;
        // The ids expected in the event, in order.
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {"no matches", "command=update", {}},
        {"a gap at index 2 ends the list", "command=update&matchid0=a&matchid1=b&matchid3=d", {"a", "b"}},
        {"six matches give five",
         "command=update&matchid0=a&matchid1=b&matchid2=c&matchid3=d&matchid4=e&matchid5=f",
         {"a", "b", "c", "d", "e"}},
        {"none at index 0", "command=update&matchid1=b", {}},
        {"an empty id is an id", "command=update&matchid0=", {""}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const CashPushEventUpdate update(List(c.pushed));
        EXPECT_EQ(MatchIds(update), c.ids);
        // The event keeps the list it was built from, and encoding it gives the pushed text again,
        // including matches that were not read, such as d behind the gap or f as the sixth.
        EXPECT_EQ(Wire(update.list), c.pushed);
    }
}

// The first match sends a distinct value for nearly every key, so a swapped key shows up in the
// comparison; the second leaves out almost everything to show the start values.
TEST(CashPushEvent, UpdateFillsEachFieldFromItsKeyAndLeavesTheMissingOnesAtTheirStart)
{
    // The digit at the end of a key is the index of the ante or match. ante1 is left out on
    // purpose, and toptimeslow is not a number, so it reads as 0.
    const std::string pushed =
        "command=update&balance=12.50&ante0=1.00&ante2=5.00&toptime=83456&toptimefast=70000&toptimeslow=x"
        "&matchid0=m0&state0=won&ma0=2.00&date0=2026-01-02&mp0=+1.80&ms0=finished&os0=crashed&on0=Rival"
        "&mtt0=61000&ott0=62000&mt0=60500&ot0=63000&mc0=3&oc0=1"
        // The second match has its id only, apart from crashes that are no
        // plain number.
        "&matchid1=m1&mc1=2x&oc1=none";
    const CashPushEventUpdate update(List(pushed));
    EXPECT_EQ(update.errorCode, 0);
    EXPECT_EQ(Narrow(update.balance), "12.50");
    EXPECT_EQ(Narrow(update.antes[0]), "1.00");
    EXPECT_EQ(Narrow(update.antes[1]), "");
    EXPECT_EQ(Narrow(update.antes[2]), "5.00");
    EXPECT_EQ(update.topTime, 83456);
    EXPECT_EQ(update.topTimeFast, 70000);
    EXPECT_EQ(update.topTimeSlow, 0);
    // Guards the two index accesses below.
    ASSERT_EQ(update.matches.GetQuantity(), 2);
    // Keys with m belong to the own side and keys with o to the opponent: mtt0 gives the own first
    // time 61000, mt0 the second 60500, ott0 and ot0 the opponent's 62000 and 63000. The time
    // texts stay "-", since the times fill the numbers alone.
    EXPECT_EQ(Describe(update.matches[0]),
              "m0 won 2.00 2026-01-02 +1.80 own -/finished/-/61000/-/60500/3/3 opponent Rival/crashed/-/62000/-/63000/1/1");
    // Without "ms" the own status stays "-", without "mt" the second time 0;
    // the crashes are read as text and as a number.
    EXPECT_EQ(Describe(update.matches[1]), "m1 - - - - own -/-/-/0/-/0/2x/2 opponent -/-/-/0/-/0/none/0");
}

TEST(CashPushEvent, ErrorFieldsOfBothPushesAndTheOffer)
{
    // Without an errorcode the code is 0 and the message stays empty.
    const CashPushEventGameAvailable plain(List("command=gameavailable&acquireid=7&message=Race Rival?"));
    EXPECT_EQ(plain.errorCode, 0);
    EXPECT_EQ(plain.acquireId, 7);
    EXPECT_EQ(Narrow(plain.message), "Race Rival?");
    EXPECT_EQ(Narrow(plain.errorMessage), "");

    // An error does not stop the other fields from being read: the acquire id 8 arrives along with
    // code 300.
    const CashPushEventGameAvailable none(
        List("command=gameavailable&errorcode=300&errormessage=no opponent&errorurl=http://h&acquireid=8"));
    EXPECT_EQ(none.errorCode, 300);
    EXPECT_EQ(Narrow(none.errorMessage), "no opponent");
    EXPECT_EQ(Narrow(none.errorUrl), "http://h");
    EXPECT_EQ(none.acquireId, 8);
    EXPECT_EQ(Narrow(none.message), "");

    const CashPushEventGameAvailable empty(List("command=gameavailable"));
    EXPECT_EQ(empty.acquireId, 0);

    const CashPushEventUpdate update(List("command=update&errorcode=5&errormessage=late"));
    EXPECT_EQ(update.errorCode, 5);
    EXPECT_EQ(Narrow(update.errorMessage), "late");

    // The makers the game installs build the same events.
    std::unique_ptr<Fm3::MmxPushEvent> made(CashPushEventUpdate::Create(List("command=update&matchid0=a")));
    ASSERT_NE(dynamic_cast<CashPushEventUpdate*>(made.get()), nullptr);
    EXPECT_EQ(static_cast<CashPushEventUpdate*>(made.get())->matches.GetQuantity(), 1);
    // Deletes the update event before the pointer takes the new one.
    made.reset(CashPushEventGameAvailable::Create(List("command=gameavailable&acquireid=2")));
    ASSERT_NE(dynamic_cast<CashPushEventGameAvailable*>(made.get()), nullptr);
    EXPECT_EQ(static_cast<CashPushEventGameAvailable*>(made.get())->acquireId, 2);
}

// Two readers with different strictness. ToInt skips leading blanks, stops at the first character
// that is no digit and clamps to the int range. ParseDecimal accepts a text only as a whole, with
// an optional sign and a value that fits.
TEST(CashPushEvent, NumbersFollowTheCLibraryAndOnlyWholeDecimalsPassAsErrorCodes)
{
    struct Case
    {
        const char16_t* text;
        int value;      // as a field is read
        bool decimal;   // a whole decimal
        int parsed;     // its value then
    };
    // "  42x" reads as 42 but is refused as a decimal. 2147483648 is one above INT_MAX, so ToInt
    // clamps it and ParseDecimal refuses it. The last text is a digit outside ASCII, which neither
    // reader takes as a digit.
    const Case cases[] = {
        {u"0", 0, true, 0},
        {u"83456", 83456, true, 83456},
        {u"-12", -12, true, -12},
        {u"+7", 7, true, 7},
        {u"  42x", 42, false, 0},
        {u"\t-3", -3, false, 0},
        {u"x1", 0, false, 0},
        {u"1x", 1, false, 0},
        {u"", 0, false, 0},
        {u"-", 0, false, 0},
        {u"2147483647", INT_MAX, true, INT_MAX},
        {u"-2147483648", INT_MIN, true, INT_MIN},
        {u"2147483648", INT_MAX, false, 0},
        {u"-99999999999999999999", INT_MIN, false, 0},
        {u"\u0661", 0, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Narrow(c.text));
        EXPECT_EQ(CashFields::ToInt(c.text), c.value);
        // Starts at 0, the value expected after a refusal.
        std::int32_t parsed = 0;
        EXPECT_EQ(CashFields::ParseDecimal(c.text, parsed), c.decimal);
        EXPECT_EQ(parsed, c.parsed);
    }
}
