// A cash race against the cash platform behind the loopback multiplexer: a
// run driven on the demo data set's generated track goes out as
// "finishedrace" with its race-data text; the server closes the session
// while the result is sent, and "retry" opens a new one and sends the same
// values in a new command. A connection lost during the race shows its box
// with the cursor, answering the keys as well as the buttons.

#include "game/race/cash/CashServerSupport.h"
#include "game/race/live/run/DemoTrackSupport.h"

#include "engine/runtime/event/KeyEvent.h"
#include "game/race/cash/CashMode.h"
#include "game/race/cash/StateCashFinished.h"
#include "game/race/cash/StateCashFinishedRace.h"
#include "game/race/cash/StateCashStarting.h"
#include "game/race/cashnet/CashCmdAcquireGame.h"
#include "game/race/cashnet/CashCmdConfirmGame.h"
#include "game/race/cashnet/CashCmdLogin.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace CashRaceServerTesting
{

using namespace DemoTrackTesting;

constexpr const char* Digest = "0123456789abcdef0123456789abcdef";

// The cash mode with real skiers over the scene files of the demo data set
// handed in as the loading state would have loaded them.
class DemoTrackCashMode : public RaceTesting::LoadedFilesMode<CashMode>
{
public:
    void EnterFirstState() override {}
};

class CashRaceServerTest : public DemoTrackFixture
{
protected:
    void SetUp() override
    {
        DemoTrackFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The generated track stands in for the cash track.
        host.knownTrack = CashMode::CashTrack;
        ProfileConfig::SetNickname(profile, u"Hanna");
        ProfileConfig::SetPasswords(profile, Fm3::String(Digest), Fm3::String("legacy"));

        Fm3::CashPlatform::Account account;
        account.nick = "Hanna";
        account.password = Digest;
        server.GetPlatform().AddAccount(account);
        server.GetPlatform().AddOpponent({"Rival", "", 59000, ""});
        ASSERT_TRUE(CashTesting::StartBehindMux(server));
        CashTesting::InstallCashPushes();
        connection = new Fm3::GameConnection();
        system.SetConnection(connection);
        connection->SetServer(Fm3::String("127.0.0.1"), server.GetPort(), 0);

        auto mode = std::make_unique<DemoTrackCashMode>();
        LoadDemoTrack(*mode);
        ASSERT_TRUE(mode->Init());
        mode->InitScene();
        cash = mode.release();
        // The application hands what the connection delivers to its mode.
        application.onEvent = [this](Fm3::Event* event) { cash->OnEvent(event); };
        application.SetMode(cash);
    }

    void TearDown() override
    {
        if (connection)
            connection->Destroy();
        application.onEvent = nullptr;
        if (cash)
            cash->CloseHudElements();
        delete application.SetMode(nullptr);
        cash = nullptr;
        CashTesting::StopBehindMux(server);
        system.SetConnection(nullptr);
        connection = nullptr;
        DemoTrackFixture::TearDown();
    }

    // Updates the connection until the condition holds; false after ten
    // seconds.
    bool Pump(const std::function<bool()>& condition)
    {
        return RaceTesting::PollUntil([this] { connection->Update(0.0); }, condition);
    }

    std::string CashTop() const { return RaceTesting::TopStateName(*cash); }

    // The application's time moves on by step a round; the connection and
    // the mode are updated until the condition holds. False after ten
    // seconds.
    bool Run(const std::function<bool()>& condition, double step = 0.25)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;)
        {
            clock += step;
            application.SetTime(clock);
            connection->Update(clock);
            cash->Update(0.0);
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Logged in, an opponent offered and taken; the start state, then a
    // second of the scripted run.
    void RaceAConfirmedGame()
    {
        connection->OpenEncrypted();
        ASSERT_TRUE(Pump([&] { return connection->IsOpen(); }));
        connection->AddRequest(CashCmdLogin::Create(nullptr, profile, Fm3::String("hash"), true));
        connection->AddRequest(new CashCmdAcquireGame(nullptr, 0, 0, 1));
        connection->AddRequest(new CashCmdConfirmGame(nullptr));
        connection->SendBatch();
        ASSERT_TRUE(Pump(
            [&] { return server.GetPlatform().GetRecord().size() == 3 && !connection->GetCurrentBatch(); }));
        application.SetTime(clock);
        cash->gameHash = 1001;
        cash->deadline = clock + 240.0;
        cash->SetState(&StateCashStarting::ClassType());
        ASSERT_EQ(CashTop(), "StateCashStarting");
        nextInput = 0;
        ApplyCashScript(0.0);
        cash->Update(0.02);
        ASSERT_EQ(CashTop(), "StateCashRacing");
        double raceTime = 0.0;
        while (raceTime < 1.0)
        {
            raceTime += 0.02;
            clock += 0.02;
            application.SetTime(clock);
            ApplyCashScript(raceTime);
            cash->Update(0.02);
        }
        system.keysDown.clear();
        ASSERT_EQ(CashTop(), "StateCashRacing");
    }

    // The results the platform was sent.
    int ResultsSent()
    {
        int count = 0;
        for (const Fm3::CashPlatform::Pairs& pairs : server.GetPlatform().GetRecord())
            count += !pairs.empty() && pairs[0].second == "finishedrace" ? 1 : 0;
        return count;
    }

    // The scripted input as the player's keys.
    void ApplyCashScript(double raceTime)
    {
        static constexpr int Keys[] = {CashMode::KeyLeft,  CashMode::KeyRight, CashMode::KeyAccelerate,
                                       CashMode::KeyBrake, CashMode::KeyJump,  CashMode::KeyCarve};
        while (nextInput < script.size() && script[nextInput].time <= raceTime)
        {
            const DemoData::ScriptedInput& input = script[nextInput++];
            const int code = cash->keyCodes[Keys[input.type]];
            if (input.value)
                system.keysDown[code] = true;
            else
                system.keysDown.erase(code);
        }
    }

    // The button of the top state's dialog pressed.
    bool PressCash(const char* button) { return RaceTesting::PressOnTop(*cash, button); }

    // The key pressed and released on the keyboard, as the application
    // hands both to its mode, once the GUI has shown what is open.
    void Type(int keyId)
    {
        gui->Update(0.0);
        for (const std::uint8_t state : {1, 0})
        {
            Fm3::KeyEvent key(0, keyId, 0, state, Fm3::MouseEvent(0.5f, 0.5f));
            cash->OnEvent(&key);
        }
    }
    static constexpr int EnterKey = 17;

    std::string DialogName() const
    {
        Fm3::ModeState* top = cash->GetStack()->GetTop();
        auto* dialog = top ? dynamic_cast<Fm3::GuiDialog*>(top->GetDialog()) : nullptr;
        return dialog ? dialog->GetName().GetText() : std::string();
    }

    Fm3::CashServer server;
    Fm3::GameConnection* connection = nullptr;
    DemoTrackCashMode* cash = nullptr;
    double clock = 1000.0;
};

} // namespace CashRaceServerTesting

using namespace CashRaceServerTesting;

TEST_F(CashRaceServerTest, TheDrivenRunGoesOutAndARetryAfterTheServerClosedTheSessionSendsItAgain)
{
    // A confirmed game on the platform: logged in, an opponent offered and
    // taken.
    connection->OpenEncrypted();
    ASSERT_TRUE(Pump([&] { return connection->IsOpen(); }));
    connection->AddRequest(CashCmdLogin::Create(nullptr, profile, Fm3::String("hash"), true));
    connection->AddRequest(new CashCmdAcquireGame(nullptr, 0, 0, 1));
    connection->AddRequest(new CashCmdConfirmGame(nullptr));
    connection->SendBatch();
    ASSERT_TRUE(
        Pump([&] { return server.GetPlatform().GetRecord().size() == 3 && !connection->GetCurrentBatch(); }));
    cash->gameHash = 1001;
    cash->deadline = application.GetTime() + 240.0;
    cash->SetState(&StateCashStarting::ClassType());
    ASSERT_EQ(CashTop(), "StateCashStarting");

    // A second of the scripted run, then the player gives up.
    nextInput = 0;
    ApplyCashScript(0.0);
    cash->Update(0.02);
    ASSERT_EQ(CashTop(), "StateCashRacing");
    double raceTime = 0.0;
    while (raceTime < 1.0)
    {
        raceTime += 0.02;
        application.SetTime(1000.0 + raceTime);
        ApplyCashScript(raceTime);
        cash->Update(0.02);
    }
    system.keysDown.clear();
    ASSERT_EQ(CashTop(), "StateCashRacing");
    RaceData* driven = cash->GetOwnSkier()->GetRecord();
    ASSERT_GT(driven->mpKeyEvents->GetKeyRecordCount(), 0);
    Fm3::KeyEvent escape(0, 16, 0, 0, Fm3::MouseEvent(0.0f, 0.0f));
    cash->OnEvent(&escape);
    ASSERT_EQ(CashTop(), "StateCashPaused");
    gui->Update(0.0);

    // The session closes as soon as the server has the result.
    server.GetMux().CloseAfterNextPacket();
    ASSERT_TRUE(PressCash("giveup"));
    ASSERT_EQ(CashTop(), "StateCashFinishedRace");
    ASSERT_TRUE(Pump([&] { return DialogName() == "networkbox_retry"; }));
    EXPECT_TRUE(connection->IsClosed());
    std::vector<Fm3::CashPlatform::Pairs> record = server.GetPlatform().GetRecord();
    ASSERT_EQ(record.size(), 4u);
    const Fm3::CashPlatform::Pairs& sent = record[3];
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0], (Fm3::CashPlatform::Pairs::value_type{"command", "finishedrace"}));
    EXPECT_EQ(sent[1], (Fm3::CashPlatform::Pairs::value_type{"finished", "0"}));
    EXPECT_EQ(sent[2].second, std::to_string(driven->mFinalTime));
    // The race-data text is the run driven.
    Fm3::Pointer<RaceData> decoded = RaceDataText::Decode(Fm3::String(sent[4].second.c_str()));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->mFinalTime, driven->mFinalTime);
    EXPECT_EQ(decoded->mCredit, 1001);
    EXPECT_EQ(decoded->mTrackId, CashMode::CashTrack);
    EXPECT_EQ(decoded->mStatus, driven->mStatus);
    EXPECT_EQ(decoded->mpKeyEvents->GetKeyRecordCount(), driven->mpKeyEvents->GetKeyRecordCount());
    EXPECT_EQ(SystemDoubles::Narrow(decoded->mpPlayerData->mName), "Hanna");

    // "retry" opens a new session, logs in and sends the same values
    // again; the platform answers the repeated result as the first.
    ASSERT_TRUE(PressCash("retry"));
    ASSERT_TRUE(Pump([&] { return CashTop() == "StateCashFinished"; }));
    record = server.GetPlatform().GetRecord();
    ASSERT_EQ(record.size(), 6u);
    EXPECT_EQ(record[4][0].second, "login");
    EXPECT_EQ(record[5], record[3]);
    EXPECT_EQ(server.GetMux().GetSessionCount(), 2);
    auto* pages = dynamic_cast<StateCashFinished*>(cash->GetStack()->GetTop());
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->messageCount, 1);
    EXPECT_EQ(SystemDoubles::Narrow(pages->mpSource->messages[0]), "You lost.");
}

TEST_F(CashRaceServerTest, RaceLosingItsConnectionPausesUntilTheConnectionIsBackAndItsResultArrivesOnce)
{
    RaceAConfirmedGame();
    if (HasFatalFailure())
        return;

    // The connection drops and the server refuses reconnects for a while:
    // the transport's own tries fail, and when it gives up the race pauses
    // with the broken connection's box.
    // The race hid the cursor.
    ASSERT_EQ(system.cursorVisible, 0);
    server.GetMux().RefuseSessions(true);
    server.GetMux().DropConnection();
    ASSERT_TRUE(Run([&] { return CashTop() == "StateCashBadConnection"; })) << CashTop();
    EXPECT_TRUE(cash->paused);
    EXPECT_EQ(DialogName(), "networkbox_retry");
    EXPECT_EQ(system.cursorVisible, 1) << "the box's buttons are there to be clicked";

    // The server takes sessions again; Enter answers the box as its default
    // button does ("retry", a new session as the transport gave up), and
    // again the note that the connection is back: the race goes on where it
    // stopped, the cursor hidden again.
    server.GetMux().RefuseSessions(false);
    const int sessions = server.GetMux().GetSessionCount();
    const int reconnects = server.GetMux().GetReconnectCount();
    Type(EnterKey);
    EXPECT_EQ(DialogName(), "networkbox");
    ASSERT_TRUE(Run([&] { return DialogName() == "messagebox"; }));
    EXPECT_EQ(system.cursorVisible, 1);
    Type(EnterKey);
    EXPECT_EQ(CashTop(), "StateCashRacing");
    EXPECT_FALSE(cash->paused);
    EXPECT_EQ(system.cursorVisible, 0);

    // The result goes out on the new session and is answered once.
    Fm3::KeyEvent escape(0, 16, 0, 0, Fm3::MouseEvent(0.0f, 0.0f));
    cash->OnEvent(&escape);
    ASSERT_EQ(CashTop(), "StateCashPaused");
    gui->Update(0.0);
    ASSERT_TRUE(PressCash("giveup"));
    ASSERT_TRUE(Run([&] { return CashTop() == "StateCashFinished"; })) << CashTop() << " " << DialogName();
    EXPECT_EQ(ResultsSent(), 1);
    EXPECT_EQ(server.GetMux().GetSessionCount(), sessions + 1);
    EXPECT_EQ(server.GetMux().GetReconnectCount(), reconnects) << "the given-up session was not tried again";
}

TEST_F(CashRaceServerTest, RaceWhoseServerRestartedGoesOnAfterANewLoginAndARequestAfterACancelWorks)
{
    RaceAConfirmedGame();
    if (HasFatalFailure())
        return;

    // The server is killed and comes back on its port: the session is
    // gone, so the reconnects fail and the race pauses.
    ASSERT_TRUE(server.GetMux().Restart());
    ASSERT_TRUE(Run([&] { return CashTop() == "StateCashBadConnection"; })) << CashTop();
    ASSERT_TRUE(connection->HasGivenUp());
    // The transport has given up: the first retry logs in on a new session
    // at once, with no reconnect of the lost one, and once the login is
    // taken the race goes on.
    const int sessions = server.GetMux().GetSessionCount();
    const int reconnects = server.GetMux().GetReconnectCount();
    ASSERT_TRUE(PressCash("retry"));
    ASSERT_TRUE(Run([&] { return DialogName() == "messagebox"; })) << DialogName();
    EXPECT_EQ(server.GetMux().GetSessionCount(), sessions + 1);
    EXPECT_EQ(server.GetMux().GetReconnectCount(), reconnects);
    ASSERT_TRUE(PressCash("okay"));
    EXPECT_EQ(CashTop(), "StateCashRacing");
    EXPECT_FALSE(cash->paused);

    // At the finish the connection is lost for good; "cancel" gives the
    // result up and leaves a connection on which the next request works.
    Fm3::KeyEvent escape(0, 16, 0, 0, Fm3::MouseEvent(0.0f, 0.0f));
    cash->OnEvent(&escape);
    ASSERT_EQ(CashTop(), "StateCashPaused");
    gui->Update(0.0);
    server.GetMux().RefuseSessions(true);
    server.GetMux().LoseNextPacket();
    ASSERT_TRUE(PressCash("giveup"));
    ASSERT_TRUE(Run([&] { return DialogName() == "networkbox_retry"; })) << DialogName();
    server.GetMux().RefuseSessions(false);
    ASSERT_TRUE(PressCash("cancel"));
    ASSERT_TRUE(Run([&] { return CashTop() == "StateCashStartMenu"; })) << CashTop() << " " << DialogName();
    EXPECT_EQ(ResultsSent(), 0);
    EXPECT_EQ(connection->GetCurrentBatch(), nullptr);
    EXPECT_FALSE(connection->IsBadConnection());
    const std::size_t before = server.GetPlatform().GetRecord().size();
    connection->AddRequest(new CashCmdAcquireGame(nullptr, 0, 0, 2));
    connection->SendBatch();
    ASSERT_TRUE(Run([&] { return server.GetPlatform().GetRecord().size() == before + 1; }));
    EXPECT_EQ(server.GetPlatform().GetRecord().back()[0].second, "acquiregame");
}
