// Sending a finished live run: the one request with the run and the queries
// for the next one, against the loopback game server, and the reading of
// its five answers.

#include "LiveSendSupport.h"

#include "compat/os/net/InternetSettings.h"
#include "engine/network/http/HTTPConnection.h"
#include "engine/network/http/HTTPTransfer.h"
#include "engine/network/server/GameSession.h"
#include "engine/network/server/NetworkClient.h"
#include "engine/network/server/NetworkCommand.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/network/server/ServerCommands.h"
#include "engine/network/server/ServerErrors.h"
#include "tools/servers/GameServer.h"

#include <chrono>
#include <cstdlib>
#include <limits>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace LiveSendTesting;

namespace LiveSendGameTesting
{

// Checks what happens after a finished live run is sent: one request carries five commands, and
// its answers set up the results page and the next game. The first tests enter the send state
// without a session, so nothing goes out, and hand prepared answers straight to Accept. The server
// tests add a loopback game server, a client and a session, and events pass through the session
// before they reach the mode. There a test sets the state and then pumps the client until the
// state changes or an error is recorded.
class LiveSendGameTest : public LiveSendFixture
{
protected:
    // The columns of one answered command.
    static void Answer(Fm3::NetworkRequest& request, int index, const std::vector<std::string>& columns)
    {
        // Setting the columns again replaces the earlier answer, so a test can start from a
        // well-formed request and spoil a single command.
        Fm3::Array<std::u16string> answer;
        for (const std::string& column : columns)
            answer.Append(SendWide(column));
        request.GetCommand(index).SetColumns(answer);
    }

    static std::string Encoded(RaceData* run)
    {
        // A failed encoding marks the test as failed but does not stop it; the caller then goes on
        // with whatever text there is.
        Fm3::String text;
        EXPECT_TRUE(RaceDataText::Encode(text, run));
        return text.GetText();
    }

    // The send state entered without a session: its request waits.
    StateRaceLiveSendGame* Enter(int raceType)
    {
        // The mode must exist before the state is set. The pointer returned is the instance
        // registered with the mode, so it stays usable for checks after the mode has moved on to
        // another state.
        StartMode(raceType);
        mode->SetState(&StateRaceLiveSendGame::ClassType());
        return mode->Registered<StateRaceLiveSendGame>();
    }

    // A request of the five commands with well-formed answers: the ghost is
    // the text given.
    static std::shared_ptr<Fm3::NetworkRequest> Answered(const std::string& ghostText)
    {
        // The order of the names matters, because the answers below are attached by index: 0 is
        // "sendgame" and 4 is "getfriends".
        auto request = std::make_shared<Fm3::NetworkRequest>();
        for (const char* name : {"sendgame", "getranking", "newgame", "getghost", "getfriends"})
            request->NewCommand(Fm3::String(name));
        // The second column counts the texts that follow it, here 2. A count that does not fit the
        // columns gets the answer refused.
        Answer(*request, 0, {"CODE7", "2", "first text", "second text"});
        // One column holds one whole ranking, five comma-separated fields to a row. The ten fields
        // of the first column give two national rows, the five of the second one international
        // row.
        Answer(*request, 1, {"1,Ann,61000,100.00,1,2,Skier,61234,99.65,1", "1,Zoe,59000,100.00,2"});
        // The credit of the next game, then its time limit in milliseconds.
        Answer(*request, 2, {"555", "1200000"});
        // Three columns: the name, the ghost's run as text and the rows that go with it. The text
        // may be empty, but the column has to be there.
        Answer(*request, 3, {"Rival", ghostText, "1,Rival,59000,100.00,1,2,Skier,61234,96.35,1"});
        Answer(*request, 4, {"1", "1,Rival,59000,100.00,1"});
        return request;
    }
};

} // namespace LiveSendGameTesting

using namespace LiveSendGameTesting;

// Accept gets all five answers well formed, and each one is then looked up where it should have
// landed: in the send state, the host or the mode.
TEST_F(LiveSendGameTest, AllFiveAnswersGiveTheResultsTheNextGameAndThePendingGhost)
{
    StateRaceLiveSendGame* send = Enter(RaceLiveMode::Qualification);
    ASSERT_NE(send, nullptr);
    Fm3::Pointer<RaceData> ghost = OtherRun("Rival", RaceLiveMode::Qualification, 59000);
    // A ghost left in the queue, so that the last check can tell a cleared queue from one that was
    // empty all along.
    mode->AddGhost(OtherRun("Stale", RaceLiveMode::Qualification, 70000), false);
    auto request = Answered(Encoded(ghost));

    ASSERT_TRUE(send->Accept(*request));
    EXPECT_EQ(mode->LastState(), "StateRaceLiveFinished");
    EXPECT_EQ(SystemDoubles::Narrow(send->bonusCode), "CODE7");
    EXPECT_EQ(SystemDoubles::Narrow(host.codeText), "CODE7");
    ASSERT_EQ(send->texts.GetQuantity(), 2);
    EXPECT_EQ(SystemDoubles::Narrow(send->texts[1]), "second text");
    ASSERT_EQ(send->nationalRows.GetQuantity(), 2);
    EXPECT_EQ(SystemDoubles::Narrow(send->nationalRows[1].name), "Skier");
    ASSERT_EQ(send->internationalRows.GetQuantity(), 1);
    EXPECT_EQ(send->internationalRows[0].second, 59000);
    EXPECT_EQ(mode->credit, 555);
    // The limit of 1200000 ms becomes 1200 s, counted from the 100.0 at which the mode's clock
    // stands in these tests.
    EXPECT_DOUBLE_EQ(mode->onlineDeadline, 100.0 + 1200.0);
    ASSERT_NE(mode->GetPendingGhost(), nullptr);
    // The final time tells the ghosts apart: 59000 is the one in the answer, 70000 would be the
    // stale one.
    EXPECT_EQ(mode->GetPendingGhost()->mFinalTime, 59000);
    ASSERT_EQ(mode->pendingGhostRows.GetQuantity(), 2);
    EXPECT_EQ(SystemDoubles::Narrow(mode->pendingGhostRows[0].name), "Rival");
    EXPECT_EQ(mode->GetGhostCount(), 0) << "the ghost queue is cleared for a ghost text";
}

// A ghost that cannot be used does not fail the request: the results page still comes up, without
// a pending ghost or rows for it.
TEST_F(LiveSendGameTest, AGhostThatIsNoneOfThisRaceLeavesNoPendingGhostButTheResultsStand)
{
    struct Case
    {
        const char* title;
        std::string ghostText;
        // What empties the queue is that a ghost text came at all, not that it could be used. With
        // an empty text the queued ghost stays.
        bool queueCleared;
    };
    // This run encodes and decodes well; it is turned down because its race type is not the
    // qualification being driven.
    Fm3::Pointer<RaceData> training = OtherRun("Rival", RaceLiveMode::Training, 59000);
    const Case cases[] = {
        {"a training run", Encoded(training), true},
        {"no race-data text", "not a run", true},
        {"no ghost", "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        // Each case gets a mode of its own, ended at the bottom of the loop, so that no ghost or
        // state carries over to the next case.
        StateRaceLiveSendGame* send = Enter(RaceLiveMode::Qualification);
        mode->AddGhost(OtherRun("Queued", RaceLiveMode::Qualification, 70000), false);
        ASSERT_TRUE(send->Accept(*Answered(c.ghostText)));
        EXPECT_EQ(mode->LastState(), "StateRaceLiveFinished");
        EXPECT_EQ(mode->GetPendingGhost(), nullptr);
        EXPECT_EQ(mode->pendingGhostRows.GetQuantity(), 0);
        EXPECT_EQ(mode->GetGhostCount(), c.queueCleared ? 0 : 1);
        EndMode();
    }
}

// One bad answer among the five is enough for Accept to return false, and the mode then stays in
// the send state instead of showing half of the results.
TEST_F(LiveSendGameTest, AnAnswerShortOfColumnsIsRefusedAndTheStateStays)
{
    struct Case
    {
        int command;
        std::vector<std::string> columns;
    };
    // The further cases are a negative text count, a ranking without columns, a new game without
    // its time limit, a ghost without its rows and a friends answer without columns.
    const Case cases[] = {
        {0, {"CODE7", "1"}}, // a text list without its text
        {0, {"CODE7", "-1", ""}}, {1, {}}, {2, {"555"}}, {3, {"Rival", ""}}, {4, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        StateRaceLiveSendGame* send = Enter(RaceLiveMode::Qualification);
        auto request = Answered("");
        // Overwrites the one answer under test; the other four stay well formed, so the refusal
        // can come from nothing else.
        Answer(*request, c.command, c.columns);
        EXPECT_FALSE(send->Accept(*request));
        EXPECT_EQ(mode->GetTop(), send);
        EndMode();
    }
}

// Commands are given to the state directly, as the error box would give them. "retry" sets the
// same state again, so the registered instance is still on top, and an unknown name is reported as
// not handled.
TEST_F(LiveSendGameTest, TheErrorBoxCancelsToTheStartMenuOrSendsAgain)
{
    StateRaceLiveSendGame* send = Enter(RaceLiveMode::Qualification);
    EXPECT_TRUE(Command(send, "retry"));
    EXPECT_EQ(mode->LastState(), "StateRaceLiveSendGame");
    EXPECT_EQ(mode->GetTop(), send);
    EXPECT_FALSE(Command(send, "okay"));
    EXPECT_EQ(mode->GetTop(), send);
    EXPECT_TRUE(Command(send, "cancel"));
    EXPECT_EQ(mode->LastState(), "StateRaceLiveStartMenu");
}

namespace LiveSendGameTesting
{

// The loopback game server with the player "Skier" and the rival "Rival",
// whose run of 59 s on the track is the fastest; the mode's requests go
// through a game session logged in as the player.
class LiveSendServerTest : public LiveSendGameTest
{
protected:
    // The order counts: the working directory and the HTTP layer come first, then the mode's
    // fixture, then the server with its data, and last the client and session, which need the port
    // of the started server.
    void SetUp() override
    {
        char path[4096];
        ASSERT_NE(getcwd(path, sizeof path), nullptr);
        previousDirectory = path;
        const char* base = std::getenv("FM_TEST_TMP");
        // mkdtemp writes the unique name over the six X's in place, which is why it gets the
        // string's own buffer and the result is read back from the same string.
        std::string folder = std::string(base && *base ? base : "/tmp") + "/livesendXXXXXX";
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        directory = folder;
        ASSERT_EQ(chdir(directory.c_str()), 0);
        // Without this the proxy settings of the machine could divert the requests meant for the
        // loopback address.
        Fm3::SetInternetSettingSource(&NoProxy);
        Fm3::HTTPConnection::startup(true);

        LiveSendGameTest::SetUp();
        for (const char* nickname : {"Skier", "Rival"})
        {
            Fm3::GameServer::Account account;
            account.nickname = nickname;
            // The session logs in below with "Skierdigest", which has to equal the password built
            // here for "Skier".
            account.password = std::string(nickname) + "digest";
            server.AddAccount(account);
        }
        // Kept as a member so that a test can compare the ghost coming back from the server with
        // the run that was put in.
        rivalRun = OtherRun("Rival", RaceLiveMode::Qualification, 59000);
        Fm3::GameServer::Run run;
        run.nickname = "Rival";
        run.place.track = Track;
        run.place.weather = Weather;
        run.time = 59000;
        run.credit = 1;
        run.data = Encoded(rivalRun);
        server.AddRun(run);
        server.SetVersionHashes({"1.2.3"});
        server.SetEditions({"demo"});
        server.SetNextCredit(500);
        server.SetTimeLimit(3600000);
        ASSERT_TRUE(server.Start());
        client.SetServer(Fm3::String("127.0.0.1"), server.GetPort(), Fm3::String("/qv47/server"));
        session = std::make_unique<Fm3::GameSession>(&client, &application);
        session->SetLogin(Fm3::String("demo"), Fm3::String("en"), u"Skier", Fm3::String("Skierdigest"),
                          Fm3::String("legacy"), Fm3::String("1.2.3"));
        host.session = session.get();
        // The session looks at each event first, and what it handles goes no further. Both
        // pointers are tested because events may arrive before a mode is started or when the
        // session is gone.
        application.onEvent = [this](Fm3::Event* event)
        {
            if (session && session->OnNetworkEvent(event))
                return;
            if (mode)
                mode->OnEvent(event);
        };
    }

    // Takes things down from the users to the used: the mode ends before its session, and the
    // host's plain pointer is cleared before the session is destroyed. The shared connection is
    // released before the HTTP layer shuts down, and the process leaves the temporary folder
    // before that is deleted.
    void TearDown() override
    {
        LiveSendGameTest::TearDown();
        host.session = nullptr;
        session.reset();
        server.Stop();
        Fm3::ReleaseSharedHttpConnection();
        Fm3::HTTPConnection::shutdown();
        Fm3::SetInternetSettingSource(nullptr);
        ASSERT_EQ(chdir(previousDirectory.c_str()), 0);
        std::string command = "rm -rf '" + directory + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    // Runs the client as the frames do until done() or 20 s.
    bool Pump(const std::function<bool()>& done)
    {
        // The condition is tested before the first update, so one that already holds costs no
        // time. The last call of done() decides the result, even when the time has run out.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < end)
        {
            client.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    // A "newgame" of the player as the new-game state sends it; its credit.
    int Announce()
    {
        // Gets a credit that the server itself has issued, without a mode: the command is built,
        // sent and parsed here.
        auto request = std::make_shared<Fm3::NetworkRequest>();
        Fm3::NetworkCommand command;
        Fm3::BuildNewGameCommand(command, Track, Weather);
        request->AddCommand(command);
        bool answered = false;
        // Takes the place of the usual handler for the time of this request. An event that the
        // session does not handle counts as the answer. The lambda refers to a local variable, so
        // it must be replaced before the method returns.
        application.onEvent = [&](Fm3::Event* event)
        {
            if (!session->OnNetworkEvent(event))
                answered = true;
        };
        session->Send(request, nullptr, nullptr);
        EXPECT_TRUE(Pump([&] { return answered; }));
        int credit = 0;
        float limit = 0.0f;
        EXPECT_TRUE(Fm3::ParseNewGameResponse(request->GetCommand(0), credit, limit));
        // Puts back the same routing that SetUp installed, now that the local flag is about to go.
        application.onEvent = [this](Fm3::Event* event)
        {
            if (session && session->OnNetworkEvent(event))
                return;
            if (mode)
                mode->OnEvent(event);
        };
        return credit;
    }

    // The mode's run of ten frames of 0.02 s with steps of 0.002 s.
    void RecordFrames()
    {
        // Equal samples keep the expected sums simple: a frame of 0.02 s is 50 frames a second, so
        // ten of them sum to 500 and their squares to 10 x 2500 = 25000.
        for (int i = 0; i < 10; ++i)
        {
            mode->GetFrameTimes().Append(0.02f);
            mode->GetStepTimes().Append(0.002f);
        }
    }

    static std::vector<std::string> Names(const Fm3::GameServer::Batch& batch)
    {
        std::vector<std::string> names;
        for (const Fm3::GameServer::Command& command : batch)
            names.push_back(command.name);
        return names;
    }

    // The pairs stay in the order sent, so comparing them checks the order too. Unless withData is
    // set, the long text of "data" is replaced by a marker, and the test checks the run itself
    // separately.
    static Fm3::BatchCodec::Pairs Parameters(const Fm3::GameServer::Command& command, bool withData)
    {
        Fm3::BatchCodec::Pairs pairs;
        for (const auto& pair : command.parameters)
            pairs.emplace_back(pair.first, pair.first == "data" && !withData ? "<data>" : pair.second);
        return pairs;
    }

    // Reports each setting as absent, whatever its name.
    static bool NoProxy(const char*, std::string&) { return false; }

    std::string previousDirectory;
    std::string directory;
    Fm3::GameServer server;
    // The session keeps a pointer to this client, so the client has to outlive it.
    Fm3::NetworkClient client;
    std::unique_ptr<Fm3::GameSession> session;
    Fm3::Pointer<RaceData> rivalRun;
};

} // namespace LiveSendGameTesting

// Follows one run all the way: the commands as the server received them, the run it stored, the
// answers in the state and the mode, and the restart that uses the new ghost.
TEST_F(LiveSendServerTest, TheFinishedRunReachesTheServerWithTheQueriesForTheNextRun)
{
    // The server accepts a run under a credit it has given out, so one is fetched before the mode
    // starts.
    const int credit = Announce();
    ASSERT_GT(credit, 0);
    StartMode(RaceLiveMode::Qualification);
    mode->SetOnlineDeadline(3000.0, credit);
    // The game's own skier races under the credit of its online game.
    own->GetRecord()->mCredit = credit;
    RecordFrames();
    mode->SetPendingGhost(OtherRun("Stale", RaceLiveMode::Qualification, 80000));
    // The announcement has already left a batch, so batches are counted from here on.
    const std::size_t before = server.GetBatches().size();

    mode->SetState(&StateRaceLiveSendGame::ClassType());
    EXPECT_EQ(mode->GetPendingGhost(), nullptr) << "the old pending ghost is let go";
    const std::vector<std::string> waiting = OpenDialogs();
    EXPECT_NE(std::find(waiting.begin(), waiting.end(), "monolog"), waiting.end());
    // Leaving the send state is the sign that the answers came and were accepted; a refused answer
    // would leave it on top until the time limit.
    ASSERT_TRUE(Pump([&] { return mode->GetTop() != mode->Registered<StateRaceLiveSendGame>(); }));
    EXPECT_EQ(mode->GetTop(), mode->Registered<StateRaceLiveFinished>());

    // One batch: the login and the five commands in their order.
    const std::vector<Fm3::GameServer::Batch> batches = server.GetBatches();
    ASSERT_EQ(batches.size(), before + 1);
    const Fm3::GameServer::Batch& sent = batches.back();
    EXPECT_EQ(Names(sent), (std::vector<std::string>{"authorize", "sendgame", "getranking", "newgame",
                                                     "getghost", "getfriends"}));
    ASSERT_EQ(sent.size(), 6u);
    // The frame figures follow from RecordFrames. The physics figures come to 100 a sample: ten
    // samples give 1000, and their squares 10 x 10000 = 100000.
    const Fm3::BatchCodec::Pairs sendGame = {{"credit", std::to_string(credit)},
                                             {"data", "<data>"},
                                             {"time", "61234"},
                                             {"fps_sum", "500"},
                                             {"fps_sum2", "25000"},
                                             {"fps_count", "10"},
                                             {"phys_sum", "1000"},
                                             {"phys_sum2", "100000"},
                                             {"phys_count", "10"}};
    EXPECT_EQ(Parameters(sent[1], false), sendGame);
    EXPECT_EQ(Parameters(sent[2], true),
              (Fm3::BatchCodec::Pairs{{"track", "7"}, {"weather", "2"}, {"maxquantity", "9"}}));
    EXPECT_EQ(Parameters(sent[3], true), (Fm3::BatchCodec::Pairs{{"track", "7"}, {"weather", "2"}}));
    // The ghost query names its parameters "trackid" and "weatherid", whereas the ranking and
    // friends queries use "track" and "weather".
    EXPECT_EQ(sent[4].Get("mode"), "1");
    EXPECT_EQ(sent[4].Get("trackid"), "7");
    EXPECT_EQ(sent[4].Get("weatherid"), "2");
    EXPECT_EQ(Parameters(sent[5], true), (Fm3::BatchCodec::Pairs{{"track", "7"}, {"weather", "2"}}));

    // The server keeps the run driven.
    const std::vector<Fm3::GameServer::Run> runs = server.GetRuns();
    // The rival's run is in the list as well, so the run is picked by nickname and not by
    // position.
    auto stored = std::find_if(runs.begin(), runs.end(),
                               [](const Fm3::GameServer::Run& run) { return run.nickname == "Skier"; });
    ASSERT_NE(stored, runs.end());
    EXPECT_EQ(stored->time, 61234);
    EXPECT_EQ(stored->credit, credit);
    Fm3::Pointer<RaceData> decoded = RaceDataText::Decode(Fm3::String(stored->data.c_str()));
    ASSERT_NE(decoded, nullptr);
    const RaceData* driven = own->GetRecord();
    EXPECT_EQ(decoded->mFinalTime, driven->mFinalTime);
    EXPECT_EQ(decoded->mStatus, RaceData::Finished);
    EXPECT_EQ(decoded->mTrackId, Track);
    EXPECT_EQ(decoded->mWeatherId, Weather);
    EXPECT_EQ(decoded->mRaceType, RaceLiveMode::Qualification);
    EXPECT_EQ(decoded->mDistance, 1500);
    ASSERT_EQ(decoded->mCheckpointTimes.GetQuantity(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(decoded->mCheckpointTimes[i], driven->mCheckpointTimes[i]);
    ASSERT_NE(decoded->mpPlayerData, nullptr);
    EXPECT_EQ(SystemDoubles::Narrow(decoded->mpPlayerData->mName), "Skier");
    // Encoding the decoded run again must give the stored text exactly, which also covers the
    // parts not compared one by one above.
    EXPECT_EQ(Encoded(decoded), stored->data) << "the same run, key events and all";

    // The answers: the bonus code, the rankings, the next game and ghost.
    StateRaceLiveSendGame* send = mode->Registered<StateRaceLiveSendGame>();
    EXPECT_EQ(SystemDoubles::Narrow(send->bonusCode), "B" + std::to_string(credit));
    EXPECT_EQ(host.codeText, send->bonusCode);
    ASSERT_EQ(send->texts.GetQuantity(), 1);
    ASSERT_EQ(send->nationalRows.GetQuantity(), 2);
    EXPECT_EQ(SystemDoubles::Narrow(send->nationalRows[0].name), "Rival");
    EXPECT_EQ(SystemDoubles::Narrow(send->nationalRows[1].name), "Skier");
    // The rival's 59000 beats the 61234 just sent, so the skier comes second.
    EXPECT_EQ(send->nationalRows[1].first, 2);
    // The credit sent is used up; the mode now holds the one issued for the next game.
    EXPECT_NE(mode->credit, credit);
    EXPECT_GT(mode->credit, 0);
    EXPECT_DOUBLE_EQ(mode->onlineDeadline, 100.0 + 3600.0);
    ASSERT_NE(mode->GetPendingGhost(), nullptr);
    EXPECT_EQ(Encoded(mode->GetPendingGhost()), Encoded(rivalRun)) << "the ghost the server returned";
    ASSERT_GT(mode->pendingGhostRows.GetQuantity(), 0);
    EXPECT_EQ(SystemDoubles::Narrow(mode->pendingGhostRows[0].name), "Rival");

    // The next run races against it.
    Fm3::GhostListEntry firstRow = mode->pendingGhostRows[0];
    // The address is remembered before the restart, to show that the same object moves from
    // pending ghost to ghost in the race.
    RaceData* pending = mode->GetPendingGhost();
    EXPECT_TRUE(Command(mode->Registered<StateRaceLiveFinished>(), "restart"));
    EXPECT_EQ(mode->LastState(), "StateRaceLiveStarting");
    ASSERT_EQ(mode->GetGhostCount(), 1);
    EXPECT_EQ(mode->GetGhost(0).Get(), pending);
    ASSERT_GT(mode->ghostRows.GetQuantity(), 0);
    EXPECT_TRUE(mode->ghostRows[0].name == firstRow.name);
}

// When the credit is rejected the mode loses its online time and credit first, and the error is
// shown after that. The send state stays on top and waits for "retry" or "cancel".
TEST_F(LiveSendServerTest, ARejectedCreditEndsTheOnlineWindowBeforeTheErrorBox)
{
    StartMode(RaceLiveMode::Qualification);
    // A credit the server never gave.
    mode->SetOnlineDeadline(3000.0, 4242);
    RecordFrames();
    mode->SetState(&StateRaceLiveSendGame::ClassType());
    StateRaceLiveSendGame* send = mode->Registered<StateRaceLiveSendGame>();
    ASSERT_TRUE(Pump([&] { return !application.errors.empty(); }));
    EXPECT_EQ(application.errors, std::vector<int>{ERROR_INVALIDCREDIT});
    // The deadline is recorded at the moment of the error, so this proves the order of the two
    // steps, which the final value alone could not.
    ASSERT_EQ(application.deadlinesAtError.size(), 1u);
    // The lowest double lies before any clock reading, so no online time can be left.
    EXPECT_EQ(application.deadlinesAtError[0], std::numeric_limits<double>::lowest());
    EXPECT_EQ(mode->onlineDeadline, std::numeric_limits<double>::lowest());
    EXPECT_EQ(mode->credit, 0);
    EXPECT_FALSE(mode->HasOnlineTimeLeft(RaceLiveMode::RestartTimeLeft)) << "a restart asks for a new game";
    EXPECT_EQ(mode->GetTop(), send);
    const std::vector<std::string> open = OpenDialogs();
    // The waiting box has to be gone by the time the error box is open.
    EXPECT_EQ(std::find(open.begin(), open.end(), "monolog"), open.end());
    EXPECT_NE(std::find(open.begin(), open.end(), "networkbox"), open.end());
    EXPECT_EQ(mode->GetPendingGhost(), nullptr);

    // "retry" sends the whole request again.
    const std::size_t before = server.GetBatches().size();
    EXPECT_TRUE(Command(send, "retry"));
    // Errors add up in the list, so a size of 2 means that the second request has been answered as
    // well.
    ASSERT_TRUE(Pump([&] { return application.errors.size() == 2; }));
    const std::vector<Fm3::GameServer::Batch> batches = server.GetBatches();
    ASSERT_EQ(batches.size(), before + 1);
    EXPECT_EQ(Names(batches.back()), (std::vector<std::string>{"authorize", "sendgame", "getranking",
                                                               "newgame", "getghost", "getfriends"}));
    // The first rejection set the credit to 0, so the repeated request carries 0 and not 4242, and
    // is rejected again.
    EXPECT_EQ(batches.back()[1].Get("credit"), "0");

    EXPECT_TRUE(Command(send, "cancel"));
    EXPECT_EQ(mode->LastState(), "StateRaceLiveStartMenu");
    EXPECT_TRUE(server.GetRuns().size() == 1) << "only the rival's run";
}
