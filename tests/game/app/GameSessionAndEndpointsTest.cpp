/*
 * Checks which servers the game addresses and what its session sends them. ServiceGame stands in
 * for the game: it notes the endpoints given to its connection, supplies two made-up statistics
 * commands and records the session's results. The endpoint and version hash tests only start a
 * game with options and read back the choice. The fixture at the end points the client at a game
 * server on the loopback address and runs the client's updates until the session has answered, so
 * whole batches can be compared.
 */
#include "game/app/GameHarness.h"
#include "GccStringWarnings.h"

#include "compat/os/net/InternetSettings.h"
#include "engine/foundation/core/BuildConfig.h"
#include "engine/foundation/log/LogCategory.h"
#include "engine/foundation/log/ServiceLogCategories.h"
#include "engine/network/http/HTTPConnection.h"
#include "engine/network/http/HTTPTransfer.h"
#include "engine/network/mmx/GameConnection.h"
#include "engine/network/server/GameSession.h"
#include "engine/network/server/NetworkClient.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/runtime/event/SessionEvent.h"
#include "game/app/GameEndpoints.h"
#include "engine/network/server/ServerErrors.h"
#include "game/settings/profile/ProfileConfig.h"
#include "tools/servers/GameServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Fm3;
using namespace GameHarness;

namespace
{

// The game server connection, noting every endpoint it is given.
class EndpointConnection : public GameConnection
{
public:
    // The list is borrowed and must outlive the connection. It belongs to the game, so connections
    // the game creates all append to one list.
    explicit EndpointConnection(std::vector<std::string>* endpointLog) : endpoints(endpointLog) {}
    void SetServer(const String& host, int port, int index) override
    {
        endpoints->push_back(std::string(host.GetText()) + ":" + std::to_string(port) + ":" +
                             std::to_string(index));
        GameConnection::SetServer(host, port, index);
    }

private:
    std::vector<std::string>* endpoints;
};

// The game with a connection that notes its endpoints, whose pending
// statistics are two commands, a "stats_player" and a "stats_ads" with the
// data given, and which notes the session's answers.
class ServiceGame : public Game
{
public:
    MmxConnectionInterface* CreateConnection() override { return new EndpointConnection(&endpoints); }

    int AddOfflineStatistics(NetworkRequest* request, Array<OfflineStatRecord>& uploaded) override
    {
        // FindCommand answers the empty command for a name the request does not hold. A request
        // that already has either statistics command gets nothing more, so passing the same
        // request through again cannot append them twice.
        if (!request->FindCommand("stats_player").IsSame(NetworkCommand::GetEmpty()) ||
            !request->FindCommand("stats_ads").IsSame(NetworkCommand::GetEmpty()))
            return 0;
        uploaded.RemoveAll();
        OfflineStatRecord record;
        record.trackId = 1;
        uploaded.Append(record);
        request->NewCommand("stats_player");
        request->AddParameterInt("track", record.trackId);
        request->NewCommand("stats_ads");
        // The test chooses this text: data that is not base64 makes the server answer this one
        // command with an error.
        request->AddParameterString("data", String(adsData.c_str()));
        // The number of commands appended, matching the 0 returned above when nothing was added.
        return 2;
    }
    void ClearUploadedStatistics(Array<OfflineStatRecord>& uploaded) override
    {
        // Only counted and emptied, without calling the game's own version: the count tells a test
        // whether the upload was taken as delivered.
        ++cleared;
        uploaded.RemoveAll();
    }
    void OnEvent(Event* event) override
    {
        // The kind is checked before the cast, which would be invalid for another event. Every
        // event, noted or not, still goes on to the game.
        if (event && event->IsKindOf(SessionEvent::ClassType()))
            sessionResults.push_back(static_cast<SessionEvent*>(event)->result);
        Game::OnEvent(event);
    }

    std::vector<std::string> endpoints;
    std::string adsData;
    int cleared = 0;
    std::vector<int> sessionResults;
};

std::string Text(const String& text)
{
    return text.GetText();
}

} // namespace

TEST(GameSessionAndEndpoints, ResettingTheMultiplexerAlternatesTheCounterAndKeepsTheEndpoint)
{
    auto owned = std::make_unique<ServiceGame>();
    // The harness takes ownership on the next line. The plain pointer is kept to reach the records
    // of ServiceGame and is valid as long as the harness lives.
    ServiceGame* game = owned.get();
    GameStart start(std::move(owned));
    ASSERT_TRUE(start.Start()) << start.Log();
    const std::string endpoint = std::string(GameEndpoints::MuxServerHost()) + ":80:199";
    ASSERT_EQ(game->endpoints, std::vector<std::string>{endpoint});
    EXPECT_EQ(game->GetMuxAlternation(), 0);

    std::vector<int> counters;
    for (int i = 0; i < 3; ++i)
    {
        game->ResetMuxServer();
        counters.push_back(game->GetMuxAlternation());
    }
    // The counter starts at 0 and flips with each reset: 1, 0, 1.
    EXPECT_EQ(counters, (std::vector<int>{1, 0, 1}));
    // Four entries: one from the start and one from each of the three resets, all with the same
    // endpoint.
    EXPECT_EQ(game->endpoints, std::vector<std::string>(4, endpoint));
}

TEST(GameSessionAndEndpoints, TheMuxServerOptionNamesTheMultiplexerForTheRunAndItsResets)
{
    auto owned = std::make_unique<ServiceGame>();
    ServiceGame* game = owned.get();
    GameStart start(std::move(owned));
    ASSERT_TRUE(start.Start("-muxserver 127.0.0.1:40999")) << start.Log();
    ASSERT_EQ(game->endpoints, std::vector<std::string>{"127.0.0.1:40999:199"});
    game->ResetMuxServer();
    // The second entry comes from the reset, which must use the option's address again and not
    // return to the built-in host.
    EXPECT_EQ(game->endpoints, std::vector<std::string>(2, "127.0.0.1:40999:199"));
}

TEST(GameSessionAndEndpoints, EndpointOptionsSplitIntoAHostAndAPort)
{
    struct Case
    {
        const char* text;
        bool split;
        const char* host;
        int port;
    } cases[] = {
        {"127.0.0.1:8000", true, "127.0.0.1", 8000},
        {"games.example.org:65535", true, "games.example.org", 65535},
        {"host:1", true, "host", 1},
        {"host", false, "", 0},
        {"host:", false, "", 0},
        {":80", false, "", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:99999999999", false, "", 0},
        {"host:8o", false, "", 0},
        {"host:-1", false, "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Start values no row expects: a refused text must leave the host as it was. The port is
        // not checked in that case.
        std::string host = "unchanged";
        int port = -1;
        EXPECT_EQ(GameEndpoints::Split(c.text, host, port), c.split);
        if (c.split)
        {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
        else
            EXPECT_EQ(host, "unchanged");
    }
}

TEST(GameSessionAndEndpoints, TheRequestChannelGoesToTheLiveServerOrWithTheFlagToTheTestServer)
{
    struct Case
    {
        const char* options;
        std::string host;
        int port;
    };
    const Case cases[] = {
        {"", GameEndpoints::LiveServerHost(), 80},
        {"-testserver 0", GameEndpoints::LiveServerHost(), 80},
        {"-testserver 1", GameEndpoints::TestServerHost(), 8000},
        // The option names the server for the run, before the flag.
        {"-gameserver 127.0.0.1:41234", "127.0.0.1", 41234},
        {"-testserver 1 -gameserver localhost:8080", "localhost", 8080},
        // One that is no host:port is logged and left aside.
        {"-gameserver 127.0.0.1", GameEndpoints::LiveServerHost(), 80},
        {"-gameserver 127.0.0.1:0", GameEndpoints::LiveServerHost(), 80},
        {"-gameserver :8000", GameEndpoints::LiveServerHost(), 80},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.options);
        GameStart start;
        ASSERT_TRUE(start.Start(c.options)) << start.Log();
        auto* client = dynamic_cast<NetworkClient*>(start.system.GetRequestChannel());
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(Text(client->GetServerHost()), c.host);
        EXPECT_EQ(client->GetServerPort(), c.port);
        // The path is the same in each row: the options move only the host and the port.
        EXPECT_EQ(Text(client->GetServerPath()), "/qv47/server");
    }
}

TEST(GameSessionAndEndpoints, TheVersionHashIsTheDevelopersTheReceivedOrTheOption)
{
    struct Case
    {
        const char* options;
        const char* received; // from the watchdog
        bool invalidVersionShown;
        const char* expected; // null: the developer text
    };
    // The rows give the order of choice: TV mode or the developer flag gives the developer text
    // whatever else is set, then comes the received hash, then the option, and with none of them
    // the answer is empty.
    const Case cases[] = {
        {"-tvmode 1", "1.2.3", false, nullptr},
        {"-tvmode 1 -versionhash 4.5.6", "", false, nullptr},
        {"-developer 1", "1.2.3", false, nullptr},
        {"-versionhash 4.5.6", "1.2.3", false, "1.2.3"},
        {"-versionhash 4.5.6", "", false, "4.5.6"},
        {"", "", false, ""},
        // The server refused the received hash: the option is sent again.
        {"-versionhash 4.5.6", "1.2.3", true, "4.5.6"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.options) + " / " + c.received);
        GameStart start;
        start.watchdog.versionHash = c.received;
        ASSERT_TRUE(start.Start(c.options)) << start.Log();
        if (c.invalidVersionShown)
        {
            String dialog;
            // Reporting this error to the game is what turns the choice round: with the received
            // hash still set, the next question is answered with the option.
            start.game->ShowNetworkError(ERROR_INVALIDVERSION, dialog, std::u16string());
        }
        // Filled beforehand, so that the row expecting an empty hash proves the text was
        // overwritten and not merely left alone.
        String hash("stale");
        const String& answered = start.game->GetVersionHash(hash);
        // Compares addresses: the reference returned must be the caller's own string.
        EXPECT_EQ(&answered, &hash);
        EXPECT_EQ(Text(hash), c.expected ? c.expected : DeveloperVersionHash);
    }
}

namespace
{

bool NoProxy(const char*, std::string&)
{
    // Reports that there is no proxy, so the machine's own settings cannot divert the requests
    // meant for the loopback server.
    return false;
}

// A started game whose session goes to the loopback game server, with every
// log category at its most detailed.
class GameServerSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before the levels are raised, and in this order: TearDown restores the default
        // category from index 0 and the network one from index 1. It comes first because TearDown
        // also runs when an assertion below ends SetUp early.
        for (LogCategory* category : {&DefaultLogCategory, &NetworkLogCategory})
            levels.push_back(category->GetLevel());
        LogCategory::RaiseAllLevels(3);
        SetInternetSettingSource(&NoProxy);
        HTTPConnection::startup(true);

        auto owned = std::make_unique<ServiceGame>();
        game = owned.get();
        start = std::make_unique<GameStart>(std::move(owned));
        start->watchdog.versionHash = VersionHash;
        ASSERT_TRUE(start->Start()) << start->Log();
        client = dynamic_cast<NetworkClient*>(start->system.GetRequestChannel());
        ASSERT_NE(client, nullptr);
        ASSERT_NE(game->GetSession(), nullptr);

        digest = Text(ProfileConfig::HashPassword(Password));
        legacyDigest = Text(ProfileConfig::HashPasswordLegacy(Password));
        GameServer::Account skier;
        skier.nickname = "Skier";
        skier.password = digest;
        // The account holds both digests, as the login sends both. The hash and the edition set
        // below match those Exchange logs in with.
        skier.passwordLegacy = legacyDigest;
        server.AddAccount(skier);
        server.SetVersionHashes({VersionHash});
        server.SetEditions({"demo"});
        ASSERT_TRUE(server.Start());
        // Redirected only now: the start has set the client to the live host, and the server's
        // port is read once it runs.
        client->SetServer(String("127.0.0.1"), server.GetPort(), String(GameEndpoints::ServerPath));
    }

    void TearDown() override
    {
        // Taken down from the outside in: the server, then the game with its client, then the
        // shared connection, and the HTTP layer last. After the reset the game and client pointers
        // are no longer valid.
        server.Stop();
        start.reset();
        ReleaseSharedHttpConnection();
        HTTPConnection::shutdown();
        SetInternetSettingSource(nullptr);
        DefaultLogCategory.SetLevel(levels[0]);
        NetworkLogCategory.SetLevel(levels[1]);
    }

    // Logs in as the menus do, with the digests of the password and the
    // game's version hash, sends the request through the game's session and
    // runs the frames until the session's answer reached the game.
    bool Exchange(const std::shared_ptr<NetworkRequest>& request)
    {
        String hash;
        game->GetSession()->SetLogin(String("demo"), String("en"), u"Skier", String(digest.c_str()),
                                     String(legacyDigest.c_str()), game->GetVersionHash(hash));
        // Cleared before sending, since a result left from an earlier exchange would end the wait
        // at once.
        game->sessionResults.clear();
        game->GetSession()->Send(request, nullptr, nullptr);
        // The wait is bounded at 20 seconds, so a lost answer makes the exchange return false
        // instead of hanging the test. More than one result also counts as failure.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (game->sessionResults.empty() && std::chrono::steady_clock::now() < end)
        {
            client->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return game->sessionResults.size() == 1;
    }

    // Holds a letter outside ASCII and a space, so the digests are not taken from plain ASCII
    // letters alone.
    static constexpr const char16_t* Password = u"p\u00e4ss word";
    static constexpr const char* VersionHash = "4.5.6";
    std::vector<int> levels;
    std::unique_ptr<GameStart> start;
    ServiceGame* game = nullptr;
    NetworkClient* client = nullptr;
    GameServer server;
    std::string digest;
    std::string legacyDigest;
};

} // namespace

TEST_F(GameServerSession, TheBatchLogsInWithTheDigestAndCarriesTheStatisticsBehindTheCallersCommands)
{
    struct Case
    {
        const char* title;
        const char* command;
        const char* friendName; // "setfriend" only
        const char* adsData;
        int callerStatus;
        int cleared;
        // The answers the caller's commands hold, "|" between columns, ";"
        // between commands: the statistics commands the game appended to
        // the caller's request get none of theirs.
        const char* callerAnswers;
        std::vector<std::string> sentCommands;
    };
    // One record of 35 zero bytes.
    const std::string record = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
    // The rows separate whose command failed. An error on a statistics command leaves the caller's
    // status at OK and the records are still cleared once. An error on the caller's command sets
    // its status and nothing is cleared.
    const Case cases[] = {
        {"statistics accepted",
         "getfriends",
         nullptr,
         record.c_str(),
         NetworkRequest::StatusOk,
         1,
         "0|;;",
         {"authorize", "getfriends", "stats_player", "stats_ads"}},
        {"an error on a statistics command",
         "getfriends",
         nullptr,
         "not base64",
         NetworkRequest::StatusOk,
         1,
         "0|;;",
         {"authorize", "getfriends", "stats_player", "stats_ads"}},
        {"an error on the caller's command",
         "setfriend",
         "nobody",
         record.c_str(),
         NetworkRequest::StatusCommandError,
         0,
         "Unknown player;;",
         {"authorize", "setfriend", "stats_player", "stats_ads"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        game->adsData = c.adsData;
        game->cleared = 0;
        auto request = std::make_shared<NetworkRequest>();
        request->NewCommand(c.command);
        if (c.friendName)
        {
            request->AddParameterString("nickname", String(c.friendName));
            request->AddParameterInt("active", 1);
        }
        const std::size_t before = server.GetBatches().size();
        ASSERT_TRUE(Exchange(request));
        // The session's result stays 0 even in the row with a command error: that error appears in
        // the request's status, not here.
        EXPECT_EQ(game->sessionResults[0], 0);

        // The last batch is the one answered (a first one may have asked
        // for a new session id).
        const std::vector<GameServer::Batch> batches = server.GetBatches();
        // Proves that the last batch came from this exchange and not from the row before.
        ASSERT_GT(batches.size(), before);
        const GameServer::Batch& sent = batches.back();
        std::vector<std::string> names;
        for (const GameServer::Command& command : sent)
            names.push_back(command.name);
        EXPECT_EQ(names, c.sentCommands);
        ASSERT_FALSE(sent.empty());
        // The login command leads the batch and its password field carries the current digest, not
        // the legacy one.
        EXPECT_EQ(sent[0].Get("password"), digest);
        EXPECT_EQ(sent[0].Get("versionhash"), VersionHash);

        EXPECT_EQ(request->GetStatus(), c.callerStatus);
        EXPECT_EQ(game->cleared, c.cleared);
        std::string answers;
        // Traced for the first row: "getfriends" has the columns "0" and an empty one, giving
        // "0|". The two statistics commands add no text, only the separators before them, which
        // makes "0|;;". The login command is not part of the caller's request.
        for (int i = 0; i < request->GetCommandQuantity(); ++i)
        {
            const NetworkCommand& command = request->GetCommand(i);
            for (int column = 0; column < command.GetColumnQuantity(); ++column)
            {
                FM_STRING_CONCAT_BEGIN
                answers += (column ? "|" : "") + Text(command.GetColumnString(column));
                FM_STRING_CONCAT_END
            }
            if (i + 1 < request->GetCommandQuantity())
                answers += ";";
        }
        EXPECT_EQ(answers, c.callerAnswers);
    }

    // Nothing the server takes as the password reached the log.
    const std::string log = start->Log();
    // Checked first, because the digests would also be absent from a log that holds no batches at
    // all.
    EXPECT_NE(log.find("stats_ads"), std::string::npos) << "the batches were not logged";
    EXPECT_EQ(log.find(digest), std::string::npos) << log;
    EXPECT_EQ(log.find(legacyDigest), std::string::npos) << log;
}
