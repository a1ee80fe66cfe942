/*
 * Follows the play records a menu activation uploads, from the profile through the request channel
 * to a game server on the loopback address and back. The fixture starts the game, prepares the
 * active profile's login data and points the client at the server; a test adds the account, stores
 * runs and activates the menu. Nothing arrives by itself: the waiting helpers have to run the
 * client's updates until the menu's pending request is gone or the server has read enough batches.
 * The first activation sends nothing, so upload tests activate, leave and activate again.
 */
#include "game/app/menu/MenuTestSupport.h"

#include "compat/os/net/InternetSettings.h"
#include "engine/foundation/log/LogCategory.h"
#include "engine/foundation/log/ServiceLogCategories.h"
#include "engine/network/http/HTTPConnection.h"
#include "engine/network/http/HTTPTransfer.h"
#include "engine/network/server/NetworkClient.h"
#include "engine/network/server/NetworkRequest.h"
#include "game/app/GameEndpoints.h"
#include "game/app/menu/StateMenuLogin.h"
#include "game/settings/profile/GameProfile.h"
#include "tools/servers/GameServer.h"

#include <chrono>
#include <thread>

using namespace MenuTesting;

namespace MenuUploadTestParts
{

// Answers each query with false and leaves the string untouched, which keeps the machine's own
// proxy settings out of the loopback connection.
bool NoProxy(const char*, std::string&)
{
    return false;
}

// Given both to the game's watchdog and to the server's list of versions, so the value a login
// carries is one the server knows.
constexpr const char* UploadVersionHash = "4.5.6";
constexpr const char16_t* UploadPassword = u"secret";

// A training run on the track.
Fm3::OfflineStatRecord TrainingRun(int track)
{
    // Runs on the same track agree in all fields, so the profile combines them into one record.
    // Two runs on track 4 give starts 2 and time 122000, which is how the outcome test tells what
    // was taken away.
    Fm3::OfflineStatRecord record;
    record.trackId = track;
    record.weatherId = 3;
    record.mode = 1;
    record.time = 61000;
    record.meters = 1200;
    record.starts = 1;
    record.finishes = 1;
    record.laps = 1;
    return record;
}

// The tracks of the records, in order.
std::vector<int> Tracks(const Fm3::Array<Fm3::OfflineStatRecord>& records)
{
    std::vector<int> tracks;
    for (int i = 0; i < records.GetQuantity(); ++i)
        tracks.push_back(records[i].trackId);
    return tracks;
}

// The menu over a started game whose request channel goes to the loopback
// game server, which knows the active profile's player.
class MenuUpload : public MenuFixture
{
protected:
    void SetUp() override
    {
        // Set before the HTTP layer starts and taken back in TearDown after it has shut down, so
        // the replacement covers the whole life of the connection.
        Fm3::SetInternetSettingSource(&NoProxy);
        Fm3::HTTPConnection::startup(true);
        start.watchdog.versionHash = UploadVersionHash;
        StartGame();
        client = dynamic_cast<Fm3::NetworkClient*>(start.system.GetRequestChannel());
        // A fatal failure in SetUp skips the test body but still runs TearDown, so the body can
        // use client and profile without checking them again.
        ASSERT_NE(client, nullptr);
        profile = dynamic_cast<GameProfile*>(ActiveProfile());
        ASSERT_NE(profile, nullptr);
        ProfileConfig::SetNickname(profile, u"Skier");
        // The profile gets digests of the same text that AddAccount hashes for the server. An
        // account made from another text therefore refuses this login.
        ProfileConfig::SetPasswords(profile, ProfileConfig::HashPassword(UploadPassword),
                                    ProfileConfig::HashPasswordLegacy(UploadPassword));

        server.SetVersionHashes({UploadVersionHash});
        server.SetEditions({"demo"});
        ASSERT_TRUE(server.Start());
        // The port is read after Start has succeeded, so the client is directed to the server that
        // is actually running.
        client->SetServer(Fm3::String("127.0.0.1"), server.GetPort(), Fm3::String(GameEndpoints::ServerPath));
    }
    void TearDown() override
    {
        // The game is ended before the shared connection is released and the HTTP layer shut down,
        // so nothing of the game still uses them at that point.
        server.Stop();
        start.game->SetMode(nullptr);
        start.EndGame();
        Fm3::ReleaseSharedHttpConnection();
        Fm3::HTTPConnection::shutdown();
        Fm3::SetInternetSettingSource(nullptr);
    }

    // The server's account of the player, with the digest of the password.
    void AddAccount(const char16_t* password)
    {
        GameServer::Account skier;
        skier.nickname = "Skier";
        skier.password = ProfileConfig::HashPassword(password).GetText();
        skier.passwordLegacy = ProfileConfig::HashPasswordLegacy(password).GetText();
        server.AddAccount(skier);
    }

    // The frames until the upload's answer has reached the menu.
    bool AwaitUpload()
    {
        // The deadline of 20 seconds turns a lost answer into a false result instead of an endless
        // loop. The steady clock keeps changes of the system time from shortening or stretching
        // it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (menu->pendingStatistics && std::chrono::steady_clock::now() < end)
        {
            // The answer reaches the menu through this call, so sleeping alone would not clear the
            // pending request.
            client->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return !menu->pendingStatistics;
    }

    // The frames until the server has read count batches.
    bool AwaitBatches(std::size_t count)
    {
        // The count is the total the server has read since it started, not the number of new ones;
        // a caller that has batches behind it passes the old size plus one. Reaching it says
        // nothing yet about the client having its answer.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (server.GetBatches().size() < count && std::chrono::steady_clock::now() < end)
        {
            client->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return server.GetBatches().size() >= count;
    }

    // The command names of the last batch the server read.
    std::vector<std::string> LastBatch()
    {
        std::vector<std::string> names;
        // Working on a copy means the emptiness check and the last element refer to the same list
        // even if the server reads another batch meanwhile.
        const std::vector<GameServer::Batch> batches = server.GetBatches();
        if (!batches.empty())
        {
            for (const GameServer::Command& command : batches.back())
                names.push_back(command.name);
        }
        return names;
    }

    using GameServer = Fm3::GameServer;
    GameServer server;
    Fm3::NetworkClient* client = nullptr;
    GameProfile* profile = nullptr;
};

} // namespace MenuUploadTestParts

using namespace MenuUploadTestParts;

TEST_F(MenuUpload, TheFirstActivationSendsNothingAndAProfileWithoutRecordsNeither)
{
    AddAccount(UploadPassword);
    // There is a record to send here, so the silence of the first activation is due to its being
    // the first and not to an empty profile.
    start.game->AddPlayStatistics(TrainingRun(4));
    ActivateMenu();
    EXPECT_EQ(menu->pendingStatistics, nullptr);
    EXPECT_FALSE(client->IsBusy());

    // Later activations send only what there is.
    profile->RemovePlayStatistics(0);
    LeaveMenu();
    ActivateMenu();
    EXPECT_EQ(menu->activationCount, 2);
    EXPECT_EQ(menu->pendingStatistics, nullptr);
    EXPECT_FALSE(client->IsBusy());
    EXPECT_TRUE(server.GetBatches().empty());
}

TEST_F(MenuUpload, AStatesRequestGoesOverTheSessionWithoutTheLegacyDigestOrStraightToTheServer)
{
    AddAccount(UploadPassword);
    ActivateMenu();
    menu->SetState(&StateMenuLogin::ClassType());
    auto* state = dynamic_cast<StateMenuMode*>(ActiveState());
    ASSERT_NE(state, nullptr);

    auto request = std::make_shared<Fm3::NetworkRequest>();
    request->NewCommand(Fm3::String("getfriends"));
    ASSERT_TRUE(state->SendWithSession(request));
    ASSERT_TRUE(AwaitBatches(1));
    // The login command stands at the front of the batch, ahead of the command the state asked
    // for.
    const GameServer::Command login = server.GetBatches().back().front();
    EXPECT_EQ(login.name, "authorize");
    EXPECT_EQ(login.Get("nickname"), "Skier");
    EXPECT_EQ(login.Get("password"), ProfileConfig::HashPassword(UploadPassword).GetText());
    // The difference from the menu's own upload: a request of a state logs in with the password
    // digest alone, while the upload test expects both digests.
    EXPECT_EQ(login.Get("passwordlegacy"), "");
    EXPECT_EQ(login.Get("versionhash"), UploadVersionHash);
    EXPECT_EQ(login.Get("clientedition"), "demo");
    // The wait ended when the server had read the batch, so the client may still be busy with the
    // answer. Cancelling frees the channel for the direct request.
    StateMenuMode::CancelRequest();
    EXPECT_FALSE(client->IsBusy());

    Fm3::NetworkRequest direct;
    direct.NewCommand(Fm3::String("register"));
    // Taken before sending, so that the wait is for one batch more than those already read.
    const std::size_t before = server.GetBatches().size();
    ASSERT_TRUE(state->SendDirect(&direct));
    ASSERT_TRUE(AwaitBatches(before + 1));
    EXPECT_EQ(LastBatch(), std::vector<std::string>{"register"});
    StateMenuMode::CancelRequest();
    EXPECT_FALSE(client->IsBusy());
}

// One upload: over which road, against which server, with what outcome.
struct UploadCase
{
    const char* title;
    bool registered;          // the session road, else the direct one
    const char16_t* password; // of the server's account
    int queuedError;          // the server's answer to the upload (0: its own)
    std::vector<std::string> batch;
    // The runs on track 4 that the profile keeps: the one sent goes with a
    // success, the one added in flight always stays (as does the run on
    // track 5).
    int keptStarts;
    const char* logged; // null: no error line
};

// Joins the server fixture with the parameter, so SetUp and TearDown run anew for each case and no
// account, record or queued error carries over.
class MenuUploadOutcome : public MenuUpload, public ::testing::WithParamInterface<UploadCase>
{
};

TEST_P(MenuUploadOutcome, LaterActivationsUploadTheStoredRecordsAndTheAnswerDecidesWhatLeavesTheProfile)
{
    const UploadCase& c = GetParam();
    AddAccount(c.password);
    // The refusal has to be queued before the activation that uploads, since it is the answer to
    // that request. Zero queues nothing and leaves the answer to the server's own checks.
    if (c.queuedError != 0)
        server.QueueError(c.queuedError, "refused");
    ProfileConfig::SetRegistered(profile, c.registered ? 1 : 0);
    // Uses up the first activation, which sends nothing, so that the next one is allowed to
    // upload.
    ActivateMenu();
    LeaveMenu();

    start.game->AddPlayStatistics(TrainingRun(4));
    ActivateMenu();
    ASSERT_NE(menu->pendingStatistics, nullptr);
    // The direct road keeps what it placed in the request; the session
    // keeps its own list.
    EXPECT_EQ(Tracks(menu->uploadedRecords), c.registered ? std::vector<int>{} : std::vector<int>{4});
    // Stored while the first run is under way. It joins the record on track 4, so a success must
    // subtract what was sent and not drop the whole record.
    start.game->AddPlayStatistics(TrainingRun(4));
    start.game->AddPlayStatistics(TrainingRun(5));

    ASSERT_TRUE(AwaitUpload()) << start.Log();
    EXPECT_EQ(LastBatch(), c.batch);
    if (c.registered)
    {
        // The upload logs in with the legacy digest besides the password's.
        const GameServer::Command login = server.GetBatches().back().front();
        EXPECT_EQ(login.Get("nickname"), "Skier");
        EXPECT_EQ(login.Get("password"), ProfileConfig::HashPassword(UploadPassword).GetText());
        EXPECT_EQ(login.Get("passwordlegacy"), ProfileConfig::HashPasswordLegacy(UploadPassword).GetText());
    }
    const Fm3::Array<Fm3::OfflineStatRecord>& kept = profile->GetPlayStatistics();
    // Track 4 held one run when sent and two when answered. A success leaves 2 - 1 = 1 start and
    // time 61000; a failure leaves 2 starts and 122000. The run on track 5 was not part of the
    // upload and stays in both cases.
    ASSERT_EQ(Tracks(kept), (std::vector<int>{4, 5}));
    EXPECT_EQ(kept[0].starts, c.keptStarts);
    EXPECT_EQ(kept[0].time, c.keptStarts * 61000);
    EXPECT_EQ(kept[1].starts, 1);
    // The list of sent records is emptied after a failure too, so the next upload does not start
    // with old entries.
    EXPECT_EQ(menu->uploadedRecords.GetQuantity(), 0);
    if (c.logged)
        EXPECT_TRUE(start.Logged(c.logged)) << start.Log();
    else
        EXPECT_FALSE(start.Logged("sending offline stats failed")) << start.Log();
    // A later activation sends what is left.
    const std::size_t batches = server.GetBatches().size();
    // In each case at least one run on track 4 and the one on track 5 remain, so another
    // activation has something to send, including after a failed upload.
    LeaveMenu();
    ActivateMenu();
    ASSERT_NE(menu->pendingStatistics, nullptr);
    ASSERT_TRUE(AwaitUpload()) << start.Log();
    EXPECT_GT(server.GetBatches().size(), batches);
}

// AuthorisationError queues no error: its account is made from another password, so the server
// refuses by itself. RefusedCommand queues 7 while the log is expected to say request error 2, so
// the log does not repeat the queued number. The titles become test names, which must be unique
// and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Roads, MenuUploadOutcome,
    ::testing::Values(
        UploadCase{"DirectRoad", false, UploadPassword, 0, {"stats_player"}, 1, nullptr},
        UploadCase{"SessionRoad", true, UploadPassword, 0, {"authorize", "stats_player"}, 1, nullptr},
        UploadCase{"AuthorisationError",
                   true,
                   u"other",
                   0,
                   {"authorize", "stats_player"},
                   2,
                   "|network|sending offline stats failed: session error (5) "},
        UploadCase{"RefusedCommand",
                   false,
                   UploadPassword,
                   7,
                   {"stats_player"},
                   2,
                   "|network|sending offline stats failed: request error 2."}),
    [](const ::testing::TestParamInfo<UploadCase>& info) { return std::string(info.param.title); });
