/*
 * Checks the session against a loopback server that returns fixed replies, so the tests can pin
 * down the exact lines sent and how each reply reaches the caller. A test scripts one reply per
 * batch, sends a request, pumps the client until the events have arrived and only then reads
 * requests, answers and application state. The session adds its own lines around the caller's
 * commands, "authorize" in front and pending statistics behind, and must keep their results apart
 * from the caller's.
 */
#include "ServerTestSupport.h"

#include "engine/foundation/codec/Codecs.h"
#include "engine/foundation/codec/PackedBytes.h"
#include "engine/network/server/ServerCommands.h"

using namespace Fm3;
using namespace ServerTest;

namespace
{

using Server = LoopbackHttpServer;

// Answers every query with "no such setting", so requests go straight to the loopback port.
bool NoProxySetting(const char*, std::string&)
{
    return false;
}

// The game's session against the loopback game server, logged in.
class GameSessionTest : public ServerFixture
{
protected:
    // Starts no server and sets no address: a test does so through Serve or with a server of its
    // own, or leaves it out to have the batch given up.
    void SetUp() override
    {
        ServerFixture::SetUp();
        SetInternetSettingSource(&NoProxySetting);
        session = std::make_unique<GameSession>(&client, &application);
        session->SetLogin("full", "de", u"Sk\u00efer", "pwdigest", "legacydigest", "1.2.3");
        application.session = session.get();
    }

    // The application's raw pointer is cleared before the session it points to is destroyed.
    void TearDown() override
    {
        application.session = nullptr;
        session.reset();
        ServerFixture::TearDown();
    }

    // Starts the game server with one reply per batch.
    void Serve(const std::vector<std::string>& replies)
    {
        for (const std::string& reply : replies)
            game.AddScript(BatchCodec::Reply(reply));
        ASSERT_TRUE(game.Start());
        // The address can be set only now, since the port is known once the server runs.
        client.SetServer("127.0.0.1", game.GetPort(), "/qv47/server");
    }

    // The command lines of each batch the server read.
    std::vector<std::vector<std::string>> Batches()
    {
        // Each batch begins with "authorize" at index 0, so the caller's first command is at 1.
        // The digest line that ends a body is not among the lines.
        std::vector<std::vector<std::string>> batches;
        for (const std::string& request : game.GetRequests())
            batches.push_back(BatchCodec::CommandLines(BatchCodec::BodyOf(request)));
        return batches;
    }

    static std::vector<std::string> Names(const std::vector<std::string>& batch)
    {
        std::vector<std::string> names;
        for (const std::string& line : batch)
            names.push_back(BatchCodec::CommandName(line));
        return names;
    }

    // "getranking" and "getfriends".
    static std::shared_ptr<NetworkRequest> TwoCommands()
    {
        // One command object is built twice, so the request must hold its own copy of the first.
        // The order matters to the tests: index 0 is the ranking, index 1 the friends.
        auto request = std::make_shared<NetworkRequest>();
        NetworkCommand command;
        BuildGetRankingCommand(command, 1, 2);
        request->AddCommand(command);
        BuildGetFriendsCommand(command, 1, 2);
        request->AddCommand(command);
        return request;
    }

    NetworkClient client;
    Server game;
    std::unique_ptr<GameSession> session;
};

} // namespace

// Code 2 on "authorize" brings a new session id instead of answers. The session takes it and sends
// all commands again, and the caller sees one event only.
TEST_F(GameSessionTest, FirstBatchIntroducesTheMachineAndTheNewSessionIdIsUsedAtOnce)
{
    Serve({"authorize;2;77\n", "authorize;0\ngetranking;0;r1;r2\ngetfriends;0;f\n"});
    auto request = TwoCommands();
    session->Send(request, nullptr, nullptr);
    ASSERT_TRUE(Pump(client, 1));

    const auto batches = Batches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(Names(batches[0]), (std::vector<std::string>{"authorize", "getranking", "getfriends"}));
    EXPECT_EQ(Names(batches[1]), Names(batches[0]));

    String info;
    // The expected hardware text is worked out from the same system info, serialized with '&',
    // packed and then Base64 encoded, so it follows whatever that info holds.
    system->GetSystemInfo()->Serialize(info, '&');
    ByteArray packed;
    PackString(packed, info);
    String hardware;
    Base64Encode(hardware, packed);
    // The order counts, as the pairs are compared as lists. An escape is a backslash and the
    // character's decimal code: "scenery=2&sound=on" travels as "scenery\612\38sound\61on", where
    // the 2 behind \61 is the value itself.
    const std::vector<std::pair<std::string, std::string>> first = {
        {"command", "authorize"},
        {"clientedition", "full"},
        {"language", "de"},
        {"nickname", "Sk\xc3\xaf"
                     "er"},
        {"password", "pwdigest"},
        {"passwordlegacy", "legacydigest"},
        {"versionhash", "1.2.3"},
        {"sessionid", "0"},
        {"timestamp", "0"},
        {"installationid", "ABEiM0RVZneImaq7zN3u/w\\61\\61"},
        {"hardwareinfo", hardware.GetText()},
        {"config", "scenery\\612\\38sound\\61on"},
    };
    // Keeps the nine pairs up to the timestamp and so drops the installation id, the hardware info
    // and the config. Indexes 7 and 8 are the session id and the timestamp.
    std::vector<std::pair<std::string, std::string>> resent(first.begin(), first.begin() + 9);
    resent[7].second = "77";
    resent[8].second = "1";
    // Holds the text as sent, with the hardware info still to be escaped; the other values were
    // written in escaped form above.
    auto decoded = first;
    // Base64 holds '=' padding, escaped on the wire.
    for (auto& pair : decoded)
    {
        if (pair.first == "hardwareinfo")
        {
            std::string text = hardware.GetText();
            // Ends because the replacement contains no '=' itself.
            for (std::size_t at; (at = text.find('=')) != std::string::npos;)
                text.replace(at, 1, "\\61");
            pair.second = text;
        }
    }
    EXPECT_EQ(BatchCodec::SplitPairs(batches[0][0]), decoded);
    EXPECT_EQ(BatchCodec::SplitPairs(batches[1][0]), resent);
    EXPECT_EQ(batches[1][1], batches[0][1]);

    // Only the session's event reaches the mode; the answers are in place.
    ASSERT_EQ(application.delivered.size(), 1u);
    EXPECT_EQ(application.delivered[0].type, "Fm3.SessionEvent");
    EXPECT_EQ(application.delivered[0].request, request.get());
    EXPECT_EQ(application.delivered[0].result, 0);
    EXPECT_EQ(request->GetStatus(), 0);
    // Columns count from 0 behind the result code: in "getranking;0;r1;r2", column 1 is "r2".
    EXPECT_EQ(request->GetCommand(0).GetColumnText(1), u"r2");
    EXPECT_EQ(request->GetCommand(1).GetColumnText(0), u"f");
    EXPECT_EQ(session->GetSessionId(), 77);
    // The two batches used 0 and 1, so the next one will carry 2.
    EXPECT_EQ(session->GetTimestamp(), 2);
}

// Each reply goes to a fresh server, while the session lives on through all cases. A refused login
// is a result and message of the event; a failed command is a status, code and index of the
// request.
TEST_F(GameSessionTest, ServerAnswersReachTheCallerAsStatusCodeAndMessage)
{
    struct Case
    {
        const char* name;
        std::string reply;
        // 0 is an answered request, 2 a command that failed, and 3 a reply that does not fit the
        // protocol, which includes a new session id of 0.
        int status;
        int result;
        std::string message;
        int errorCode;
        // Counts the caller's commands only, without "authorize": an error on "getfriends" gives
        // 1.
        int failedIndex;
        // Both commands' first columns.
        std::u16string first;
        // A failed command holds the error message in its first column, and commands after it stay
        // empty. With "getranking;7;Bad", the first is "Bad" and the second empty.
        std::u16string second;
    } cases[] = {
        {"session id 0", "authorize;2;0\n", 3, 0, "", 0, 0, u"", u""},
        {"login refused", "authorize;5;Wrong password\n", 0, 5, "Wrong password", 0, 0, u"", u""},
        {"error on the second", "authorize;0\ngetranking;0;r1\ngetfriends;7;Bad track\n", 2, 0, "", 7, 1,
         u"r1", u"Bad track"},
        {"error on the first", "authorize;0\ngetranking;7;Bad\n", 2, 0, "", 7, 0, u"Bad", u""},
        {"malformed", "authorize;0\ngetranking;0\n", 3, 0, "", 0, 0, u"", u""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        application.delivered.clear();
        Server server;
        server.AddScript(BatchCodec::Reply(c.reply));
        ASSERT_TRUE(server.Start());
        client.SetServer("127.0.0.1", server.GetPort(), "/qv47/server");
        auto request = TwoCommands();
        session->Send(request, nullptr, nullptr);
        ASSERT_TRUE(Pump(client, 1));
        ASSERT_EQ(application.delivered.size(), 1u);
        EXPECT_EQ(application.delivered[0].type, "Fm3.SessionEvent");
        EXPECT_EQ(application.delivered[0].result, c.result);
        EXPECT_EQ(application.delivered[0].message, c.message);
        EXPECT_EQ(request->GetStatus(), c.status);
        EXPECT_EQ(request->GetErrorCode(), c.errorCode);
        EXPECT_EQ(request->GetFailedIndex(), c.failedIndex);
        EXPECT_EQ(request->GetCommand(0).GetColumnText(0), c.first);
        EXPECT_EQ(request->GetCommand(1).GetColumnText(0), c.second);
        if (c.status == 2)
        {
            EXPECT_TRUE(request->GetErrorCommand().IsSame(request->GetCommand(c.failedIndex)));
        }
        // Clears the address before this case's server goes out of scope, so the client does not
        // keep a port nobody listens on.
        client.SetServer("", 0, "");
    }
}

// No server address was set, so the batch cannot be delivered. The caller still gets the session's
// event, with the failure in the request's status.
TEST_F(GameSessionTest, GivenUpBatchGivesTheCallerStatusOne)
{
    auto request = TwoCommands();
    session->Send(request, nullptr, nullptr);
    ASSERT_TRUE(Pump(client, 1));
    EXPECT_EQ(application.delivered[0].type, "Fm3.SessionEvent");
    EXPECT_EQ(request->GetStatus(), 1);
}

// Records count as uploaded once the reply gets as far as the statistics lines, even if one of
// those is an error. If the reply fails earlier, they stay pending for a later batch.
TEST_F(GameSessionTest, PendingStatisticsTravelBehindTheCallersCommands)
{
    struct Case
    {
        const char* name;
        // Pending play-statistics records.
        int play;
        // The lines after "authorize;0\n".
        std::string answers;
        // The caller's view: an error on a statistics line leaves it 0, one on his own command
        // gives 2.
        int status;
        bool cleared;
    } cases[] = {
        {"all answered", 2, "getranking;0\ngetfriends;0\nstats_player;0\nstats_player;0\nstats_ads;0\n", 0,
         true},
        {"error on a statistics line", 2, "getranking;0\ngetfriends;0\nstats_player;0\nstats_player;7;Bad\n",
         0, true},
        {"error before the statistics", 2, "getranking;0\ngetfriends;7;Bad\n", 2, false},
        {"malformed before the statistics", 2, "getranking;0\ngetfriends;x\n", 3, false},
        // Advertising statistics alone are read like play statistics.
        {"advertising statistics alone answered", 0, "getranking;0\ngetfriends;0\nstats_ads;0\n", 0, true},
        {"error on the advertising statistics", 0, "getranking;0\ngetfriends;0\nstats_ads;7;Bad\n", 0, true},
        {"advertising statistics alone, error before them", 0, "getranking;0\ngetfriends;7;Bad\n", 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        application.delivered.clear();
        // Set anew for each case, because a cleared case leaves both at nothing.
        application.pendingPlayRecords = c.play;
        application.pendingAds = "ads";
        journal.clear();
        Server server;
        server.AddScript(BatchCodec::Reply("authorize;0\n" + c.answers));
        ASSERT_TRUE(server.Start());
        client.SetServer("127.0.0.1", server.GetPort(), "/qv47/server");
        session->SetLogin("full", "de", u"Skier", "p", "l", "v");
        session->SetParameter("paidtrack", "4");
        auto request = TwoCommands();
        session->Send(request, nullptr, nullptr);
        ASSERT_TRUE(Pump(client, 1));
        const std::vector<std::string> requests = server.GetRequests();
        ASSERT_EQ(requests.size(), 1u);
        const std::vector<std::string> batch = BatchCodec::CommandLines(BatchCodec::BodyOf(requests[0]));
        std::vector<std::string> names{"authorize", "getranking", "getfriends"};
        // One "stats_player" line per pending record, none for 0, and the single advertising line
        // last.
        names.insert(names.end(), static_cast<std::size_t>(c.play), "stats_player");
        names.push_back("stats_ads");
        EXPECT_EQ(Names(batch), names);
        // An extra parameter goes at the end of "authorize", behind the login.
        EXPECT_EQ(BatchCodec::SplitPairs(batch[0]).back(), (std::pair<std::string, std::string>("paidtrack", "4")));
        EXPECT_EQ(request->GetStatus(), c.status);
        EXPECT_EQ(application.pendingPlayRecords, c.cleared ? 0 : c.play);
        EXPECT_EQ(application.pendingAds, c.cleared ? "" : "ads");
        // The application is told how many play records went out: 2 in the first cases, 0 when
        // only advertising statistics were sent. If nothing was cleared, it must not be called at
        // all.
        EXPECT_EQ(journal, c.cleared ? SystemDoubles::Journal{"ClearUploadedStatistics " + std::to_string(c.play)}
                                     : SystemDoubles::Journal{});
        client.SetServer("", 0, "");
    }
}

// The new session id makes the batch go out twice. The statistics line must be in the second batch
// exactly once and must not turn into one of the caller's commands.
TEST_F(GameSessionTest, StatisticsStayTheSessionsOwnWhenTheBatchIsSentAgain)
{
    Serve({"authorize;2;9\n", "authorize;0\ngetranking;0\ngetfriends;0\nstats_player;7;Rejected\n"});
    application.pendingPlayRecords = 1;
    auto request = TwoCommands();
    session->Send(request, nullptr, nullptr);
    ASSERT_TRUE(Pump(client, 1));
    const auto batches = Batches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(Names(batches[1]),
              (std::vector<std::string>{"authorize", "getranking", "getfriends", "stats_player"}));
    // The statistics line's error is not the caller's.
    EXPECT_EQ(request->GetStatus(), 0);
    EXPECT_EQ(application.pendingPlayRecords, 0);
}

TEST_F(GameSessionTest, ExtraParametersFollowTheLoginUntilRemoved)
{
    session->SetParameter("paidtrack", "4");
    // Replaces the value set before: only 5 may be found at the end of the line.
    session->SetParameter("paidtrack", "5");
    // Built without a caller's request, so it holds the session's own command only. The test owns
    // the result and has to delete it.
    NetworkRequest* built = session->BuildRequest(nullptr);
    EXPECT_EQ(BatchCodec::SplitPairs(BatchCodec::CommandLines(
                        [&]
                        {
                            String body;
                            NetworkClient::EncodeRequest(built, body);
                            // Copies the text out before the local body is destroyed.
                            return std::string(body.GetText());
                        }())[0])
                  .back(),
              (std::pair<std::string, std::string>("paidtrack", "5")));
    delete built;
    EXPECT_TRUE(session->RemoveParameter("paidtrack"));
    EXPECT_FALSE(session->RemoveParameter("paidtrack"));
    built = session->BuildRequest(nullptr);
    // With the extra parameter gone, "config" is last again. The machine parameters are present
    // because the server has not given a session id yet.
    EXPECT_EQ(built->GetCommand(0).GetParameterName(built->GetCommand(0).GetParameterQuantity() - 1),
              String("config"));
    EXPECT_EQ(built->GetCommandQuantity(), 1);
    EXPECT_TRUE(session->IsSessionCommand(0));
    delete built;
}

TEST_F(GameSessionTest, RequestsLiveAsLongAsCallerOrSessionHoldsThem)
{
    Serve({"authorize;0\ngetranking;0;a\ngetfriends;0\n", "authorize;0\ngetranking;0;b\ngetfriends;0\n"});
    std::weak_ptr<NetworkRequest> dropped;
    {
        auto request = TwoCommands();
        // Watches the request without keeping it alive, so its lifetime shows who else holds it.
        dropped = request;
        session->Send(request, nullptr, nullptr);
    }
    // The caller let go: the session keeps it for the answer.
    ASSERT_FALSE(dropped.expired());
    auto next = TwoCommands();
    // The mode sends its next request from inside the handler and still
    // reads the answer it was given.
    std::u16string seen;
    application.onDelivered = [&](const Delivered& d)
    {
        // The handler runs for both answers. This test makes it send on the first only, otherwise
        // it would go on sending.
        if (d.request != next.get())
        {
            // Sent before the old answer is read on purpose: the session must not release the
            // delivered request while its handler is still running.
            session->Send(next, nullptr, nullptr);
            seen = d.request->GetCommand(0).GetColumnText(0);
        }
    };
    ASSERT_TRUE(Pump(client, 2));
    EXPECT_EQ(seen, u"a");
    // Once the second exchange is done, nobody holds the first request any more.
    EXPECT_TRUE(dropped.expired());
    EXPECT_EQ(next->GetCommand(0).GetColumnText(0), u"b");
    // One owner is this test, the other the session, which still holds the request after its
    // answer.
    EXPECT_EQ(next.use_count(), 2);
}

// False means the session leaves the event to others. That must hold for a network event with
// another's request, for a session event, for a plain event and for null.
TEST_F(GameSessionTest, EventsOfOthersAreNotTheSessions)
{
    NetworkRequest other;
    NetworkEvent foreign(nullptr, nullptr, nullptr);
    // This request never went through the session; that alone marks the event as foreign, since
    // its type is the right one.
    foreign.mpRequest = &other;
    SessionEvent sessionEvent(nullptr, nullptr, nullptr, u"");
    Event plain;
    EXPECT_FALSE(session->OnNetworkEvent(&foreign));
    EXPECT_FALSE(session->OnNetworkEvent(&sessionEvent));
    EXPECT_FALSE(session->OnNetworkEvent(&plain));
    EXPECT_FALSE(session->OnNetworkEvent(nullptr));
}
