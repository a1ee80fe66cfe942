/*
 * Runs a started game against a loopback server and checks which stored play and advertising
 * statistics join a session request, and when the profile lets go of them. Each test fills the
 * profile through the game, sends a request through the session and pumps the network client until
 * a SessionEvent reaches the game. It then compares the batch the server recorded with what the
 * profile still holds. The fixture's game, profile, client and server are shared by these steps,
 * so the server has to be listening and the client pointed at it before a request goes out.
 */
#include "game/app/GameHarness.h"

#include "compat/os/net/InternetSettings.h"
#include "engine/foundation/codec/Codecs.h"
#include "engine/network/http/HTTPConnection.h"
#include "engine/network/http/HTTPTransfer.h"
#include "engine/network/server/GameSession.h"
#include "engine/network/server/NetworkClient.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/runtime/app/AdStatistics.h"
#include "engine/runtime/event/SessionEvent.h"
#include "game/app/GameEndpoints.h"
#include "game/settings/profile/GameProfile.h"
#include "game/settings/profile/ProfileConfig.h"
#include "game/settings/stats/AdStatisticsData.h"
#include "tools/servers/GameServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using namespace Fm3;
using namespace GameHarness;

namespace StatisticsUploadTesting
{

// Answers false and leaves the text untouched, so the proxy settings of the machine running the
// tests play no part.
bool NoProxy(const char*, std::string&)
{
    return false;
}

// The game, noting the session's answers.
class UploadGame : public Game
{
public:
    // Notes the result before the base class handles the event, and passes every event on, null
    // included, so the game behaves as usual.
    void OnEvent(Event* event) override
    {
        if (event && event->IsKindOf(SessionEvent::ClassType()))
            sessionResults.push_back(static_cast<SessionEvent*>(event)->result);
        Game::OnEvent(event);
    }
    // Emptied by Send and watched by Answered, which takes the first entry as the sign that the
    // exchange is over.
    std::vector<int> sessionResults;
};

// One measured race ad.
class OneAd : public AdStatistics
{
public:
    explicit OneAd(int impressions) : count(impressions) {}
    Array<AdStatRecord> CollectRecords() override
    {
        Array<AdStatRecord> records(1, 1);
        AdStatRecord record;
        record.group = 2;
        record.keyPart = 5;
        record.impressions = count;
        record.time = 1.5f;
        record.centreX = 10.0f;
        record.centreZ = 20.0f;
        records.Append(record);
        return records;
    }
    // Nothing to reset: CollectRecords builds its record anew from count each time.
    void Reset() override {}

private:
    int count;
};

OfflineStatRecord Played(int track, int tournament, int time)
{
    OfflineStatRecord record;
    record.trackId = track;
    record.tournamentId = tournament;
    record.weatherId = 3;
    // A tournament index of 0 or more gives mode 0; Played(5, -1, 52000) gives mode 1.
    record.mode = tournament >= 0 ? 0 : 1;
    record.time = time;
    record.meters = 1200;
    record.starts = 1;
    record.finishes = 1;
    record.laps = 1;
    return record;
}

// Joins the names with single spaces, so one string comparison checks both which commands were
// sent and their order.
std::string Names(const GameServer::Batch& batch)
{
    std::string names;
    for (const GameServer::Command& command : batch)
        names += (names.empty() ? "" : " ") + command.name;
    return names;
}

std::string ParameterNames(const GameServer::Command& command)
{
    std::string names;
    for (const auto& pair : command.parameters)
        names += (names.empty() ? "" : " ") + pair.first;
    return names;
}

// A missing file yields an empty string, so a check that some text is absent proves little without
// one that other text is present.
std::string SavedProfiles()
{
    std::ifstream file("ProfileConfig.xml");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A started game whose session goes to the loopback game server.
class StatisticsUpload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetInternetSettingSource(&NoProxy);
        HTTPConnection::startup(true);
        auto owned = std::make_unique<UploadGame>();
        // GameStart takes ownership in the next step, so the plain pointer has to be taken before
        // the move.
        game = owned.get();
        start = std::make_unique<GameStart>(std::move(owned));
        // A fatal failure in SetUp makes GoogleTest skip the test body but still run TearDown.
        ASSERT_TRUE(start->Start("-versionhash 4.5.6")) << start->Log();
        client = dynamic_cast<NetworkClient*>(start->system.GetRequestChannel());
        ASSERT_NE(client, nullptr);
        profile = dynamic_cast<GameProfile*>(game->GetActiveProfile());
        ASSERT_NE(profile, nullptr);

        GameServer::Account skier;
        // Nickname and password match those Send logs in with.
        skier.nickname = "Skier";
        skier.password = "digest";
        server.AddAccount(skier);
        ASSERT_TRUE(server.Start());
        // The port is asked for only after Start has succeeded.
        client->SetServer(String("127.0.0.1"), server.GetPort(), String(GameEndpoints::ServerPath));
    }

    // The game goes before the shared HTTP connection and the HTTP layer it was started on. The
    // plain pointers must not be used once start is reset.
    void TearDown() override
    {
        server.Stop();
        start.reset();
        ReleaseSharedHttpConnection();
        HTTPConnection::shutdown();
        SetInternetSettingSource(nullptr);
    }

    void Send(const std::shared_ptr<NetworkRequest>& request)
    {
        String hash;
        game->GetSession()->SetLogin(String("demo"), String("en"), u"Skier", String("digest"), String(),
                                     game->GetVersionHash(hash));
        // Cleared before sending, so that an answer to an earlier request cannot pass for this
        // one's.
        game->sessionResults.clear();
        game->GetSession()->Send(request, nullptr, nullptr);
    }

    // Runs the frames until the session's answer reached the game.
    bool Answered()
    {
        // The deadline turns a lost answer into a failed test instead of an endless loop.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (game->sessionResults.empty() && std::chrono::steady_clock::now() < end)
        {
            client->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // No result means the time ran out, several mean that more than one answer came; both
        // count as failure.
        return game->sessionResults.size() == 1;
    }

    // True says only that one answer came, whatever its result value, so exchanges that end in a
    // server error pass too.
    bool Exchange(const std::shared_ptr<NetworkRequest>& request)
    {
        Send(request);
        return Answered();
    }

    static std::shared_ptr<NetworkRequest> Request(const char* command, const char* friendName = nullptr)
    {
        auto request = std::make_shared<NetworkRequest>();
        request->NewCommand(String(command));
        if (friendName)
        {
            request->AddParameterString(String("nickname"), String(friendName));
            request->AddParameterInt(String("active"), 1);
        }
        return request;
    }

    // Cases of one test share a game, so what an earlier case left must go before the next one
    // counts records.
    void Empty()
    {
        while (profile->GetPlayStatistics().GetQuantity() > 0)
            profile->RemovePlayStatistics(0);
        profile->ClearAdStatistics();
    }

    // Owns the running game; the three pointers below are borrowed and end with it.
    std::unique_ptr<GameStart> start;
    UploadGame* game = nullptr;
    GameProfile* profile = nullptr;
    NetworkClient* client = nullptr;
    GameServer server;
};

} // namespace StatisticsUploadTesting

using namespace StatisticsUploadTesting;

TEST_F(StatisticsUpload, StatisticsTravelBehindTheCallersCommandsAndLeaveOnceTheServerReadThem)
{
    struct Case
    {
        const char* title;
        const char* command;
        const char* friendName;
        // The server's reply in place of its own; none when empty.
        std::string reply;
        bool cleared;
    };
    // The second case's reply fails the second stats_player line and has no line for stats_ads,
    // yet all records are expected to go. In the third the failure comes earlier, so all are
    // expected to stay.
    const Case cases[] = {
        {"accepted", "getfriends", nullptr, "", true},
        // The server has read them.
        {"an error on a stats_player line", "getfriends", nullptr,
         "authorize;0\ngetfriends;0\nstats_player;0\nstats_player;7;Bad\n", true},
        {"an error on the caller's command before them", "setfriend", "nobody", "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        Empty();
        game->AddPlayStatistics(Played(4, 9, 61000));
        game->AddPlayStatistics(Played(5, -1, 52000));
        OneAd ad(3);
        game->StoreAdStatistics(&ad, 4, false);
        // Taken before the exchange, because a successful upload empties the profile's list.
        const std::vector<std::uint8_t> adBytes = AdStatisticsData::Bytes(profile->GetAdStatistics());
        if (!c.reply.empty())
            server.QueueBody(c.reply);
        // The server's list runs on through the cases, so only its growth can be compared.
        const std::size_t statisticsBefore = server.GetPlayerStatistics().size();

        ASSERT_TRUE(Exchange(Request(c.command, c.friendName)));
        const std::vector<GameServer::Batch> batches = server.GetBatches();
        ASSERT_FALSE(batches.empty());
        const GameServer::Batch& sent = batches.back();
        EXPECT_EQ(Names(sent), std::string("authorize ") + c.command + " stats_player stats_player stats_ads");
        // Stops the test before the indexing below could run past the batch.
        ASSERT_EQ(sent.size(), 5u);
        EXPECT_EQ(ParameterNames(sent[2]), "tournamentid track weather overalltime_ms cnt_m cnt_race_starts "
                                           "cnt_race_finished cnt_rounds mode id_installation edition");
        // The second record has tournament -1, so its command carries no tournamentid at all.
        EXPECT_EQ(ParameterNames(sent[3]), "track weather overalltime_ms cnt_m cnt_race_starts "
                                           "cnt_race_finished cnt_rounds mode id_installation edition");
        EXPECT_EQ(sent[2].Get("tournamentid"), "9");
        EXPECT_EQ(sent[2].Get("track"), "4");
        EXPECT_EQ(sent[2].Get("weather"), "3");
        EXPECT_EQ(sent[2].Get("overalltime_ms"), "61000");
        EXPECT_EQ(sent[2].Get("cnt_m"), "1200");
        EXPECT_EQ(sent[2].Get("cnt_race_starts"), "1");
        EXPECT_EQ(sent[2].Get("cnt_race_finished"), "1");
        EXPECT_EQ(sent[2].Get("cnt_rounds"), "1");
        EXPECT_EQ(sent[3].Get("mode"), "1");
        EXPECT_EQ(sent[2].Get("id_installation"), start->system.GetInstallationId().GetText());
        EXPECT_EQ(sent[2].Get("edition"), "demo");
        EXPECT_EQ(ParameterNames(sent[4]), "data edition");
        ByteArray decoded;
        Base64Decode(decoded, String(sent[4].Get("data").c_str()));
        EXPECT_EQ(std::vector<std::uint8_t>(decoded.GetArray(), decoded.GetArray() + decoded.GetQuantity()),
                  adBytes);
        if (c.reply.empty() && c.cleared)
        {
            EXPECT_EQ(server.GetPlayerStatistics().size(), statisticsBefore + 2);
        }

        EXPECT_EQ(profile->GetPlayStatistics().GetQuantity(), c.cleared ? 0 : 2);
        EXPECT_EQ(profile->GetAdStatistics().GetQuantity(), c.cleared ? 0 : 1);
        // The session's own list follows the profile: emptied when the records go, still holding
        // both when they stay.
        EXPECT_EQ(game->GetGameSession()->GetUploadedStatistics().GetQuantity(), c.cleared ? 0 : 2);
        if (c.cleared)
        {
            const std::string saved = SavedProfiles();
            // Guards the two checks after it, which an empty or missing file would also pass.
            EXPECT_NE(saved.find("<stats"), std::string::npos) << saved;
            // The space after the name keeps this from matching the "<stats" element that must be
            // there.
            EXPECT_EQ(saved.find("<stat "), std::string::npos) << saved;
            EXPECT_EQ(saved.find("<s "), std::string::npos) << saved;
        }
    }
}

TEST_F(StatisticsUpload, AdvertisingStatisticsAloneTravelAloneAndOnlyOnce)
{
    OneAd ad(2);
    game->StoreAdStatistics(&ad, 6, true);
    ASSERT_TRUE(Exchange(Request("getfriends")));
    EXPECT_EQ(Names(server.GetBatches().back()), "authorize getfriends stats_ads");
    const std::vector<GameServer::AdRecord> received = server.GetAdRecords();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].tid, 6);
    EXPECT_EQ(received[0].gid, 2);
    // The expected value joins both centre coordinates of OneAd, z 20 and x 10: 20 * 32768 + 10 =
    // 655370.
    EXPECT_EQ(received[0].aid, 20 * 32768 + 10);
    EXPECT_EQ(received[0].ic, 2);
    EXPECT_EQ(received[0].rs, 1);
    EXPECT_EQ(profile->GetAdStatistics().GetQuantity(), 0);

    // With nothing left in the profile, the second request goes out without stats_ads and the
    // server's count stays at 1.
    ASSERT_TRUE(Exchange(Request("getfriends")));
    EXPECT_EQ(Names(server.GetBatches().back()), "authorize getfriends");
    EXPECT_EQ(server.GetAdRecords().size(), 1u);
}

// A caller's own stats_player command holds back everything stored, the advertising record
// included. Track 77 differs from the stored track 4, which shows whose command arrived.
TEST_F(StatisticsUpload, ARequestHoldingStatisticsGetsNoSecondCopyAndTheProfileKeepsItsOwn)
{
    game->AddPlayStatistics(Played(4, -1, 1000));
    OneAd ad(1);
    game->StoreAdStatistics(&ad, 4, false);
    auto request = Request("stats_player");
    request->AddParameterInt(String("track"), 77);
    ASSERT_TRUE(Exchange(request));
    const GameServer::Batch sent = server.GetBatches().back();
    EXPECT_EQ(Names(sent), "authorize stats_player");
    EXPECT_EQ(sent[1].Get("track"), "77");
    // Not sent, so not cleared.
    EXPECT_EQ(profile->GetPlayStatistics().GetQuantity(), 1);
    EXPECT_EQ(profile->GetAdStatistics().GetQuantity(), 1);
}

TEST_F(StatisticsUpload, RecordsAddedWhileTheUploadIsUnderwayStay)
{
    game->AddPlayStatistics(Played(4, -1, 1000));
    game->AddPlayStatistics(Played(5, -1, 2000));
    OneAd first(3);
    game->StoreAdStatistics(&first, 4, false);
    // Send without waiting: the test does not pump the client until Answered, so the records below
    // are added before the answer is handled.
    Send(Request("getfriends"));
    // Before the answer: another run on track 5, a new track and the same
    // ad seen again.
    game->AddPlayStatistics(Played(5, -1, 500));
    game->AddPlayStatistics(Played(6, -1, 700));
    OneAd again(4);
    game->StoreAdStatistics(&again, 4, true);
    ASSERT_TRUE(Answered());
    EXPECT_EQ(Names(server.GetBatches().back()), "authorize getfriends stats_player stats_player stats_ads");

    const Array<OfflineStatRecord>& left = profile->GetPlayStatistics();
    ASSERT_EQ(left.GetQuantity(), 2);
    EXPECT_EQ(left[0].trackId, 5);
    // Only the later run remains, with 500 and one start; nothing of the 2000 already sent is left
    // in it.
    EXPECT_EQ(left[0].time, 500);
    EXPECT_EQ(left[0].starts, 1);
    EXPECT_EQ(left[1].trackId, 6);
    ASSERT_EQ(profile->GetAdStatistics().GetQuantity(), 1);
    // Of the 3 and 4 impressions stored for the same ad, the 3 sent are gone and the later 4
    // remain.
    EXPECT_EQ(profile->GetAdStatistics()[0].ic, 4);
    EXPECT_EQ(profile->GetAdStatistics()[0].gs, 0);
    EXPECT_EQ(profile->GetAdStatistics()[0].rs, 1);

    // What stays was saved, and loads again.
    start->EndGame();
    const std::string saved = SavedProfiles();
    // Track 6 was added after sending, so it must be in the file, while the uploaded track 4 must
    // not.
    EXPECT_NE(saved.find("TrackId=\"6\""), std::string::npos) << saved;
    EXPECT_EQ(saved.find("TrackId=\"4\""), std::string::npos) << saved;
}
