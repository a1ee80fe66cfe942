/*
 * Drives a started game through its main menu and the pages next to it, and compares where each
 * command ends. Start puts the settings in place, ShowState opens a page, Command presses one of
 * its buttons, and the tests then read the active state, the menu's race and option fields, the
 * requests and the journal of GUI calls. The tests that loop over a table keep one game for all
 * rows, so a row sets the profile flag, parameter or server state it depends on before it opens
 * its page. The order within a row matters, because entering a page can itself change the menu's
 * fields.
 */
#include "game/app/menu/MenuTestSupport.h"

#include "engine/foundation/core/BuildConfig.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/runtime/event/KeyEvent.h"
#include "game/app/menu/StateMenuCredits.h"
#include "game/app/menu/StateMenuExit.h"
#include "game/app/menu/StateMenuHelp.h"
#include "game/app/menu/StateMenuLogin.h"
#include "game/app/menu/StateMenuMain.h"
#include "game/app/menu/StateMenuOptions.h"
#include "game/app/menu/StateMenuOptionsProfiles.h"
#include "game/app/menu/StateMenuPlay.h"
#include "game/app/menu/StateMenuStartQualifying.h"
#include "game/app/menu/StateMenuStartTournament.h"
#include "game/app/menu/StateMenuTrackSelection.h"
#include "game/app/menu/StateMenuTrackSelectionVideo.h"
#include "game/app/menu/StateMenuUpdater.h"

#include <cstring>

using namespace MenuTesting;

namespace MenuMainTestParts
{

// The demo configuration with the edition's "onlinemodes" value (null:
// without one, which cannot be read).
std::string ConfigWithOnlineModes(const char* value)
{
    std::string text = GameHarness::DemoAppConfig();
    const std::string from = "onlinemodes=\"0\"";
    // Only the exact text onlinemodes="0" is replaced: "2" turns it into onlinemodes="2", and null
    // cuts the whole attribute out. If the configuration does not hold that text, it comes back
    // unchanged.
    const std::size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), value ? "onlinemodes=\"" + std::string(value) + "\"" : std::string());
    return text;
}

} // namespace MenuMainTestParts

using namespace MenuMainTestParts;

// A started game with the menu active; the version hash, the edition's
// online modes and the active profile's login are the test's.
class MenuMain : public MenuFixture
{
protected:
    void Start(const char* onlineModes = "0", bool versionHash = true, const char* language = "en")
    {
        // The configuration, the watchdog's hash and the texts of another language are laid down
        // before StartGame, so that the game starts with them. The English edition texts are
        // loaded into the started game instead, and the menu is activated last, when the texts are
        // there for its pages.
        start.fileIO->files["AppConfig.xml"] = ConfigWithOnlineModes(onlineModes);
        start.watchdog.versionHash = versionHash ? "0123abcd" : "";
        if (std::string(language) != "en")
            UseTexts(language);
        StartGame();
        if (std::string(language) == "en")
            LoadEditionTexts();
        ActivateMenu();
    }
    // Writes the flag straight into the active profile, without any login exchange, so a row can
    // switch between a verified and an unverified player on the same game.
    void SetLogin(bool registered) { ProfileConfig::SetRegistered(ActiveProfile(), registered ? 1 : 0); }

    bool IsDisabled(const char* name)
    {
        // A name that is missing, or that belongs to something other than a GuiButton, gives false
        // just as an enabled button does. A true result therefore also proves that the button
        // exists.
        auto* button = dynamic_cast<Fm3::GuiButton*>(StateElement(name));
        return button && button->IsDisabled();
    }
};

// The edition's "onlinemodes" and what the main menu's "play" does with it.
struct OnlineModesCase
{
    // Null stands for a configuration without the attribute, which is a different case from "0".
    const char* onlineModes;
    // True when "play" must request the training race itself instead of opening the play menu.
    bool raceAtOnce;
    // Compared only when the play menu opens; it covers "qualify" and "challenge" together, which
    // are enabled or disabled as a pair.
    bool onlineRacesOffered;
};

// Each case runs as a test with a fixture and a game of its own, because the online modes go into
// the configuration before the game starts.
class MenuMainPlay : public MenuMain, public ::testing::WithParamInterface<OnlineModesCase>
{
};

// With "2" the command leads to a race request and the test returns early. With "0" the play menu
// opens with training alone enabled, with "1" its online races are enabled too, and a missing
// value behaves like "1".
TEST_P(MenuMainPlay, StartsTheTrainingAtOnceInATrainingOnlyEditionElseOpensThePlayMenu)
{
    const OnlineModesCase& c = GetParam();
    Start(c.onlineModes);
    ShowState(StateMenuMain::ClassType());
    // In the training-only edition the page points the label of "play" at the training text, so
    // the alias must appear once there and not at all elsewhere.
    EXPECT_EQ(Count("gui alias mainmenu_zenit3_play playmenu_training"), c.raceAtOnce ? 1 : 0);
    // Set to true beforehand so that the false expected further down can only come from the way
    // into the play menu.
    menu->optionsFlag = true;
    ASSERT_TRUE(Command("play"));
    if (c.raceAtOnce)
    {
        // An assertion rather than an expectation, because the next line reads the first request
        // and needs it to exist.
        ASSERT_EQ(menuParts->requests.size(), 1u);
        const RaceModeRequest& race = menuParts->requests[0];
        EXPECT_EQ(race.kind, RaceModeRequest::Live);
        EXPECT_EQ(race.track, 18);
        EXPECT_EQ(race.weather, 3);
        EXPECT_EQ(race.raceType, 0);
        EXPECT_FALSE(race.video);
        EXPECT_EQ(start.game->GetMode(), start.game->GetRaceMode());
        EXPECT_EQ(Count("gui dialog playmenu modal 0 tag '' link 4"), 0);
        return;
    }
    EXPECT_TRUE(menuParts->requests.empty());
    EXPECT_EQ(ActiveStateName(), "StateMenuPlay");
    EXPECT_FALSE(menu->optionsFlag);
    EXPECT_EQ(Count("gui dialog playmenu modal 0 tag '' link 4"), 1);
    EXPECT_FALSE(IsDisabled("training"));
    EXPECT_EQ(IsDisabled("qualify"), !c.onlineRacesOffered);
    EXPECT_EQ(IsDisabled("challenge"), !c.onlineRacesOffered);
}

// Without a value that can be read: neither training only nor without
// online races.
INSTANTIATE_TEST_SUITE_P(OnlineModes, MenuMainPlay,
                         ::testing::Values(OnlineModesCase{"2", true, false}, OnlineModesCase{"0", false, false},
                                           OnlineModesCase{"1", false, true}, OnlineModesCase{nullptr, false, true}));

// A road has two gates, first the update and then the login. The "challenge" row with neither hash
// nor login shows the order, as it ends at the updater and not at the login. "training" passes
// with both missing, so it has no gate.
TEST_F(MenuMain, TheRoadsIntoTheOnlineGameCheckTheUpdateAndTheLoginAsEachNeeds)
{
    struct Case
    {
        const Fm3::Rtti* from;
        const char* command;
        bool versionHash;
        bool registered;
        const Fm3::Rtti* to;
        // The race type and the video flag are expected even when the road is diverted: "qualify"
        // without a login stops at the login page with race type 1 already chosen.
        int raceType;
        bool video;
    };
    const Fm3::Rtti* main = &StateMenuMain::ClassType();
    const Fm3::Rtti* play = &StateMenuPlay::ClassType();
    const Fm3::Rtti* login = &StateMenuLogin::ClassType();
    const Fm3::Rtti* updater = &StateMenuUpdater::ClassType();
    const Case cases[] = {
        // The cash game goes to the login whatever the profile.
        {main, "cashgame", true, false, login, 3, false},
        {main, "cashgame", true, true, login, 3, false},
        {main, "cashgame", false, true, updater, 3, false},
        {main, "video", true, true, &StateMenuTrackSelectionVideo::ClassType(), 0, true},
        {main, "video", true, false, login, 0, true},
        {main, "video", false, true, updater, 0, true},
        {play, "qualify", true, true, &StateMenuStartQualifying::ClassType(), 1, false},
        {play, "challenge", true, true, &StateMenuStartTournament::ClassType(), 2, false},
        {play, "qualify", true, false, login, 1, false},
        {play, "challenge", false, false, updater, 2, false},
        {play, "training", false, false, &StateMenuTrackSelection::ClassType(), 0, false},
        {play, "back", true, true, main, 0, false},
    };
    // The watchdog's hash is left out so that the parameter set in each row decides about the
    // update. Online modes "1" keeps "qualify" and "challenge" enabled, which their rows need.
    Start("1", false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.from->GetName()) + " " + c.command + (c.versionHash ? " hash" : " no hash") +
                     (c.registered ? " registered" : " not registered"));
        // Without the watchdog's hash the game sends the option's.
        start.game->GetParameters()->Set(Fm3::String("versionhash"), Fm3::String(c.versionHash ? "0123abcd" : ""));
        SetLogin(c.registered);
        ShowState(*c.from);
        // Cleared after the page is shown and right before the command, so that the values
        // compared below come from this command and not from the row before.
        menu->raceType = 0;
        menu->videoFlag = false;
        ASSERT_TRUE(Command(c.command));
        EXPECT_EQ(ActiveStateName(), c.to->GetName());
        EXPECT_EQ(menu->raceType, c.raceType);
        EXPECT_EQ(menu->videoFlag, c.video);
    }
}

TEST_F(MenuMain, EnteringClearsTheChoicesReopensTheBannersAndHidesTheCashGameFromTheUnderaged)
{
    Start();
    // The adult case has to come first: the loop marks the profile as underaged on its second pass
    // and has no step that takes the mark back.
    for (bool underaged : {false, true})
    {
        SCOPED_TRACE(underaged);
        if (underaged)
            ProfileConfig::SetUnderaged(ActiveProfile());
        // Both fields get values that differ from the cleared ones, otherwise the checks after
        // ShowState would pass without any clearing.
        menu->raceType = MenuMode::RaceTournament;
        menu->videoFlag = true;
        // Emptied directly before the page is entered, so that the journal holds the calls of this
        // one entry.
        ClearJournal();
        ShowState(StateMenuMain::ClassType());
        EXPECT_EQ(menu->raceType, 0);
        EXPECT_FALSE(menu->videoFlag);
        // Closed without animation, then the skier banner first.
        const std::vector<std::string> expected = {"gui close ad_menuback_top 0",
                                                   "gui close ad_menuback_bottom 0",
                                                   "gui close ad_menuback_skier 0",
                                                   "gui hud ad_menuback_skier 0 0 2 0",
                                                   "gui hud ad_menuback_top 0 1 1 0",
                                                   "gui hud ad_menuback_bottom 0 1 1 0",
                                                   "gui alias mainmenu_zenit3_website mainmenu_website",
                                                   "gui alias mainmenu_zenit3_website_href mainmenu_website_href",
                                                   "gui dialog mainmenu modal 0 tag '' link 4"};
        std::vector<std::string> seen;
        // Keeps the GUI lines in their order and drops two kinds: the closing of the main menu's
        // own page, which the second pass adds because the page is already open, and lines tagged
        // 'hud'. What is left must equal the expected list line by line.
        for (const std::string& line : start.journal)
        {
            // The page of the previous visit closes first.
            if (line.compare(0, 4, "gui ") == 0 && line.compare(0, 18, "gui close mainmenu") != 0 &&
                line.find("tag 'hud'") == std::string::npos)
                seen.push_back(line);
        }
        EXPECT_EQ(seen, expected);
        Fm3::GuiElement* cash = StateElement("cashgame");
        ASSERT_NE(cash, nullptr);
        // The button stays on the page in both passes and is hidden for the underaged, not removed
        // or merely disabled.
        EXPECT_EQ(cash->IsVisible(), !underaged);
    }
}

TEST_F(MenuMain, EachCommandLeadsWhereItNames)
{
    struct Case
    {
        const char* command;
        const char* state;
        bool optionsFlag;
    };
    const Case cases[] = {{"options", "StateMenuOptions", true},
                          {"exit", "StateMenuExit", false},
                          {"help", "StateMenuHelp", false},
                          {"credits", "StateMenuCredits", false}};
    Start();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        ShowState(StateMenuMain::ClassType());
        // Reset after the page is shown, so a true value for "options" was set by the command, and
        // a false value for the others shows that they leave the flag alone.
        menu->optionsFlag = false;
        ASSERT_TRUE(Command(c.command));
        EXPECT_EQ(ActiveStateName(), c.state);
        EXPECT_EQ(menu->optionsFlag, c.optionsFlag);
    }
    // "exit" only opens its own state; none of the four commands ends the run by itself.
    EXPECT_EQ(start.system.quits, 0);
}

// The demo edition's site is a page of the game server the game plays
// against; without one the run ends all the same, nothing to open.
TEST_F(MenuMain, TheWebSiteLinkIsOpenedAfterTheRunWhichEnds)
{
    Start();
    auto* client = dynamic_cast<Fm3::NetworkClient*>(start.system.GetRequestChannel());
    ASSERT_NE(client, nullptr);
    // The expected address is made of this host and port with the page "/site" behind them. The
    // server's own path, the third argument, does not appear in it.
    client->SetServer(Fm3::String("127.0.0.1"), 8123, Fm3::String("/qv47/server"));
    ShowState(StateMenuMain::ClassType());
    ASSERT_TRUE(Command("website"));
    EXPECT_EQ(GameHarness::Narrow(start.system.GetExitUrl()), "http://127.0.0.1:8123/site");
    EXPECT_TRUE(start.Logged("System::Shutdown() MenuMode Website"));
    EXPECT_EQ(start.system.quits, 1);
    // Ending through the link is a normal end of the run, so no error may be left pending.
    EXPECT_TRUE(start.system.GetPendingError().GetLength() == 0);
}

TEST_F(MenuMain, WithoutAGameServerTheWebSiteLinkOnlyEndsTheRun)
{
    Start();
    auto* client = dynamic_cast<Fm3::NetworkClient*>(start.system.GetRequestChannel());
    ASSERT_NE(client, nullptr);
    client->SetServer(Fm3::String(""), 0, Fm3::String("/qv47/server"));
    ShowState(StateMenuMain::ClassType());
    ASSERT_TRUE(Command("website"));
    // The log line and the single quit are the same as with a server; only the address to open
    // stays empty.
    EXPECT_TRUE(start.system.GetExitUrl().empty());
    EXPECT_TRUE(start.Logged("System::Shutdown() MenuMode Website"));
    EXPECT_EQ(start.system.quits, 1);
}

TEST_F(MenuMain, TvModeSwitchedOnWhileTheMenuShowsMarksTheVersionLabelOnce)
{
    Start();
    ShowState(StateMenuMain::ClassType());
    auto* version = dynamic_cast<Fm3::GuiText*>(StateElement("version"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(GameHarness::Narrow(version->GetText()), "Demo 1.0");
    // One frame with TV mode off must leave the label as it was opened.
    menu->Update(0.02);
    EXPECT_EQ(GameHarness::Narrow(version->GetText()), "Demo 1.0");

    // The code word typed on the keyboard switches TV mode on.
    for (const char* c = Fm3::TvModeCodeWord; *c; ++c)
    {
        // Each character goes in as a press (state 1) followed by a release (state 0), and through
        // the game's event handler rather than the menu's.
        Fm3::KeyEvent press(0, 56, static_cast<char16_t>(*c), 1, Fm3::MouseEvent(0.0f, 0.0f));
        start.game->OnEvent(&press);
        Fm3::KeyEvent release(0, 56, static_cast<char16_t>(*c), 0, Fm3::MouseEvent(0.0f, 0.0f));
        start.game->OnEvent(&release);
    }
    ASSERT_TRUE(Fm3::System::IsTvMode());
    // Three frames instead of one, because a mark appended on each frame would read "Demo
    // 1.0tvtvtv" here.
    for (int frame = 0; frame < 3; ++frame)
        menu->Update(0.02);
    EXPECT_EQ(GameHarness::Narrow(version->GetText()), "Demo 1.0tv");

    // Entered with TV mode on, the new label is marked at once, and once.
    ShowState(StateMenuMain::ClassType());
    // The page was opened anew, so its label has to be looked up again; the earlier pointer
    // belongs to the page before.
    version = dynamic_cast<Fm3::GuiText*>(StateElement("version"));
    ASSERT_NE(version, nullptr);
    menu->Update(0.02);
    EXPECT_EQ(GameHarness::Narrow(version->GetText()), "Demo 1.0tv");
}

// Every road to a server the game knows to be unreachable is off, the page
// says why in the player's language, and the road opens again once the
// server answers.
TEST_F(MenuMain, TheRoadsToAnUnreachableServerAreOffWithTheReasonUntilItAnswers)
{
    // One row is a page, the state of the two servers, and the buttons and reason line that must
    // follow from it. "offline" has to be empty when no road of the page is off.
    struct Case
    {
        const Fm3::Rtti* page;
        bool gameServer;
        bool mux;
        std::vector<const char*> off;
        std::vector<const char*> open;
        const char* reason;
    };
    const Fm3::Rtti* main = &StateMenuMain::ClassType();
    const Fm3::Rtti* play = &StateMenuPlay::ClassType();
    const Fm3::Rtti* profiles = &StateMenuOptionsProfiles::ClassType();
    // The cash game depends on the mux alone and "video" on the game server alone; with both
    // silent one common sentence replaces the two reasons. The play page has no road to the mux,
    // so its row with only the mux silent expects nothing off and no reason.
    const Case cases[] = {
        {main, false, false, {"cashgame", "video"}, {"play", "options"},
         "No server answers: the online games are off until one does."},
        {main, true, false, {"cashgame"}, {"video"},
         "The cash-game server does not answer: Cash game is off until it does."},
        {main, false, true, {"video"}, {"cashgame"},
         "The game server does not answer: its games are off until it does."},
        {play, false, true, {"qualify", "challenge"}, {"training"},
         "The game server does not answer: its games are off until it does."},
        {play, true, false, {}, {"qualify", "challenge", "training"}, ""},
        {profiles, false, true, {"add", "edit"}, {"back"},
         "The game server does not answer: its games are off until it does."},
    };
    // Online modes "1" is needed here: with "0" the edition itself disables "qualify" and
    // "challenge", and they would not open again when the server answers.
    Start("1");
    ProfileConfig::SetNickname(ActiveProfile(), u"Skier");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.page->GetName()) + (c.gameServer ? " game" : "") + (c.mux ? " mux" : ""));
        // Set before the page is shown, because the buttons and the reason are compared straight
        // after opening, without a frame in between.
        SetServersAnswer(c.gameServer, c.mux);
        ShowState(*c.page);
        for (const char* road : c.off)
            EXPECT_TRUE(IsDisabled(road)) << road;
        for (const char* road : c.open)
            EXPECT_FALSE(IsDisabled(road)) << road;
        auto* line = dynamic_cast<Fm3::GuiText*>(StateElement("offline"));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(GameHarness::Narrow(line->GetText()), c.reason);

        // The servers answer: the next frame opens the roads and clears the
        // line.
        start.game->GetServerWatch()->Report(ServerWatch::Server::Game, true);
        start.game->GetServerWatch()->Report(ServerWatch::Server::Mux, true);
        // A frame of zero length is enough: the open page takes up the reports without time
        // passing and without being shown again, so the label pointer from above is still used.
        menu->Update(0.0);
        for (const char* road : c.off)
            EXPECT_FALSE(IsDisabled(road)) << road;
        EXPECT_EQ(GameHarness::Narrow(line->GetText()), "");
    }
}

// No server set up at all: the page says that the game plays offline, in
// the player's language.
TEST_F(MenuMain, WithoutAnyServerTheMainMenuSaysThatTheGamePlaysOffline)
{
    Start("0", true, "de");
    // Both endpoints are taken away, which is a case of its own: the page shows a sentence about
    // playing offline, not the one about servers that do not answer.
    start.game->GetServerWatch()->SetEndpoint(ServerWatch::Server::Game, "", 0);
    start.game->GetServerWatch()->SetEndpoint(ServerWatch::Server::Mux, "", 0);
    ShowState(StateMenuMain::ClassType());
    EXPECT_TRUE(IsDisabled("cashgame"));
    EXPECT_TRUE(IsDisabled("video"));
    EXPECT_FALSE(IsDisabled("play"));
    auto* line = dynamic_cast<Fm3::GuiText*>(StateElement("offline"));
    ASSERT_NE(line, nullptr);
    // Compared as UTF-16 without narrowing, so the letter outside ASCII is checked as it stands.
    EXPECT_TRUE(line->GetText() == u"Du spielst offline: Für die Onlinespiele braucht es einen Server.");
}
