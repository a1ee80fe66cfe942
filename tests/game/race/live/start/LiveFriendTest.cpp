// The friends of a live race against the loopback game server: the list
// loaded by the start menu's friends page, a player looked up and added
// ("setfriend" with "active" 1), a friend removed ("active" 0), a player
// already listed added without a second row, and the buttons of the
// look-up list that name nobody.

#include "game/race/live/run/LiveRunSupport.h"
#include "game/race/live/run/LiveServerSupport.h"
#include "game/race/NamedCommand.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiInput.h"
#include "engine/network/http/HTTPConnection.h"
#include "engine/network/http/HTTPTransfer.h"
#include "engine/network/server/NetworkClient.h"
#include "engine/network/server/NetworkSession.h"
#include "game/race/live/StateRaceLiveFriend.h"
#include "game/race/live/StateRaceLiveNewGame.h"
#include "game/race/live/StateRaceLiveStartMenu.h"
#include "tools/servers/GameServer.h"

#include <chrono>
#include <functional>
#include <thread>

using namespace LiveRunTesting;
using namespace LiveServerTesting;

namespace LiveFriendTesting
{

// Drives the friends page of the start menu, and the states it opens, against a loopback game
// server. Button presses and box commands go to the state on top, the client is polled until the
// answer has changed a state or dialog, and the result is checked in the menu's list, on the page
// and on the server. The friends list lives in the registered start menu and is kept while other
// states are on top. The friend to add or remove is handed over through static members of the
// menu.
class LiveFriendTest : public LiveServerFixture<LiveRunFixture>
{
protected:
    void SetUp() override
    {
        // A fatal failure inside the base SetUp only leaves that function, so it has to be asked
        // for here before the server is used further.
        LiveServerFixture::SetUp();
        if (HasFatalFailure())
            return;
        Fm3::GameServer::Account anna;
        anna.nickname = "Anna";
        anna.password = "pwdigest";
        // The player starts with one friend, which gives the page a filled row and empty rows from
        // the beginning.
        anna.friends = {"Rival"};
        server.AddAccount(anna);
        AddAccounts({"Rival", "Bert"}, "pwdigest");
        // Only the rival gets a run. Bert stays without one, so his row can show what a friend
        // without a time looks like.
        AddServerRun("Rival", RaceLiveMode::Qualification, 83500);
        Connect("pwdigest");
    }

    // Polls the client as the frame loop does until the condition holds;
    // false after the limit.
    bool Until(const std::function<bool()>& done, int limitMilliseconds = 20000)
    {
        // The client is updated before each check, so even a condition that already holds is seen
        // after one update. There is no further check once the time is up.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMilliseconds);
        while (std::chrono::steady_clock::now() < end)
        {
            client.Update();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // Looks in the registry and not at the top of the stack, so the menu is found while another
    // state covers it. Null if it has not been registered yet.
    StateRaceLiveStartMenu* Menu() const
    {
        Fm3::Pointer<Fm3::ModeState>* found =
            live->GetStack()->GetRegistry().Find(Fm3::String("StateRaceLiveStartMenu"));
        return found ? dynamic_cast<StateRaceLiveStartMenu*>(found->Get()) : nullptr;
    }

    Fm3::GuiDialog* TopDialog() const
    {
        Fm3::ModeState* top = live->GetStack()->GetTop();
        return top ? dynamic_cast<Fm3::GuiDialog*>(top->GetDialog()) : nullptr;
    }

    std::string TopDialogName() const
    {
        Fm3::GuiDialog* dialog = TopDialog();
        return dialog ? dialog->GetName().GetText() : "<none>";
    }

    // Null when there is no dialog, no such element or one of another type. Callers that go
    // straight on to use the result count on the button being there.
    Fm3::GuiButton* TopButton(const char* id) const
    {
        Fm3::GuiDialog* dialog = TopDialog();
        return dialog ? dynamic_cast<Fm3::GuiButton*>(
                            dialog->FindElement(Fm3::String(id), Fm3::GuiButton::ClassType()))
                      : nullptr;
    }

    // The start menu on its friends page with the list loaded.
    void OpenFriendsPage()
    {
        // The network box is present right after the press, which shows that the request is on its
        // way. The page is ready when the list is marked as loaded and the box has gone again.
        MakeMode(RaceLiveMode::Qualification);
        Enter<StateRaceLiveStartMenu>();
        ASSERT_TRUE(Press("friends"));
        StateRaceLiveStartMenu* menu = Menu();
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(menu->mpNetworkBox, nullptr);
        ASSERT_TRUE(Until([menu] { return menu->friendsLoaded && !menu->mpNetworkBox; }));
    }

    // The name typed and "add": the players found in the look-up list.
    void LookUp(const std::u16string& name)
    {
        // The input field is found as a button first and then narrowed to its own type; a plain
        // button of that name would give null and end the look-up.
        auto* input = dynamic_cast<Fm3::GuiInput*>(TopButton("name"));
        ASSERT_NE(input, nullptr);
        input->SetText(name, false);
        ASSERT_TRUE(Press("add"));
        ASSERT_EQ(TopName(), "StateRaceLiveFriend");
        // The state is the same before and after the answer, so the name of its dialog has to tell
        // that the list of players has arrived.
        ASSERT_TRUE(Until([this] { return TopDialogName() == "friend_add_list"; }));
    }

    // The friend's command pressed and answered: the start menu is back.
    void PressAndAnswer(const char* button)
    {
        // The friend state must be on top at once and the start menu must return by itself; a
        // failed request would keep the friend state there until the time limit.
        ASSERT_TRUE(Press(button));
        ASSERT_EQ(TopName(), "StateRaceLiveFriend");
        ASSERT_TRUE(Until([this] { return TopName() == "StateRaceLiveStartMenu"; }));
    }

    // The last command of the latest batch, since a login may stand ahead of the query in the same
    // batch. An empty command if nothing has been sent.
    Fm3::GameServer::Command LastCommand()
    {
        const auto batches = server.GetBatches();
        if (batches.empty() || batches.back().empty())
            return Fm3::GameServer::Command();
        return batches.back().back();
    }

    // A command of the top state's box (its "cancel", "retry").
    bool Command(const char* name)
    {
        // Bypasses the dialog's widgets and hands the name to the state on top, which therefore
        // must exist.
        NamedCommand element(gui.get(), name);
        return live->GetStack()->GetTop()->OnCommand(&element);
    }

    // The names in row order. The menu must already be registered, as it is used without a check.
    std::vector<std::string> FriendNames() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < Menu()->friends.GetQuantity(); ++i)
            names.push_back(SystemDoubles::Narrow(Menu()->friends[i].name));
        return names;
    }
};

} // namespace LiveFriendTesting

using namespace LiveFriendTesting;

// The first visit to the page asks the server for the list; later visits show the list already
// held.
TEST_F(LiveFriendTest, TheFriendsPageLoadsTheListAndShowsItsRows)
{
    ASSERT_NO_FATAL_FAILURE(OpenFriendsPage());
    Fm3::GameServer::Command asked = LastCommand();
    EXPECT_EQ(asked.name, "getfriends");
    EXPECT_EQ(asked.Get("track"), "7");
    ASSERT_EQ(FriendNames(), std::vector<std::string>{"Rival"});
    EXPECT_EQ(Menu()->friends[0].second, 83500);
    Fm3::GuiDialog* page = TopDialog();
    EXPECT_EQ(DialogText(page, "name0"), "Rival");
    EXPECT_EQ(DialogText(page, "rank0"), "1");
    // The expected text comes from the mode's own formatting, so the check does not depend on how
    // a time is written.
    EXPECT_EQ(DialogText(page, "time0"), SystemDoubles::Narrow(live->FormatTime(83500, 3)));
    EXPECT_TRUE(TopButton("remove0")->IsVisible());
    EXPECT_FALSE(TopButton("remove1")->IsVisible());
    EXPECT_EQ(DialogText(page, "name1"), "");

    // Back on the page later the list is not asked for again.
    const std::size_t batches = server.GetBatches().size();
    // Going to another page and back would show a second request as a new box or a higher batch
    // count.
    ASSERT_TRUE(Press("sound"));
    ASSERT_TRUE(Press("friends"));
    EXPECT_EQ(Menu()->mpNetworkBox, nullptr);
    EXPECT_EQ(server.GetBatches().size(), batches);
}

// The same player is added twice over from the server's view: the request still goes out, but the
// menu's list keeps a single row for him.
TEST_F(LiveFriendTest, AddingSendsActiveOneAndAPlayerListedAlreadyGetsNoSecondRow)
{
    ASSERT_NO_FATAL_FAILURE(OpenFriendsPage());

    // Part of the name in lower case is enough to find "Rival", and "BER" below finds "Bert" in
    // the same way.
    ASSERT_NO_FATAL_FAILURE(LookUp(u"riv"));
    Fm3::GameServer::Command asked = LastCommand();
    EXPECT_EQ(asked.name, "queryplayers");
    EXPECT_EQ(asked.Get("pattern"), "riv");
    EXPECT_EQ(asked.Get("trackid"), "7");
    EXPECT_EQ(asked.Get("weatherid"), "2");
    EXPECT_EQ(TopButton("name0")->GetText(), u"Rival");
    EXPECT_EQ(TopButton("name0")->GetLabel(), Fm3::String("83500"));
    EXPECT_FALSE(TopButton("name1")->IsVisible());
    // A button without a player names nobody.
    const std::size_t batches = server.GetBatches().size();
    // The press is taken although the button is hidden, so it is the state that has to ignore it:
    // the dialog stays and no batch is added.
    ASSERT_TRUE(Press("name1"));
    EXPECT_EQ(TopDialogName(), "friend_add_list");
    EXPECT_EQ(server.GetBatches().size(), batches);

    ASSERT_NO_FATAL_FAILURE(PressAndAnswer("name0"));
    asked = LastCommand();
    EXPECT_EQ(asked.name, "setfriend");
    EXPECT_EQ(asked.Get("nick"), "Rival");
    EXPECT_EQ(asked.Get("active"), "1");
    EXPECT_EQ(FriendNames(), std::vector<std::string>{"Rival"});

    // A new friend joins the list, and the page shows him at once.
    ASSERT_NO_FATAL_FAILURE(LookUp(u"BER"));
    ASSERT_NO_FATAL_FAILURE(PressAndAnswer("name0"));
    EXPECT_EQ(LastCommand().Get("active"), "1");
    EXPECT_EQ(FriendNames(), (std::vector<std::string>{"Rival", "Bert"}));
    EXPECT_EQ(TopDialogName(), "startmenu_friends");
    EXPECT_EQ(DialogText(TopDialog(), "name1"), "Bert");
    // Bert has no run on this track, so rank and time are placeholders and there is no ghost to
    // race against.
    EXPECT_EQ(DialogText(TopDialog(), "rank1"), "-");
    EXPECT_EQ(DialogText(TopDialog(), "time1"), "-:--.---");
    EXPECT_TRUE(TopButton("ghost1")->IsDisabled());
    EXPECT_EQ(server.FindAccount("Anna")->friends, (std::vector<std::string>{"Rival", "Bert"}));
}

// Needs a list of two, so Bert is added first; then rows without a friend are pressed before a
// real one is removed.
TEST_F(LiveFriendTest, RemovingSendsActiveZeroAndRowsPastTheListDoNothing)
{
    ASSERT_NO_FATAL_FAILURE(OpenFriendsPage());
    ASSERT_NO_FATAL_FAILURE(LookUp(u"bert"));
    ASSERT_NO_FATAL_FAILURE(PressAndAnswer("name0"));
    ASSERT_EQ(FriendNames(), (std::vector<std::string>{"Rival", "Bert"}));

    // Past the list no friend is named, not even the last.
    const std::size_t batches = server.GetBatches().size();
    // With two friends the rows are 0 and 1, so "remove2" is the first one past the end and the 5s
    // lie well beyond it.
    for (const char* button : {"remove2", "remove5", "ghost5"})
    {
        ASSERT_TRUE(Press(button)) << button;
        EXPECT_EQ(TopName(), "StateRaceLiveStartMenu");
    }
    EXPECT_EQ(server.GetBatches().size(), batches);
    EXPECT_EQ(FriendNames(), (std::vector<std::string>{"Rival", "Bert"}));

    ASSERT_NO_FATAL_FAILURE(PressAndAnswer("remove0"));
    Fm3::GameServer::Command asked = LastCommand();
    EXPECT_EQ(asked.name, "setfriend");
    EXPECT_EQ(asked.Get("nick"), "Rival");
    EXPECT_EQ(asked.Get("active"), "0");
    EXPECT_EQ(FriendNames(), std::vector<std::string>{"Bert"});
    // The rows close up: with "Rival" gone from row 0, "Bert" moves there from row 1, whose button
    // disappears.
    EXPECT_EQ(DialogText(TopDialog(), "name0"), "Bert");
    EXPECT_FALSE(TopButton("remove1")->IsVisible());
    EXPECT_EQ(server.FindAccount("Anna")->friends, std::vector<std::string>{"Bert"});
}

// The friend request is made to fail twice, once to cancel and once to retry, and the list may
// change only after the retry has succeeded.
TEST_F(LiveFriendTest, AFailedRequestOffersRetryAndCancelKeepsTheList)
{
    ASSERT_NO_FATAL_FAILURE(OpenFriendsPage());
    // Sets by hand what the look-up list would have left behind, so that the friend state can be
    // entered directly.
    StateRaceLiveStartMenu::friendAction = StateRaceLiveStartMenu::FriendAdd;
    StateRaceLiveStartMenu::friendEntry = Fm3::GhostListEntry();
    StateRaceLiveStartMenu::friendEntry.name = u"Bert";

    // "cancel" of the error box: back to the menu, the list as it was.
    server.QueueError(Fm3::GameServer::WrongArguments, "try later");
    Enter<StateRaceLiveFriend>();
    Fm3::GuiDialog* wait = TopDialog();
    ASSERT_NE(wait, nullptr);
    // State and stack look alike while waiting and after the error, so the change of the dialog on
    // top is the sign that the error box has replaced the waiting box.
    ASSERT_TRUE(Until([this, wait] { return TopDialog() != wait; }));
    ASSERT_EQ(TopName(), "StateRaceLiveFriend");
    ASSERT_TRUE(Command("cancel"));
    EXPECT_EQ(TopName(), "StateRaceLiveStartMenu");
    EXPECT_EQ(FriendNames(), std::vector<std::string>{"Rival"});

    // "retry" sends the same request again.
    server.QueueError(Fm3::GameServer::WrongArguments, "try later");
    // The static members still name Bert after the cancel, so entering again makes the same
    // request.
    Enter<StateRaceLiveFriend>();
    wait = TopDialog();
    ASSERT_TRUE(Until([this, wait] { return TopDialog() != wait; }));
    // Counted after the failed attempt, so the one batch added below is the retry. The queued
    // error is used up by then, and the request goes through.
    const std::size_t batches = server.GetBatches().size();
    ASSERT_TRUE(Command("retry"));
    ASSERT_TRUE(Until([this] { return TopName() == "StateRaceLiveStartMenu"; }));
    EXPECT_EQ(server.GetBatches().size(), batches + 1);
    EXPECT_EQ(LastCommand().name, "setfriend");
    EXPECT_EQ(LastCommand().Get("nick"), "Bert");
    EXPECT_EQ(LastCommand().Get("active"), "1");
    EXPECT_EQ(FriendNames(), (std::vector<std::string>{"Rival", "Bert"}));
}

// The list also arrives with the answer to a new game, so a player who never opened the friends
// page has it already.
TEST_F(LiveFriendTest, TheNewGamesAnswerBringsTheFriendsList)
{
    MakeMode(RaceLiveMode::Qualification);
    Enter<StateRaceLiveNewGame>();
    ASSERT_TRUE(Until([this] { return TopName() != "StateRaceLiveNewGame"; }));
    ASSERT_EQ(TopName(), "StateRaceLiveStarting");
    // The menu was not entered in this test, yet it is registered and holds the list by the time
    // the race is starting.
    ASSERT_NE(Menu(), nullptr);
    EXPECT_TRUE(Menu()->friendsLoaded);
    EXPECT_EQ(FriendNames(), std::vector<std::string>{"Rival"});
    EXPECT_EQ(Menu()->friends[0].second, 83500);
}
