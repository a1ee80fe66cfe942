// The replay of a past match: "getgame" with the selected match, the reply
// without both runs, the lost connection, and the replay of the two runs
// with its dialog, the camera key and the focus racer's stop.

#include "game/race/cash/CashRaceSupport.h"

#include "engine/gui/widget/GuiButton.h"
#include "game/physics/race/RaceStoppedEvent.h"
#include "game/race/cash/StateCashGetReplay.h"
#include "game/race/cash/StateCashReplay.h"
#include "game/race/cashnet/CashCmdGetGame.h"

using namespace CashRaceTesting;

namespace CashRaceReplayTesting
{

class CashRaceReplayTest : public CashRaceFixture
{
protected:
    // The lobby selected match "g-7" and asked for its replay.
    void AskForReplay()
    {
        cash->selectedMatchId = u"g-7";
        EnterCash("StateCashGetReplay");
        GuiFrame();
    }

    // The reply with both runs: the own one of 61 s, the opponent's of 63 s.
    void ReplyBothRuns()
    {
        const std::string own = RunText("Hanna", 61000);
        const std::string rival = RunText("Rival", 63000);
        const std::u16string data0(own.begin(), own.end());
        const std::u16string data1(rival.begin(), rival.end());
        ASSERT_TRUE((Reply<CashCmdGetGame>(
            {{"errorcode", u"0"}, {"data0", data0.c_str()}, {"data1", data1.c_str()}})));
        GuiFrame();
    }

    static std::string RunText(const char* name, int finalTime)
    {
        Fm3::Pointer<RaceData> run = OpponentRun(name, {finalTime / 2, finalTime});
        return LiveRunTesting::LiveRunText(run);
    }

    StateCashReplay* Replay() const { return dynamic_cast<StateCashReplay*>(cash->GetStack()->GetTop()); }

    Fm3::GuiButton* Button(const char* id) const
    {
        StateCashReplay* replay = Replay();
        auto* dialog = replay ? replay->GetReplayDialog() : nullptr;
        return dialog ? dynamic_cast<Fm3::GuiButton*>(dialog->FindElementByName(Fm3::String(id))) : nullptr;
    }

    void PressCamera()
    {
        system.keysDown[CameraKey] = true;
        Frame();
        system.keysDown.erase(CameraKey);
        Frame();
    }
};

} // namespace CashRaceReplayTesting

using namespace CashRaceReplayTesting;

TEST_F(CashRaceReplayTest, AReplyWithoutBothRunsShowsTheErrorAndStartsNoReplay)
{
    AskForReplay();
    ASSERT_EQ(connection->sends.size(), 1u);
    EXPECT_EQ(connection->sends[0], "command=getgame&gameid=g-7");
    EXPECT_EQ(DialogText(OpenDialog("networkbox"), "message"), GuiText("message_cash_connecting"));

    const std::string own = RunText("Hanna", 61000);
    const std::u16string data0(own.begin(), own.end());
    ASSERT_TRUE((Reply<CashCmdGetGame>({{"errorcode", u"0"}, {"data0", data0.c_str()}, {"data1", u""}})));
    GuiFrame();
    EXPECT_EQ(CashTop(), "StateCashGetReplay");
    EXPECT_EQ(cash->GetAvatarCount(), 0);
    EXPECT_EQ(DialogText(OpenDialog("networkbox"), "message"), GuiText("message_network_error"));
    ASSERT_TRUE(PressIn(OpenDialog("networkbox"), "cancel"));
    EXPECT_EQ(CashTop(), "StateCashLogin");
}

TEST_F(CashRaceReplayTest, ALostConnectionOffersARetryAndAClosedOneTheNetworkError)
{
    AskForReplay();
    LoseConnection(false);
    GuiFrame();
    Fm3::GuiDialog* offer = OpenDialog("networkbox_retry");
    ASSERT_NE(offer, nullptr);
    ASSERT_TRUE(PressIn(offer, "retry"));
    EXPECT_EQ(connection->calls, std::vector<std::string>{"Resend"});
    EXPECT_EQ(CashTop(), "StateCashGetReplay");

    LoseConnection(true);
    GuiFrame();
    EXPECT_EQ(DialogText(OpenDialog("networkbox"), "message"), GuiText("message_network_error"));
    EXPECT_EQ(CashTop(), "StateCashGetReplay");
}

TEST_F(CashRaceReplayTest, ARunThatCannotBeDecodedGivesNoRacerForItsSide)
{
    const std::string own = RunText("Hanna", 61000);
    const std::string rival = RunText("Rival", 63000);
    // Cut short on the way, and not a run's text at all.
    const std::string cut = rival.substr(0, rival.size() / 2);
    const std::string other = "not a run";
    struct Case
    {
        std::string data0;
        std::string data1;
        std::vector<int> finalTimes;
    } cases[] = {
        {own, cut, {61000}},
        {other, rival, {63000}},
        {cut, other, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.finalTimes.size());
        AskForReplay();
        const std::u16string data0(c.data0.begin(), c.data0.end());
        const std::u16string data1(c.data1.begin(), c.data1.end());
        ASSERT_TRUE((Reply<CashCmdGetGame>(
            {{"errorcode", u"0"}, {"data0", data0.c_str()}, {"data1", data1.c_str()}})));
        GuiFrame();
        ASSERT_EQ(CashTop(), "StateCashReplay");
        ASSERT_EQ(cash->GetAvatarCount(), static_cast<int>(c.finalTimes.size()));
        for (int i = 0; i < cash->GetAvatarCount(); ++i)
            EXPECT_EQ(cash->GetAvatar(i)->GetRecordedRecord()->mFinalTime, c.finalTimes[i]);
        ASSERT_NE(Replay()->GetReplayDialog(), nullptr);

        // The replay runs, restarts and ends with what it has.
        Frame();
        ASSERT_TRUE(PressIn(Replay()->GetReplayDialog(), "replay"));
        EXPECT_EQ(cash->GetAvatarCount(), static_cast<int>(c.finalTimes.size()));
        Frame();
        ASSERT_TRUE(PressIn(Replay()->GetReplayDialog(), "game"));
        EXPECT_EQ(CashTop(), "StateCashStartMenu");
        GuiFrame();
    }
}

TEST_F(CashRaceReplayTest, BothRunsRaceAgainWithTheReplayDialogAndTheCameraKey)
{
    // Racers of the lobby's view go first.
    cash->AddAvatar(new RunRacer(cash.get(), "left", &journal));
    AskForReplay();
    EXPECT_EQ(cash->GetAvatarCount(), 0);
    ReplyBothRuns();
    ASSERT_EQ(CashTop(), "StateCashReplay");
    ASSERT_EQ(cash->GetAvatarCount(), 2);
    EXPECT_EQ(cash->GetAvatar(0)->GetRecordedRecord()->mFinalTime, 61000);
    EXPECT_EQ(cash->GetAvatar(1)->GetRecordedRecord()->mFinalTime, 63000);
    EXPECT_EQ(cash->GetFocusAvatar(), cash->GetAvatar(0));
    EXPECT_EQ(beep->request, Fm3::Channel::RequestPlay);
    EXPECT_EQ(OpenDialog("networkbox"), nullptr);
    ASSERT_NE(Replay()->GetReplayDialog(), nullptr);
    ASSERT_NE(Button("pause"), nullptr);
    EXPECT_EQ(SystemDoubles::Narrow(Button("pause")->GetText()), "Pause");

    // "pause" pauses and says "play", and the other way round.
    ASSERT_TRUE(PressIn(Replay()->GetReplayDialog(), "pause"));
    EXPECT_EQ(cash->paused, 1);
    EXPECT_EQ(SystemDoubles::Narrow(Button("pause")->GetText()), "Play");
    ASSERT_TRUE(PressIn(Replay()->GetReplayDialog(), "pause"));
    EXPECT_EQ(cash->paused, 0);
    EXPECT_EQ(SystemDoubles::Narrow(Button("pause")->GetText()), "Pause");

    // The camera key steps 1, 2 and back to 0 on each press.
    auto* focus = dynamic_cast<RunRacer*>(cash->GetFocusAvatar());
    ASSERT_NE(focus, nullptr);
    struct Step
    {
        int cameraMode;
        int chaseMode;
    } steps[] = {{1, 0}, {1, 1}, {0, 1}};
    for (const Step& step : steps)
    {
        PressCamera();
        EXPECT_EQ(cash->cameraMode, step.cameraMode);
        EXPECT_EQ(focus->chaseMode, step.chaseMode);
    }
    // Holding the key is one press; its key event does not step again.
    system.keysDown[CameraKey] = true;
    Frame();
    Frame();
    Fm3::KeyEvent key(0, 56, static_cast<char16_t>(CameraKey), 0, Fm3::MouseEvent(0.0f, 0.0f));
    Deliver(key);
    EXPECT_EQ(Replay()->cameraStep, 1);
    system.keysDown.erase(CameraKey);

    // The focus racer's stop: "replay" takes the focus, "pause" is off.
    RaceStoppedEvent stopped(focus, *focus->GetRecord());
    Deliver(stopped);
    EXPECT_EQ(Replay()->GetReplayDialog()->GetFocus(), Button("replay"));
    EXPECT_TRUE(Button("pause")->IsDisabled());

    // "replay" starts both runs afresh with "pause" on again.
    journal.clear();
    ASSERT_TRUE(PressIn(Replay()->GetReplayDialog(), "replay"));
    EXPECT_TRUE(Has("CreateSkierFromRaceData racer0"));
    EXPECT_TRUE(Has("CreateSkierFromRaceData racer1"));
    ASSERT_EQ(cash->GetAvatarCount(), 2);
    EXPECT_EQ(cash->GetAvatar(1)->GetRecordedRecord()->mFinalTime, 63000);
    EXPECT_FALSE(Button("pause")->IsDisabled());

    // Escape pauses; "game" resumes and returns to the lobby.
    CashKey(KeyEscape);
    EXPECT_EQ(cash->paused, 1);
    ASSERT_TRUE(PressIn(Replay()->GetReplayDialog(), "game"));
    EXPECT_EQ(cash->paused, 0);
    EXPECT_EQ(CashTop(), "StateCashStartMenu");
    EXPECT_EQ(cash->GetAvatarCount(), 0);
    GuiFrame();
    EXPECT_EQ(OpenDialog("replay"), nullptr);
}
