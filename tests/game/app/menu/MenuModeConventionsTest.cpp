/*
 * Checks the helpers that the menu's states share: the handling of server replies, the way into
 * the online game, and the opening and closing of pages and boxes. A fixture makes one state
 * active, and the tests call the helpers directly and compare the GUI calls they leave in the
 * journal. GuiLines empties the journal as it reads it, so each comparison covers only the steps
 * since the last one. A box is held by the caller's pointer, which the helpers replace or set to
 * null as they close and open boxes.
 */
#include "game/app/menu/MenuTestSupport.h"

#include "engine/network/server/NetworkRequest.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/event/SessionEvent.h"
#include "game/app/menu/StateMenuEditData.h"
#include "game/app/menu/StateMenuLogin.h"
#include "game/app/menu/StateMenuMain.h"
#include "game/app/menu/StateMenuTrackSelectionVideo.h"
#include "game/app/menu/StateMenuUpdater.h"

using namespace MenuTesting;

namespace MenuConventionsTestParts
{

// The menu with one of its states active, whose helpers the test calls.
class MenuConventions : public MenuFixture
{
protected:
    // The journal is cleared last, so the calls made by starting the game and opening the login
    // page do not count in the tests.
    void SetUp() override
    {
        StartGame();
        ActivateMenu();
        menu->SetState(&StateMenuLogin::ClassType());
        state = dynamic_cast<StateMenuMode*>(ActiveState());
        ASSERT_NE(state, nullptr);
        ClearJournal();
    }

    // The journal's GUI lines since the last look.
    std::vector<std::string> GuiLines()
    {
        std::vector<std::string> lines = Entries("gui ");
        ClearJournal();
        return lines;
    }

    // Points to the menu's active login state and is not owned here; the tests use it as the
    // receiver of events and to open pages.
    StateMenuMode* state = nullptr;
};

// One reply and how the standard handling ends it.
struct ReplyCase
{
    const char* title;
    // Chooses the event: a SessionEvent, which carries authError and its message, or a plain
    // NetworkEvent, for which authError is not used.
    bool session;
    int authError;
    int status;
    bool answeredTakesAll; // the state's own handling does everything
    // The exact GUI lines of the handling. A single line means that the waiting box was closed and
    // no other box took its place.
    std::vector<std::string> gui;
    int registered; // the profile's flag afterwards (starts at 1, -1: 0 kept)
    bool answered;  // the state's own handling ran
};

} // namespace MenuConventionsTestParts

using namespace MenuConventionsTestParts;

// An authorisation error wins over a good request status: with result 5 and StatusOk the state's
// own handling does not run. The boxes differ in their text: giving up and a format error set an
// alias to a fixed message, while an authorisation or command error shows the server's own words.
TEST_F(MenuConventions, TheStandardReplyHandlingClosesTheWaitingBoxAndOpensTheBoxTheOutcomeNames)
{
    const ReplyCase cases[] = {
        {"answered",
         false,
         0,
         Fm3::NetworkRequest::StatusOk,
         false,
         {"gui close networkbox -1", "gui dialog messagebox modal 1 tag '' link 4"},
         1,
         true},
        {"answered and handled by the state",
         true,
         0,
         Fm3::NetworkRequest::StatusOk,
         true,
         {"gui close networkbox -1"},
         -1,
         true},
        {"an authorisation error",
         true,
         5,
         Fm3::NetworkRequest::StatusOk,
         false,
         {"gui close networkbox -1", "gui dialog networkbox modal 1 tag '' link 4"},
         0,
         false},
        {"given up",
         false,
         0,
         Fm3::NetworkRequest::StatusGivenUp,
         false,
         {"gui close networkbox -1", "gui alias networkbox_retry_message message_network_retry",
          "gui dialog networkbox_retry modal 1 tag '' link 4"},
         1,
         false},
        {"a command error",
         true,
         0,
         Fm3::NetworkRequest::StatusCommandError,
         false,
         {"gui close networkbox -1", "gui dialog networkbox modal 1 tag '' link 4"},
         1,
         false},
        {"a format error",
         false,
         0,
         Fm3::NetworkRequest::StatusFormatError,
         false,
         {"gui close networkbox -1", "gui alias networkbox_message message_network_error",
          "gui dialog networkbox modal 1 tag '' link 4"},
         1,
         false},
    };
    for (const ReplyCase& c : cases)
    {
        SCOPED_TRACE(c.title);
        Profile* profile = ActiveProfile();
        // Put to 0 before each row, so a 1 afterwards was written by the reply handling. It is
        // expected even after a failed request, but not after an authorisation error or when the
        // state handled everything itself.
        ProfileConfig::SetRegistered(profile, 0);
        Fm3::GuiElement* box = StateMenuMode::ShowWaitingBox();
        ASSERT_NE(box, nullptr);
        GuiFrame();
        // Reading the lines here also clears them, so the next look shows only what the reply
        // causes.
        EXPECT_EQ(GuiLines(), (std::vector<std::string>{"gui alias networkbox_message message_start",
                                                        "gui dialog networkbox modal 1 tag '' link 4"}));

        // Declared before the event that points to it, so it outlives the event at the end of the
        // row.
        Fm3::NetworkRequest request;
        request.NewCommand(Fm3::String("getfriends"));
        request.SetStatus(c.status);
        if (c.status == Fm3::NetworkRequest::StatusCommandError)
        {
            request.SetErrorCode(4);
            // Index 0 is the one command added above; the column given to it holds the message
            // that the box must show.
            request.SetFailedIndex(0);
            request.GetCommand(0).AddColumn(u"no such player");
        }
        std::unique_ptr<Fm3::NetworkEvent> event;
        if (c.session)
        {
            auto* session = new Fm3::SessionEvent(nullptr, menu, state, u"wrong password");
            session->result = c.authError;
            event.reset(session);
        }
        else
            event = std::make_unique<Fm3::NetworkEvent>(nullptr, menu, state);
        event->mpRequest = &request;

        bool answered = false;
        // The result is true for every row, failures included: it says that the event was a reply
        // and has been dealt with. The handler's own return value decides whether a standard box
        // still follows.
        EXPECT_TRUE(StateMenuMode::HandleReply(event.get(), box,
                                               [&](StateMenuMode::Reply& reply)
                                               {
                                                   answered = true;
                                                   EXPECT_EQ(reply.request, &request);
                                                   return c.answeredTakesAll;
                                               }));
        EXPECT_EQ(answered, c.answered);
        EXPECT_EQ(GuiLines(), c.gui);
        EXPECT_EQ(ProfileConfig::GetRegistered(profile), c.registered < 0 ? 0 : c.registered);
        // With a second line a new box was opened, and the pointer that held the waiting box now
        // holds that one. Otherwise it must have become null.
        if (c.gui.size() > 1)
        {
            ASSERT_NE(box, nullptr);
            // The game's network box shows the server's message.
            if (c.authError != 0 || c.status == Fm3::NetworkRequest::StatusCommandError)
            {
                auto* message = dynamic_cast<Fm3::GuiText*>(
                    static_cast<Fm3::GuiContainer*>(box)->FindElementByName(Fm3::String("message")));
                ASSERT_NE(message, nullptr);
                EXPECT_EQ(message->GetText(), c.authError != 0 ? u"wrong password" : u"no such player");
            }
        }
        else
            EXPECT_EQ(box, nullptr);
        // Closes the row's box before the next row opens a waiting box; the pointer is null here
        // when the state took everything.
        StateMenuMode::CloseBox(box);
        GuiFrame();
        ClearJournal();
    }
}

TEST_F(MenuConventions, AnEventThatIsNoReplyIsLeftToTheState)
{
    Fm3::GuiElement* box = StateMenuMode::ShowWaitingBox("message_wait");
    Fm3::KeyEvent key(0, 12, u'\0', 0, Fm3::MouseEvent(0.0f, 0.0f));
    bool answered = false;
    // The handler would set the flag if it ran. The false result, the untouched flag and the box
    // still standing show that a key event passes through without effect.
    EXPECT_FALSE(StateMenuMode::HandleReply(&key, box, [&](StateMenuMode::Reply&) { return answered = true; }));
    EXPECT_FALSE(answered);
    EXPECT_NE(box, nullptr);
    EXPECT_EQ(GuiLines(), (std::vector<std::string>{"gui alias networkbox_message message_wait",
                                                    "gui dialog networkbox modal 1 tag '' link 4"}));
}

TEST_F(MenuConventions, TheRoadIntoTheOnlineGameChecksTheUpdateAndThenTheLogin)
{
    struct Case
    {
        const char* title;
        const char* versionHash;
        int registered;
        bool needsLogin;
        const char* reached;
    };
    const Case cases[] = {
        {"an update is required", "", 1, true, "StateMenuUpdater"},
        {"no verified login", "4.5.6", 0, true, "StateMenuLogin"},
        {"verified", "4.5.6", 1, true, "StateMenuTrackSelectionVideo"},
        {"a road without the login check", "4.5.6", 0, false, "StateMenuTrackSelectionVideo"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        start.game->GetParameters()->Set(Fm3::String("versionhash"), Fm3::String(c.versionHash));
        ProfileConfig::SetRegistered(ActiveProfile(), c.registered);
        // Back to the main menu for each row, since the row before ended on another page; the
        // state to start from is therefore fetched anew.
        menu->SetState(&StateMenuMain::ClassType());
        auto* from = dynamic_cast<StateMenuMode*>(ActiveState());
        ASSERT_NE(from, nullptr);
        // An empty hash is what makes an update required. That check comes first and applies with
        // or without the login check, which the last argument of GoOnline turns on.
        EXPECT_EQ(StateMenuMode::IsUpdateRequired(), c.versionHash[0] == '\0');
        from->GoOnline(StateMenuTrackSelectionVideo::ClassType(), c.needsLogin);
        EXPECT_EQ(ActiveStateName(), c.reached);
    }
}

TEST_F(MenuConventions, PagesOpenAsTheStatesDialogAndTheMessageBoxOverTheirText)
{
    // The page opens with modal 0 and the message box over it with modal 1. The box's text alias
    // has to be set before the box opens, as the order of the lines shows.
    Fm3::GuiDialog* page = state->OpenPage("mainmenu");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(state->GetDialog(), page);
    Fm3::GuiDialog* box = StateMenuMode::ShowMessageBox("message_updater");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(GuiLines(), (std::vector<std::string>{"gui dialog mainmenu modal 0 tag '' link 4",
                                                    "gui alias messagebox_message message_updater",
                                                    "gui dialog messagebox modal 1 tag '' link 4"}));
    // Leaving closes the page with the default animation before the next
    // state opens its own; the box is the state's to close.
    menu->SetState(&StateMenuEditData::ClassType());
    EXPECT_EQ(GuiLines(), (std::vector<std::string>{"gui close mainmenu -1",
                                                    "gui dialog editdata modal 0 tag '' link 4"}));
    // CloseBox sets the caller's pointer to null, so it needs a variable of the base type
    // GuiElement; the dialog pointer cannot be passed in its place. The 0 closes at once, where
    // the page above closed with the default of -1.
    Fm3::GuiElement* element = box;
    StateMenuMode::CloseBox(element, 0);
    EXPECT_EQ(element, nullptr);
    EXPECT_EQ(GuiLines(), (std::vector<std::string>{"gui close messagebox 0"}));
}
