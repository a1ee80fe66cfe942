/*
 * Takes a game object through the stages of its start and end inside the test process and checks
 * what it logs, shows and saves. PreStart stops after the configuration and options are read,
 * StartUp stops short of PostStartup, and Start goes on to the splash mode; OnExit and EndGame
 * write files back. The configuration, layouts and texts are entries of the in-memory
 * fileIO->files, while SystemConfig.xml and ProfileConfig.xml are real files in the working
 * directory. A test therefore constructs its GameStart first, then prepares files and doubles, and
 * only then runs the stage that reads them.
 */
#include "game/app/GameHarness.h"

#include "engine/foundation/log/ConsoleCommand.h"
#include "engine/network/mmx/GameConnection.h"
#include "engine/network/mmx/MmxNameValueList.h"
#include "engine/platform/launcher/SettingsPages.h"
#include "engine/platform/launcher/SettingsWindow.h"
#include "engine/platform/system/BenchmarkLauncher.h"
#include "engine/runtime/app/ParameterList.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/event/NetworkEvent.h"
#include "engine/services/config/SystemConfig.h"
#include "game/race/cashnet/CashPushEventUpdate.h"
#include "game/settings/profile/ProfileStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace Fm3;
using namespace GameHarness;

namespace
{

// Gives the whole content of a file byte for byte, or the text "(no file)" when it cannot be
// opened, so that a failed search prints something telling.
std::string FileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // Copying through rdbuf() does not change the state of the file stream, so this asks only
    // whether the file opened: an empty file gives "", not "(no file)".
    return file ? text.str() : std::string("(no file)");
}

// Any failure of stat counts as absent, and links are followed: a link to nothing does not exist
// here.
bool Exists(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0;
}

// The demo configuration with its avatar element replaced.
std::string ConfigWithAvatar(const std::string& avatar)
{
    std::string text = DemoAppConfig();
    // The demo's element has to be self-closing, since its end is taken to be the first "/>" after
    // its start. An empty replacement removes the element altogether.
    const std::size_t at = text.find("<avatar");
    const std::size_t end = text.find("/>", at);
    // The + 2 takes the two characters of "/>" along. If the element were not found, replace would
    // throw for a position past the end.
    text.replace(at, end + 2 - at, avatar);
    return text;
}

} // namespace

TEST(GameStartup, PreStartupReadsTheConfigurationTheEditionAndTheOptions)
{
    struct Case
    {
        const char* what;
        bool appConfig;
        const char* options;
        bool result;
        const char* logged;    // a line of the log; empty: none checked
        const char* videoMode; // the parameter "videomodus"
        bool hqVideo;
    };
    // The options -module may be repeated, and VIDEO has to be found although it is not the first.
    // The name is compared with its letter case, so "video" leaves the parameter empty, just as no
    // option at all does.
    const Case cases[] = {
        {"no AppConfig.xml", false, "", false, "could not load application configuration", "", false},
        {"a VIDEO module after another", true, "-module AUDIO -module VIDEO", true, "", "VIDEO", false},
        {"a module only in another letter case", true, "-module video", true, "", "", false},
        {"high-quality video", true, "-hqvideo 1", true, "", "", true},
        {"nothing more", true, "", true, "", "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new start for each case keeps the log and the changed files of one case from answering
        // for the next.
        GameStart start;
        if (!c.appConfig)
            start.fileIO->files.erase("AppConfig.xml");
        EXPECT_EQ(start.PreStart(c.options), c.result);
        if (*c.logged)
        {
            EXPECT_TRUE(start.Logged(c.logged)) << start.Log();
        }
        // After a refused pre-start-up there is no result to look at, so the configuration, the
        // parameters and the profiles are checked only for the cases that succeed.
        if (!c.result)
            continue;
        EXPECT_NE(start.game->GetGameConfig(), nullptr);
        EXPECT_STREQ(start.game->GetParameters()->GetValue(String("videomodus")).GetText(), c.videoMode);
        EXPECT_EQ(start.game->IsHqVideo(), c.hqVideo);
        EXPECT_NE(start.game->GetProfiles(), nullptr);
    }
}

// A configuration whose includes go past the budget of one document stops
// the start with one line that names it and the include.
TEST(GameStartup, AConfigurationPastItsBudgetStopsTheStartNamingTheFile)
{
    GameStart start;
    std::string& config = start.fileIO->files["AppConfig.xml"];
    // The includes go in before <editions>, inside the root element. The same file is named twice
    // on purpose: what counts is the sum over the includes, not the number of different files.
    config.insert(config.find("<editions>"), "<include src=\"big.xml\"/><include src=\"big.xml\"/>");
    // 9 << 20 is 9437184 blanks. One include stays below the budget of 16777216 bytes, the second
    // brings the sum to more than 18874368, so the document fails only if the includes are added
    // up.
    start.fileIO->files["big.xml"] = "<big>" + std::string(9 << 20, ' ') + "</big>";
    EXPECT_FALSE(start.PreStart(""));
    EXPECT_TRUE(start.Logged("could not load application configuration: could not load 'AppConfig.xml': with its "
                             "includes more than 16777216 bytes (at its include 'big.xml')"))
        << start.Log();
}

TEST(GameStartup, ResolutionAndRendererSettingsReachTheSystem)
{
    struct Case
    {
        const char* resolution;
        int width;
        int height;
    };
    // Blanks around the x are accepted. A text with one number or with three is no resolution, and
    // the start falls back to 640 x 480.
    const Case cases[] = {
        {"1024x768", 1024, 768},
        {"1024 x 768", 1024, 768},
        {"1024", 640, 480},
        {"1024x768x32", 640, 480},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.resolution);
        GameStart start;
        // Any resolution text is kept: the edition lists no values.
        std::string config = DemoAppConfig();
        const std::size_t at = config.find("<attribute id=\"resolution\"");
        const std::size_t end = config.find("</attribute>", at);
        // One check covers both searches: if the opening tag is missing, at is npos, and a search
        // that begins there finds nothing either.
        ASSERT_NE(end, std::string::npos);
        // The 12 is the length of "</attribute>", so the element goes with its end tag and the
        // values it lists.
        config.replace(at, end + 12 - at, "<attribute id=\"resolution\" selected=\"640 x 480\"/>");
        start.fileIO->files["AppConfig.xml"] = config;
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before StartUp reads it.
        std::ofstream("SystemConfig.xml")
            << "<systemconfig><attribute id=\"resolution\" selected=\"" << c.resolution
            << "\"/><attribute id=\"colordepth\" selected=\"32\"/><attribute id=\"fullscreen\" "
               "selected=\"on\"/>"
               "<attribute id=\"refresh\" selected=\"75\"/></systemconfig>";
        ASSERT_TRUE(start.StartUp()) << start.Log();
        DisplayMode mode;
        RendererSettings settings;
        start.system.GetDisplaySettings(mode, settings);
        EXPECT_EQ(mode.width, c.width);
        EXPECT_EQ(mode.height, c.height);
        EXPECT_EQ(mode.colorDepth, 32);
        EXPECT_EQ(mode.fullscreen, 1);
        EXPECT_EQ(mode.refreshRate, 75);
        // 0, 3, 1, 1 and six zeros, of which the System fills the last four.
        const std::vector<int> expected = {0, 3, 1, 1, 0, 0, 1, 75, c.width, c.height};
        // For the resolution "1024", for example, the ten values are 0, 3, 1, 1, 0, 0, 1, 75, 640,
        // 480: the last two follow the mode really used, not the text in the file.
        EXPECT_EQ(std::vector<int>(settings.value, settings.value + 10), expected);
    }
}

TEST(GameStartup, AFirstStartMakesTheFirstProfileAndTheGameSavesIt)
{
    struct Case
    {
        const char* what;
        std::map<std::string, std::u16string> guiTexts;
        const char* profile;
    };
    const Case cases[] = {
        {"no GUI text", {}, "Player1"},
        {"the GUI's player text", {{"dialog_player", u"Skier"}}, "Skier1"},
        {"a player text that is not ASCII", {{"dialog_player", u"Sk\u00ffer"}}, "Player1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameStart start;
        // The texts have to be in place before Start, which is when the profile gets its name.
        start.parts->guiTexts = c.guiTexts;
        ASSERT_TRUE(start.Start()) << start.Log();
        ProfileStore* profiles = start.game->GetProfiles();
        EXPECT_EQ(profiles->GetCount(), 1);
        EXPECT_STREQ(profiles->GetActiveProfileName().GetText(), c.profile);
        EXPECT_TRUE(profiles->Has(String(c.profile)));
        // Until the game ends the new profile lives in memory only; EndGame is what writes the
        // file read below.
        EXPECT_FALSE(Exists("ProfileConfig.xml"));
        start.EndGame();
        const std::string saved = FileText("ProfileConfig.xml");
        EXPECT_NE(saved.find(std::string("active=\"") + c.profile + "\""), std::string::npos) << saved;
        EXPECT_NE(saved.find(std::string("<profile id=\"") + c.profile + "\""), std::string::npos) << saved;
    }
}

// A damaged profile file is kept aside under a new name at every start, so
// that a second damage does not overwrite the only copy of the first; the
// profiles that stand whole before the damage are read and saved again.
TEST(GameStartup, DamagedProfileFilesAreEachKeptAndTheirWholeProfilesRead)
{
    // The text breaks off inside Bob's end tag. Ann's element is closed and counts as whole, Bob's
    // does not, which gives the 1 in the log line and the single profile.
    const std::string first =
        "<profiles active=\"Ann\"><profile id=\"Ann\"><player nickname=\"ann\"/></profile>"
        "<profile id=\"Bob\"><player nickname=\"bob\"/></prof";
    // Held by pointer so that this game can be destroyed in the middle of the test, before a
    // second one starts in the same folder.
    auto start = std::make_unique<GameStart>();
    // A copy of the path, because it is needed after the GameStart that holds it is gone.
    const std::string folder = start->directory;
    std::ofstream("ProfileConfig.xml") << first;
    ASSERT_TRUE(start->Start()) << start->Log();
    EXPECT_TRUE(
        start->Logged("'ProfileConfig.xml' does not parse; moved aside to 'ProfileConfig.xml.bad-1', its "
                      "1 whole elements before the damage read"))
        << start->Log();
    ProfileStore* profiles = start->game->GetProfiles();
    EXPECT_EQ(profiles->GetCount(), 1);
    EXPECT_STREQ(profiles->GetActiveProfileName().GetText(), "Ann");
    EXPECT_EQ(profiles->GetNickname(String("Ann")), u"ann");
    start->EndGame();
    // The copy kept aside has to equal the damaged text to the byte, including the part that could
    // not be read.
    EXPECT_EQ(FileText("ProfileConfig.xml.bad-1"), first);
    start.reset();
    // From here the path is given in full, as the first start no longer sets the working
    // directory.
    const std::string saved = FileText(folder + "/ProfileConfig.xml");
    EXPECT_NE(saved.find("<profile id=\"Ann\""), std::string::npos) << saved;

    // The next damage in the same folder, here nothing whole at all: a new
    // copy, and the first stays.
    const std::string second = "\xFF\xD8\xFF garbage";
    GameStart next;
    // The change of folder comes after the construction of next, which has a directory of its own,
    // and before Start, so that the second start meets the files the first one left.
    ASSERT_EQ(chdir(folder.c_str()), 0);
    std::ofstream("ProfileConfig.xml") << second;
    ASSERT_TRUE(next.Start()) << next.Log();
    // The number goes up because .bad-1 is taken. With nothing whole to read, the start then makes
    // Player1 as on a first start.
    EXPECT_TRUE(
        next.Logged("'ProfileConfig.xml' does not parse; moved aside to 'ProfileConfig.xml.bad-2', nothing "
                    "of it read"))
        << next.Log();
    EXPECT_STREQ(next.game->GetProfiles()->GetActiveProfileName().GetText(), "Player1");
    next.EndGame();
    EXPECT_EQ(FileText("ProfileConfig.xml.bad-1"), first);
    EXPECT_EQ(FileText("ProfileConfig.xml.bad-2"), second);
    EXPECT_NE(FileText("ProfileConfig.xml").find("<profile id=\"Player1\""), std::string::npos);
}

// A nickname cut off in the middle of a letter just before its closing
// quote reads with U+FFFD in its place; the file and every other profile
// load, and nothing is moved aside.
TEST(GameStartup, ANicknameCutOffInALetterKeepsTheProfiles)
{
    GameStart start;
    // The byte E2 opens a UTF-8 sequence of three bytes, but the closing quote follows at once. A
    // reader that skipped three bytes regardless would swallow the quote and lose the rest of the
    // document, Bob's profile included.
    std::ofstream("ProfileConfig.xml", std::ios::binary)
        << "<profiles active=\"Bob\"><profile id=\"abc\"><player nickname=\"abc\xe2\"/></profile>"
           "<profile id=\"Bob\"><player nickname=\"Bob\"/><sound global=\"0.25\"/></profile></profiles>";
    ASSERT_TRUE(start.Start()) << start.Log();
    ProfileStore* profiles = start.game->GetProfiles();
    EXPECT_EQ(profiles->GetCount(), 2);
    EXPECT_STREQ(profiles->GetActiveProfileName().GetText(), "Bob");
    EXPECT_EQ(profiles->GetNickname(String("abc")), u"abc\uFFFD");
    EXPECT_EQ(profiles->GetNickname(String("Bob")), u"Bob");
    // Replacing a letter is not damage to the file, so no copy is put aside.
    EXPECT_FALSE(Exists("ProfileConfig.xml.bad-1"));
    EXPECT_TRUE(start.Logged("'ProfileConfig.xml': 1 byte sequences that are not UTF-8 read as U+FFFD")) << start.Log();
    start.EndGame();
    // EF BF BD is U+FFFD in UTF-8: the replacement is what gets saved, and the next start reads a
    // well-formed name.
    EXPECT_NE(FileText("ProfileConfig.xml").find("nickname=\"abc\xEF\xBF\xBD\""), std::string::npos)
        << FileText("ProfileConfig.xml");
}

// The new files of saves that a kill cut short go at the next start; the
// files kept aside as damaged stay.
TEST(GameStartup, TheStartRemovesWhatKilledSavesLeft)
{
    GameStart start;
    // An unfinished save carries the name of its target, a dot and six letters or digits. The
    // ending .bad below does not fit that pattern and has to survive.
    const char* const left[] = {"ProfileConfig.xml.a1B2c3", "ProfileConfig.xml.ZZZZZZ", "SystemConfig.xml.x9Y8z7"};
    for (const char* name : left)
        std::ofstream(name) << "<profiles";
    std::ofstream("ProfileConfig.xml.bad") << "damaged";
    std::ofstream("ProfileConfig.xml") << "<profiles active=\"Ann\"><profile id=\"Ann\"/></profiles>";
    ASSERT_TRUE(start.Start()) << start.Log();
    for (const char* name : left)
        EXPECT_FALSE(Exists(name)) << name;
    EXPECT_TRUE(Exists("ProfileConfig.xml.bad"));
    // Two, not three: the left-over of SystemConfig.xml is not counted in the line about the
    // profile file.
    EXPECT_TRUE(start.Logged("removed 2 unfinished saves of 'ProfileConfig.xml'")) << start.Log();
}

TEST(GameStartup, AnExistingProfileFileKeepsItsActiveProfile)
{
    GameStart start;
    // Ann is active but stands second, so a start that simply took the first profile would be
    // noticed.
    std::ofstream("ProfileConfig.xml") << "<profiles active=\"Ann\"><profile id=\"Bob\"/><profile "
                                          "id=\"Ann\"><sound global=\"0.25\"/></profile>"
                                          "</profiles>";
    ASSERT_TRUE(start.Start()) << start.Log();
    EXPECT_EQ(start.game->GetProfiles()->GetCount(), 2);
    EXPECT_STREQ(start.game->GetProfiles()->GetActiveProfileName().GetText(), "Ann");
    // The active profile's volume reaches the sound output.
    EXPECT_FLOAT_EQ(start.system.sound->volume, 0.25f);
    EXPECT_TRUE(start.game->SetActiveProfile(String("Bob")));
    // Bob has no <sound> element, so 0.8 is the volume of a profile that states none. It also
    // shows that Ann's 0.25 does not linger after the switch.
    EXPECT_FLOAT_EQ(start.system.sound->volume, 0.8f);
    // Names are compared exactly; an unknown one changes nothing.
    EXPECT_FALSE(start.game->SetActiveProfile(String("bob")));
    EXPECT_STREQ(start.game->GetProfiles()->GetActiveProfileName().GetText(), "Bob");
    EXPECT_FLOAT_EQ(start.system.sound->volume, 0.8f);
}

// A file whose "active" names no profile, or that has none, starts on its
// first profile, says so in the log and keeps that one active.
TEST(GameStartup, WithoutItsActiveProfileTheStartTakesTheFirstProfile)
{
    // The third file names Player1, the name a first start would give. Even then no such profile
    // is made as long as the file holds others.
    const char* const files[] = {
        "<profiles active=\"Nobody\"><profile id=\"Ann\"/><profile id=\"Bob\"/></profiles>",
        "<profiles><profile id=\"Ann\"/><profile id=\"Bob\"/></profiles>",
        "<profiles active=\"Player1\"><profile id=\"Ann\"/><profile id=\"Bob\"/></profiles>",
    };
    for (const char* file : files)
    {
        SCOPED_TRACE(file);
        GameStart start;
        std::ofstream("ProfileConfig.xml") << file;
        ASSERT_TRUE(start.Start()) << start.Log();
        EXPECT_TRUE(start.Logged("does not exist, starting on the first profile 'Ann'")) << start.Log();
        EXPECT_STREQ(start.game->GetProfiles()->GetActiveProfileName().GetText(), "Ann");
        // The missing name is no failure: the start still reaches the splash, and PostStartup has
        // read the graphics options.
        EXPECT_EQ(start.game->GetMode(), start.game->GetSplashMode());
        EXPECT_EQ(start.game->mGraphicsOptions.loaded, 1);
        start.EndGame();
        EXPECT_NE(FileText("ProfileConfig.xml").find("active=\"Ann\""), std::string::npos);
    }
}

TEST(GameStartup, PostStartupReadsTheAvatarAndFailsWithoutIt)
{
    struct Case
    {
        const char* what;
        std::string avatar;
        bool result;
        // The expected number of suit styles: dressCount, plus one when the edition names an extra
        // dress, as 3 and "gold" give 4.
        int suitStyles;
    };
    const Case cases[] = {
        {"counts only", "<avatar dressCount=\"3\" skiCount=\"2\"/>", true, 3},
        {"an extra dress", "<avatar dressCount=\"3\" dressName=\"gold\" skiCount=\"2\" skiName=\"red\"/>",
         true, 4},
        {"no ski count", "<avatar dressCount=\"3\"/>", false, 0},
        {"no avatar", "", false, 0},
        // Counts no edition can have are refused before anything is loaded
        // for them, naming the attribute.
        {"dressCount", "<avatar dressCount=\"2147483647\" skiCount=\"2\"/>", false, 0},
        {"skiCount", "<avatar dressCount=\"3\" skiCount=\"-5\"/>", false, 0},
        {"the most styles", "<avatar dressCount=\"64\" skiCount=\"64\"/>", true, 64},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameStart start;
        start.fileIO->files["AppConfig.xml"] = ConfigWithAvatar(c.avatar);
        ASSERT_TRUE(start.StartUp()) << start.Log();
        EXPECT_EQ(start.game->PostStartup(*start.commandLine), c.result);
        // Compares two truth values, so the line has to be there when the start fails and must be
        // absent when it succeeds.
        EXPECT_EQ(start.Logged("missing or incomplete <avatar> in <edition>"), !c.result) << start.Log();
        // The bound is the largest accepted count, 64, plus one extra dress. It is checked after
        // refused counts too, where 2147483647 must not have reached the game.
        EXPECT_LE(start.game->GetSuitStyleCount(), 65);
        if (c.result)
        {
            EXPECT_EQ(start.game->GetSuitStyleCount(), c.suitStyles);
        }
        else if (c.what[0] != 'n')
        {
            // In these cases the case's name is also the attribute's, and the log has to quote it.
            // The cases about something absent are told apart by their first letter n, so a new
            // failing case has to be named to fit.
            EXPECT_TRUE(start.Logged(std::string("\"") + c.what + "\"")) << start.Log();
        }
    }
}

TEST(GameStartup, PostStartupTakesTheVersionHashAndTheGraphicsOptions)
{
    for (const char* hash : {"1.2.3", ""})
    {
        SCOPED_TRACE(hash);
        GameStart start;
        start.watchdog.versionHash = hash;
        // The attribute "particles" is left out on purpose, so that one option has to come from
        // the defaults.
        std::ofstream("SystemConfig.xml") << "<systemconfig><attribute id=\"viewdist\" selected=\"200\"/>"
                                             "<attribute id=\"shadow\" selected=\"2\"/>"
                                             "<attribute id=\"scenery\" selected=\"0\"/></systemconfig>";
        ASSERT_TRUE(start.Start()) << start.Log();
        EXPECT_STREQ(start.game->GetStoredVersionHash().GetText(), hash);
        // An empty hash is an accepted answer: the start goes on and only the log line differs.
        EXPECT_TRUE(start.Logged(*hash ? "got versionhash: 1.2.3" : "got no versionhash")) << start.Log();
        const Game::GraphicsOptions& options = start.game->mGraphicsOptions;
        EXPECT_EQ(options.viewdist, 200);
        EXPECT_EQ(options.shadow, 2);
        EXPECT_EQ(options.scenery, 0);
        // The demo's default.
        EXPECT_EQ(options.particles, 2);
        EXPECT_EQ(options.loaded, 1);
        EXPECT_EQ(options.extra, 0);
        // GetScene answers while the game lives.
        Array<String> arguments;
        Array<String> output;
        arguments.Append(String("any"));
        EXPECT_TRUE(ExecuteConsoleCommand(String("GetScene"), arguments, output));
    }
}

TEST(GameStartup, OnExitStoresTheGraphicsOptions)
{
    GameStart start;
    ASSERT_TRUE(start.Start()) << start.Log();
    // Changed straight in memory; the file sees it only through OnExit.
    start.game->mGraphicsOptions.viewdist = 200;
    start.game->mGraphicsOptions.particles = 0;
    start.game->OnExit();
    const std::string saved = FileText("SystemConfig.xml");
    EXPECT_NE(saved.find("id=\"viewdist\" selected=\"200\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("id=\"particles\" selected=\"0\""), std::string::npos) << saved;
    // Scenery was not touched, yet it is written with the value it had from the start: the saving
    // is not limited to changed options.
    EXPECT_NE(saved.find("id=\"scenery\" selected=\"1\""), std::string::npos) << saved;
}

TEST(GameStartup, TheBenchmarksResultIsStoredAtTheEndWithoutItsSwitchAndSixthValue)
{
    struct Case
    {
        const char* what;
        // In order: view distance, a switch, shadow, scenery, particles and a sixth value. The
        // switch and the sixth value have no counterpart among the stored texts.
        int values[6];
        const char* stored[4];
    };
    const Case cases[] = {
        {"level 0", {100, 0, 0, 0, 0, 0},
         {"id=\"viewdist\" selected=\"100\"", "id=\"shadow\" selected=\"0\"", "id=\"scenery\" selected=\"0\"",
          "id=\"particles\" selected=\"0\""}},
        // The settings offer scenery and particles 0 to 2: the highest
        // level stores the highest each offers.
        {"level 13", {500, 1, 2, 3, 3, 2},
         {"id=\"viewdist\" selected=\"500\"", "id=\"shadow\" selected=\"2\"", "id=\"scenery\" selected=\"2\"",
          "id=\"particles\" selected=\"2\""}},
        // A view distance between the offered ones stores the one below.
        {"between the offered values", {250, 1, 1, 1, 1, 0},
         {"id=\"viewdist\" selected=\"200\"", "id=\"shadow\" selected=\"1\"", "id=\"scenery\" selected=\"1\"",
          "id=\"particles\" selected=\"1\""}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameStart start;
        ASSERT_TRUE(start.Start()) << start.Log();
        // Even options never read are stored once the benchmark has set them.
        start.game->mGraphicsOptions.loaded = 0;
        start.game->SetQualitySettings(c.values);
        // The running game keeps the values as given. At level 13 scenery and particles are 3
        // here, while the file gets 2, so the limiting belongs to the storing and not to the
        // setting.
        EXPECT_EQ(start.game->GetSceneryLevel(), c.values[3]);
        EXPECT_EQ(start.game->GetParticleLevel(), c.values[4]);
        start.game->OnExit();
        const std::string saved = FileText("SystemConfig.xml");
        for (const char* option : c.stored)
            EXPECT_NE(saved.find(option), std::string::npos) << option << "\n" << saved;
    }
    GameStart start;
    ASSERT_TRUE(start.Start()) << start.Log();
    // The particle level can also be set by itself, without the other five values.
    start.game->SetParticleSetting(2);
    EXPECT_EQ(start.game->GetParticleLevel(), 2);
}

TEST(GameStartup, TheGameMakesTheSettingsWindowAndTheGameConnection)
{
    GameStart start;
    ASSERT_TRUE(start.PreStart());
    // No StartUp runs in this test, so the system configuration that the pages work on is loaded
    // by hand.
    ASSERT_TRUE(start.game->LoadSystemConfig());
    // CreateLauncher and CreateConnection hand over ownership; the smart pointers here delete what
    // they return.
    std::unique_ptr<Launcher> launcher(start.game->CreateLauncher(*start.commandLine));
    auto* window = dynamic_cast<SettingsWindow*>(launcher.get());
    ASSERT_NE(window, nullptr);
    // Its pages over the game's configuration, without a display: a first
    // start offers the quick settings.
    SystemDoubles::JournalTextTable texts(&start.journal);
    BenchmarkLauncher benchmark(&start.watchdog);
    window->GetPages().Open(&texts, start.game.get(), &benchmark);
    window->GetPages().ShowFirstPage();
    EXPECT_EQ(window->GetPages().GetPage(), SettingsPages::QuickSettings);
    // The same object, not an equal one: what a page changes is changed in the game's
    // configuration.
    EXPECT_EQ(window->GetPages().GetSystemConfig(), start.game->GetSystemConfig());
    EXPECT_FALSE(window->GetPages().GetControls().empty());

    std::unique_ptr<MmxConnectionInterface> connection(start.game->CreateConnection());
    EXPECT_NE(dynamic_cast<GameConnection*>(connection.get()), nullptr);
}

TEST(GameStartup, TheGamesConnectionMakesTheCashPushEvents)
{
    // The active mode records the type of each event and the lobby's
    // balance of an update.
    class EventMode : public Mode
    {
    public:
        void Draw() override {}
        void OnEvent(Event* event) override
        {
            // The type's name comes from the event itself, so an event of the wrong class shows up
            // in the comparison. Only an update adds its balance.
            std::string entry = event->GetType()->GetName();
            if (const auto* update = dynamic_cast<CashPushEventUpdate*>(event))
                entry += " " + Narrow(update->balance);
            events.push_back(entry);
        }
        std::vector<std::string> events;
    };

    GameStart start;
    ASSERT_TRUE(start.StartUp());
    auto* connection = dynamic_cast<GameConnection*>(start.system.GetConnection());
    ASSERT_NE(connection, nullptr);
    EventMode mode;
    // SetMode gives back the mode that was active, which is needed to undo the change.
    Mode* previous = start.game->SetMode(&mode);
    MmxNameValueList update;
    update.AddString("command", "update");
    update.AddString("balance", "12.50");
    // The events are compared without a run loop in between, so the mode has to receive them
    // before this call returns.
    connection->CreatePushEvent(update);
    MmxNameValueList offer;
    offer.AddString("command", "gameavailable");
    connection->CreatePushEvent(offer);
    // The recording mode is a local that is destroyed before start, so the game must be given its
    // old mode back before the test ends.
    start.game->SetMode(previous);
    EXPECT_EQ(mode.events, (std::vector<std::string>{"CashPushEventUpdate 12.50", "CashPushEventGameAvailable"}));
}

// A layout file that is missing or damaged ends a start with a window, one
// line naming the file; a run without a window goes on without screens.
TEST(GameStartup, TheGuiSystemStartsOverTheFirstLayoutDefinition)
{
    struct Case
    {
        const char* what;
        const char* file; // "gui/gui.xml"; null: none
        const char* options;
        bool initialises;
        bool made;
        bool startsUp;
        const char* logged;
    };
    const char* const layouts = "<gui><layout id=\"first\"/><layout id=\"second\"/></gui>";
    // The three truth values are separate questions: whether the GUI double initialises, whether
    // CreateGuiSystem returns one, and whether the whole start succeeds. An unreadable layout
    // gives true, false, false with a window; with -null 1 the last becomes true. A GUI that fails
    // to initialise does not stop the start either.
    const Case cases[] = {
        {"a layout", layouts, "", true, true, true, ""},
        {"no layout file", nullptr, "", true, false, false,
         "cannot start the screens: could not read 'gui/gui.xml'"},
        {"garbage", "\x89PNG\r\n\x1a", "", true, false, false,
         "cannot start the screens: could not load 'gui/gui.xml', it does not parse as XML"},
        {"no layouts in it", "<gui/>", "", true, false, false,
         "cannot start the screens: could not load 'gui/gui.xml': it holds no screens"},
        {"no layout file, no window", nullptr, "-null 1", true, false, true,
         "running without screens: could not read 'gui/gui.xml'"},
        {"a GUI that does not start", layouts, "", false, false, true, "could not init GuiSystem"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameStart start;
        if (c.file)
            start.fileIO->files["gui/gui.xml"] = c.file;
        else
            start.fileIO->files.erase("gui/gui.xml");
        start.parts->guiInitializes = c.initialises;
        ASSERT_TRUE(start.PreStart(c.options));
        // Called directly first, to see the result of this step alone; the full start below then
        // goes through the same condition again.
        std::unique_ptr<GuiSystemInterface> gui(start.game->CreateGuiSystem(start.fileIO.Get()));
        EXPECT_EQ(gui != nullptr, c.made);
        if (*c.logged)
        {
            EXPECT_TRUE(start.Logged(c.logged)) << start.Log();
        }
        if (gui)
        {
            // The double lists its definitions in document order as element name, colon, id and a
            // blank, hence the blank at the end.
            EXPECT_EQ(static_cast<LayoutGui*>(gui.get())->Layouts(), "layout:first layout:second ");
        }
        // The order matters: the configuration is loaded first, and if that fails the && keeps the
        // application from being started.
        EXPECT_EQ(start.game->LoadSystemConfig() && start.system.StartApplication(*start.commandLine),
                  c.startsUp);
    }
    // Parts without a GUI: no layout is read.
    GameStart start;
    start.parts->makesGui = false;
    ASSERT_TRUE(start.PreStart());
    EXPECT_EQ(start.game->CreateGuiSystem(start.fileIO.Get()), nullptr);
    // The log must not mention the layout at all, which shows that the file was not even tried.
    EXPECT_FALSE(start.Logged("gui xml"));
}

TEST(GameStartup, F9ReloadsTheLayoutOnlyOnceTheNewOneHasLoaded)
{
    GameStart start;
    ASSERT_TRUE(start.Start("-developer 1")) << start.Log();
    LayoutGui* gui = start.parts->gui;
    ASSERT_NE(gui, nullptr);
    ASSERT_EQ(gui->Layouts(), "layout:first layout:second ");

    // The arguments are the device, the key, the character, whether it is pressed, and the mouse.
    // F9 is key 8 on device 0, and the reload happens on its release, the 0 in fourth place.
    KeyEvent f9(0, 8, u'\0', 0, MouseEvent(0.0f, 0.0f));
    // A broken file: the old layout stays whole and in use.
    start.fileIO->files["gui/gui.xml"] = "<gui><layout id=\"new\"></gui>";
    // Cleared so that the journal holds only what the key events below cause, not the entries of
    // the start.
    start.journal.clear();
    start.game->OnEvent(&f9);
    EXPECT_TRUE(start.Logged("could not load gui xml"));
    EXPECT_EQ(gui->Layouts(), "layout:first layout:second ");
    EXPECT_FALSE(gui->wireframes);
    // The key went to no mode.
    EXPECT_TRUE(start.journal.empty());

    // A good file replaces it and shows the wire frames.
    start.fileIO->files["gui/gui.xml"] = "<gui><dialog id=\"new\"/></gui>";
    // The definitions are replaced, not added to: the two old layouts are gone and the list holds
    // the new dialog alone.
    start.game->OnEvent(&f9);
    EXPECT_EQ(gui->Layouts(), "dialog:new ");
    EXPECT_TRUE(gui->wireframes);

    // Pressed, another key, or another device: the mode has them.
    start.fileIO->files["gui/gui.xml"] = "<gui><dialog id=\"newer\"/></gui>";
    KeyEvent pressed(0, 8, u'\0', 1, MouseEvent(0.0f, 0.0f));
    KeyEvent f8(0, 7, u'\0', 0, MouseEvent(0.0f, 0.0f));
    KeyEvent mouse(1, 8, u'\0', 0, MouseEvent(0.0f, 0.0f));
    // Each of these differs from the F9 above in exactly one argument. A good new file lies ready,
    // so a reload by mistake would show as "dialog:newer ".
    for (KeyEvent* key : {&pressed, &f8, &mouse})
        start.game->OnEvent(key);
    EXPECT_EQ(gui->Layouts(), "dialog:new ");
    EXPECT_EQ(start.journal, (Journal{"event splash", "event splash", "event splash"}));
}

TEST(GameStartup, F9OutsideTheDeveloperModeGoesToTheMode)
{
    GameStart start;
    ASSERT_TRUE(start.Start()) << start.Log();
    // A good file that differs from the loaded one: only the missing -developer option can be the
    // reason that the layout stays.
    start.fileIO->files["gui/gui.xml"] = "<gui><dialog id=\"new\"/></gui>";
    start.journal.clear();
    KeyEvent f9(0, 8, u'\0', 0, MouseEvent(0.0f, 0.0f));
    start.game->OnEvent(&f9);
    EXPECT_EQ(start.parts->gui->Layouts(), "layout:first layout:second ");
    EXPECT_EQ(start.journal, Journal{"event splash"});
}

TEST(GameStartup, NetworkEventsNotOfTheSessionGoToTheMode)
{
    GameStart start;
    ASSERT_TRUE(start.Start()) << start.Log();
    start.journal.clear();
    // The event carries three null pointers, so it belongs to no session, and the game has to pass
    // it on without relying on them.
    NetworkEvent event(nullptr, nullptr, nullptr);
    start.game->OnEvent(&event);
    EXPECT_EQ(start.journal, Journal{"event splash"});
}

namespace
{

// Parts whose text table records what it was made from.
class TextParts : public RecordingParts
{
public:
    using RecordingParts::RecordingParts;

    // Notes its three arguments in one string, with "(none)" for a null root, and returns a new
    // table that the caller owns.
    TextTableInterface* CreateTextTable(TiXmlElement* root, const String& edition,
                                        const String& language) override
    {
        made =
            std::string(root ? root->Value() : "(none)") + " " + edition.GetText() + " " + language.GetText();
        return new SystemDoubles::JournalTextTable(&journal);
    }

    // Stays empty until CreateTextTable is called, which lets a test prove that it was not.
    std::string made;
    Journal journal;
};

} // namespace

TEST(GameStartup, TheTextsComeFromTheRootOfStringsXmlForTheEditionAndLanguage)
{
    GameStart start;
    auto parts = std::make_unique<TextParts>(&start.journal);
    // The plain pointer is taken before the move: afterwards the game owns the parts, and this is
    // the only way left to read what they recorded.
    TextParts* texts = parts.get();
    start.game->SetParts(std::move(parts));
    ASSERT_TRUE(start.PreStart());
    // No file: no texts, and the parts are not asked.
    EXPECT_EQ(start.game->LoadTexts(start.fileIO.Get()), nullptr);
    EXPECT_EQ(texts->made, "");
    start.fileIO->files["strings.xml"] = "<texts><text id=\"a\"/></texts>";
    std::unique_ptr<TextTableInterface> table(start.game->LoadTexts(start.fileIO.Get()));
    EXPECT_NE(table, nullptr);
    // The root element's name, then the edition and the language that the options of PreStart
    // name.
    EXPECT_EQ(texts->made, "texts demo en");
}

TEST(GameStartup, TheGamesOwnTextTableAnswersForTheEditionAndLanguageOfTheOptions)
{
    GameStart start;
    // The game's real parts take the place of the recording ones, so the lookup itself is tested
    // here.
    start.game->SetParts(std::make_unique<GameParts>());
    ASSERT_TRUE(start.PreStart());
    // The first section names neither edition nor language and serves as the fallback. "a" is in
    // it and in the demo's English section, which wins. "b" is missing from the English section
    // and comes from the neutral one, not from the German one, although that is of the same
    // edition.
    start.fileIO->files["strings.xml"] = "<texts><s><t id=\"a\">any</t><t id=\"b\">neutral</t></s>"
                                         "<s edition=\"demo\" language=\"en\"><t id=\"a\">demo english</t></s>"
                                         "<s edition=\"demo\" language=\"de\"><t id=\"b\">german</t></s></texts>";
    std::unique_ptr<TextTableInterface> table(start.game->LoadTexts(start.fileIO.Get()));
    ASSERT_NE(table, nullptr);
    std::u16string text;
    EXPECT_TRUE(table->GetText(text, String("a")));
    EXPECT_EQ(text, u"demo english");
    EXPECT_TRUE(table->GetText(text, String("b")));
    EXPECT_EQ(text, u"neutral");
}
