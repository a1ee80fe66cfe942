#include "tools/demodata/EditionTestSupport.h"
#include "game/app/Game.h"

#include "RenderHarness.h"
#include "compat/os/ChildProcess.h"
#include "engine/foundation/codec/Codecs.h"
#include "engine/foundation/LogCapture.h"
#include "engine/foundation/OrdinaryUserFolder.h"
#include "engine/platform/TempDirectory.h"
#include "engine/platform/XwdDump.h"
#include "engine/platform/launcher/SettingsWindow.h"
#include "engine/runtime/app/AdStatistics.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/app/ApplicationConfig.h"
#include "engine/runtime/services/GuiSystemInterface.h"
#include "engine/runtime/services/MmxConnectionInterface.h"
#include "engine/runtime/services/TextTableInterface.h"
#include "engine/runtime/startup/CommandLine.h"
#include "engine/runtime/startup/ProgramStart.h"
#include "engine/runtime/system/System.h"
#include "engine/services/config/SystemConfig.h"
#include "game/app/CreateApplication.h"
#include "tools/demodata/set/DemoDataSet.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Fm3;

namespace
{

// The ASCII text of UTF-16 log bytes.
std::string ReadLogBytes(const std::string& bytes)
{
    return LogTesting::AsciiOfUtf16(bytes);
}

std::string ReadLog(const std::string& path)
{
    return ReadLogBytes(ReadFileText(path));
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A file that keeps the sanitizers' leak check off the system libraries'
// own blocks in the game's windowed runs, as the test programs do; empty when
// it cannot be written.
std::string WriteSystemLeakSuppressions()
{
    const std::string path = MakeTempDirectory("lsan") + "/suppressions";
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return "";
    std::fputs("leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libX11.so\n", file);
    std::fclose(file);
    return path;
}

// A folder that only its owner may use, for a run-once lock of its own.
std::string MakePrivateFolder()
{
    const std::string folder = MakeTempDirectory("runtime");
    chmod(folder.c_str(), 0700);
    return folder;
}

// How the game program is started.
struct Launch
{
    Launch(const std::string& programOptions, bool withMagic = true, const char* chosenRenderer = nullptr)
        : options(programOptions), magic(withMagic), renderer(chosenRenderer)
    {
    }

    std::string options; // after the program's name
    bool magic = true;   // behind the right access code, else the options come from standard input
    bool multistart = true;
    std::string folder; // the run folder; a fresh one when empty
    std::string lock;   // the folder of the run-once lock (XDG_RUNTIME_DIR); a fresh one when empty
    std::string program = GAME_PROGRAM;
    std::string before;   // shell text before the program: environment, a wrapper
    std::string after;    // shell text after the options (redirections); standard error goes to a file
    int input = -1;       // standard input; /dev/null when negative
    const char* renderer; // the renderer of a SystemConfig.xml written before the start; none when null
    const char* resolution = "640 x 480"; // and its resolution,
    std::string moreConfig;               // and more of its attributes
    bool appConfig = true;                // the demo's "AppConfig.xml" is written (in data/) when missing
    std::string layouts;                  // when not empty, written as "gui/gui.xml" (in data/)
    // The run is shown the X server of the test (DISPLAY), else no display at all: a test that starts
    // the server sets DISPLAY for the rest of the test program, and a run that inherited it would
    // start SDL's sound over D-Bus, whose attempt to reach a session bus through the display leaves
    // a block of the system library to the leak check.
    bool display = false;
};

// The game program run in a folder of its own.
class GameRun
{
public:
    explicit GameRun(const std::string& options) : GameRun(Launch(options)) {}

    explicit GameRun(const Launch& launch)
        : directory(launch.folder.empty() ? MakeTempDirectory("game") : launch.folder),
          errors(MakeTempDirectory("gameerrors") + "/stderr")
    {
        struct stat existing
        {
        };
        // The files of the run folder itself are read as scrambled ones: the
        // demo's plain files lie in a folder that the option -res names.
        const std::string appConfig = directory + "/data/AppConfig.xml";
        if (launch.appConfig && stat(appConfig.c_str(), &existing) != 0)
        {
            mkdir((directory + "/data").c_str(), 0755);
            std::FILE* file = std::fopen(appConfig.c_str(), "w");
            if (file)
            {
                std::fputs(DemoData::DemoDataSet::AppConfigXml(DemoData::TrackConfig()).c_str(), file);
                std::fclose(file);
            }
        }
        if (!launch.layouts.empty())
        {
            mkdir((directory + "/data").c_str(), 0755);
            mkdir((directory + "/data/gui").c_str(), 0755);
            std::FILE* file = std::fopen((directory + "/data/gui/gui.xml").c_str(), "w");
            if (file)
            {
                std::fputs(launch.layouts.c_str(), file);
                std::fclose(file);
            }
        }
        if (launch.renderer)
        {
            std::FILE* file = std::fopen((directory + "/SystemConfig.xml").c_str(), "w");
            if (file)
            {
                std::fprintf(file,
                             "<systemconfig><attribute id=\"renderer\" selected=\"%s\"/>"
                             "<attribute id=\"resolution\" selected=\"%s\"/>"
                             "<attribute id=\"colordepth\" selected=\"32\"/>%s</systemconfig>\n",
                             launch.renderer, launch.resolution, launch.moreConfig.c_str());
                std::fclose(file);
            }
        }
        // A lock of its own: neither a game running elsewhere for the same
        // user nor another test sees it or keeps it from starting.
        const std::string lock = launch.lock.empty() ? MakePrivateFolder() : launch.lock;
        std::string command = "cd '" + directory + "' && " + (launch.display ? "" : "unset DISPLAY && ") +
                              "XDG_RUNTIME_DIR='" + lock + "' exec " + launch.before + "'" + launch.program +
                              "'";
        if (launch.magic)
            command += std::string(" -magic ") + GetLaunchAccessCode().GetText();
        if (launch.multistart)
            command += " -multistart 1";
        command += " " + launch.options + " 2>'" + errors + "' " + launch.after;
        const int input = launch.input >= 0 ? launch.input : open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int output = open("/dev/null", O_WRONLY | O_CLOEXEC);
        int error = 0;
        process.reset(ChildProcess::Spawn(FmTest::EndingWithTest({"sh", "-c", command}), input, output, error));
        if (launch.input < 0)
            close(input);
        close(output);
    }
    ~GameRun()
    {
        if (process)
            process->Kill();
    }

    std::string Log() const { return ReadLog(directory + "/game.log"); }
    // What the run wrote to its standard error.
    std::string Errors() const { return ReadFileText(errors); }

    // Waits for a text in the log.
    bool WaitForLog(const std::string& part) const
    {
        return FmTest::WaitUntil([&] { return Contains(Log(), part); });
    }

    // Ends a running game as its window's closing would; its exit code.
    int Terminate()
    {
        int exitCode = -1;
        if (kill(process->GetId(), SIGTERM) != 0 || !process->Wait(FmTest::StateWaitSeconds * 1000, exitCode))
            return -1;
        return exitCode;
    }

    std::string directory;
    std::string errors;
    std::unique_ptr<ChildProcess> process;
};

// Why a log file is not a sequence of whole log lines in UTF-16 (empty when
// it is): see Utf16LogFault, and every line begins with its time stamp and
// the '|' after it.
std::string LogFault(const std::string& bytes)
{
    const std::string fault = LogTesting::Utf16LogFault(bytes);
    if (!fault.empty())
        return fault;
    const std::string text = ReadLogBytes(bytes);
    for (std::size_t start = 0; start < text.size();)
    {
        const std::size_t end = text.find("\r\n", start);
        const std::string line = text.substr(start, end - start);
        if (line.size() < 15 || line.find_first_not_of("0123456789") != 14 || line[14] != '|')
            return "not a log line: " + line;
        start = end == std::string::npos ? text.size() : end + 2;
    }
    return "";
}

// A hard link to a file, else a copy with its mode.
bool LinkOrCopy(const std::string& from, const std::string& to)
{
    if (link(from.c_str(), to.c_str()) == 0)
        return true;
    const std::string bytes = ReadFileText(from);
    struct stat info
    {
    };
    std::FILE* file = std::fopen(to.c_str(), "wb");
    if (bytes.empty() || stat(from.c_str(), &info) != 0 || !file)
    {
        if (file)
            std::fclose(file);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written && chmod(to.c_str(), info.st_mode & 0777) == 0;
}

constexpr const char* Options =
    "-edition demo -language en -installation 00112233445566778899aabbccddeeff -res data/";
// Without the start-up settings window.
const std::string Required = std::string(Options) + " -skiplauncher 1";

} // namespace

TEST(Game, RunsHeadlessUntilTerminated)
{
    for (int signal : {SIGTERM, SIGINT})
    {
        GameRun run(std::string(Required) + " -null 1 -loglevel 3");
        ASSERT_TRUE(run.process);
        ASSERT_TRUE(run.WaitForLog("starting runloop")) << run.Log();
        ASSERT_EQ(kill(run.process->GetId(), signal), 0);
        int exitCode = -1;
        ASSERT_TRUE(run.process->Wait(FmTest::StateWaitSeconds * 1000, exitCode));
        EXPECT_EQ(exitCode, 0) << signal;
        const std::string log = run.Log();
        EXPECT_TRUE(Contains(log, "Edition=demo")) << log;
        EXPECT_TRUE(Contains(log, "Application finished, errorcode=0")) << log;
        // The application comes from the program's own export, the frames
        // run on the null renderer, which goes with the loop.
        EXPECT_TRUE(Contains(log, "creating application, exeFileName=")) << log;
        EXPECT_FALSE(Contains(log, "Error: Could not obtain create function")) << log;
        EXPECT_TRUE(Contains(log, "creating null renderer")) << log;
        EXPECT_TRUE(Contains(log, "cleaning system")) << log;
        EXPECT_TRUE(Contains(log, "RunApplication returned, errorcode=0")) << log;
        // The first run on a machine has no settings file to read.
        EXPECT_TRUE(Contains(log, "converting installationid: ABEiM0RVZneImaq7zN3u/w==")) << log;
    }
}

TEST(Game, AFinalSaveThatCannotBeWrittenEndsTheRunWithAnError)
{
    // The profiles outgrow what the run may write (as on a full disk, the
    // write fails): the end of the run says so and its status is not 0.
    const std::string folder = MakeTempDirectory("fullsave");
    const std::string profiles = folder + "/ProfileConfig.xml";
    const std::string kept = "<profiles active=\"Ann\"><!--" + std::string(600000, 'x') +
                             "--><profile id=\"Ann\"/></profiles>\n";
    std::FILE* file = std::fopen(profiles.c_str(), "w");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(kept.data(), 1, kept.size(), file), kept.size());
    ASSERT_EQ(std::fclose(file), 0);

    Launch launch(std::string(Required) + " -null 1 -loglevel 3");
    launch.folder = folder;
    // No file of the run may grow past 400 000 bytes: the kernel's signal
    // for a write past it does not end the game, the write fails.
    launch.before = "prlimit --fsize=400000 ";
    GameRun run(launch);
    ASSERT_TRUE(run.process);
    ASSERT_TRUE(run.WaitForLog("starting runloop")) << run.Log() << run.Errors();
    EXPECT_EQ(run.Terminate(), 256 + Fm3::System::SaveAtExitFailed);
    EXPECT_TRUE(Contains(run.Errors(), "game: could not save the player profiles ")) << run.Errors();
    const std::string log = run.Log();
    EXPECT_TRUE(Contains(log, "Application finished, errorcode=" + std::to_string(Fm3::System::SaveAtExitFailed)))
        << log;
    EXPECT_EQ(ReadFileText(profiles), kept) << "the old file is kept";
    const std::string told = run.Errors();
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    // Nor is the save's new file left beside it.
    DIR* listing = opendir(folder.c_str());
    ASSERT_NE(listing, nullptr);
    while (const dirent* entry = readdir(listing))
        EXPECT_NE(std::string(entry->d_name).rfind("ProfileConfig.xml.", 0), 0u) << entry->d_name;
    closedir(listing);
}

// A huge damaged log (3 GB, sparse, so that the test writes little) is
// moved whole, not copied: the start and the end stay quick, nothing is
// written into it and no new file is left beside it.
TEST(Game, AHugeDamagedLogIsMovedAsideNotCopied)
{
    const std::string folder = MakeTempDirectory("hugelog");
    const std::string log = folder + "/game.log";
    {
        std::FILE* file = std::fopen(log.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("\xFF\xFEgarbage", file);
        ASSERT_EQ(std::fclose(file), 0);
    }
    constexpr off_t Huge = off_t{3} << 30;
    ASSERT_EQ(truncate(log.c_str(), Huge), 0);
    struct stat before
    {
    };
    ASSERT_EQ(stat(log.c_str(), &before), 0);

    Launch launch(std::string(Required) + " -null 1 -loglevel 3");
    launch.folder = folder;
    GameRun run(launch);
    ASSERT_TRUE(run.process);
    // The log is read once it is the new one.
    ASSERT_TRUE(FmTest::WaitUntil(
        [&]
        {
            struct stat info
            {
            };
            return stat(log.c_str(), &info) == 0 && info.st_ino != before.st_ino;
        }));
    ASSERT_TRUE(run.WaitForLog("starting runloop")) << run.Log();
    EXPECT_EQ(run.Terminate(), 0);
    EXPECT_TRUE(Contains(run.Log(),
                         "the log game.log held 3221225472 bytes, more than 33554432: moved whole, "
                         "unread, to "))
        << run.Log();
    struct stat now
    {
    };
    ASSERT_EQ(stat(log.c_str(), &now), 0);
    EXPECT_LT(now.st_size, 1 << 20);
    // The old file under its new name, as it was.
    bool moved = false;
    DIR* listing = opendir(folder.c_str());
    ASSERT_NE(listing, nullptr);
    while (const dirent* entry = readdir(listing))
    {
        const std::string name = entry->d_name;
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        struct stat info
        {
        };
        if (stat((folder + "/" + name).c_str(), &info) == 0 && info.st_ino == before.st_ino)
        {
            moved = true;
            EXPECT_EQ(name.size(), 14u) << name; // "YYYYMMDD-1.log"
            EXPECT_EQ(info.st_size, Huge);
            EXPECT_LE(info.st_blocks, before.st_blocks);
        }
    }
    closedir(listing);
    EXPECT_TRUE(moved);
}

TEST(Game, StartsHeadlessOnTheGeneratedEdition)
{
    // The whole edition as the generator writes it, in the folder -res names.
    Launch launch(std::string(Required) + " -null 1 -loglevel 3");
    launch.folder = MakeTempDirectory("edition");
    std::string error;
    ASSERT_TRUE(EditionTesting::WriteDemoDataSet(launch.folder + "/data", error)) << error;
    GameRun run(launch);
    ASSERT_TRUE(run.process);
    ASSERT_TRUE(run.WaitForLog("starting runloop")) << run.Log();
    EXPECT_EQ(run.Terminate(), 0);
    const std::string log = run.Log();
    EXPECT_TRUE(Contains(log, "Edition=demo")) << log;
    EXPECT_TRUE(Contains(log, "RunApplication returned, errorcode=0")) << log;
    for (const char* fault :
         {"PreStartup failed", "Startup failed", "PostStartup", "unknown Attribute.",
          "Mandatory String-Attribute was not specified.", "missing checkpoints for track",
          "missing shadowmapping for track", "missing or incomplete <avatar> in <edition>",
          // The texts, read at the start whatever they hold.
          "could not load", "Text is not UTF8"})
        EXPECT_FALSE(Contains(log, fault)) << fault << "\n" << log;
    // The menu background and the loading animation of the loading screen.
    EXPECT_TRUE(Contains(log, "loaded loading")) << log;
    EXPECT_FALSE(Contains(log, "StreamLoader for 'loading': loading failed")) << log;
    EXPECT_FALSE(Contains(log, "can not read file 'gui/menubackground.jpg'")) << log;
    EXPECT_TRUE(Contains(log, "image loaded")) << log;
}

// Every track the generated edition lists loads into a race, headless: its
// scene, cameras, sky and eco models are read and the race's first state
// follows; the run ends as the player ends it.
TEST(Game, EveryTrackOfTheGeneratedEditionLoadsIntoARace)
{
    Launch launch(std::string(Required) + " -null 1 -loglevel 3");
    launch.folder = MakeTempDirectory("tracks");
    std::string error;
    ASSERT_TRUE(EditionTesting::WriteDemoDataSet(launch.folder + "/data", error)) << error;
    TiXmlDocument config;
    ASSERT_TRUE(config.LoadFile((launch.folder + "/data/AppConfig.xml").c_str()));
    std::vector<std::string> tracks;
    const TiXmlElement* list =
        config.RootElement() ? config.RootElement()->FirstChildElement("tracks") : nullptr;
    for (const TiXmlElement* track = list ? list->FirstChildElement("track") : nullptr; track;
         track = track->NextSiblingElement("track"))
        tracks.emplace_back(track->Attribute("id") ? track->Attribute("id") : "");
    ASSERT_EQ(tracks, (std::vector<std::string>{"1", "18", "7"}));
    for (const std::string& id : tracks)
    {
        Launch race = launch;
        race.options += " -initialmode racemode -trackid " + id;
        std::remove((launch.folder + "/game.log").c_str());
        GameRun run(race);
        ASSERT_TRUE(run.process);
        ASSERT_TRUE(run.WaitForLog("reached load level 5")) << id << "\n" << run.Log();
        EXPECT_EQ(run.Terminate(), 0) << id;
        const std::string log = run.Log();
        for (const char* fault :
             {"loading failed", "GetObject failed", "could not load", "trackcurve missing",
              "missing terrain map", "Terrain mesh not found", "no skybox", "attach node not found"})
            EXPECT_FALSE(Contains(log, fault)) << id << ": " << fault << "\n" << log;
        EXPECT_TRUE(Contains(log, "EcoSystem::Populate: created")) << id << "\n" << log;
    }
}

// A track whose files cannot all be read is refused: the player is back in
// the main menu with a message box saying so, and the game goes on.
TEST(Game, ATrackThatCannotLoadReturnsToTheMenuWithAMessage)
{
    Launch launch(std::string(Required) + " -null 1 -loglevel 3 -initialmode racemode -trackid 18");
    launch.folder = MakeTempDirectory("brokentrack");
    std::string error;
    ASSERT_TRUE(EditionTesting::WriteDemoDataSet(launch.folder + "/data", error)) << error;
    ASSERT_EQ(std::remove((launch.folder + "/data/scene/valley/sbox.fmof").c_str()), 0);
    GameRun run(launch);
    ASSERT_TRUE(run.process);
    ASSERT_TRUE(run.WaitForLog("main menu shows the message message_track_load_failed")) << run.Log();
    const std::string log = run.Log();
    EXPECT_TRUE(Contains(log, "could not load the track valley, back to the menu")) << log;
    EXPECT_FALSE(Contains(log, "Shutdown() Error")) << log;
    EXPECT_FALSE(Contains(log, "Initializing scene")) << log;
    // Still running until the player ends it.
    int exitCode = -1;
    EXPECT_FALSE(run.process->Wait(500, exitCode));
    EXPECT_EQ(run.Terminate(), 0);
}

TEST(Game, FailedStartsEndWithTheirCodesAndSayWhy)
{
    std::string error;
    ASSERT_TRUE(FmTest::EnsureXServer(error)) << error;
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    const std::string lsan = WriteSystemLeakSuppressions();
    ASSERT_FALSE(lsan.empty());
    const std::string quietLeaks = "LSAN_OPTIONS=suppressions='" + lsan + "':print_suppressions=0 ";

    enum class Kind
    {
        Plain,
        SecondInstance, // a first instance runs in the same folder with the same lock
        SecondInFolder, // a first instance runs in the same folder with a lock folder of its own
    };
    struct Case
    {
        const char* what;
        Launch launch;
        Kind kind;
        int exitCode;
        const char* logLine; // empty: the log is not read
        std::string error;   // the one line on standard error; FOLDER for the run folder
    };
    Launch fullscreen(std::string(Required), true, "0");
    fullscreen.resolution = "1024 x 768";
    fullscreen.moreConfig = "<attribute id=\"fullscreen\" selected=\"on\"/>";
    fullscreen.before = "env " + quietLeaks;
    fullscreen.display = true;
    fullscreen.layouts = "<gui><layout id=\"main\"/></gui>";
    // Without options nothing asks for more than one instance: a lock of its own.
    Launch noOptions(std::string(Required) + " -null 1", false);
    noOptions.before = "env XDG_RUNTIME_DIR='" + MakePrivateFolder() + "' ";
    Launch noDisplay(std::string(Required), true, "0");
    noDisplay.before = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + quietLeaks;
    // The start-up settings window, windowed or before a run without a window.
    const std::string withSettings = Required.substr(0, Required.rfind(" -skiplauncher"));
    Launch noDisplayForSettings(withSettings, true, "0");
    noDisplayForSettings.before = noDisplay.before;
    Launch noDisplayForSettingsNull(withSettings + " -null 1", true, "0");
    noDisplayForSettingsNull.before = noDisplay.before;
    Launch second(std::string(Required) + " -null 1 -loglevel 3");
    Launch noTrack(std::string(Required) + " -null 1 -initialmode tvmode");
    noTrack.before = "env " + quietLeaks;
    // The demo's configuration alone: no screens to show in the window.
    Launch noGui(std::string(Required), true, "0");
    noGui.before = "env " + quietLeaks;
    noGui.display = true;
    Launch noAppConfig(std::string(Required) + " -null 1");
    noAppConfig.appConfig = false;
    Launch noPilot(std::string(Required) + " -null 1 -pilot nosuchpilot.txt");
    noPilot.before = "env " + quietLeaks;
    // 12 KB whose 300 lines each state the longest run a text may hold:
    // decompressing them all would cost minutes.
    Launch hostilePilot(std::string(Required) + " -null 1 -pilot pilot.txt");
    hostilePilot.before = "env " + quietLeaks;
    hostilePilot.folder = MakeTempDirectory("hostilepilot");
    {
        std::string block = std::string("\0\0\0\x01\x09\0\0\0BZh91AY&SY", 18) + "0123456789";
        String line;
        Base64EncodeBytes(line, block.data(), static_cast<int>(block.size()));
        std::string text;
        for (int run = 0; run < 300; ++run)
            text += std::string(line.GetText()) + "\n";
        std::FILE* file = std::fopen((hostilePilot.folder + "/pilot.txt").c_str(), "wb");
        ASSERT_TRUE(file);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }

    second.multistart = false;
    second.before = "env XDG_RUNTIME_DIR='" + MakePrivateFolder() + "' " + quietLeaks;
    Launch secondInFolder = second;
    secondInFolder.before = "env " + quietLeaks;

    const std::string noDisplayForSettingsLine = "game: cannot open the game window: no display (DISPLAY is "
                                                 "not set; -skiplauncher 1 -null 1 runs the game "
                                                 "without the settings window and without a window)\n";
    const Case cases[] = {
        {"no edition",
         {"-language en -null 1"},
         Kind::Plain,
         256 - 4,
         "missing -edition",
         "game: missing option -edition\n"},
        {"no language",
         {"-edition demo -null 1"},
         Kind::Plain,
         256 - 4,
         "Error: PreStartup failed",
         "game: missing option -language\n"},
        {"-null without a value",
         {std::string(Required) + " -null"},
         Kind::Plain,
         1,
         "Error: option -null needs a value",
         "game: option -null needs a value: -null 1 runs the game without a window\n"},
        {"no installation",
         {"-edition demo -language en -res data/ -skiplauncher 1 -null 1"},
         Kind::Plain,
         256 - 1,
         "Error: Parameter 'installation' missing",
         "game: missing option -installation\n"},
        {"no options", noOptions, Kind::Plain, 256 - 4, "no options: start the game from the updater",
         "game: no options: start the game from the updater, or hand them over on its standard input as the "
         "updater does\n"},
        {"a full-screen mode the screen does not offer", fullscreen, Kind::Plain, 256 - 1,
         "switching to fullscreen mode failed",
         "game: cannot switch the screen to the full-screen mode 1024 x 768, 32 bits of SystemConfig.xml: "
         "the "
         "screen does not offer it (choose another \"resolution\" or turn \"fullscreen\" off)\n"},
        {"no display", noDisplay, Kind::Plain, 256 - 1, "creating window failed: no display",
         "game: cannot open the game window: no display (DISPLAY is not set; -null 1 runs the game without a "
         "window)\n"},
        {"the settings window without a display", noDisplayForSettings, Kind::Plain, 256 - 5,
         "creating window failed: no display", noDisplayForSettingsLine},
        {"the settings window without a display, -null 1", noDisplayForSettingsNull, Kind::Plain, 256 - 5,
         "creating window failed: no display", noDisplayForSettingsLine},
        {"a second instance", second, Kind::SecondInstance, 0, "instance already running",
         "game: instance already running\n"},
        // Another run-time folder holds another run-once lock: the run
        // folder's own lock still finds the first game.
        {"a second game in the run folder", secondInFolder, Kind::SecondInFolder, 256 + RunFolderInUse,
         "another game is running in this folder FOLDER",
         "game: another game is running in this folder FOLDER (end it, or start this one with -multistart "
         "1)\n"},
        {"no gui/gui.xml", noGui, Kind::Plain, 256 - 1,
         "cannot start the screens: could not read 'gui/gui.xml'",
         "game: cannot start the screens: could not read 'gui/gui.xml'\n"},
        {"no AppConfig.xml", noAppConfig, Kind::Plain, 256 - 4, "could not load application configuration",
         "game: could not load application configuration: could not read 'AppConfig.xml'\n"},
        {"a pilot file that cannot be read", noPilot, Kind::Plain, 256 - 4,
         "could not read the pilot file nosuchpilot.txt",
         "game: could not read the pilot file nosuchpilot.txt\n"},
        {"a pilot file past its budget", hostilePilot, Kind::Plain, 256 - 4,
         "could not read the pilot file pilot.txt: its runs take 5033164800 bytes",
         "game: could not read the pilot file pilot.txt: its runs take 5033164800 bytes, more than "
         "33554432\n"},
        // A failed post-start-up ends the run as a failed start.
        {"an initial mode without its track", noTrack, Kind::Plain, 256 - 1,
         "can not open tvmode, missing parameter trackid",
         "game: can not open tvmode, missing parameter trackid\n"},
        // A log that cannot be written is told, and the run goes on: see
        // ALogThatCannotBeWrittenIsToldAndTheRunGoesOn.
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Launch launch = c.launch;
        std::unique_ptr<GameRun> first;
        if (c.kind != Kind::Plain)
        {
            launch.folder = MakeTempDirectory("second");
            Launch firstLaunch = c.kind == Kind::SecondInstance ? launch : second;
            firstLaunch.folder = launch.folder;
            first = std::make_unique<GameRun>(firstLaunch);
            ASSERT_TRUE(first->process);
            ASSERT_TRUE(first->WaitForLog("starting runloop")) << first->Log();
        }
        GameRun run(launch);
        ASSERT_TRUE(run.process);
        int exitCode = -1;
        ASSERT_TRUE(run.process->Wait(FmTest::StateWaitSeconds * 1000, exitCode));
        EXPECT_EQ(exitCode, c.exitCode);
        if (*c.logLine)
        {
            std::string line = c.logLine;
            for (std::size_t at; (at = line.find("FOLDER")) != std::string::npos;)
                line.replace(at, 6, run.directory);
            EXPECT_TRUE(Contains(run.Log(), line)) << run.Log();
        }
        std::string expected = c.error;
        for (std::size_t at; (at = expected.find("FOLDER")) != std::string::npos;)
            expected.replace(at, 6, run.directory);
        EXPECT_EQ(run.Errors(), expected);
        const std::string told = run.Errors();
        EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
        if (first)
        {
            EXPECT_EQ(first->Terminate(), 0);
        }
    }
}

TEST(Game, ASecondInstanceInTheSameFolderLeavesTheFirstsRunWhole)
{
    // Two earlier runs, so that a rotation by the second start would move
    // one of them out and shorten the file under the first.
    const std::string folder = MakeTempDirectory("twice");
    std::u16string earlier;
    for (const char16_t* run : {u"one", u"two"})
        earlier += std::u16string(u"20260101000000||=======Starting System========\r\n20260101000001||run ") +
                   run + u"\r\n";
    LogTesting::WriteBytes(folder + "/game.log", LogTesting::Bom + LogTesting::Utf16Bytes(earlier));

    Launch launch(std::string(Required) + " -null 1 -loglevel 3");
    launch.multistart = false;
    launch.folder = folder;
    launch.lock = MakePrivateFolder();
    GameRun first(launch);
    ASSERT_TRUE(first.process);
    ASSERT_TRUE(first.WaitForLog("starting runloop")) << first.Log();

    GameRun second(launch);
    ASSERT_TRUE(second.process);
    int exitCode = -1;
    ASSERT_TRUE(second.process->Wait(FmTest::StateWaitSeconds * 1000, exitCode));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(second.Errors(), "game: instance already running\n");

    EXPECT_EQ(first.Terminate(), 0);
    const std::string bytes = ReadFileText(folder + "/game.log");
    EXPECT_EQ(LogFault(bytes), "");
    const std::string log = ReadLogBytes(bytes);
    EXPECT_EQ(log.find("||run one\r\n"), log.find("||run one")) << log;
    const std::size_t started = log.rfind("||=======Starting System========\r\n");
    const std::size_t looping = log.find("||starting runloop\r\n");
    const std::size_t refused = log.find("||instance already running\r\n");
    const std::size_t finished = log.find("||Application finished, errorcode=0\r\n");
    EXPECT_NE(log.find("||run two\r\n"), std::string::npos) << log;
    EXPECT_TRUE(started < looping && looping < refused && refused < finished && finished != std::string::npos)
        << log;
    struct stat archive
    {
    };
    EXPECT_NE(stat((folder + "/20260101.log").c_str(), &archive), 0);
}

TEST(Game, ClosedStandardStreamsLeaveTheLogWhole)
{
    // The options come as the updater's answer on standard input; standard
    // output, where the request for them goes, and standard error are closed.
    int answer[2];
    ASSERT_EQ(pipe2(answer, O_CLOEXEC), 0);
    const std::string line = std::string("<OK;") + Required + " -null 1 -loglevel 3\n";
    ASSERT_EQ(write(answer[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    Launch launch("", false);
    launch.after = ">&- 2>&-";
    launch.input = answer[0];
    launch.before = "env XDG_RUNTIME_DIR='" + MakePrivateFolder() + "' ";
    GameRun run(launch);
    close(answer[0]);
    ASSERT_TRUE(run.process);
    ASSERT_TRUE(run.WaitForLog("starting runloop")) << run.Log();
    EXPECT_EQ(run.Terminate(), 0);
    close(answer[1]);

    const std::string bytes = ReadFileText(run.directory + "/game.log");
    EXPECT_EQ(LogFault(bytes), "");
    EXPECT_EQ(bytes.find("GetParameters"), std::string::npos);
    EXPECT_TRUE(Contains(run.Log(), "||Edition=demo\r\n")) << run.Log();
}

TEST(Game, ALogThatCannotBeWrittenIsToldAndTheRunGoesOn)
{
    struct Case
    {
        const char* name;
        void (*prepare)(const std::string& folder);
        bool ordinaryUser;
        std::string error; // FOLDER for the run folder
    };
    const Case cases[] = {
        {"a folder", [](const std::string& folder) { mkdir((folder + "/game.log").c_str(), 0700); }, false,
         "game: cannot write the log file FOLDER/game.log: Is a directory\n"},
        {"a dangling link",
         [](const std::string& folder)
         {
             if (symlink((folder + "/nowhere/game.log").c_str(), (folder + "/game.log").c_str()) != 0)
                 return;
         },
         false,
         "game: cannot write the log file FOLDER/game.log: No such file or directory (it is a link to "
         "FOLDER/nowhere/game.log)\n"},
        {"a read-only folder", [](const std::string& folder) { chmod(folder.c_str(), 0555); }, true,
         "game: cannot write the log file FOLDER/game.log: Permission denied\n"},
        // A device is written to and never read.
        {"a device",
         [](const std::string& folder)
         {
             if (symlink("/dev/zero", (folder + "/game.log").c_str()) != 0)
                 return;
         },
         false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Launch launch("-language en -null 1");
        // An ordinary user reaches neither the build tree (its parents may be
        // closed to others) nor the program in it: a folder under /tmp holds
        // the run and a link to the program (a copy on another file system).
        const bool asOrdinaryUser = c.ordinaryUser && geteuid() == 0;
        std::optional<FmTest::OrdinaryUserFolder> reachable;
        std::string folder;
        if (asOrdinaryUser)
        {
            reachable.emplace("fm-unwritable");
            ASSERT_FALSE(reachable->Path().empty());
            launch.program = reachable->Path() + "/game";
            ASSERT_TRUE(LinkOrCopy(GAME_PROGRAM, launch.program));
            folder = reachable->Path() + "/run";
            ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
            launch.before = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        }
        else
        {
            folder = MakeTempDirectory("unwritable");
        }
        c.prepare(folder);
        launch.folder = folder;
        GameRun run(launch);
        ASSERT_TRUE(run.process);
        int exitCode = -1;
        ASSERT_TRUE(run.process->Wait(FmTest::StateWaitSeconds * 1000, exitCode));
        chmod(folder.c_str(), 0755);
        // The run goes on to its own end: here the missing edition.
        EXPECT_EQ(exitCode, 256 - 4);
        std::string error = c.error;
        for (std::size_t at; (at = error.find("FOLDER")) != std::string::npos;)
            error.replace(at, 6, folder);
        EXPECT_EQ(run.Errors(), error + "game: missing option -edition\n");
    }
}

TEST(Game, ApplicationOfTheProgram)
{
    std::unique_ptr<Application> application(createApplication(nullptr));
    ASSERT_NE(application, nullptr);
    EXPECT_NE(dynamic_cast<Game*>(application.get()), nullptr);

    // The ad statistics are made once, on first use.
    AdStatistics* statistics = application->GetAdStatistics();
    EXPECT_NE(statistics, nullptr);
    EXPECT_EQ(application->GetAdStatistics(), statistics);

    // Before its pre-start-up it has no profiles to start with.
    CommandLine commandLine("game");
    EXPECT_FALSE(application->Startup(commandLine));
    std::unique_ptr<Launcher> launcher(application->CreateLauncher(commandLine));
    EXPECT_NE(dynamic_cast<SettingsWindow*>(launcher.get()), nullptr);
    std::unique_ptr<MmxConnectionInterface> connection(application->CreateConnection());
    EXPECT_NE(connection, nullptr);
    // No GUI system nor texts are made yet.
    EXPECT_EQ(application->CreateGuiSystem(nullptr), nullptr);
    EXPECT_EQ(application->LoadTexts(nullptr), nullptr);
}

TEST(Game, AFirstStartWritesTheSystemConfigurationASecondReadsIt)
{
    const std::string folder = MakeTempDirectory("firststart");
    Launch launch(std::string(Required) + " -null 1 -loglevel 3");
    launch.folder = folder;
    std::string settings;
    {
        GameRun first(launch);
        ASSERT_TRUE(first.process);
        ASSERT_TRUE(first.WaitForLog("starting runloop")) << first.Log();
        EXPECT_EQ(first.Terminate(), 0);
        // The presets of the machine were worked out.
        EXPECT_TRUE(Contains(first.Log(), "available video memory")) << first.Log();
        settings = ReadFileText(folder + "/SystemConfig.xml");
        for (const char* option :
             {"renderer", "resolution", "texturequality", "viewdist", "scenery", "particles", "shadow"})
            EXPECT_TRUE(Contains(settings, std::string("id=\"") + option + "\" selected="))
                << option << settings;
        EXPECT_TRUE(Contains(ReadFileText(folder + "/ProfileConfig.xml"), "<profile id=\"Player1\""))
            << first.Log();
    }
    GameRun second(launch);
    ASSERT_TRUE(second.process);
    // The log keeps the first run's lines: the second one's own start.
    ASSERT_TRUE(FmTest::WaitUntil(
        [&]
        {
            const std::string text = second.Log();
            return text.find("starting runloop") != text.rfind("starting runloop");
        }))
        << second.Log();
    EXPECT_EQ(second.Terminate(), 0);
    const std::string log = second.Log();
    // Only this run's part of the log counts.
    const std::string run = log.substr(log.rfind("=======Starting System"));
    EXPECT_FALSE(Contains(run, "available video memory")) << run;
    EXPECT_EQ(ReadFileText(folder + "/SystemConfig.xml"), settings);
}

TEST(Game, SystemConfigurationTakesTheApplicationsDefaults)
{
    class ConfiguredGame : public Game
    {
    public:
        void SetAppConfig(ApplicationConfig* config) { mpAppConfig = config; }
    };

    TiXmlDocument* document = new TiXmlDocument();
    document->Parse(
        "<appconfig><tracks/><systemconfig><attribute id=\"renderer\"/></systemconfig></appconfig>");
    ASSERT_FALSE(document->Error());
    ApplicationConfig* config = new ApplicationConfig(document);
    TiXmlElement* defaults = config->GetSystemConfigDefaults();
    ASSERT_NE(defaults, nullptr);
    EXPECT_STREQ(defaults->Value(), "systemconfig");

    const std::string directory = MakeTempDirectory("gameconfig");
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(directory.c_str()), 0);
    {
        ConfiguredGame game;
        game.SetAppConfig(config);
        ASSERT_TRUE(game.LoadSystemConfig());
        EXPECT_EQ(game.GetSystemConfig()->GetDefaults(), defaults);
        EXPECT_TRUE(game.IsNewSystemConfig());
    }
    ASSERT_EQ(chdir(previous), 0);

    // A document without the element, or none at all, has no defaults.
    TiXmlDocument* bare = new TiXmlDocument();
    bare->Parse("<appconfig/>");
    EXPECT_EQ(ApplicationConfig(bare).GetSystemConfigDefaults(), nullptr);
    EXPECT_EQ(ApplicationConfig(nullptr).GetSystemConfigDefaults(), nullptr);
}

namespace
{

// The id of the first window of the X server whose size is width x height
// (xwininfo's tree), 0 when there is none.
unsigned long WindowOfSize(int width, int height)
{
    std::FILE* pipe = popen("xwininfo -root -tree", "r");
    if (!pipe)
        return 0;
    const std::string size = " " + std::to_string(width) + "x" + std::to_string(height) + "+";
    unsigned long id = 0;
    char line[1024];
    while (!id && std::fgets(line, sizeof line, pipe))
    {
        const std::string text = line;
        if (text.find(size) != std::string::npos)
            id = std::strtoul(text.c_str(), nullptr, 16);
    }
    pclose(pipe);
    return id;
}

// The window of the size once the X server has one (0 when it never has).
unsigned long WaitForWindowOfSize(int width, int height)
{
    unsigned long window = 0;
    FmTest::WaitUntil([&] { return (window = WindowOfSize(width, height)) != 0; });
    return window;
}

// A launch of the game over the whole demo edition in a window on the test's
// X server, with the settings of the renderer kind.
Launch EditionInAWindow(const char* renderer, const std::string& suppressions)
{
    Launch launch(std::string(Required) + " -loglevel 3", true, renderer);
    launch.folder = MakeTempDirectory("edition");
    std::string error;
    if (!EditionTesting::WriteDemoDataSet(launch.folder + "/data", error))
        ADD_FAILURE() << error;
    launch.before = "env LSAN_OPTIONS=suppressions='" + suppressions + "' ";
    launch.display = true;
    return launch;
}

// The main menu of a run whose splash a click skipped: the settled picture
// after the click, with the pointer in the window's corner.
::testing::AssertionResult MenuAfterASkippedSplash(GameRun& run, unsigned long window, FmTest::Image& menu)
{
    FmTest::Image splash;
    if (!FmTest::WaitForPicture(window, splash,
                                [](const FmTest::Image& image) { return !FmTest::IsOneColour(image); }))
        return ::testing::AssertionFailure() << "no splash picture";
    const std::string id = std::to_string(window);
    if (!RunCommand("xdotool mousemove --window " + id + " 1 1 click 1"))
        return ::testing::AssertionFailure() << "no click";
    // The main menu holds still with its "exit" button shown over the snow
    // where the demo's layout puts it, above the line kept for the reason
    // the online roads are off (a point left of the label, as a share of
    // the window's width and height).
    const auto exitShown = [](const FmTest::Image& image)
    {
        const std::uint8_t* p = image.At(static_cast<int>(0.369f * static_cast<float>(image.width)),
                                         static_cast<int>(0.7f * static_cast<float>(image.height)));
        return p[2] > 150 && p[2] > p[0] + 80;
    };
    if (!FmTest::WaitForStillPicture(window, menu, exitShown))
        return ::testing::AssertionFailure() << "no main menu\n" << run.Log();
    if (!Contains(run.Log(), "gui/splash1.jpg"))
        return ::testing::AssertionFailure() << "the splash picture was not loaded\n" << run.Log();
    // Skipped: the second picture never came.
    if (Contains(run.Log(), "gui/splash2.jpg"))
        return ::testing::AssertionFailure() << "the click did not skip the splash\n" << run.Log();
    return ::testing::AssertionSuccess();
}

} // namespace

namespace
{

// A run over the whole edition in a window on the renderer kind, from its
// start through a skipped splash to the main menu, ended as by closing the
// window: what it showed and logged.
struct MenuRun
{
    // Empty when the run reached the menu; else where it stopped, and why.
    std::string failure;
    std::string startLog; // the log once the run loop started
    FmTest::Image menu;
    int exitCode = -1;
    std::string log; // the whole log after the end
    std::string errors;
};

MenuRun RunToTheMenu(const char* renderer)
{
    MenuRun result;
    std::string error;
    if (!FmTest::EnsureXServer(error))
    {
        result.failure = error;
        return result;
    }
    // The sanitizers' leak check leaves the system libraries' own blocks
    // alone, as the test programs do.
    const std::string suppressions = WriteSystemLeakSuppressions();
    if (suppressions.empty())
    {
        result.failure = "no leak suppressions written";
        return result;
    }
    GameRun run(EditionInAWindow(renderer, suppressions));
    if (!run.process)
        result.failure = "not started";
    else if (!run.WaitForLog("starting runloop"))
        result.failure = "no run loop\n" + run.Log() + run.Errors();
    if (!result.failure.empty())
        return result;
    result.startLog = run.Log();
    const unsigned long window = WaitForWindowOfSize(640, 480);
    if (window == 0)
    {
        result.failure = "no window of 640 x 480";
        return result;
    }
    const ::testing::AssertionResult menu = MenuAfterASkippedSplash(run, window, result.menu);
    if (!menu)
    {
        result.failure = menu.message();
        return result;
    }
    result.exitCode = run.Terminate();
    result.log = run.Log();
    result.errors = run.Errors();
    return result;
}

// The run on the OpenGL kind, made once for the tests that look at it.
const MenuRun& OpenGlMenuRun()
{
    static const MenuRun run = RunToTheMenu("0");
    return run;
}

} // namespace

TEST(Game, RunsTheSplashAndTheMenuInAWindow)
{
    const MenuRun& run = OpenGlMenuRun();
    ASSERT_EQ(run.failure, "");
    EXPECT_TRUE(Contains(run.startLog, "CheckConfiguration successfully, System configuration ok\n"))
        << run.startLog;
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(Contains(run.log, "cleaning wglsystem")) << run.log;
    EXPECT_TRUE(Contains(run.log, "Application finished, errorcode=0")) << run.log;
}

namespace
{

// How many pixels of two pictures of one size differ by more than the
// tolerance in a colour channel (alpha left out).
int DifferingPixels(const FmTest::Image& a, const FmTest::Image& b, int tolerance)
{
    if (a.width != b.width || a.height != b.height)
        return a.width * a.height;
    int differing = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
        {
            bool differs = false;
            for (int c = 0; c < 3; ++c)
                differs = differs || std::abs(a.At(x, y)[c] - b.At(x, y)[c]) > tolerance;
            differing += differs;
        }
    return differing;
}

} // namespace

// A run that ends with an error shows it in a box; a request to end the
// program (SIGTERM, as a shutdown, the watchdog or Ctrl-C send) ends it
// within a second while the box still waits for its button.
TEST(Game, ATerminationSignalEndsTheRunWhileItsErrorBoxWaits)
{
    std::string error;
    ASSERT_TRUE(FmTest::EnsureXServer(error)) << error;
    const std::string suppressions = WriteSystemLeakSuppressions();
    ASSERT_FALSE(suppressions.empty());
    Launch launch = EditionInAWindow("0", suppressions);
    launch.before = "env LSAN_OPTIONS=suppressions='" + suppressions + "':print_suppressions=0 ";
    // The skier's scene is garbage: the menu's loading fails.
    std::FILE* file = std::fopen((launch.folder + "/data/scene/skier/skier.fmof").c_str(), "wb");
    ASSERT_TRUE(file);
    std::fputs("not a scene of ours", file);
    std::fclose(file);
    GameRun run(launch);
    ASSERT_TRUE(run.process);
    const unsigned long window = WaitForWindowOfSize(640, 480);
    ASSERT_NE(window, 0u) << run.Log();
    // Past the splash.
    RunCommand("xdotool mousemove --window " + std::to_string(window) + " 1 1 click 1");
    ASSERT_TRUE(run.WaitForLog("Application finished, errorcode=-1")) << run.Log();
    ASSERT_TRUE(FmTest::WaitUntil([] { return RunCommand("xdotool search --name '^Error$' >/dev/null"); }))
        << run.Log();
    int exitCode = -1;
    EXPECT_FALSE(run.process->Wait(300, exitCode)) << "the box did not wait";
    ASSERT_EQ(kill(run.process->GetId(), SIGTERM), 0);
    const bool ended = run.process->Wait(1000, exitCode);
    EXPECT_TRUE(ended) << "still waiting a second after SIGTERM";
    if (!ended)
        RunCommand("xdotool search --name '^Error$' key --window %@ Return");
    ASSERT_TRUE(ended || run.process->Wait(FmTest::StateWaitSeconds * 1000, exitCode));
    EXPECT_EQ(exitCode, 256 - 1);
    EXPECT_TRUE(Contains(run.Log(), "System::Shutdown() Error -1: could not load race mode scenes"))
        << run.Log();
    EXPECT_EQ(run.Errors(), "game: could not load race mode scenes\n");
}

TEST(Game, ShowsTheMenuOnTheDirect3D9KindAsOnTheOpenGLKind)
{
    const MenuRun* runs[2] = {&OpenGlMenuRun(), nullptr};
    const MenuRun direct3D9 = RunToTheMenu("1");
    runs[1] = &direct3D9;
    FmTest::Image pictures[2];
    for (int kind = 0; kind < 2; ++kind)
    {
        SCOPED_TRACE(kind == 1 ? "Direct3D 9" : "OpenGL");
        const MenuRun& run = *runs[kind];
        ASSERT_EQ(run.failure, "");
        EXPECT_EQ(Contains(run.startLog, "creating dx renderer"), kind == 1) << run.startLog;
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_TRUE(Contains(run.log, kind == 1 ? "cleaning dx9system" : "cleaning wglsystem")) << run.log;
        pictures[kind] = run.menu;
    }
    std::string error;
    const int differing = DifferingPixels(pictures[0], pictures[1], 2);
    if (differing > 0)
    {
        const std::string kept = MakeTempDirectory("gamepicture");
        FmTest::WritePng(kept + "/opengl.png", pictures[0], error);
        FmTest::WritePng(kept + "/direct3d9.png", pictures[1], error);
        ADD_FAILURE() << differing << " pixels differ; the pictures: " << kept;
    }
}

namespace
{

// The program a process runs now (its /proc entry's link).
std::string ProgramOf(int process)
{
    char target[4096];
    const ssize_t length =
        readlink(("/proc/" + std::to_string(process) + "/exe").c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

// Whether a process catches SIGTERM now (its /proc status).
bool CatchesTermination(int process)
{
    std::FILE* file = std::fopen(("/proc/" + std::to_string(process) + "/status").c_str(), "r");
    if (!file)
        return false;
    char line[256];
    unsigned long long caught = 0;
    while (std::fgets(line, sizeof line, file))
    {
        if (std::sscanf(line, "SigCgt: %llx", &caught) == 1)
            break;
    }
    std::fclose(file);
    return (caught >> (SIGTERM - 1) & 1) != 0;
}

// The last line of a log's text, without its line end.
std::string LastLine(const std::string& log)
{
    std::string text = log;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const std::size_t start = text.rfind('\n');
    return start == std::string::npos ? text : text.substr(start + 1);
}

// Starts the game once for each moment, a few at a time, and sends each
// run SIGTERM at its moment of the first second of the game's own code
// (counted from when its handlers are in place, before its libraries' and
// its own initialisers; before that the system's loader runs, which no
// program can guard): moment k of n is k / (n - 1) seconds. Every run must
// end soon after its signal, with 0, and with the line that ends a run last
// in its log. On an idle machine each ends within 2 s (the longest step it
// cannot leave is the application's start-up, half a second); the limit
// here is 30 s, as the runs take their turns with whatever else the machine
// runs (three sanitized starts at once on two busy cores took 10 s), while a
// signal that is lost leaves the run going for good.
void TerminateAtEveryMomentOfTheStart(const Launch& launch, int moments)
{
    char resolved[4096];
    ASSERT_NE(realpath(GAME_PROGRAM, resolved), nullptr);
    const std::string program = resolved;
    using Clock = std::chrono::steady_clock;
    constexpr int AtOnce = 3;
    struct Started
    {
        int moment;
        std::unique_ptr<GameRun> run;
        Clock::time_point began{}, signalled{}, ended{};
        bool running = false, sent = false, finished = false;
        int exitCode = -1;
    };
    std::vector<Started> runs;
    int active = 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(300);
    while ((active > 0 || static_cast<int>(runs.size()) < moments) && Clock::now() < deadline)
    {
        if (active < AtOnce && static_cast<int>(runs.size()) < moments)
        {
            runs.push_back({static_cast<int>(runs.size()), std::make_unique<GameRun>(launch)});
            ASSERT_TRUE(runs.back().run->process);
            ++active;
        }
        for (Started& s : runs)
        {
            if (s.finished)
                continue;
            const Clock::time_point now = Clock::now();
            const int id = s.run->process->GetId();
            if (!s.running && ProgramOf(id) == program && CatchesTermination(id))
            {
                s.running = true;
                s.began = now;
            }
            if (s.running && !s.sent &&
                now - s.began >= std::chrono::microseconds(1000000LL * s.moment / (moments - 1)))
            {
                ASSERT_EQ(kill(id, SIGTERM), 0);
                s.sent = true;
                s.signalled = now;
            }
            if (s.run->process->QueryExit(s.finished, s.exitCode) && s.finished)
            {
                s.ended = Clock::now();
                --active;
            }
            else if (s.sent && now - s.signalled > std::chrono::seconds(30))
            {
                s.finished = true; // given up: it runs on
                s.ended = now;
                s.exitCode = -1;
                --active;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(static_cast<int>(runs.size()), moments);
    Clock::duration slowest{};
    for (const Started& s : runs)
        slowest = s.sent && s.ended - s.signalled > slowest ? s.ended - s.signalled : slowest;
    std::printf(
        "slowest end after the signal: %lld ms\n",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count()));
    for (Started& s : runs)
    {
        SCOPED_TRACE("SIGTERM at " + std::to_string(s.moment) + "/" + std::to_string(moments - 1) + " s");
        ASSERT_TRUE(s.finished) << s.run->Log() << s.run->Errors();
        ASSERT_TRUE(s.sent) << "ended before its signal: " << s.run->Log() << s.run->Errors();
        EXPECT_LT(s.ended - s.signalled, std::chrono::seconds(30));
        EXPECT_EQ(s.exitCode, 0) << s.run->Log() << s.run->Errors();
        const std::string log = s.run->Log();
        EXPECT_EQ(LogFault(ReadFileText(s.run->directory + "/game.log")), "");
        // The game saves the player profiles as it goes, after the run's end.
        std::string ending = log;
        if (Contains(LastLine(ending), "|ProfileConfig::Save, file=ProfileConfig.xml"))
            ending = ending.substr(0, ending.rfind('\n', ending.rfind("ProfileConfig::Save")));
        EXPECT_TRUE(Contains(LastLine(ending), "|Application finished, errorcode=0"))
            << log << s.run->Errors();
    }
}

} // namespace

TEST(Game, ATerminationSignalAtAnyMomentOfTheStartEndsTheRunCleanly)
{
    std::string error;
    ASSERT_TRUE(FmTest::EnsureXServer(error)) << error;
    const std::string suppressions = WriteSystemLeakSuppressions();
    ASSERT_FALSE(suppressions.empty());

    // Sound on, through SDL's driver that plays to nowhere.
    const std::string environment =
        "env SDL_AUDIODRIVER=dummy LSAN_OPTIONS=suppressions='" + suppressions + "' ";
    Launch headless(std::string(Required) + " -null 1");
    headless.before = environment;
    Launch windowed(Required, true, "0");
    windowed.before = environment;
    windowed.display = true;
    // A window needs its screens.
    windowed.layouts = "<gui><layout id=\"main\"/></gui>";
    for (const Launch* launch : {&headless, &windowed})
    {
        SCOPED_TRACE(launch == &headless ? "headless" : "windowed");
        // Every tenth of the first second.
        TerminateAtEveryMomentOfTheStart(*launch, 11);
    }
}
