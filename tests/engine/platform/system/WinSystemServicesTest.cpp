#include "engine/foundation/LineCapture.h"
#include "engine/platform/TempDirectory.h"

#include "compat/os/ProcessInfo.h"
#include "engine/foundation/log/StartupReport.h"
#include "engine/services/files/FileIO.h"
#include "engine/platform/system/NullSystem.h"
#include "engine/runtime/services/TextTableInterface.h"
#include "engine/runtime/startup/CommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Fm3;

namespace
{

constexpr const char* Installation = "-installation 00112233445566778899aabbccddeeff";

// Sets an environment variable for the life of the object.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const std::string& value) : name(name)
    {
        const char* old = std::getenv(name);
        hadValue = old != nullptr;
        if (old)
            oldValue = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (hadValue)
            setenv(name, oldValue.c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    bool hadValue;
    std::string oldValue;
};

class TitleTable : public TextTableInterface
{
public:
    bool GetText(std::u16string& text, const String& id) override
    {
        if (id != String("windowtitle"))
            return false;
        text = u"Downhill \u00e4";
        return true;
    }
};

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// True once the process has ended (a zombie waiting to be collected).
bool HasEnded(int processId)
{
    for (int i = 0; i < 500; ++i)
    {
        const std::string stat = ReadFileText("/proc/" + std::to_string(processId) + "/stat");
        const std::string::size_type paren = stat.rfind(')');
        if (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string ChildCommand(int milliseconds, int code)
{
    return std::string(PROCESS_CHILD) + " " + std::to_string(milliseconds) + " " + std::to_string(code);
}

} // namespace

TEST(WinSystem, WaitsForAndEndsTheProcessesItStarted)
{
    NullSystem system;
    LineCapture log;

    // No time limit: back when the child ends, past the first second, with
    // its exit code.
    int process = 0;
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(system.Execute(ChildCommand(1300, 7).c_str(), &process));
    ASSERT_GT(process, 0);
    int exitCode = -1;
    EXPECT_TRUE(system.WaitForProcess(process, -1, &exitCode));
    EXPECT_EQ(exitCode, 7);
    EXPECT_GE(SecondsSince(start), 1.3);
    // Collected: the id names no child of ours any more.
    EXPECT_FALSE(system.WaitForProcess(process, -1, &exitCode));
    EXPECT_TRUE(log.Contains("WaitForProcess() failed, could not open process (3)"));

    // A time-out of 0 still gives the process a second.
    int sleeper = 0;
    ASSERT_TRUE(system.Execute(ChildCommand(30000, 0).c_str(), &sleeper));
    start = std::chrono::steady_clock::now();
    exitCode = -1;
    EXPECT_FALSE(system.WaitForProcess(sleeper, 0, &exitCode));
    const double waited = SecondsSince(start);
    EXPECT_GE(waited, 0.95);
    EXPECT_LT(waited, 3.0);
    EXPECT_EQ(exitCode, -1);
    EXPECT_TRUE(log.Contains("WaitForProcess() failed, timeout occurred"));

    EXPECT_TRUE(system.Kill(sleeper));
    EXPECT_FALSE(system.Kill(sleeper));
    EXPECT_TRUE(log.Contains("Kill() failed, could not open process (3)"));

    // A process that is not our child is never touched.
    log.Clear();
    int self = static_cast<int>(getpid());
    EXPECT_FALSE(system.Kill(self));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"Kill() failed, could not open process (3)"});

    // A child that ended by itself cannot be ended; its exit code stays to
    // be collected.
    int quick = 0;
    ASSERT_TRUE(system.Execute(ChildCommand(0, 4).c_str(), &quick));
    ASSERT_TRUE(HasEnded(quick));
    EXPECT_FALSE(system.Kill(quick));
    EXPECT_TRUE(log.Contains("Kill() failed, could not terminate process (3)"));
    EXPECT_TRUE(system.WaitForProcess(quick, 0, nullptr));

    // Without an id to hand back, the process is still started.
    ASSERT_TRUE(system.Execute(ChildCommand(0, 0).c_str(), nullptr));
}

TEST(WinSystem, ExecuteReportsWhatCannotStart)
{
    NullSystem system;
    LineCapture log;
    int process = 99;
    EXPECT_FALSE(system.Execute("/nonexistent/program -option 1", &process));
    EXPECT_EQ(process, 99);
    EXPECT_TRUE(log.Contains("Execute() failed, could not create process (2): /nonexistent/program -option 1"));
    EXPECT_FALSE(system.Execute("", &process));
    EXPECT_TRUE(log.Contains("Execute() failed, could not create process (22): "));
}

TEST(WinSystem, OpenUrlHandsOnlyWebAddressesToTheOpener)
{
    // An opener of ours first on the path records each call's arguments.
    const std::string directory = MakeTempDirectory("opener");
    ASSERT_FALSE(directory.empty());
    const std::string record = directory + "/record";
    const std::string opener = directory + "/xdg-open";
    // One write per call, so that two openers running at once keep their
    // lines apart.
    std::ofstream(opener) << "#!/bin/sh\nline=\"$#\"\nfor a in \"$@\"; do line=\"$line|$a\"; done\n"
                             "printf '%s\\n' \"$line\" >> \"$FM_OPENER_RECORD\"\n";
    ASSERT_EQ(::chmod(opener.c_str(), 0755), 0);
    const char* path = std::getenv("PATH");
    ScopedVariable pathVariable("PATH", directory + ":" + (path ? path : "/usr/bin:/bin"));
    ScopedVariable recordVariable("FM_OPENER_RECORD", record);

    NullSystem system;
    LineCapture log;
    struct Case
    {
        const char16_t* url;
        const char* logged; // the log shows other than ASCII as '?'
        bool opened;
    } cases[] = {
        {u"file:///etc/passwd", "file:///etc/passwd", false},
        {u"/bin/sh", "/bin/sh", false},
        {u"http://", "http://", false},
        // A link whose server has no host (a run without a game server).
        {u"http:///web/", "http:///web/", false},
        {u"ftp://example.invalid/", "ftp://example.invalid/", false},
        {u"javascript:alert(1)", "javascript:alert(1)", false},
        {u"", "", false},
        {u"https://example.invalid/a b?c=1&d=$(x);e", "https://example.invalid/a b?c=1&d=$(x);e", true},
        {u"HTTP://example.invalid/\u00e4", "HTTP://example.invalid/??", true},
    };
    int refused = 0;
    for (const Case& c : cases)
    {
        system.OpenUrl(c.url);
        EXPECT_TRUE(log.Contains(std::string("open url: ") + c.logged)) << c.logged;
        refused += !c.opened;
    }
    std::vector<std::string> lines = log.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "open url: refused, only http and https addresses are opened"),
              refused);

    // The openers run on their own; wait for both records.
    std::string recorded;
    for (int i = 0; i < 500; ++i)
    {
        recorded = ReadFileText(record);
        if (std::count(recorded.begin(), recorded.end(), '\n') >= 2)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    recorded = ReadFileText(record);
    const std::string first = "1|https://example.invalid/a b?c=1&d=$(x);e\n";
    const std::string second = "1|HTTP://example.invalid/\xc3\xa4\n";
    EXPECT_TRUE(recorded == first + second || recorded == second + first) << recorded;
}

TEST(WinSystem, OpenUrlWithoutADesktopOpenerSaysSoOnceOnStandardError)
{
    // A path on which no xdg-open lies: the game's end has nothing to open
    // its address with and says so, with the address, in one line.
    const std::string directory = MakeTempDirectory("noopener");
    ASSERT_FALSE(directory.empty());
    ScopedVariable pathVariable("PATH", directory);
    NullSystem system;
    LineCapture log;
    testing::internal::CaptureStderr();
    system.OpenUrl(u"http://127.0.0.1:8123/web/");
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(log.Contains("open url: http://127.0.0.1:8123/web/"));
    EXPECT_TRUE(log.Contains("open url: no program to open web addresses (xdg-open) is installed"));
    EXPECT_EQ(error, GetProgramName() + ": no program to open web addresses (xdg-open) is installed; open "
                                        "http://127.0.0.1:8123/web/ yourself\n");
}

TEST(WinSystem, MessagesWithoutADisplayGoToTheLogAndStandardError)
{
    NullSystem system;
    LineCapture log;
    ForgetStartupReports();
    testing::internal::CaptureStderr();
    system.ShowMessage("Error", "could not load \xe4");
    // A run says why it failed once: a second message adds no line.
    system.ShowMessage("Error", "and more");
    const std::string error = testing::internal::GetCapturedStderr();
    ForgetStartupReports();
    EXPECT_EQ(error, GetProgramName() + ": Error: could not load \xc3\xa4\n");
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Lines()[0], "Error: could not load ??");
}

TEST(WinSystem, DesktopFolderEndsInASlash)
{
    const std::string home = MakeTempDirectory("home");
    ASSERT_FALSE(home.empty());
    ScopedVariable homeVariable("HOME", home);
    ScopedVariable configVariable("XDG_CONFIG_HOME", home + "/none");
    NullSystem system;
    EXPECT_EQ(std::string(system.GetDesktopFolder().GetText()), home + "/Desktop/");
}

TEST(WinSystem, InitializeNamesTheWindowClassAndTakesTheTitle)
{
    struct Case
    {
        const char* options;
        const char16_t* className;
    } cases[] = {
        {" -game alpine -edition gold", u"HalvorineGame-alpine-gold"},
        {" -game alpine", u"HalvorineGame-alpine-"},
        {"", u"HalvorineGame--"},
    };
    for (const Case& c : cases)
    {
        TitleTable* texts = new TitleTable; // the system deletes its texts
        CommandLine commandLine((std::string("game ") + Installation + c.options).c_str());
        NullSystem system;
        ASSERT_TRUE(system.Initialize(nullptr, commandLine, texts, nullptr, nullptr)) << c.options;
        EXPECT_EQ(system.GetWindowClassName(), c.className) << c.options;
        EXPECT_EQ(system.GetWindowTitle(), u"Downhill \u00e4");
    }
}
