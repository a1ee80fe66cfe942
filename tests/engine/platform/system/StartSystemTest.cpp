/*
 * Runs the whole program start, StartSystem, inside the test process and checks its exit code,
 * log, standard error and clean-up. The start finds createApplication below, which calls whatever
 * MakeApplication holds, so each test chooses its application by setting that function first. The
 * applications and the launcher report into the global Seen, because they are expected to be
 * deleted by the time StartSystem returns. Seen and MakeApplication live as long as the process,
 * so the tests set both before each start. The last test checks BenchmarkLauncher alone, against a
 * watchdog that records its calls.
 */
#include "engine/foundation/LineCapture.h"
#include "engine/platform/TempDirectory.h"
#include "engine/runtime/SystemDoubles.h"

#include "compat/os/Pipe.h"
#include "compat/os/StartupFaults.h"
#include "engine/foundation/log/LogCategory.h"
#include "engine/foundation/log/StartupReport.h"
#include "engine/platform/system/BenchmarkLauncher.h"
#include "engine/platform/system/StartSystem.h"
#include "engine/platform/watchdog/WinWatchdogStub.h"
#include "engine/runtime/app/ApplicationConfig.h"
#include "engine/runtime/app/Launcher.h"
#include "engine/runtime/startup/Watchdog.h"
#include "engine/runtime/system/System.h"
#include "engine/services/config/SystemConfig.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Fm3;
using namespace SystemDoubles;

namespace
{

// What one start saw.
struct Record
{
    int launcherRuns = 0;
    // Starts true and is only and-ed afterwards: one showing without a benchmark launcher turns it
    // false for good, and a start without a showing leaves it true.
    bool benchmarkLauncherGiven = true;
    // The configuration's "viewdist" when the launcher opened (-1: missing).
    int viewDistanceAtLauncher = -2;
    int frames = 0;
    bool rendererInFrames = true;
    bool applicationDeleted = false;
    bool launcherDeleted = false;
    bool commandLineGiven = false;
};

// Global, because the destructors write to it too, when the test has no object left to ask. It
// must be reset before each start, or the counts of the previous one carry over.
Record Seen;

// The start-up window: answers the scripted results one per showing.
class ScriptedLauncher : public Launcher
{
public:
    explicit ScriptedLauncher(std::vector<int> answers) : answers(std::move(answers)) {}
    ~ScriptedLauncher() override { Seen.launcherDeleted = true; }

    int Run(void*, TextTableInterface*, Application* application, FileIO*,
            BenchmarkLauncher* benchmarkLauncher) override
    {
        ++Seen.launcherRuns;
        Seen.benchmarkLauncherGiven = Seen.benchmarkLauncherGiven && benchmarkLauncher != nullptr;
        SystemConfig* config = application->GetSystemConfig();
        // -3 stands for an application without a system configuration, which keeps it apart from
        // the -2 of a launcher that never opened.
        Seen.viewDistanceAtLauncher = config ? config->GetSelectedOptionInt(String("viewdist")) : -3;
        // Once the script has run out the answer is Play, so a start that shows the window too
        // often goes on and is caught by the count of showings instead of repeating Help without
        // end.
        const int answer = next < answers.size() ? answers[next] : Launcher::Play;
        ++next;
        return answer;
    }
    bool ApplyDisplayMode(const DisplayMode&) override { return true; }

private:
    std::vector<int> answers;
    // Kept in the object, so the script advances only while the start shows the same launcher
    // again; a new one per showing would begin with the first answer each time.
    std::size_t next = 0;
};

// The program's application: quits in its first frame.
class StartApplication : public TestApplication
{
public:
    StartApplication(Journal* journal, bool preStartupResult, std::vector<int> launcherAnswers)
        : TestApplication(journal), preStartupResult(preStartupResult), launcherAnswers(std::move(launcherAnswers))
    {
        // The edition's options: a view distance the presets never choose.
        TiXmlDocument* document = new TiXmlDocument();
        document->Parse("<appconfig><systemconfig>"
                        "<attribute id=\"renderer\" selected=\"0\"/>"
                        "<attribute id=\"viewdist\" selected=\"7\"/>"
                        "</systemconfig></appconfig>");
        mpAppConfig = new ApplicationConfig(document);
    }
    ~StartApplication() override { Seen.applicationDeleted = true; }

    bool PreStartup(CommandLine& commandLine) override
    {
        // The base class decides first. In the case without a language preStartupResult is true,
        // so the refusal there comes from Application::PreStartup itself.
        return Application::PreStartup(commandLine) && preStartupResult;
    }
    Launcher* CreateLauncher(CommandLine&) override
    {
        // No answers means no start-up window at all. A launcher that is made belongs to the
        // caller, and the tests expect it to be deleted during the start.
        return launcherAnswers.empty() ? nullptr : new ScriptedLauncher(launcherAnswers);
    }
    void Update(double) override
    {
        ++Seen.frames;
        Seen.rendererInFrames = Seen.rendererInFrames && System::CurrentRenderer() != nullptr;
        // Asking for the end in the first frame makes a good run exactly one frame long, which is
        // why the tests expect a count of 1.
        System::Shutdown(0, "enough");
    }

private:
    bool preStartupResult;
    std::vector<int> launcherAnswers;
};

// Counts how often the help is opened and gives inert answers to everything else, so a start can
// run with a watchdog that has no process behind it.
class HelpWatchdog : public Watchdog
{
public:
    int helpOpened = 0;

    void SetTimeout(int) override {}
    void SetParameter(const String&, const String&) override {}
    String GetParameter(const String&) override { return String(); }
    String GetParameters() override { return String(); }
    bool Execute(const String&, const String&, const String&, const String&) override { return false; }
    void Schedule(const String&, const String&, const String&, const String&) override {}
    bool IsProcessFinished(const String&, bool&, int&) override { return false; }
    void OpenHelpCMS() override { ++helpOpened; }
    void HandleCommand() override {}
    void LogToConsole(const std::u16string&) override {}
    int SendRequest(const String&, const String&, const Array<String>&) override { return 0; }
    bool GetResponse(int, bool&, Array<String>&) override { return false; }
    bool IsServer() const override { return false; }
};

// What the program's export makes; null: no application.
std::function<Application*(CommandLine*)> MakeApplication;

// A creator that makes nothing, which brings the start to its "Load System Config failed" exit.
SystemConfig* NoSystemConfig(TiXmlDocument*, TiXmlElement*)
{
    return nullptr;
}

// The working creator. TearDown registers it again, so that NoSystemConfig cannot leak into a
// later test.
SystemConfig* PlainSystemConfig(TiXmlDocument* document, TiXmlElement* defaults)
{
    return new SystemConfig(document, defaults);
}

// The command line the tests extend, for instance with " -null 1". The case without a language
// spells out its own instead.
constexpr const char* Options =
    "game -edition demo -language en -installation 00112233445566778899aabbccddeeff";

// Runs the test in a folder of its own, where the start-up looks for
// "SystemConfig.xml" and writes its leak report.
class StartSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Given a null buffer, getcwd allocates one of the right size, which has to be freed here
        // once the path is copied.
        char* current = getcwd(nullptr, 0);
        ASSERT_NE(current, nullptr);
        previous = current;
        free(current);
        folder = MakeTempDirectory("start");
        ASSERT_FALSE(folder.empty());
        ASSERT_EQ(chdir(folder.c_str()), 0);
        // The log level is shared by the whole process, so the old value is kept for TearDown to
        // put back.
        levelBefore = DefaultLogCategory.GetLevel();
        DefaultLogCategory.SetLevel(3);
    }
    void TearDown() override
    {
        DefaultLogCategory.SetLevel(levelBefore);
        SystemConfig::RegisterCreator(&PlainSystemConfig);
        // The function holds references to a journal that was local to the test and no longer
        // exists, so it must not stay callable.
        MakeApplication = nullptr;
        // rmdir removes only an empty folder, so the files have to go first. A file the test never
        // made just makes remove fail, which is ignored.
        std::remove((folder + "/SystemConfig.xml").c_str());
        std::remove((folder + "/AppLog.txt").c_str());
        rmdir(folder.c_str());
        EXPECT_EQ(chdir(previous.c_str()), 0);
    }

    static void WriteConfig(const char* xml)
    {
        // The cases of a test share one folder. The file of the case before must go even when this
        // one writes none, or a first start would find it.
        std::remove("SystemConfig.xml");
        if (!xml)
            return;
        // A failed assertion leaves only this function, not the test that called it; the test is
        // still marked as failed.
        std::FILE* file = std::fopen("SystemConfig.xml", "wb");
        ASSERT_NE(file, nullptr);
        std::fputs(xml, file);
        std::fclose(file);
    }

    std::string previous;
    std::string folder;
    int levelBefore = 0;
};

} // namespace

// The program's factory, found by the start-up among the test program's
// exports.
extern "C" Application* createApplication(CommandLine* commandLine)
{
    // Noted before the application is made, so the case whose factory returns null is covered as
    // well.
    Seen.commandLineGiven = commandLine != nullptr && commandLine->GetCount() > 1;
    // Calling an empty std::function would throw, so an unset one counts as no application.
    return MakeApplication ? MakeApplication(commandLine) : nullptr;
}

// Starts the program once for each row of a table and compares the exit code with what the
// application, the launcher and the watchdog saw. The rows stop the start at successive points, so
// the codes tell the stages apart: -1 without an application, -4 for the pre-start, -6 for the
// configuration, -5 for the launcher, 1 without a windowless run, and 0 for a normal end.
TEST_F(StartSystemTest, ExitCodesOfTheStart)
{
    // Selects renderer 2 although the application's own defaults say 0. Rows that get as far as
    // the renderer without "-null 1" end with 1 and no frame; with it the same file still gives a
    // frame.
    const char* renderer2 = "<systemconfig><attribute id=\"renderer\" selected=\"2\"/></systemconfig>";
    struct Case
    {
        const char* what;
        std::string options;
        const char* config; // null: no "SystemConfig.xml"
        bool application;
        bool preStartup;
        bool configCreatable;
        std::vector<int> launcher; // empty: the application has none
        int result;
        int frames;
        int launcherRuns;
        int helpOpened;
        // Null when the row expects no particular line.
        const char* logLine;
    };
    const std::string plain = Options;
    const std::vector<int> play = {Launcher::Play};
    // "Help twice, then play" shows how the counts relate: Help, Help and Play make three
    // showings, the help is opened twice, and the game then runs its one frame and returns 0. An
    // answer the start does not know, such as 7, ends like Launcher::Failed with -5.
    const Case cases[] = {
        {"renderer 2", plain + " -skiplauncher 1", renderer2, true, true, true, {}, 1, 0, 0, 0, "RunApplication"},
        {"no application", plain, renderer2, false, true, true, play, -1, 0, 0, 0,
         "Error: Could not create application"},
        {"pre-start refused", plain, renderer2, true, false, true, play, -4, 0, 0, 0, "Error: PreStartup failed"},
        {"pre-start without a language", "game -edition demo -null 1", renderer2, true, true, true, play, -4, 0, 0, 0,
         "Error: PreStartup failed"},
        {"no system configuration", plain + " -null 1", renderer2, true, true, false, play, -6, 0, 0, 0,
         "Error: Load System Config failed"},
        {"launcher failed", plain + " -null 1", renderer2, true, true, true, {Launcher::Failed}, -5, 0, 1, 0, nullptr},
        {"launcher answer 7", plain + " -null 1", renderer2, true, true, true, {7}, -5, 0, 1, 0, nullptr},
        {"quit in the launcher", plain + " -null 1", renderer2, true, true, true, {Launcher::Quit}, 0, 0, 1, 0,
         nullptr},
        {"help twice, then play", plain + " -null 1", renderer2, true, true, true,
         {Launcher::Help, Launcher::Help, Launcher::Play}, 0, 1, 3, 2, "Launcher: calling Watchdog::OpenHelpCMS()"},
        {"help, then quit", plain + " -null 1", renderer2, true, true, true, {Launcher::Help, Launcher::Quit}, 0, 0, 2,
         1, nullptr},
        {"null 1 whatever the renderer", plain + " -null 1 -skiplauncher 1", renderer2, true, true, true, play, 0, 1,
         0, 0, "cleaning system"},
        {"null 0", plain + " -null 0 -skiplauncher 1", renderer2, true, true, true, play, 1, 0, 0, 0, nullptr},
        {"skiplauncher 0 still shows it", plain + " -null 1 -skiplauncher 0", renderer2, true, true, true, play, 0, 1,
         1, 0, "RunApplication returned, errorcode=0"},
        {"no launcher at all", plain + " -null 1", renderer2, true, true, true, {}, 0, 1, 0, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        WriteConfig(c.config);
        // The registration stays until the next one, so it is made on every row, also on those
        // that need the working creator.
        SystemConfig::RegisterCreator(c.configCreatable ? &PlainSystemConfig : &NoSystemConfig);
        Seen = Record();
        Journal journal;
        const bool preStartup = c.preStartup;
        const std::vector<int> launcher = c.launcher;
        // MakeApplication outlives this pass of the loop, but it is called only inside StartSystem
        // below, while the journal and the row it refers to still exist.
        MakeApplication = [&journal, preStartup, launcher, &c](CommandLine*) -> Application*
        { return c.application ? new StartApplication(&journal, preStartup, launcher) : nullptr; };
        HelpWatchdog watchdog;
        LineCapture log;

        String text(c.options.c_str());
        EXPECT_EQ(StartSystem(nullptr, 1, text, &watchdog), c.result) << c.what;
        EXPECT_EQ(Seen.frames, c.frames) << c.what;
        EXPECT_EQ(Seen.launcherRuns, c.launcherRuns) << c.what;
        EXPECT_EQ(watchdog.helpOpened, c.helpOpened) << c.what;
        EXPECT_TRUE(Seen.commandLineGiven) << c.what;
        EXPECT_TRUE(Seen.benchmarkLauncherGiven) << c.what;
        if (c.logLine)
        {
            EXPECT_TRUE(log.Contains(c.logLine)) << c.what;
        }
        // Nothing outlives the start: application, launcher, system.
        EXPECT_EQ(Seen.applicationDeleted, c.application) << c.what;
        // Checks both directions: a launcher that was shown must be deleted, and where no showing
        // is expected, one that was made and deleted unseen fails as well.
        EXPECT_EQ(Seen.launcherDeleted, c.launcherRuns > 0) << c.what;
        EXPECT_EQ(System::Current(), nullptr) << c.what;
        if (c.frames > 0)
        {
            EXPECT_TRUE(Seen.rendererInFrames) << c.what;
        }
        // Without a windowless run there are no frames and no renderer.
        if (c.frames == 0)
        {
            // This covers rows with "-null 1" too when they end before the first frame, as
            // quitting in the launcher does.
            EXPECT_FALSE(log.Contains("creating null renderer")) << c.what;
        }
    }
}

// Tells whether the presets were applied by the view distance the launcher finds in the
// configuration. The launcher quits at once, so both cases return 0 after one showing.
TEST_F(StartSystemTest, FirstStartAppliesThePresetsBeforeTheLauncherOpens)
{
    struct Case
    {
        const char* what;
        const char* config;
        bool presets;
    };
    const Case cases[] = {
        {"first start", nullptr, true},
        {"configuration of an earlier start", "<systemconfig><attribute id=\"renderer\" selected=\"0\"/></systemconfig>",
         false},
    };
    for (const Case& c : cases)
    {
        WriteConfig(c.config);
        Seen = Record();
        Journal journal;
        MakeApplication = [&journal](CommandLine*) -> Application*
        { return new StartApplication(&journal, true, {Launcher::Quit}); };
        String text((std::string(Options) + " -null 1").c_str());
        EXPECT_EQ(StartSystem(nullptr, 1, text, nullptr), 0) << c.what;
        EXPECT_EQ(Seen.launcherRuns, 1) << c.what;
        if (c.presets)
        {
            // The edition's value is 7, so anything greater can only have come from the presets.
            EXPECT_GT(Seen.viewDistanceAtLauncher, 7) << c.what;
        }
        else
        {
            // The file names only the renderer, so this 7 is still the application's own default
            // and shows that the presets were left out.
            EXPECT_EQ(Seen.viewDistanceAtLauncher, 7) << c.what;
        }
    }
}

namespace
{

// How a run of EndingApplication ends.
enum class Ending
{
    PlayerExit,       // the menu's Exit: Shutdown without an error
    Terminated,       // SIGTERM (the window's closing ends the loop the same way)
    ShutdownError,    // a Shutdown with an error code
    MissingExitProgram, // hands over to a program that is not there
    PostStartupFails, // the start-up after the window fails
};

// Ends its run in the way it was told to, in its first frame or already in PostStartup. It passes
// no launcher answers on, so it never has a start-up window.
class EndingApplication : public StartApplication
{
public:
    EndingApplication(Journal* journal, Ending ending) : StartApplication(journal, true, {}), ending(ending) {}

    bool PostStartup(CommandLine& commandLine) override
    {
        // The base class runs first, so the failure comes after its part of the start-up has been
        // done.
        return StartApplication::PostStartup(commandLine) && ending != Ending::PostStartupFails;
    }
    void Update(double) override
    {
        ++Seen.frames;
        switch (ending)
        {
        case Ending::PlayerExit:
        case Ending::PostStartupFails:
            // A failed PostStartup should never get this far. If it did, the run would still end,
            // and the frame count of 1 instead of 0 would show it.
            System::Shutdown(0, "Exit");
            break;
        case Ending::Terminated:
            // Nothing here calls Shutdown, so the run ends only through the signal handling of the
            // start. With the signal's default action the test process itself would be killed.
            std::raise(SIGTERM);
            break;
        case Ending::ShutdownError:
            System::Shutdown(-1, "could not load race mode scenes");
            break;
        case Ending::MissingExitProgram:
            // The shutdown itself carries code 0; the expected System::ExitCommandFailed arises
            // only when the command cannot be started.
            System::Current()->SetExitCommand("./no-such-updater -x");
            System::Shutdown(0, "StateMenuUpdater exit");
            break;
        }
    }

private:
    Ending ending;
};

// What the process wrote to its standard error while body ran.
std::string StandardErrorOf(const std::function<void()>& body)
{
    // Text still buffered from before would otherwise be written into the capture file.
    std::fflush(stderr);
    // mkstemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/fmstderrXXXXXX";
    const int file = mkstemp(path);
    // Keeps the real standard error open under a second descriptor, so it can be put back.
    // Redirecting the descriptor also catches output that bypasses stdio.
    const int saved = dup(STDERR_FILENO);
    // In this case body does not run: the caller gets this text, and its result keeps the value it
    // had.
    if (file < 0 || saved < 0 || dup2(file, STDERR_FILENO) < 0)
        return "cannot capture standard error";
    body();
    // Has to come before the descriptor is switched back, or buffered text would go to the real
    // standard error and be missing here.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text;
    char buffer[512];
    // The duplicated descriptor shares its position with this one, which therefore stands at the
    // end of what was written.
    lseek(file, 0, SEEK_SET);
    for (ssize_t n; (n = read(file, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(file);
    unlink(path);
    return text;
}

} // namespace

// A run that ends because something failed ends with a non-zero code and
// one line on standard error; one the player ends keeps 0 and says nothing.
TEST_F(StartSystemTest, RunsEndedByAFailureExitNonZeroWithOneLineRunsEndedByThePlayerWithZero)
{
    struct Case
    {
        const char* what;
        Ending ending;
        int result;
        const char* error; // the line after "<program>: "; empty for none
    };
    const Case cases[] = {
        {"the player's exit", Ending::PlayerExit, 0, ""},
        {"a termination signal", Ending::Terminated, 0, ""},
        {"a shutdown with an error", Ending::ShutdownError, -1, "could not load race mode scenes"},
        {"a missing program to hand over to", Ending::MissingExitProgram, System::ExitCommandFailed,
         "could not start ./no-such-updater -x"},
        {"a failed start-up after the window", Ending::PostStartupFails, System::PostStartupFailed,
         "could not start the application (see the log)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteConfig("<systemconfig><attribute id=\"renderer\" selected=\"0\"/></systemconfig>");
        Seen = Record();
        Journal journal;
        const Ending ending = c.ending;
        MakeApplication = [&journal, ending](CommandLine*) -> Application*
        { return new EndingApplication(&journal, ending); };
        ForgetStartupReports();
        // None of the expected codes, so a start that never ran cannot pass for one that returned.
        int result = 1234;
        const std::string told = StandardErrorOf(
            [&]
            {
                String text((std::string(Options) + " -null 1 -skiplauncher 1").c_str());
                result = StartSystem(nullptr, 1, text, nullptr);
            });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(Seen.frames, c.ending == Ending::PostStartupFails ? 0 : 1);
        if (*c.error)
        {
            // The program's name comes before the first ": " and is left out of the comparison.
            // The rest must equal the message and one line break, so a second line fails too.
            const std::size_t colon = told.find(": ");
            ASSERT_NE(colon, std::string::npos) << told;
            EXPECT_EQ(told.substr(colon + 2), std::string(c.error) + "\n");
        }
        else
        {
            EXPECT_EQ(told, "");
        }
    }
    ForgetStartupReports();
}

namespace
{

// A first start's application (no "SystemConfig.xml" yet) whose edition
// turns the silent sound device on.
class SoundedApplication : public StartApplication
{
public:
    explicit SoundedApplication(Journal* journal) : StartApplication(journal, true, {})
    {
        // The base constructor has already made a configuration, which would leak if it were only
        // overwritten.
        delete mpAppConfig;
        TiXmlDocument* document = new TiXmlDocument();
        document->Parse("<appconfig><systemconfig>"
                        "<attribute id=\"renderer\" selected=\"0\"/>"
                        "<attribute id=\"sound\" selected=\"0\"/>"
                        "</systemconfig></appconfig>");
        mpAppConfig = new ApplicationConfig(document);
    }
};

} // namespace

// A start that runs out of memory, or cannot start a thread it needs, on
// any of its paths ends with its line and a failure code; nothing is freed
// twice or left behind (the sanitizers' checks), and nothing waits.
TEST_F(StartSystemTest, AFailedAllocationOrThreadStartOnEachPathEndsTheStartWithItsLine)
{
    struct Case
    {
        const char* step;
        StartupFaults::Kind kind;
        int frames;
        const char* error; // the line after "<program>: "
    };
    const Case cases[] = {
        {"video device", StartupFaults::Allocation, 0,
         "not enough memory to start the game (while describing the video device)"},
        {"task manager", StartupFaults::Allocation, 0,
         "not enough memory to start the game (while starting the task manager)"},
        {"task manager", StartupFaults::ThreadStart, 0, "could not start the task manager's thread"},
        {"network", StartupFaults::Allocation, 0,
         "not enough memory to start the game (while starting the application)"},
        {"sound", StartupFaults::Allocation, 0,
         "not enough memory to start the game (while starting the sound)"},
        {"sound", StartupFaults::ThreadStart, 0, "could not start the sound's thread: "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.step) +
                     (c.kind == StartupFaults::Allocation ? ", allocation" : ", thread"));
        WriteConfig(nullptr);
        Seen = Record();
        Journal journal;
        MakeApplication = [&journal](CommandLine*) -> Application*
        { return new SoundedApplication(&journal); };
        ForgetStartupReports();
        // The fault is met inside StartSystem, so it has to be armed before the call.
        StartupFaults::Arm(c.step, c.kind);
        int result = 1234;
        LineCapture log;
        const std::string told = StandardErrorOf(
            [&]
            {
                String text((std::string(Options) + " -null 1 -skiplauncher 1").c_str());
                result = StartSystem(nullptr, 1, text, nullptr);
            });
        // The fault was met, and only once.
        EXPECT_FALSE(StartupFaults::FailThreadStart(c.step));
        // Only after the check above, which would prove nothing about the fault having been used
        // up if it were disarmed already.
        StartupFaults::Disarm();
        EXPECT_EQ(result, -1);
        EXPECT_EQ(Seen.frames, c.frames);
        const std::size_t colon = told.find(": ");
        ASSERT_NE(colon, std::string::npos) << told;
        // Compares only as many characters as the row gives, because the line about the sound's
        // thread goes on after its colon with text the row leaves out.
        EXPECT_EQ(told.substr(colon + 2, std::strlen(c.error)), c.error) << told;
        EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
        EXPECT_TRUE(Seen.applicationDeleted);
        EXPECT_EQ(System::Current(), nullptr);
    }
    // Unarmed, the same start runs.
    WriteConfig(nullptr);
    Seen = Record();
    Journal journal;
    MakeApplication = [&journal](CommandLine*) -> Application* { return new SoundedApplication(&journal); };
    String text((std::string(Options) + " -null 1 -skiplauncher 1").c_str());
    // Shows that the failures above came from the armed faults and not from the options of
    // SoundedApplication.
    EXPECT_EQ(StartSystem(nullptr, 1, text, nullptr), 0);
    EXPECT_EQ(Seen.frames, 1);
    ForgetStartupReports();
}

// A parent that wrote its answers ahead, as a start by hand or a script
// does: the answer after the options' is the version hash's, and it reaches
// the game however often the player opens the help from the window, whose
// requests find no answer.
TEST_F(StartSystemTest, TheVersionHashWrittenAheadReachesTheGameWhateverThePlayerDoesInTheWindow)
{
    class PipeStub : public WinWatchdogStub
    {
    public:
        PipeStub(int input, int output) : WinWatchdogStub(input, output) {}
    };
    // The test plays the parent. What it writes to fromParent the stub reads from toStub, and what
    // the stub writes to toParent the test reads from fromStub.
    int toStub = InvalidPipe, fromParent = InvalidPipe, fromStub = InvalidPipe, toParent = InvalidPipe;
    ASSERT_TRUE(CreatePipe(toStub, fromParent));
    ASSERT_TRUE(CreatePipe(fromStub, toParent));
    // The only answer there will be, written before the stub has asked for anything. Whichever
    // request is sent first takes it.
    const std::string ahead = "<OK;hash\n";
    ASSERT_TRUE(WritePipe(fromParent, ahead.data(), static_cast<int>(ahead.size()), 1000));
    {
        // The stub lives in this block, so it is gone before the pipe ends it uses are closed
        // below.
        PipeStub stub(toStub, toParent);
        // Kept short, because the two help requests never get an answer.
        stub.SetTimeout(50);
        WriteConfig("<systemconfig><attribute id=\"renderer\" selected=\"0\"/></systemconfig>");
        Seen = Record();
        Journal journal;
        MakeApplication = [&journal](CommandLine*) -> Application*
        { return new StartApplication(&journal, true, {Launcher::Help, Launcher::Help, Launcher::Play}); };
        String text((std::string(Options) + " -null 1").c_str());
        EXPECT_EQ(StartSystem(nullptr, 1, text, &stub), 0);
        EXPECT_EQ(Seen.launcherRuns, 3);
        // What the game asks after the window.
        EXPECT_STREQ(stub.GetParameter(String("versionhash")).GetText(), "hash");

        int available = 0;
        // The writing end is still open, so reading more than is already there could block. The
        // count limits the read to what has arrived.
        ASSERT_TRUE(PeekPipe(fromStub, available));
        std::string sent(static_cast<std::size_t>(available), '\0');
        ReadPipe(fromStub, sent.data(), available);
        // The hash is asked for before the window opens, which is how it gets the first answer. It
        // appears once although the test has just asked for it again, so that second call was
        // served without a new request.
        EXPECT_EQ(sent, "<GetParameter;versionhash\n<OpenHelpCMS\n<OpenHelpCMS\n");
    }
    // The pointers let the loop work on the four variables themselves and not on copies.
    for (int* end : {&toStub, &fromParent, &fromStub, &toParent})
        ClosePipe(*end);
}

// Checks the command BenchmarkLauncher hands to the watchdog, then how it turns the watchdog's
// replies into finished and failed.
TEST(BenchmarkLauncher, StartsTheTestRunThroughTheWatchdog)
{
    // Keeps each Execute call as one line of text and answers IsProcessFinished from fields the
    // test sets between calls.
    class Recorder : public Watchdog
    {
    public:
        std::vector<std::string> started;
        bool answers = true;
        bool finished = false;
        int exitCode = 0;

        void SetTimeout(int) override {}
        void SetParameter(const String&, const String&) override {}
        String GetParameter(const String&) override { return String(); }
        String GetParameters() override { return String(); }
        bool Execute(const String& name, const String& program, const String& arguments, const String& log) override
        {
            // Joining the four arguments with "|" lets one comparison cover them all; an empty log
            // name shows as a "|" at the end.
            started.push_back(std::string(name.GetText()) + "|" + program.GetText() + "|" + arguments.GetText() +
                              "|" + log.GetText());
            return true;
        }
        void Schedule(const String&, const String&, const String&, const String&) override {}
        bool IsProcessFinished(const String& name, bool& done, int& code) override
        {
            // The process must be asked about under the same name it was started with.
            EXPECT_EQ(std::string(name.GetText()), "benchmark");
            done = finished;
            code = exitCode;
            return answers;
        }
        void OpenHelpCMS() override {}
        void HandleCommand() override {}
        void LogToConsole(const std::u16string&) override {}
        int SendRequest(const String&, const String&, const Array<String>&) override { return 0; }
        bool GetResponse(int, bool&, Array<String>&) override { return false; }
        bool IsServer() const override { return false; }
    };

    Recorder watchdog;
    BenchmarkLauncher launcher(&watchdog);
    EXPECT_TRUE(launcher.Start(40));
    ASSERT_EQ(watchdog.started.size(), 1u);
    // Without an updater to ask the test run cannot start.
    EXPECT_FALSE(BenchmarkLauncher(nullptr).Start(40));
    // The program is this one, by its full path.
    char self[4096];
    // readlink adds no terminating zero, so the path is built from the returned length below.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self);
    ASSERT_GT(length, 0);
    EXPECT_EQ(watchdog.started[0], "benchmark|" + std::string(self, static_cast<std::size_t>(length)) +
                                       "|-initialmode benchmarkmode -skiplauncher 1 -multistart 1 -fps 40|");

    struct Case
    {
        bool answers;
        bool finished;
        int exitCode;
        bool isFinished;
        bool hasFailed;
    };
    // An exit code of 3 makes a finished run a failed one. A watchdog that cannot be asked counts
    // as finished and failed at once, so a caller waiting for the end does not wait forever.
    const Case cases[] = {
        {true, false, 0, false, false},
        {true, true, 0, true, false},
        {true, true, 3, true, true},
        {false, false, 0, true, true}, // cannot be asked
    };
    for (const Case& c : cases)
    {
        watchdog.answers = c.answers;
        watchdog.finished = c.finished;
        watchdog.exitCode = c.exitCode;
        // One launcher serves all rows, so its answers have to follow the watchdog's current reply
        // and not an earlier one.
        EXPECT_EQ(launcher.IsFinished(), c.isFinished);
        EXPECT_EQ(launcher.HasFailed(), c.hasFailed);
    }
}
