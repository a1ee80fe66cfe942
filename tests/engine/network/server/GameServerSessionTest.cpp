/*
 * Runs the game's session and request client over loopback HTTP against a game server that keeps
 * accounts, credits and runs, and compares what the server read with what the caller got back. The
 * fixture fills the server, starts it, points the client at its port and creates the session; most
 * tests then go through Exchange, which sends one request and waits for its single event. Two
 * kinds of outcome are kept apart throughout: the event's result is the login's code, while the
 * request's status and error code belong to the caller's own commands. Accounts, runs and the
 * session's id carry over from one exchange to the next within a test.
 */
#include "ServerTestSupport.h"
#include "GccStringWarnings.h"

#include "engine/network/server/ServerCommands.h"
#include "tools/servers/GameServer.h"
#include "tools/servers/RunTexts.h"

#include <atomic>

using namespace Fm3;
using namespace ServerTest;

namespace
{

// Reports for whatever setting is asked that there is none and leaves the output string untouched,
// so a proxy set up on the test machine cannot divert the requests meant for 127.0.0.1.
bool NoProxyForGameServer(const char*, std::string&)
{
    return false;
}

// Every character the batch format escapes, between letters.
const std::u16string EscapedName = u"a\n&;=\\b";
// The same characters as EscapedName. They are all ASCII, so the UTF-8 and UTF-16 forms match
// character by character; change both together.
const std::string EscapedNameUtf8 = "a\n&;=\\b";

// Widens the decimal text one character at a time. That is enough because digits and the minus
// sign are ASCII, with the same value in UTF-16.
std::u16string WideNumber(int number)
{
    const std::string text = std::to_string(number);
    return std::u16string(text.begin(), text.end());
}

// The game's session and the request client against the game server.
class GameServerSessionTest : public ServerFixture
{
protected:
    // Accounts, session id, version hashes and editions are in place before the server starts, so
    // the first login already meets them. The application gets a raw pointer to the session, which
    // TearDown has to clear again.
    void SetUp() override
    {
        ServerFixture::SetUp();
        SetInternetSettingSource(&NoProxyForGameServer);
        GameServer::Account skier;
        // The literal is split because a hex escape takes in every hex digit that follows: without
        // the break, the "e" of "er" would become part of \xaf.
        skier.nickname = "Sk\xc3\xaf"
                         "er";
        skier.password = "pwdigest";
        skier.passwordLegacy = "legacydigest";
        server.AddAccount(skier);
        GameServer::Account escaped;
        escaped.nickname = EscapedNameUtf8;
        escaped.password = "escapeddigest";
        server.AddAccount(escaped);
        // The id handed out when a session logs in with id 0; the first test expects to find 77 in
        // the session.
        server.SetNextSessionId(77);
        server.SetVersionHashes({"1.2.3"});
        server.SetEditions({"full"});
        ASSERT_TRUE(server.Start());
        // The port is asked for after Start, when the server is listening.
        client.SetServer("127.0.0.1", server.GetPort(), "/qv47/server");
        session = std::make_unique<GameSession>(&client, &application);
        session->SetLogin("full", "de", u"Sk\u00efer", "pwdigest", "legacydigest", "1.2.3");
        application.session = session.get();
    }

    // Takes things down in the reverse order: the application's raw pointer goes first, then the
    // session, which was given pointers to the client and the application, and then the server.
    void TearDown() override
    {
        application.session = nullptr;
        session.reset();
        server.Stop();
        ServerFixture::TearDown();
    }

    // Sends the request through the session and waits for its event;
    // returns the session event's result code.
    int Exchange(const std::shared_ptr<NetworkRequest>& request)
    {
        // Events of earlier exchanges are dropped, so the count of one and delivered[0] below
        // refer to this request alone.
        application.delivered.clear();
        session->Send(request, nullptr, nullptr);
        EXPECT_TRUE(Pump(client, 1));
        EXPECT_EQ(application.delivered.size(), 1u);
        // EXPECT_EQ lets the function go on after a failure, so an empty list must be caught
        // before delivered[0] is read. No case here expects -1, so the caller's comparison fails
        // too.
        if (application.delivered.empty())
            return -1;
        EXPECT_EQ(application.delivered[0].type, "Fm3.SessionEvent");
        return application.delivered[0].result;
    }

    // Takes the builder as a function pointer, which works for commands built from just a track
    // and a weather, such as the ranking and the friends list.
    static std::shared_ptr<NetworkRequest> One(void (*build)(NetworkCommand&, int, int), int track, int weather)
    {
        auto request = std::make_shared<NetworkRequest>();
        NetworkCommand command;
        build(command, track, weather);
        request->AddCommand(command);
        return request;
    }

    // A "newgame" at track 4, weather 2; its credit.
    int NewGame()
    {
        // The server hands out a credit with the new game, and SendGame has to give it back with
        // the run. It is good for one run: sending with it again is refused with error 13.
        auto request = One(&BuildNewGameCommand, 4, 2);
        EXPECT_EQ(Exchange(request), 0);
        int credit = 0;
        float limit = 0;
        EXPECT_TRUE(ParseNewGameResponse(request->GetCommand(0), credit, limit));
        EXPECT_EQ(limit, 3600000.0f);
        return credit;
    }

    // Sends a run under a credit from NewGame, for the track and weather that credit was given
    // for. The figures 1 to 6 just fill the remaining parameters. The request is returned so that
    // the caller can parse the server's answer.
    std::shared_ptr<NetworkRequest> SendGame(int credit, int time, const char* data)
    {
        auto request = std::make_shared<NetworkRequest>();
        NetworkCommand command;
        BuildSendGameCommand(command, credit, String(data), time, 1, 2, 3, 4, 5, 6);
        request->AddCommand(command);
        EXPECT_EQ(Exchange(request), 0);
        return request;
    }

    // Gives a marker for an absent parameter, so a comparison fails with readable text and Get is
    // asked only for names that are there.
    static std::string Parameter(const GameServer::Command& command, const std::string& name)
    {
        return command.Has(name) ? command.Get(name) : "<none>";
    }

    GameServer server;
    NetworkClient client;
    // Declared after the client, whose address it is given, so it would also be destroyed before
    // it.
    std::unique_ptr<GameSession> session;
};

} // namespace

// The first batch goes out with session id 0 and the server answers with a new id. The session
// then sends the whole request again under that id, so one Exchange makes two batches but only one
// event.
TEST_F(GameServerSessionTest, NewSessionIdOfTheServerIsTakenAndTheMachineIntroducedOnce)
{
    auto request = One(&BuildGetRankingCommand, 1, 2);
    EXPECT_EQ(Exchange(request), 0);
    EXPECT_EQ(request->GetStatus(), NetworkRequest::StatusOk);
    EXPECT_EQ(session->GetSessionId(), 77);

    // In each batch, index 0 is the session's "authorize" and index 1 the caller's command.
    const auto batches = server.GetBatches();
    ASSERT_EQ(batches.size(), 2u);
    struct Expected
    {
        const char* sessionId;
        const char* timestamp;
        // Whether "authorize" carries the three machine parameters: they go with session id 0 and
        // are left out once the server has given an id.
        bool introduced;
    } expected[] = {{"0", "0", true}, {"77", "1", false}};
    for (std::size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_EQ(batches[i].size(), 2u);
        const GameServer::Command& authorize = batches[i][0];
        EXPECT_EQ(authorize.name, "authorize");
        EXPECT_EQ(batches[i][1].name, "getranking");
        EXPECT_EQ(Parameter(authorize, "nickname"), "Sk\xc3\xaf"
                                                    "er");
        EXPECT_EQ(Parameter(authorize, "sessionid"), expected[i].sessionId);
        EXPECT_EQ(Parameter(authorize, "timestamp"), expected[i].timestamp);
        for (const char* name : {"installationid", "hardwareinfo", "config"})
            EXPECT_EQ(authorize.Has(name), expected[i].introduced) << name;
    }
    // Unescaped on the server: the installation id's Base64 padding.
    EXPECT_EQ(batches[0][0].Get("installationid"), "ABEiM0RVZneImaq7zN3u/w==");

    // The next batch goes on with the session and a rising timestamp.
    EXPECT_EQ(Exchange(One(&BuildGetRankingCommand, 1, 2)), 0);
    // This is the third batch: the timestamps ran 0, 1, 2 while the id stayed 77.
    EXPECT_EQ(Parameter(server.GetBatches().back()[0], "sessionid"), "77");
    EXPECT_EQ(Parameter(server.GetBatches().back()[0], "timestamp"), "2");
}

// The cases share one session and one server and differ only in the login. Refused logins leave
// the session usable, since the accepted legacy case comes after two refusals.
TEST_F(GameServerSessionTest, LoginIsCheckedAgainstTheAccount)
{
    GameServer::Account legacy;
    legacy.nickname = "Old";
    legacy.password = "newer";
    legacy.passwordLegacy = "olddigest";
    // Makes the server compare the legacy digest instead of the new one: "olddigest" passes with
    // an empty password, while "newer" without a legacy digest gives 5.
    legacy.legacy = true;
    server.AddAccount(legacy);
    struct Case
    {
        const char* name;
        std::string edition;
        std::u16string nickname;
        std::string password;
        std::string legacy;
        std::string version;
        // The code of the "authorize" answer: 0 accepted, 3 version, 4 nickname, 5 password, 12
        // edition.
        int result;
    } cases[] = {
        {"accepted", "full", u"Sk\u00efer", "pwdigest", "", "1.2.3", 0},
        {"unknown nickname", "full", u"Nobody", "pwdigest", "", "1.2.3", 4},
        {"wrong password", "full", u"Sk\u00efer", "other", "legacydigest", "1.2.3", 5},
        {"legacy account by its legacy digest", "full", u"Old", "", "olddigest", "1.2.3", 0},
        {"legacy account with its new digest only", "full", u"Old", "newer", "", "1.2.3", 5},
        {"unknown version", "full", u"Sk\u00efer", "pwdigest", "", "9.9.9", 3},
        {"unknown edition", "lite", u"Sk\u00efer", "pwdigest", "", "1.2.3", 12},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        session->SetLogin(c.edition.c_str(), "de", c.nickname, c.password.c_str(), c.legacy.c_str(),
                          c.version.c_str());
        EXPECT_EQ(Exchange(One(&BuildGetFriendsCommand, 1, 2)), c.result);
    }
}

// The server accepts a batch only if its timestamp is higher than the last one of that session.
// After 0 and 1 have been used, 1 and 0 are refused and 2 is accepted; 2 comes last, because
// accepting it raises the mark.
TEST_F(GameServerSessionTest, TimestampThatDoesNotRiseIsRefused)
{
    EXPECT_EQ(Exchange(One(&BuildGetFriendsCommand, 1, 2)), 0);
    // The session's last batch had timestamp 1.
    for (const auto& [timestamp, reply] : std::vector<std::pair<std::string, std::string>>{
             {"1", "authorize;6;Illegal timestamp\n"}, {"0", "authorize;6;Illegal timestamp\n"}, {"2", "authorize;0\n"}})
    {
        SCOPED_TRACE(timestamp);
        // The line is written by hand so that the timestamp can be chosen freely. Login and
        // session id are right and SignedBody adds a digest, so the timestamp alone decides the
        // answer.
        const std::string line = BatchCodec::CommandLine(
            "authorize", {{"clientedition", "full"},
                          {"nickname", "Sk\xc3\xaf"
                                       "er"},
                          {"password", "pwdigest"},
                          {"versionhash", "1.2.3"},
                          {"sessionid", std::to_string(session->GetSessionId())},
                          {"timestamp", timestamp}});
        // Hands the body straight to the server without HTTP, so the session's own timestamp does
        // not move.
        EXPECT_EQ(server.AnswerBody(BatchCodec::SignedBody({line})), reply);
    }
}

TEST_F(GameServerSessionTest, ChangedDigestDigitIsRefusedWithWrongPacketHash)
{
    // A proxy that changes one digit of the digest line, or passes the body
    // on unchanged, in front of the game server.
    std::atomic<bool> tamper{true};
    LoopbackHttpServer proxy;
    // This one script serves the batches of both exchanges; the responder makes each answer from
    // the body it gets.
    proxy.AddScript({LoopbackHttpServer::Step::Respond()});
    proxy.SetResponder(
        [&](const std::string& request)
        {
            std::string body = BatchCodec::BodyOf(request);
            if (tamper)
            {
                // The body ends with the digest, so its last character is a digest digit. A '0'
                // becomes '1' and anything else becomes '0', so the digit changes whatever it was.
                char& digit = body.back();
                digit = digit == '0' ? '1' : '0';
            }
            return BatchCodec::Answer(server.AnswerBody(body));
        });
    ASSERT_TRUE(proxy.Start());
    client.SetServer("127.0.0.1", proxy.GetPort(), "/qv47/server");

    auto request = One(&BuildGetRankingCommand, 1, 2);
    // The refusal comes on the "authorize" line, so it arrives as the session's result, while the
    // request itself keeps its OK status.
    EXPECT_EQ(Exchange(request), 16);
    EXPECT_EQ(application.delivered[0].message, "Wrong packet hash");
    EXPECT_EQ(request->GetStatus(), NetworkRequest::StatusOk);

    // The same session gets through once the digest is left alone, so a refused batch does not
    // spoil the following ones.
    tamper = false;
    EXPECT_EQ(Exchange(One(&BuildGetRankingCommand, 1, 2)), 0);
    // Stopped while the flag and the server, which the responder holds by reference, are still
    // alive.
    proxy.Stop();
}

TEST_F(GameServerSessionTest, EscapedCharactersRoundTripInBothDirections)
{
    session->SetLogin("full", "de", EscapedName, "escapeddigest", "", "1.2.3");
    const int credit = NewGame();
    const std::string run = ServerTesting::SentRun(EscapedNameUtf8, 61234, credit, {4, 2});
    SendGame(credit, 61234, run.c_str());
    // The server read the name and the data as they were.
    EXPECT_EQ(server.GetBatches().back()[0].Get("nickname"), EscapedNameUtf8);
    ASSERT_EQ(server.GetRuns().size(), 1u);
    EXPECT_EQ(server.GetRuns()[0].nickname, EscapedNameUtf8);
    EXPECT_EQ(server.GetRuns()[0].data, run);

    // Asked by name (mode 4), the ghost comes back with its name and data.
    auto request = std::make_shared<NetworkRequest>();
    NetworkCommand command;
    // The first 4 is the mode, the second the track; the last figure is the weather.
    BuildGetGhostCommand(command, 4, EscapedName, 4, 2);
    request->AddCommand(command);
    // Another player asks, so the ghost found by name is not his own and his own row has to follow
    // it. The command built above is unaffected, as the login travels in "authorize".
    session->SetLogin("full", "de", u"Sk\u00efer", "pwdigest", "legacydigest", "1.2.3");
    ASSERT_EQ(Exchange(request), 0);
    EXPECT_EQ(server.GetBatches().back()[1].Get("parameter"), EscapedNameUtf8);
    std::u16string raceData;
    std::u16string text;
    Array<GhostListEntry> ghosts;
    ASSERT_TRUE(ParseGetGhostResponse(raceData, request->GetCommand(0), text, ghosts));
    EXPECT_EQ(text, EscapedName);
    // The expected text is the run widened character by character, which fits ASCII text only.
    EXPECT_EQ(raceData, std::u16string(run.begin(), run.end()));
    // The ghost's row, then the asking player's own (no run of his there).
    ASSERT_EQ(ghosts.GetQuantity(), 2);
    EXPECT_EQ(ghosts[0].first, 1);
    EXPECT_EQ(ghosts[0].name, EscapedName);
    EXPECT_EQ(ghosts[0].second, 61234);
    // The value is the time as a percentage of the best one. This run is the only one on the
    // track, so it is its own best: 100.
    EXPECT_FLOAT_EQ(ghosts[0].value, 100.0f);
    EXPECT_EQ(ghosts[1].name, u"Sk\u00efer");
}

// Follows one run through the server: it is accepted under its credit, takes its place in both
// rankings, shows up among the unchecked games, and its credit cannot be used again.
TEST_F(GameServerSessionTest, SentRunIsRankedAndWaitsForItsCheck)
{
    GameServer::Account abroad;
    abroad.nickname = "Abroad";
    // Differs from the country of the fixture's accounts, which keep the default, so this player
    // is left out of the national list.
    abroad.country = 2;
    server.AddAccount(abroad);
    // Puts a faster run on the same track and weather directly into the server, without a credit
    // from "newgame".
    server.AddRun(GameServer::Run{"Abroad", {4, 2, -1}, 50000, 1, "abroad", 0, ""});

    const int credit = NewGame();
    const std::string run = ServerTesting::SentRun("Sk\xc3\xaf"
                                                   "er",
                                                   60000, credit, {4, 2});
    auto sent = SendGame(credit, 60000, run.c_str());
    std::u16string code;
    Array<std::u16string> texts;
    ASSERT_TRUE(ParseTextListResponse(sent->GetCommand(0), code, texts));
    // The answer's code is the letter B followed by the credit, so credit 12 would give "B12".
    FM_STRING_CONCAT_BEGIN
    EXPECT_EQ(code, u"B" + WideNumber(credit));
    FM_STRING_CONCAT_END
    EXPECT_EQ(texts.GetQuantity(), 1);

    // The ranking: the national list holds the own country's players only.
    auto ranking = One(&BuildGetRankingCommand, 4, 2);
    ASSERT_EQ(Exchange(ranking), 0);
    Array<GhostListEntry> national;
    Array<GhostListEntry> international;
    ASSERT_TRUE(ParseTwoListResponse(ranking->GetCommand(0), national, international));
    ASSERT_EQ(national.GetQuantity(), 1);
    EXPECT_EQ(national[0].name, u"Sk\u00efer");
    // The place counts all countries: 50000 from abroad is faster than 60000, so the only national
    // entry still stands second.
    EXPECT_EQ(national[0].first, 2);
    EXPECT_EQ(national[0].second, 60000);
    ASSERT_EQ(international.GetQuantity(), 2);
    EXPECT_EQ(international[0].name, u"Abroad");
    EXPECT_EQ(international[0].third, 2);
    // 60000 against the best time of 50000 is 120 percent.
    EXPECT_FLOAT_EQ(international[1].value, 120.0f);

    // The validation road sees the run as "nick,time,credit,racedata".
    auto unchecked = std::make_shared<NetworkRequest>();
    // Written out parameter by parameter, with the same track and weather as the two runs, so both
    // must be listed.
    unchecked->NewCommand("getuncheckedgames");
    unchecked->AddParameterInt("maxlevel", 1);
    unchecked->AddParameterInt("maxrankingpos", 10000);
    unchecked->AddParameterInt("maxquantity", 5);
    unchecked->AddParameterInt("track", 4);
    unchecked->AddParameterInt("weather", 2);
    ASSERT_EQ(Exchange(unchecked), 0);
    const NetworkCommand& games = unchecked->GetCommand(0);
    ASSERT_EQ(games.GetColumnQuantity(), 3);
    EXPECT_EQ(games.GetColumnText(0), u"Abroad,50000,1,abroad");
    const std::u16string text = games.GetColumnText(1);
    EXPECT_EQ(text, u"Sk\u00efer,60000," +
                        WideNumber(credit) + u"," + std::u16string(run.begin(), run.end()));
    EXPECT_EQ(games.GetColumnText(2), u"2");

    // A credit that was used, or never given, is refused.
    for (const int wrong : {credit, credit + 100})
    {
        SCOPED_TRACE(wrong);
        auto again = std::make_shared<NetworkRequest>();
        NetworkCommand command;
        BuildSendGameCommand(command, wrong, String("x"), 1, 0, 0, 0, 0, 0, 0);
        again->AddCommand(command);
        // The login is good, so the session's result stays 0; the refused credit shows only in the
        // request's status and error code.
        EXPECT_EQ(Exchange(again), 0);
        EXPECT_EQ(again->GetStatus(), NetworkRequest::StatusCommandError);
        EXPECT_EQ(again->GetErrorCode(), 13);
    }
    // The two refused sends stored nothing: there are still the run from abroad and the first one
    // sent.
    EXPECT_EQ(server.GetRuns().size(), 2u);
}

TEST_F(GameServerSessionTest, RegisteredAccountLogsInAndReadsItsData)
{
    // Builds a new request on each call, because a request also holds the answer it received.
    auto registration = [&](const char* nickname)
    {
        auto request = std::make_shared<NetworkRequest>();
        request->NewCommand("register");
        request->AddParameterString("nick", nickname);
        request->AddParameterString("pass", "newdigest");
        request->AddParameterString("email", "new@example.org");
        request->AddParameterString("firstname", "Nina");
        request->AddParameterString("lastname", "Neu");
        request->AddParameterString("birthyear", "1991");
        request->AddParameterInt("fk_country", 3);
        request->AddParameterString("zipcode", "8000");
        request->AddParameterInt("male", 0);
        request->AddParameterInt("location", 2);
        request->AddParameterString("clientedition", "full");
        request->AddParameterString("language", "de");
        return request;
    };
    // The second time the nickname is taken.
    for (const bool taken : {false, true})
    {
        SCOPED_TRACE(taken);
        application.delivered.clear();
        auto request = registration("Newcomer");
        // Goes through the client without the session, as there is no account to log in with yet.
        // The event is therefore the client's own, and the raw pointer needs the request to live
        // until Pump returns.
        client.Send(request.get(), nullptr, nullptr);
        ASSERT_TRUE(Pump(client, 1));
        EXPECT_EQ(application.delivered[0].type, "Fm3.NetworkEvent");
        EXPECT_EQ(request->GetStatus(), taken ? NetworkRequest::StatusCommandError : NetworkRequest::StatusOk);
        // 17 is the server's answer to a nickname that exists already.
        EXPECT_EQ(request->GetErrorCode(), taken ? 17 : 0);
    }
    ASSERT_TRUE(server.FindAccount("Newcomer").has_value());

    session->SetLogin("full", "de", u"Newcomer", "newdigest", "", "1.2.3");
    auto request = std::make_shared<NetworkRequest>();
    NetworkCommand command;
    BuildGetRegisterDataCommand(command);
    request->AddCommand(command);
    ASSERT_EQ(Exchange(request), 0);
    RegisterData data;
    ASSERT_TRUE(ParseRegisterDataResponse(request->GetCommand(0), data));
    // Only the year was registered; the server gives it back as a full date, the first of January.
    EXPECT_EQ(request->GetCommand(0).GetColumnText(4), u"1991-01-01");
    // Columns 5 and 7 return the country and location that were registered as 3 and 2.
    EXPECT_EQ(request->GetCommand(0).GetColumnInt(5), 3);
    EXPECT_EQ(request->GetCommand(0).GetColumnInt(7), 2);

    // Only the digest differs from the login that just worked, so result 5 must come from the
    // password check.
    session->SetLogin("full", "de", u"Newcomer", "wrongdigest", "", "1.2.3");
    request = std::make_shared<NetworkRequest>();
    request->AddCommand(command);
    EXPECT_EQ(Exchange(request), 5);
}

TEST_F(GameServerSessionTest, ScriptedAnswersReachTheClientsRoads)
{
    const std::string answer = "authorize;0\ngetranking;0;;\n";
    struct Case
    {
        const char* name;
        // Run just before the case's own request. What it queues is used up by the next
        // connections, so queuing all cases at once would mix them.
        std::function<void()> script;
        int status;
        int result;
    } cases[] = {
        {"answer in pieces with pauses",
         [&]
         {
             // Cuts the answer after 30 bytes. The client has to join both pieces across the pause
             // and must not take the first for the whole.
             server.QueueSteps({LoopbackHttpServer::Step::Send(BatchCodec::Answer(answer).substr(0, 30)),
                                LoopbackHttpServer::Step::Pause(100),
                                LoopbackHttpServer::Step::Send(BatchCodec::Answer(answer).substr(30)),
                                LoopbackHttpServer::Step::Close()});
         },
         NetworkRequest::StatusOk, 0},
        {"reset, then answered on the retry", [&] { server.QueueSteps({LoopbackHttpServer::Step::Reset()}); },
         NetworkRequest::StatusOk, 0},
        {"closed four times",
         [&]
         {
             // One close for each attempt of the client. After a single reset the server answers
             // normally again, so a fifth attempt would succeed and the status would not be "given
             // up".
             for (int i = 0; i < 4; ++i)
                 server.QueueSteps({LoopbackHttpServer::Step::Close()});
         },
         NetworkRequest::StatusGivenUp, 0},
        {"not the protocol", [&] { server.QueueBody("<html>busy</html>"); }, NetworkRequest::StatusFormatError, 0},
        {"CR LF line ends", [&] { server.QueueCrLf(); }, NetworkRequest::StatusFormatError, 0},
        {"scripted error", [&] { server.QueueError(9, "External"); }, NetworkRequest::StatusOk, 9},
    };
    // The session is open, so that each case is one batch.
    ASSERT_EQ(Exchange(One(&BuildGetRankingCommand, 1, 2)), 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.script();
        auto request = One(&BuildGetRankingCommand, 1, 2);
        // Only the scripted error belongs to the login and changes the result; transport and
        // format failures leave it 0 and show in the status.
        EXPECT_EQ(Exchange(request), c.result);
        EXPECT_EQ(request->GetStatus(), c.status);
    }
}
