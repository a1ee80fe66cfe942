// A cash game of the game from end to end, inside the test process: the
// started game over the whole demo edition, its menu and its own race
// modes, its connection aimed at the cash platform behind the loopback
// multiplexer. The main menu's "cashgame" leads through the login page and
// the cash entry's login and logout into the cash mode, which loads the
// cash track, logs in again and shows the lobby; "race" finds the scripted
// opponent, "yes" confirms the game, the accelerate key starts the run and
// the edition's pilot steers the real skier to the finish. The run goes to
// the platform, the result pages show its message, and the lobby returns.

#include "game/app/menu/MenuTestSupport.h"

#include "engine/gui/widget/GuiInput.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/network/mmx/GameConnection.h"
#include "engine/network/mux/MuxManager.h"
#include "engine/network/mux/MuxSettings.h"
#include "engine/scene/RecordingRenderer.h"
#include "game/app/menu/StateMenuMain.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/skier/Skier.h"
#include "game/race/cash/CashMode.h"
#include "game/physics/record/RaceDataText.h"
#include "tools/demodata/run/EditionPilot.h"
#include "tools/demodata/track/EditionTrack.h"
#include "tools/servers/CashServer.h"

#include <chrono>
#include <map>
#include <thread>

namespace GameCashRaceTesting
{

constexpr double CashFrame = 0.02;

class GameCashRace : public MenuTesting::MenuFixture
{
protected:
    GameCashRace()
    {
        auto parts = std::make_unique<MenuTesting::RaceParts>(&start.journal);
        menuParts = parts.get();
        start.parts = menuParts;
        start.game->SetParts(std::move(parts));
    }

    void SetUp() override
    {
        UseWholeEdition();
        UseTexts();
        if (HasFatalFailure())
            return;
        start.watchdog.versionHash = "4.5.6";
        StartGame();
        if (HasFatalFailure())
            return;
        start.system.renderer = &renderer;

        Fm3::CashPlatform::Account account;
        account.nick = "Skier";
        account.password = ProfileConfig::HashPassword(u"secret").GetText();
        account.balance = "12.50";
        server.GetPlatform().AddAccount(account);
        server.GetPlatform().AddOpponent({"Rival", "", RivalTime, "Rival is waiting"});
        ASSERT_TRUE(server.Start());
        Fm3::MuxSettings settings;
        settings.preamble = server.GetMux().GetPreambleHex().c_str();
        settings.rsaExponent = server.GetMux().GetExponentHex().c_str();
        settings.rsaModulus = server.GetMux().GetModulusHex().c_str();
        Fm3::MuxSettings::Install(settings);
        Fm3::MuxManager::Instance().Destroy();
        connection = dynamic_cast<Fm3::GameConnection*>(start.system.GetConnection());
        ASSERT_NE(connection, nullptr);
        connection->SetServer(Fm3::String("127.0.0.1"), server.GetPort(), 0);
    }

    void TearDown() override
    {
        if (connection)
            connection->Destroy();
        if (start.game)
        {
            start.game->SetMode(nullptr);
            start.EndGame();
        }
        Fm3::MuxManager::Instance().Destroy();
        server.Stop();
    }

    CashMode* Cash() const { return dynamic_cast<CashMode*>(start.game->GetRaceMode()); }
    std::string CashTop() const
    {
        CashMode* cash = Cash();
        Fm3::ModeState* top = cash ? cash->GetStack()->GetTop() : nullptr;
        return top ? top->GetType()->GetName() : "<none>";
    }

    // The game's frames, as its loop runs them, until done() or half a
    // minute has passed.
    bool Frames(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < end)
        {
            start.game->Update(CashFrame);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    // The element of that name in the open dialogs raises its command.
    bool Click(const char* name)
    {
        Fm3::GuiElement* element = OpenElement(name);
        if (!element)
            return false;
        gui->SendCommand(element);
        return true;
    }
    static std::string Text(Fm3::GuiDialog* dialog, const char* id)
    {
        Fm3::GuiElement* found =
            dialog ? dialog->FindElement(Fm3::String(id), Fm3::GuiText::ClassType()) : nullptr;
        return found ? SystemDoubles::Narrow(static_cast<Fm3::GuiText*>(found)->GetText()) : "<none>";
    }
    void Type(const char* id, const std::u16string& text)
    {
        auto* field = static_cast<Fm3::GuiInput*>(Find(StateDialog(), id, Fm3::GuiInput::ClassType()));
        ASSERT_NE(field, nullptr) << id;
        field->SetText(text, false);
    }

    // The commands the platform was sent, in order.
    std::vector<std::string> Commands()
    {
        std::vector<std::string> commands;
        for (const Fm3::CashPlatform::Pairs& line : server.GetPlatform().GetRecord())
            commands.push_back(line.empty() ? std::string() : line[0].second);
        return commands;
    }

    static DemoData::EditionTrack CashTrack()
    {
        for (const DemoData::EditionTrack& track : DemoData::EditionTrack::All())
        {
            if (track.config.id == CashMode::CashTrack)
                return track;
        }
        return DemoData::EditionTrack();
    }

    static constexpr int RivalTime = 600000;

    Fm3::RecordingRenderer renderer;
    Fm3::CashServer server;
    Fm3::GameConnection* connection = nullptr;
};

} // namespace GameCashRaceTesting

using namespace GameCashRaceTesting;

TEST_F(GameCashRace, FromTheMainMenuThroughTheLobbyToARaceWonAndBackToTheLobby)
{
    using Names = std::vector<std::string>;

    // The main menu's "cashgame" asks for the login.
    EnterState(StateMenuMain::ClassType());
    ASSERT_TRUE(Command("cashgame"));
    ASSERT_EQ(ActiveStateName(), "StateMenuLogin");

    // The login page binds the nickname and password to the profile; the
    // cash entry logs in and out in one batch and starts the cash mode.
    Type("nickname", u"Skier");
    Type("password", u"secret");
    ASSERT_TRUE(Command("okay"));
    ASSERT_EQ(ActiveStateName(), "StateMenuStartCash");
    EXPECT_EQ(ProfileConfig::GetNickname(ActiveProfile()), u"Skier");
    ASSERT_TRUE(Frames([&] { return Cash() != nullptr; })) << start.Log();
    EXPECT_EQ(Commands(), (Names{"login", "logout"}));
    EXPECT_EQ(ProfileConfig::GetRegistered(ActiveProfile()), 1);
    EXPECT_EQ(start.game->GetMode(), Cash());

    // The cash track loads; the mode logs in again and shows the lobby with
    // the balance the platform pushes.
    ASSERT_TRUE(Frames([&] { return CashTop() == "StateCashStartMenu"; })) << CashTop() << start.Log();
    EXPECT_FALSE(start.Logged("could not load")) << start.Log();
    EXPECT_EQ(Commands(), (Names{"login", "logout", "login"}));
    // Its login carries the version hash the watchdog gave the game.
    const std::vector<Fm3::CashPlatform::Pairs> logins = server.GetPlatform().GetRecord();
    ASSERT_GE(logins.size(), 3u);
    std::map<std::string, std::string> cashLogin(logins[2].begin(), logins[2].end());
    EXPECT_EQ(cashLogin["versionhash"], "4.5.6");
    ASSERT_TRUE(Frames([&] { return !Cash()->balanceText.empty(); }));
    EXPECT_EQ(SystemDoubles::Narrow(Cash()->balanceText), "12.50");
    EXPECT_NE(OpenDialog("startmenu_cash_lobby"), nullptr);
    // The challengers are the times of the opponents waiting: the rival's.
    EXPECT_EQ(Text(OpenDialog("startmenu_cash_lobby"), "challenger_value"), " 10:00.000 -  10:00.000");

    // "race": the platform offers the waiting opponent; "yes" confirms the
    // game, and the start waits for the accelerate key.
    ASSERT_TRUE(Click("race"));
    ASSERT_TRUE(Frames([&] { return OpenElement("yes") != nullptr; })) << CashTop() << start.Log();
    EXPECT_EQ(Text(OpenDialog("yesno"), "message"), "Rival is waiting");
    ASSERT_TRUE(Click("yes"));
    ASSERT_TRUE(Frames([&] { return CashTop() == "StateCashStarting"; })) << CashTop() << start.Log();
    EXPECT_EQ(Commands(), (Names{"login", "logout", "login", "acquiregame", "confirmgame"}));
    CashMode* cash = Cash();
    ASSERT_NE(cash->ghost, nullptr);
    EXPECT_NE(cash->gameHash, 0);

    // The accelerate key starts the run; the pilot steers the skier down
    // the cash track to the finish.
    auto* own = dynamic_cast<Fm3::Skier*>(cash->GetOwnSkier());
    ASSERT_NE(own, nullptr);
    start.game->Update(CashFrame);
    EXPECT_EQ(CashTop(), "StateCashStarting");
    start.system.keyCodesDown.insert(cash->keyCodes[CashMode::KeyAccelerate]);
    start.game->Update(CashFrame);
    ASSERT_EQ(CashTop(), "StateCashRacing");
    DemoData::EditionPilot pilot(CashTrack());
    double raceTime = 0.0;
    while (CashTop() == "StateCashRacing" && raceTime < 120.0)
    {
        pilot.Steer(raceTime, *own);
        raceTime += CashFrame;
        start.game->Update(CashFrame);
    }
    start.system.keyCodesDown.clear();
    RaceData* driven = own->GetRecord();
    ASSERT_EQ(driven->mStatus, RaceData::Finished)
        << "status " << driven->mStatus << " at " << raceTime << " s";
    const int finalTime = driven->mFinalTime;
    ASSERT_GT(finalTime, 0);
    ASSERT_LT(finalTime, RivalTime);
    Fm3::String drivenText;
    ASSERT_TRUE(RaceDataText::Encode(drivenText, driven));

    // The run goes to the platform, which keeps it as the player's newest
    // match, won against the rival.
    ASSERT_TRUE(Frames([&] { return CashTop() == "StateCashFinished"; })) << CashTop() << start.Log();
    const std::vector<Fm3::CashPlatform::Pairs> record = server.GetPlatform().GetRecord();
    ASSERT_EQ(record.size(), 6u);
    std::map<std::string, std::string> sent(record[5].begin(), record[5].end());
    EXPECT_EQ(sent["command"], "finishedrace");
    EXPECT_EQ(sent["finished"], "1");
    EXPECT_EQ(sent["time"], std::to_string(finalTime));
    EXPECT_EQ(sent["data"], drivenText.GetText());
    Fm3::CashPlatform::Account stored;
    ASSERT_TRUE(server.GetPlatform().GetAccount("Skier", stored));
    ASSERT_EQ(stored.matches.size(), 1u);
    EXPECT_EQ(stored.matches[0].state, "won");
    EXPECT_EQ(stored.matches[0].ownTime, finalTime);
    EXPECT_EQ(stored.matches[0].opponentNick, "Rival");
    Fm3::Pointer<RaceData> decoded = RaceDataText::Decode(Fm3::String(stored.matches[0].data0.c_str()));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->mTrackId, CashMode::CashTrack);
    EXPECT_EQ(decoded->mCredit, cash->gameHash);
    EXPECT_EQ(decoded->mStatus, RaceData::Finished);

    // The result page shows the server's message and the player ahead of
    // the rival; "okay" returns to the lobby.
    ASSERT_TRUE(Frames([&] { return OpenDialog("cash_result") != nullptr; })) << CashTop();
    Fm3::GuiDialog* result = OpenDialog("cash_result");
    EXPECT_EQ(Text(result, "message"), "You won.");
    EXPECT_EQ(Text(result, "name0"), "Skier");
    EXPECT_EQ(Text(result, "time0"), SystemDoubles::Narrow(cash->FormatTime(finalTime, 3)));
    EXPECT_EQ(Text(result, "name1"), "Rival");
    ASSERT_TRUE(Click("okay"));
    ASSERT_TRUE(Frames([&] { return CashTop() == "StateCashStartMenu"; })) << CashTop();
    EXPECT_TRUE(Frames([&] { return OpenDialog("startmenu_cash_lobby") != nullptr; }));
    ASSERT_TRUE(Frames([&] { return Cash()->matches.GetQuantity() == 1; }));
    EXPECT_EQ(start.game->GetMode(), Cash());
}
