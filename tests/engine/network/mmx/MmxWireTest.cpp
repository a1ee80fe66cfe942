/*
 * Checks the text format of the game's messages without a network. MmxNameValueList turns pairs
 * into one escaped line and back, and MmxBatchRequest joins one such line per request and hands
 * the answer's lines back in the same order. The batch tests also follow the batch's state from
 * new to sent to answered or failed, and use CountedRequest's counter to see when requests are
 * destroyed.
 */
#include "MmxTestSupport.h"

#include "engine/foundation/log/ServiceLogCategories.h"

using namespace Fm3;
using namespace MmxTest;

namespace
{

// Matches whole lines only; captured lines carry the category in front, as in "|network|text".
bool HasLine(const CapturedLog& log, const std::string& line)
{
    for (const std::string& l : log.lines)
    {
        if (l == "|network|" + line)
            return true;
    }
    return false;
}

// A batch of plain requests with the given commands.
void Fill(MmxBatchRequest& batch, std::initializer_list<const char*> commands, ModeState* owner = nullptr)
{
    // The batch takes over each request, so nothing here deletes them.
    for (const char* command : commands)
        batch.Add(new CountedRequest(owner, command));
}

} // namespace

TEST(MmxNameValueListTest, EveryEscapedCharacterSurvivesTheRoundTrip)
{
    MmxNameValueList list;
    list.AddString("command", "login");
    list.Add("a&b=c", u"x&y=z;w\nv\\u");
    list.Add("nick", u"J\u00f6rg \u20ac");
    list.Add("empty", u"");

    // An escape is a backslash and the character's decimal code: & is 38, = is 61, ; is 59, a
    // newline is 10 and the backslash itself 92. Letters outside ASCII stay as UTF-8 in values.
    const std::string wire = Wire(list);
    EXPECT_EQ(wire,
              "command=login&a\\38b\\61c=x\\38y\\61z\\59w\\10v\\92u&nick=J\xc3\xb6rg \xe2\x82\xac&empty=");
    EXPECT_EQ(wire.find('\n'), std::string::npos);

    const MmxNameValueList decoded(MuxTest::Bytes(wire));
    ASSERT_EQ(decoded.GetQuantity(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_STREQ(decoded.GetName(i).GetText(), list.GetName(i).GetText());
        EXPECT_EQ(decoded.GetValueAt(i), list.GetValueAt(i));
    }
    EXPECT_TRUE(decoded.HasName("a&b=c"));
    EXPECT_EQ(decoded.GetValue("nick"), u"J\u00f6rg \u20ac");
    EXPECT_FALSE(decoded.HasName("missing"));
    // A missing name and an empty value both read as an empty string, so only HasName tells them
    // apart.
    EXPECT_EQ(decoded.GetValue("missing"), u"");
}

TEST(MmxNameValueListTest, FirstPairOfANameCountsAndEncodeReplacesTheOutput)
{
    MmxNameValueList list;
    list.AddString("k", "1");
    list.AddString("k", "2");
    // Both pairs are kept and encoded, but a lookup by name stops at the first.
    EXPECT_EQ(list.GetValue("k"), u"1");

    ByteArray out = MuxTest::Bytes("old content");
    list.Encode(out);
    EXPECT_EQ(MuxTest::Text(out), "k=1&k=2");
    MmxNameValueList().Encode(out);
    EXPECT_EQ(out.GetQuantity(), 0);
}

TEST(MmxNameValueListTest, DecodeFailuresKeepThePairsBeforeThem)
{
    struct Case
    {
        std::string wire;
        int pairsKept;
        const char* error;
    };
    // Pairs are added as they are parsed, so a fault in the second leaves the first in the list.
    // Bad UTF-8 is the exception: the whole line is checked before any pair is read, so even a=1
    // is lost.
    const Case cases[] = {
        {"", 0, "Could not decode response, expected name=value pair"},
        {"a=1&b", 1, "Could not decode response, expected name=value pair"},
        {"a=1&b=2=3", 1, "Could not decode response, expected name=value pair"},
        {"a=1&&c=3", 1, "Could not decode response, expected name=value pair"},
        {"a=1&b=\\99", 1, "Could not decode name/value strings"},
        {"a=1&b=x\\", 1, "Could not decode name/value strings"},
        {"a=1&\xc3\xa9=2", 1, "Could not decode name/value strings"},
        {"a=1&b=\xff", 0, "response not Utf8 coded"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.wire);
        CapturedLog log;
        MmxNameValueList list;
        EXPECT_FALSE(list.Decode(MuxTest::Bytes(c.wire)));
        EXPECT_EQ(list.GetQuantity(), c.pairsKept);
        EXPECT_TRUE(HasLine(log, c.error)) << log.All();
    }

    MmxNameValueList appended;
    appended.AddString("first", "0");
    // Decode appends to what the list holds, and an empty value or an empty name is legal: one
    // pair before plus "a=" and "=b" makes three.
    EXPECT_TRUE(appended.Decode(MuxTest::Bytes("a=&=b")));
    ASSERT_EQ(appended.GetQuantity(), 3);
    EXPECT_STREQ(appended.GetName(2).GetText(), "");
    EXPECT_EQ(appended.GetValueAt(2), u"b");
}

class MmxBatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        level = NetworkLogCategory.GetLevel();
        // The tests look for network lines in the log, so the level is raised for their time and
        // put back in TearDown.
        NetworkLogCategory.SetLevel(3);
        CountedRequest::alive = 0;
    }
    void TearDown() override
    {
        NetworkLogCategory.SetLevel(level);
        // Runs after the test body's batches are gone, so a request that nobody deleted shows up
        // here.
        EXPECT_EQ(CountedRequest::alive, 0);
    }

    CapturedLog log;
    int level = 1;
};

TEST_F(MmxBatchTest, ThreeRequestsEncodeToThreeLinesAndTheBatchCountsAsSent)
{
    MmxBatchRequest batch;
    Fill(batch, {"a", "b", "c"});
    // A newline separates requests on the wire, so one inside a value must leave as \10 or the
    // server would see a fourth line.
    batch.GetRequest(1)->GetRequestList().Add("text", u"two\nlines");
    EXPECT_EQ(batch.GetState(), MmxBatchRequest::StateNew);

    ByteArray out = MuxTest::Bytes("stale");
    batch.Encode(out);
    EXPECT_EQ(MuxTest::Text(out), "command=a\ncommand=b&text=two\\10lines\ncommand=c");
    EXPECT_EQ(batch.GetState(), MmxBatchRequest::StateSent);

    MmxBatchRequest empty;
    empty.Encode(out);
    EXPECT_EQ(out.GetQuantity(), 0);
    EXPECT_EQ(empty.GetState(), MmxBatchRequest::StateSent);
}

TEST_F(MmxBatchTest, AnswerNeedsExactlyOneLinePerRequest)
{
    struct Case
    {
        std::string body;
        bool good;
        const char* error;
    };
    // Separators decide the count: "\n\n" is three empty lines and answers three requests, while a
    // newline after r=3 opens a fourth line and fails the batch. "not a pair" passes because
    // CountedRequest ignores the parser's verdict.
    const Case cases[] = {
        {"r=1\nr=2\nr=3", true, nullptr},
        {"\n\n", true, nullptr},
        {"r=1\n\nnot a pair", true, nullptr},
        {"r=1\nr=2", false, "Not all commands have been answered"},
        {"r=1\nr=2\nr=3\nr=4", false, "Got more response lines than commands sent"},
        {"r=1\nr=2\nr=3\n", false, "Got more response lines than commands sent"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.body);
        log.lines.clear();
        MmxBatchRequest batch;
        Fill(batch, {"a", "b", "c"});
        ByteArray out;
        batch.Encode(out);
        EXPECT_EQ(batch.Decode(MuxTest::Bytes(c.body)), c.good);
        EXPECT_EQ(batch.GetState(), c.good ? MmxBatchRequest::StateAnswered : MmxBatchRequest::StateFailed);
        if (c.error)
        {
            EXPECT_TRUE(HasLine(log, c.error)) << log.All();
        }
    }

    // The lines reach their requests in order.
    MmxBatchRequest batch;
    Fill(batch, {"a", "b"});
    // This batch was never encoded; Decode takes an answer in the new state too.
    ASSERT_TRUE(batch.Decode(MuxTest::Bytes("r=1\nr=2")));
    EXPECT_EQ(batch.GetRequest(0)->GetResponseList().GetValue("r"), u"1");
    EXPECT_EQ(batch.GetRequest(1)->GetResponseList().GetValue("r"), u"2");

    // A request whose parser refuses its line fails the batch.
    MmxBatchRequest refused;
    refused.Add(new CountedRequest(nullptr, "a"));
    refused.Add(new CountedRequest(nullptr, "b", false));
    EXPECT_FALSE(refused.Decode(MuxTest::Bytes("r=1\nr=2")));
    EXPECT_EQ(refused.GetState(), MmxBatchRequest::StateFailed);
}

TEST_F(MmxBatchTest, BatchOwnsItsRequestsAndRefusesOnesAddedAfterSending)
{
    {
        MmxBatchRequest batch;
        Fill(batch, {"a", "b"});
        EXPECT_EQ(CountedRequest::alive, 2);
        ByteArray out;
        batch.Encode(out);
        // A refused request is deleted by Add, not handed back: the count of living requests stays
        // at 2, and the caller must not touch the pointer again.
        EXPECT_FALSE(batch.Add(new CountedRequest(nullptr, "late")));
        EXPECT_EQ(batch.GetRequestCount(), 2);
        EXPECT_EQ(CountedRequest::alive, 2);
        EXPECT_TRUE(HasLine(log, "MmxBatchRequest::Add() batch already sent (state 1), request dropped"));
    }
    EXPECT_EQ(CountedRequest::alive, 0);
    EXPECT_TRUE(HasLine(log, "~MmxBatchRequest()"));
}

TEST_F(MmxBatchTest, ResponsesGoOutOnlyForAnAnsweredBatch)
{
    MmxBatchRequest batch;
    Fill(batch, {"a"});
    // In the new state the call only logs and keeps the request, so the same batch can still be
    // decoded below.
    batch.OnServerResponse(nullptr);
    EXPECT_TRUE(HasLine(log, "MmxBatchRequest::OnServerResponse() wrong state for server-response (0)"));
    EXPECT_EQ(CountedRequest::alive, 1);

    ASSERT_TRUE(batch.Decode(MuxTest::Bytes("r=1")));
    batch.OnServerResponse(nullptr);
    // Delivering the answer also releases the requests, so pointers taken from the batch before
    // this call are dead afterwards.
    EXPECT_EQ(CountedRequest::alive, 0);
    EXPECT_EQ(batch.GetRequest(0), nullptr);
}
