// The live mode's screens and set-up: its states and the first of them, the
// online time and easter-egg HUD elements, the race ads of its scene, and
// the server requests of its states with their wait dialogs and reply
// boxes.

#include "game/race/live/RaceLiveModeSupport.h"

#include "engine/gui/widget/GuiText.h"
#include "engine/network/server/NetworkClient.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/network/server/NetworkSession.h"
#include "engine/runtime/event/SessionEvent.h"
#include "engine/runtime/mode/ModeStack.h"
#include "engine/runtime/mode/ModeState.h"
#include "game/race/live/StateRaceLiveDisqualified.h"
#include "game/race/live/StateRaceLiveFinished.h"
#include "game/race/live/StateRaceLiveFriend.h"
#include "game/race/live/StateRaceLiveGetReplay.h"
#include "game/race/live/StateRaceLiveNewGame.h"
#include "game/race/live/StateRaceLivePaused.h"
#include "game/race/live/StateRaceLiveRacing.h"
#include "game/race/live/StateRaceLiveReplay.h"
#include "game/race/live/StateRaceLiveSendGame.h"
#include "game/race/live/StateRaceLiveStartMenu.h"
#include "game/race/live/StateRaceLiveStarting.h"
#include "game/race/live/StateRaceVideoStartMenu.h"

#include <utility>
#include <vector>

using namespace LiveTesting;

namespace
{

// Adds a name filter to the fixture's journal. The GUI, the racers and the ad statistics all write
// into that one journal, so the tests below clear it just before the step whose entries they
// compare.
class RaceLiveModeScreensTest : public LiveFixture
{
protected:
    // The journal's GUI entries that name the element, but for the dialog
    // creation inside a HUD element's.
    std::vector<std::string> GuiEntries(const std::string& name) const
    {
        std::vector<std::string> found;
        for (const std::string& entry : Entries("gui "))
        {
            // The name may stand anywhere in the entry, so "easteregg" also finds the entries of
            // "easteregg_monolog".
            if (entry.find(name) != std::string::npos && entry.find("tag 'hud'") == std::string::npos)
                found.push_back(entry);
        }
        return found;
    }
};

// A session that notes the requests it sends; without a client unless one
// is given.
class RecordingSession : public Fm3::NetworkSession
{
public:
    // With a null client no answer arrives by itself, so a test can set the request's status by
    // hand and build the answering event itself.
    explicit RecordingSession(Fm3::NetworkClient* client = nullptr) : NetworkSession(client) {}
    Fm3::NetworkRequest* BuildRequest(Fm3::NetworkRequest* request) override
    {
        // Only the pointer is noted, without ownership; the test's own shared_ptr must keep the
        // request alive while the list is compared.
        sent.push_back(request);
        return NetworkSession::BuildRequest(request);
    }
    std::vector<Fm3::NetworkRequest*> sent;
};

// A live mode whose scene is an empty node.
class SceneLiveMode : public TestLiveMode
{
public:
    // InitScene can then run without loading a track's scene, and the test still has a root node
    // to find again in the ad statistics.
    void BuildScene() override { sceneRoot = new Fm3::Node; }
};

// A state that only keeps its dialog.
class WaitingState : public Fm3::ModeState
{
};

} // namespace

TEST_F(RaceLiveModeScreensTest, TheLiveStatesAreRegisteredAndTheFirstDependsOnTheVideoFlag)
{
    // MakeMode's defaults are tournament 0 and no video making, which is where the two zeros
    // checked further down come from.
    MakeMode(RaceLiveMode::Training);
    const Fm3::Rtti* types[] = {
        &StateRaceLiveStartMenu::ClassType(),    &StateRaceLiveFriend::ClassType(),
        &StateRaceLiveNewGame::ClassType(),      &StateRaceLiveStarting::ClassType(),
        &StateRaceLivePaused::ClassType(),       &StateRaceLiveRacing::ClassType(),
        &StateRaceLiveSendGame::ClassType(),     &StateRaceLiveFinished::ClassType(),
        &StateRaceLiveDisqualified::ClassType(), &StateRaceLiveReplay::ClassType(),
        &StateRaceLiveGetReplay::ClassType(),    &StateRaceVideoStartMenu::ClassType(),
    };
    for (const Fm3::Rtti* type : types)
    {
        SCOPED_TRACE(type->GetName());
        // The registry is searched by the class's RTTI name, so a state registered under another
        // name would come back as null here.
        const Fm3::Pointer<Fm3::ModeState>* state =
            mode->GetStack()->GetRegistry().Find(Fm3::String(type->GetName()));
        ASSERT_NE(state, nullptr);
        // Finding the name does not prove that the right object lies behind it, so the type is
        // compared as well, and then the state's link back to its mode.
        EXPECT_EQ((*state)->GetType(), type);
        EXPECT_EQ((*state)->GetMode(), mode.get());
    }
    EXPECT_EQ(mode->tournamentId, 0);
    EXPECT_EQ(mode->videoMode, 0);

    mode->EnterFirstState();
    EXPECT_TRUE(mode->IsTopState(&StateRaceLiveStartMenu::ClassType()));

    // Video making: the video start menu first.
    MakeMode(RaceLiveMode::Tournament, 12, true);
    EXPECT_EQ(mode->videoMode, 1);
    EXPECT_EQ(mode->tournamentId, 12);
    mode->EnterFirstState();
    EXPECT_TRUE(mode->IsTopState(&StateRaceVideoStartMenu::ClassType()));

    // A new mode has no tournament; an unknown track fails the Init.
    TestLiveMode fresh;
    // The -1 is the value from construction, before any Init; the 0 seen earlier in this test was
    // handed to Init by MakeMode.
    EXPECT_EQ(fresh.tournamentId, -1);
    EXPECT_FALSE(fresh.Init(0, false, host.knownTrack + 1, 0, RaceLiveMode::Training));
}

// The element is made when a layout first needs it, then hidden and shown again rather than
// remade, until CloseHudElements drops it.
TEST_F(RaceLiveModeScreensTest, TheOnlineTimeShowsInTheRunLayoutsOfAnOnlineRace)
{
    StartGui();
    MakeMode(RaceLiveMode::Qualification);
    // The root is set by hand because this test never runs InitScene.
    mode->sceneRoot = new Fm3::Node;
    mode->AddOwnRacer(&journal);
    // The steps build on each other, so their order matters: an entry is expected just when the
    // visibility changes. Going from layout 2 to 3 the element stays visible and nothing is noted;
    // going from 3 to 0 gives one "hide"; from 0 to 1 it stays hidden and again nothing is noted.
    struct LayoutCase
    {
        int layout;
        std::vector<std::string> entries;
        bool shown;
    } const steps[] = {
        {0, {}, false},
        {2, {"gui hud onlinetime 0 1 0 0.02"}, true},
        {3, {}, true},
        {0, {"gui hide onlinetime"}, false},
        {1, {}, false},
        {5, {"gui show onlinetime"}, true},
        {4, {"gui hide onlinetime"}, false},
        {2, {"gui show onlinetime"}, true},
    };
    for (const LayoutCase& step : steps)
    {
        SCOPED_TRACE(step.layout);
        journal.clear();
        mode->CreateHudLayout(step.layout, false);
        // One GUI frame runs before the check, so an entry counts whether the layout change or the
        // frame after it made it.
        gui->Update(0.0);
        EXPECT_EQ(GuiEntries("onlinetime"), step.entries);
        // Not shown covers two situations: before the first layout 2 the pointer is still null,
        // while later the element exists but is hidden.
        EXPECT_EQ(mode->mpOnlineTimeHud != nullptr && !mode->mpOnlineTimeHud->IsHidden(), step.shown);
    }
    ASSERT_NE(mode->mpOnlineTimeHud, nullptr);
    EXPECT_EQ(RecordingGui::NameOf(mode->mpOnlineTimeHud), "onlinetime");

    journal.clear();
    // Closing also clears the mode's pointer. That is why the next layout 5 gives a "hud" entry
    // for a new element and not the "show" entry it gave in the steps above.
    mode->CloseHudElements();
    EXPECT_EQ(GuiEntries("onlinetime"), (std::vector<std::string>{"gui close onlinetime 0"}));
    EXPECT_EQ(mode->mpOnlineTimeHud, nullptr);
    // Made anew on the next use.
    journal.clear();
    mode->CreateHudLayout(5, false);
    EXPECT_EQ(GuiEntries("onlinetime"), (std::vector<std::string>{"gui hud onlinetime 0 1 0 0.02"}));
    mode->CloseHudElements();

    // With more than 120 s of online time left no change of layout shows
    // it, not even for a frame: it is not made.
    MakeMode(RaceLiveMode::Qualification);
    mode->sceneRoot = new Fm3::Node;
    mode->AddOwnRacer(&journal);
    // The runs above left the deadline as the new mode had it and the element appeared; here it is
    // moved far ahead, which is the one difference that keeps the element away.
    mode->onlineDeadline = 1.0e9;
    journal.clear();
    // The list enters the showing layouts 2, 3 and 5 from a layout without the element as well as
    // from one another, with a GUI frame after each, so a brief creation followed by a hide would
    // leave entries.
    for (int layout : {1, 2, 3, 2, 5})
    {
        mode->CreateHudLayout(layout, false);
        gui->Update(0.0);
    }
    EXPECT_TRUE(GuiEntries("onlinetime").empty());
    EXPECT_EQ(mode->mpOnlineTimeHud, nullptr);
    mode->CloseHudElements();

    // None in training, none without an own skier, none in a replay (the
    // run shown is not being raced).
    struct NoneCase
    {
        const char* what;
        int raceType;
        bool ownSkier;
        bool replaying;
    } const none[] = {
        {"training", RaceLiveMode::Training, true, false},
        {"qualification without an own skier", RaceLiveMode::Qualification, false, false},
        {"the replay of a qualification", RaceLiveMode::Qualification, true, true},
    };
    for (const NoneCase& c : none)
    {
        SCOPED_TRACE(c.what);
        MakeMode(c.raceType);
        mode->sceneRoot = new Fm3::Node;
        if (c.ownSkier)
            mode->AddOwnRacer(&journal);
        mode->replaying = c.replaying;
        journal.clear();
        for (int layout : {2, 3, 5})
            mode->CreateHudLayout(layout, false);
        EXPECT_TRUE(GuiEntries("onlinetime").empty());
        EXPECT_EQ(mode->mpOnlineTimeHud, nullptr);
        mode->CloseHudElements();
    }
}

// The word is typed as key events to the mode, which finds it by the characters: Type sends the
// same key id 56 for each letter.
TEST_F(RaceLiveModeScreensTest, TheEasterEggShowsItsMessageUntilTheNextState)
{
    StartGui();
    MakeMode(RaceLiveMode::Training);
    mode->AddOwnRacer(&journal);

    // Without a message only the log tells.
    gui->SetTextOverride(Fm3::String("message_easteregg"), u"");
    // The capture has to exist before the typing, since the log line is written while the last
    // letters are handled.
    LineCapture log;
    Type(u"plovnk");
    EXPECT_TRUE(log.Contains("******* TRIGGER EASTEREGG *************"));
    EXPECT_TRUE(GuiEntries("easteregg").empty());
    EXPECT_EQ(mode->mpEasterEggHud, nullptr);

    // With one, the monologue says it.
    gui->SetTextOverride(Fm3::String("message_easteregg"), u"Hello skier");
    // The leading space shows that another character typed before the word does not stop it from
    // being recognised.
    Type(u" plovnk");
    EXPECT_EQ(GuiEntries("easteregg"), (std::vector<std::string>{"gui hud easteregg_monolog 4 1 2 0.18"}));
    ASSERT_NE(mode->mpEasterEggHud, nullptr);
    Fm3::GuiElement* message =
        mode->mpEasterEggHud->FindElement(Fm3::String("message"), Fm3::GuiText::ClassType());
    // FindElement was asked for a GuiText, so once the result is known not to be null the
    // static_cast below is valid.
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(static_cast<Fm3::GuiText*>(message)->GetText(), u"Hello skier");

    journal.clear();
    // The change of state closes the message and clears the pointer, so the mode keeps no link to
    // an element the GUI is about to drop.
    mode->SetState(&StateRaceLiveStartMenu::ClassType());
    EXPECT_EQ(GuiEntries("easteregg"), (std::vector<std::string>{"gui close easteregg_monolog 5"}));
    EXPECT_EQ(mode->mpEasterEggHud, nullptr);
}

TEST_F(RaceLiveModeScreensTest, TheEasterEggsMessageGoesWithTheMode)
{
    // Shown when the player leaves for the menu: the mode is deactivated,
    // the GUI drops the message in the frames after, and the mode is
    // deleted later.
    StartGui();
    MakeMode(RaceLiveMode::Training);
    mode->Activate();
    mode->AddOwnRacer(&journal);
    gui->SetTextOverride(Fm3::String("message_easteregg"), u"Hello skier");
    Type(u"plovnk");
    ASSERT_NE(mode->mpEasterEggHud, nullptr);
    // One frame passes with the message open, so that it is closed from the screen and not
    // straight after its creation.
    gui->Update(0.0);

    journal.clear();
    // The message must be closed here and not left to the destructor, because the GUI goes on
    // running between the two and drops the element meanwhile.
    mode->Deactivate();
    EXPECT_EQ(GuiEntries("easteregg"), (std::vector<std::string>{"gui close easteregg_monolog 5"}));
    EXPECT_EQ(mode->mpEasterEggHud, nullptr);
    // The clock is moved on between frames so that the closing can run to its end before the GUI
    // is asked for its dialogs.
    for (double t : {1.0, 2.0, 10.0})
    {
        application.SetTime(t);
        gui->Update(0.0);
    }
    EXPECT_EQ(gui->GetDialog(0), nullptr) << "the message is gone";
    journal.clear();
    // By now the element no longer exists, so the mode's destruction must not close it a second
    // time; such a close would show up in the cleared journal.
    mode.reset();
    EXPECT_TRUE(GuiEntries("easteregg").empty());
}

TEST_F(RaceLiveModeScreensTest, TheSceneGetsTheEditionsRaceAds)
{
    // The parts are joined by id. The edition's ad 10 in group 1 takes its texture and rectangle
    // from adrect 10, which gives "AddRaceAd 1 10 ads.dds 0 0.25 0.5 1"; the group number 1 finds
    // the top-level ad 1 and with it the name "banners". SetAppConfig selects the edition "demo",
    // so its list is the one used.
    SetAppConfig(R"(
<editions><edition id="demo"><ads><ad id="10" group="1"/><ad id="12" group="2"/></ads></edition></editions>
<adgroups><adgroup id="1"/><adgroup id="2"/></adgroups>
<ads><ad id="1" name="banners"/><ad id="2" name="boards"/></ads>
<adrects><adrect id="10" texture="ads.dds" u0="0" v0="0.25" u1="0.5" v1="1"/>
<adrect id="12" texture="boards.dds" u0="0.5" v0="0" u1="1" v1="0.5"/></adrects>)");
    // The order is part of the check: the scene is set and old ads are removed before new ones are
    // added, and the groups are named last. The four numbers are u0, v0, u1 and v1.
    const std::vector<std::string> ads = {
        "ads SetScene",
        "ads RemoveRaceAds",
        "ads AddRaceAd 1 10 ads.dds 0 0.25 0.5 1",
        "ads AddRaceAd 2 12 boards.dds 0.5 0 1 0.5",
        "ads SetGroupName 1 banners",
        "ads SetGroupName 2 boards",
    };
    // A developer gets the same calls as a player, plus the debug geometry at the end, when the
    // ads it is to show have been added.
    for (bool developer : {false, true})
    {
        SCOPED_TRACE(developer ? "developer" : "player");
        application.developer = developer;
        // MakeMode would make a plain TestLiveMode, so the mode with the empty scene is made and
        // initialised by hand.
        mode = std::make_unique<SceneLiveMode>();
        ASSERT_TRUE(mode->Init(0, false, host.knownTrack, 0, RaceLiveMode::Qualification));
        // Cleared after Init, so that the comparison holds just what InitScene causes.
        journal.clear();
        LineCapture log;
        mode->InitScene();
        ASSERT_NE(mode->sceneRoot, nullptr);
        std::vector<std::string> expected = ads;
        if (developer)
            expected.push_back("ads CreateDebugGeometry");
        EXPECT_EQ(Entries("ads"), expected);
        // The mode has to hold the same object the application hands out, since that is the one
        // the creator registered by the fixture made.
        EXPECT_EQ(mode->mpAdStatistics, Ads());
        EXPECT_EQ(Ads()->scene, mode->sceneRoot.Get());
        EXPECT_EQ(Ads()->renderer, &renderer);
        EXPECT_TRUE(log.Contains("Found 2 ad definitions in appconfig"));
    }
}

TEST_F(RaceLiveModeScreensTest, AStateSendsItsRequestBehindAWaitDialog)
{
    StartGui();
    MakeMode(RaceLiveMode::Qualification);
    WaitingState state;

    // Without a login nothing is sent and nothing opens.
    auto request = std::make_shared<Fm3::NetworkRequest>();
    request->NewCommand(Fm3::String("newgame"));
    // The host has no session yet, which is what counts as no login here. The refused request
    // stays usable: the same object is sent below.
    EXPECT_FALSE(mode->SendRequest(&state, request, Fm3::String("message_newgame")));
    EXPECT_TRUE(Entries("gui").empty());
    EXPECT_EQ(state.GetDialog(), nullptr);

    RecordingSession session;
    host.session = &session;
    EXPECT_TRUE(mode->SendRequest(&state, request, Fm3::String("message_newgame")));
    EXPECT_EQ(session.sent, (std::vector<Fm3::NetworkRequest*>{request.get()}));
    // The alias comes before the dialog because the layout's text refers to it; set later, the box
    // would be opened without its message.
    EXPECT_EQ(Entries("gui"), (std::vector<std::string>{"gui alias monolog_message message_newgame",
                                                        "gui dialog monolog modal 0 tag '' link 4"}));
    EXPECT_EQ(RecordingGui::NameOf(state.GetDialog()), "monolog");

    // The modal network box in place of the monologue.
    journal.clear();
    auto second = std::make_shared<Fm3::NetworkRequest>();
    second->NewCommand(Fm3::String("sendgame"));
    EXPECT_TRUE(mode->SendRequest(&state, second, Fm3::String("message_sendgame"), true));
    EXPECT_EQ(session.sent.back(), second.get());
    // A state keeps one dialog at a time, so the monologue of the first request is closed before
    // the new box opens.
    EXPECT_EQ(Entries("gui"), (std::vector<std::string>{"gui alias networkbox_message message_sendgame",
                                                        "gui close monolog -1",
                                                        "gui dialog networkbox modal 1 tag '' link 4"}));
    // GetDialog gives a more general element, while IsModal belongs to GuiDialog, hence the cast.
    auto* dialog = dynamic_cast<Fm3::GuiDialog*>(state.GetDialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(RecordingGui::NameOf(dialog), "networkbox");
    EXPECT_TRUE(dialog->IsModal());
    // The session is a local of this test while the host lives on into the fixture's destructor,
    // where the mode is deleted; the host must not be left pointing at a destroyed session.
    host.session = nullptr;
}

TEST_F(RaceLiveModeScreensTest, TheAnswerIsForTheModeAndTheStateThatSent)
{
    // No GUI is started for this test; sending has to succeed without one.
    MakeMode(RaceLiveMode::Qualification);
    WaitingState state;
    // A client without a server gives up at once: the answer comes with the
    // next updates.
    Fm3::NetworkClient client;
    RecordingSession session(&client);
    host.session = &session;
    std::vector<std::pair<Fm3::Mode*, Fm3::ModeState*>> receivers;
    // The hook sees the events the application receives and notes whom each network event is
    // addressed to; other events are passed over.
    application.onEvent = [&](Fm3::Event* event)
    {
        if (auto* answer = dynamic_cast<Fm3::NetworkEvent*>(event))
            receivers.emplace_back(answer->mpTargetMode, answer->mpTargetState);
    };
    auto request = std::make_shared<Fm3::NetworkRequest>();
    request->NewCommand(Fm3::String("newgame"));
    ASSERT_TRUE(mode->SendRequest(&state, request, Fm3::String("message_newgame")));
    // The limit of 20 updates turns an answer that never comes into a failed check below instead
    // of an endless loop.
    for (int i = 0; i < 20 && receivers.empty(); ++i)
        client.Update();
    ASSERT_EQ(receivers.size(), 1u);
    EXPECT_EQ(receivers[0], (std::pair<Fm3::Mode*, Fm3::ModeState*>(mode.get(), &state)));
    // The hook refers to the local list of receivers, so it must be gone before that list is.
    application.onEvent = nullptr;
    host.session = nullptr;
}

// Each row sends a request, puts it into a final or pending status by hand, and hands the mode the
// event that would announce it. The login result is looked at first, then the request's status,
// and only an answered request reaches the callback.
TEST_F(RaceLiveModeScreensTest, TheAnswerAcceptedOrTheBoxThatSaysWhatWentWrong)
{
    StartGui();
    MakeMode(RaceLiveMode::Qualification);
    RecordingSession session;
    host.session = &session;

    struct ReplyCase
    {
        const char* what;
        int loginResult;
        int status;
        // What the callback returns when it is asked.
        bool accepts;
        // The box the game names for a server error (empty: it keeps the
        // one it was given).
        const char* errorBox;
        // Whether the callback is asked at all, not what it answers: the row "answered, not
        // accepted" has true here and false in accepts, and the refusal then opens the network
        // error box.
        bool accepted;
        std::vector<std::string> networkErrors;
        std::vector<std::string> gui;
    };
    // clang-format off
    const ReplyCase cases[] = {
        {"a login error", 5, 0, true, "", false, {"ShowNetworkError 5 messagebox wrong password"},
         {"gui close monolog -1", "gui dialog messagebox modal 1 tag '' link 4"}},
        {"a login error the game shows in its box", 5, 0, true, "networkbox", false,
         {"ShowNetworkError 5 messagebox wrong password"},
         {"gui close monolog -1", "gui dialog networkbox modal 1 tag '' link 4"}},
        {"answered and accepted", 0, Fm3::NetworkRequest::StatusOk, true, "", true, {}, {}},
        {"answered, not accepted", 0, Fm3::NetworkRequest::StatusOk, false, "", true, {},
         {"gui alias networkbox_message message_network_error", "gui close monolog -1",
          "gui dialog networkbox modal 1 tag '' link 4"}},
        {"given up", 0, Fm3::NetworkRequest::StatusGivenUp, true, "", false, {},
         {"gui alias networkbox_retry_message message_network_retry", "gui close monolog -1",
          "gui dialog networkbox_retry modal 1 tag '' link 4"}},
        {"a command failed", 0, Fm3::NetworkRequest::StatusCommandError, true, "", false,
         {"ShowNetworkError 13 messagebox credit gone"},
         {"gui close monolog -1", "gui dialog messagebox modal 1 tag '' link 4"}},
        {"malformed", 0, Fm3::NetworkRequest::StatusFormatError, true, "", false, {},
         {"gui alias networkbox_message message_network_error", "gui close monolog -1",
          "gui dialog networkbox modal 1 tag '' link 4"}},
        {"still under way", 0, 4, true, "", false, {}, {}},
    };
    // clang-format on
    for (const ReplyCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh state and request for each row, so that no dialog or status carries over from
        // the row before.
        WaitingState state;
        auto request = std::make_shared<Fm3::NetworkRequest>();
        request->NewCommand(Fm3::String("newgame"));
        ASSERT_TRUE(mode->SendRequest(&state, request, Fm3::String("message_newgame")));
        // Kept to tell afterwards whether the wait dialog was left in place or replaced by
        // another.
        Fm3::GuiElement* waiting = state.GetDialog();
        ASSERT_NE(waiting, nullptr);
        request->SetStatus(c.status);
        if (c.status == Fm3::NetworkRequest::StatusCommandError)
        {
            // Index 0 is the "newgame" command added above. The error text is taken from that
            // command's column, so the row expects code 13 with "credit gone" and not the event's
            // own message.
            request->SetErrorCode(13);
            request->SetFailedIndex(0);
            request->GetCommand(0).AddColumn(u"credit gone");
        }
        // The text "wrong password" is in the event in all rows, but it is shown just for a login
        // error.
        Fm3::SessionEvent answer(nullptr, mode.get(), &state, u"wrong password");
        answer.result = c.loginResult;
        answer.mpRequest = request.get();
        // With a name here the application swaps the box after noting the one it was given. The
        // second row therefore notes "messagebox" but opens "networkbox".
        application.errorBox = c.errorBox;
        application.networkErrors.clear();
        // Cleared after the sending, so the wait dialog's own entries are not compared.
        journal.clear();
        int asked = 0;

        // True means that the event belonged to the request pattern, whatever the outcome; a
        // request still under way gives true as well, with nothing opened and the callback not
        // asked.
        EXPECT_TRUE(mode->HandleReply(&state, &answer,
                                      [&](Fm3::NetworkRequest& answered)
                                      {
                                          EXPECT_EQ(&answered, request.get());
                                          ++asked;
                                          return c.accepts;
                                      }));
        EXPECT_EQ(asked, c.accepted ? 1 : 0);
        EXPECT_EQ(application.networkErrors, c.networkErrors);
        EXPECT_EQ(Entries("gui"), c.gui);
        // Two rows open nothing: after an accepted answer the dialog is left to the state, and
        // while the request is under way the player is still waiting.
        if (c.gui.empty())
            EXPECT_EQ(state.GetDialog(), waiting) << "the wait dialog stays";
        else
            EXPECT_NE(state.GetDialog(), waiting);
        // The row's dialog is closed and a frame run while its state still exists, before the next
        // row opens a new one.
        gui->CloseAllDialogs();
        gui->Update(0.0);
    }

    // Other events are not the request pattern's.
    WaitingState state;
    Fm3::KeyEvent key = Key(56, u'a', 0);
    EXPECT_FALSE(mode->HandleReply(&state, &key, [](Fm3::NetworkRequest&) { return true; }));
    // Addressed to the same mode and state as a real answer, yet not taken: the receiver alone
    // does not make an event a reply.
    Fm3::NetworkEvent news(nullptr, mode.get(), &state);
    EXPECT_FALSE(mode->HandleReply(&state, &news, [](Fm3::NetworkRequest&) { return true; }));
    // A null event is allowed and counts as not handled.
    EXPECT_FALSE(mode->HandleReply(&state, nullptr, [](Fm3::NetworkRequest&) { return true; }));
    host.session = nullptr;
}
