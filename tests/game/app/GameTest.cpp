#include "game/app/Game.h"
#include "compat/ChildProcess.h"
#include "engine/platform/TempDirectory.h"
#include "engine/platform/services/config/SystemConfig.h"
#include "engine/runtime/app/AdStatistics.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/app/ApplicationConfig.h"
#include "engine/runtime/startup/CommandLine.h"
#include "engine/runtime/startup/ProgramStart.h"
#include "game/app/CreateApplication.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

using namespace Fm3;

namespace
{

// The ASCII text of a UTF-16 log file.
std::string ReadLog(const std::string& path)
{
    const std::string bytes = ReadFileText(path);
    std::string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    {
        const unsigned unit = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1])
                                                                         << 8;
        if (unit != 0xFEFF)
            text += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return text;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The game program run in a directory of its own with its own options.
class GameRun
{
public:
    explicit GameRun(const std::string& options) : directory(MakeTempDirectory("game"))
    {
        const std::string script = "cd '" + directory + "' && exec '" + GAME_PROGRAM + "' -magic " +
                                   GetLaunchAccessCode().GetText() + " -multistart 1 " + options;
        const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int output = open("/dev/null", O_WRONLY | O_CLOEXEC);
        int error = 0;
        process.reset(ChildProcess::Spawn({"sh", "-c", script}, input, output, error));
        close(input);
        close(output);
    }
    ~GameRun()
    {
        if (process)
            process->Kill();
    }

    std::string Log() const { return ReadLog(directory + "/game.log"); }

    // Waits up to ten seconds for a text in the log.
    bool WaitForLog(const std::string& part) const
    {
        for (int i = 0; i < 1000; ++i)
        {
            if (Contains(Log(), part))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::string directory;
    std::unique_ptr<ChildProcess> process;
};

constexpr const char* Required = "-edition demo -language en -installation 00112233445566778899aabbccddeeff";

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
        ASSERT_TRUE(run.process->Wait(10000, exitCode));
        EXPECT_EQ(exitCode, 0) << signal;
        const std::string log = run.Log();
        EXPECT_TRUE(Contains(log, "Edition=demo")) << log;
        EXPECT_TRUE(Contains(log, "Application finished, errorcode=0")) << log;
        // The first run on a machine has no settings file to read.
        EXPECT_TRUE(Contains(log, "converting installationid: ABEiM0RVZneImaq7zN3u/w==")) << log;
    }
}

TEST(Game, FailedStartsEndWithTheirCodes)
{
    struct Case
    {
        std::string options;
        int exitCode;
        const char* logLine;
    };
    const Case cases[] = {
        {"-language en -null 1", 256 - 4, "missing -edition"},
        {"-edition demo -null 1", 256 - 4, "Error: PreStartup failed"},
        // Without "-null" there is no system of the configured kind.
        {Required, 1, "Edition=demo"},
        {"-edition demo -language en -null 1", 256 - 1, "Error: Parameter 'installation' missing"},
    };
    for (const Case& c : cases)
    {
        GameRun run(c.options);
        ASSERT_TRUE(run.process);
        int exitCode = -1;
        ASSERT_TRUE(run.process->Wait(10000, exitCode)) << c.options;
        EXPECT_EQ(exitCode, c.exitCode) << c.options;
        EXPECT_TRUE(Contains(run.Log(), c.logLine)) << c.options << "\n" << run.Log();
    }
}

TEST(Game, ApplicationOfTheProgram)
{
    std::unique_ptr<Application> application(createApplication());
    ASSERT_NE(application, nullptr);
    EXPECT_NE(dynamic_cast<Game*>(application.get()), nullptr);

    // The ad statistics are made once, on first use.
    AdStatistics* statistics = application->GetAdStatistics();
    EXPECT_NE(statistics, nullptr);
    EXPECT_EQ(application->GetAdStatistics(), statistics);

    CommandLine commandLine("game");
    EXPECT_TRUE(application->Startup(commandLine));
    EXPECT_EQ(application->CreateLauncher(commandLine), nullptr);
    EXPECT_EQ(application->CreateGuiSystem(nullptr), nullptr);
    EXPECT_EQ(application->LoadTexts(nullptr), nullptr);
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
