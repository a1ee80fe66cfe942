/*
 * Checks how a program starts up when a watchdog server launches it. Most tests run a child
 * program through a real WinWatchdogServer and judge it by its exit code, its log, its output file
 * and what the server logged. Start passes settings through environment variables, which must be
 * in place before Execute. After that the server does its work inside Update, so RunToEnd and
 * WaitForFile keep calling it while they wait. The last test calls ProgramStart directly in the
 * test process.
 */
#include "engine/platform/CapturedLog.h"
#include "engine/platform/TempDirectory.h"

#include "engine/platform/watchdog/WatchedProcess.h"
#include "engine/platform/watchdog/WinWatchdogServer.h"
#include "engine/runtime/startup/ProgramStart.h"
#include "engine/runtime/startup/Watchdog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Fm3;

namespace
{

const std::string Child = WATCHDOG_CHILD;

// Shared by the whole process because the server's callback is a free function. The fixture's
// constructor empties it, so each test sees its own calls.
std::vector<int> reportedCodes;

void RecordExit(const String&, const String&, int code, const String&)
{
    reportedCodes.push_back(code);
}

// Starts the test program under a real watchdog server, each run with its
// own log and output file in a fresh directory, which also holds the
// run-once locks (the children's XDG_RUNTIME_DIR): no other program of the
// user and no other test takes the same lock.
class ProgramStartTest : public testing::Test
{
protected:
    ProgramStartTest() : directory(MakeTempDirectory("programstart"))
    {
        reportedCodes.clear();
        static int serial = 0;
        // The process id separates parallel test runs and the counter separates fixtures within
        // one run: the third fixture in process 4711 gets "FmTestRunOnce-4711-3".
        mutexName = "FmTestRunOnce-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
        // Left empty when the variable is unset, so the destructor can tell "unset" from "set to
        // an empty text".
        if (const char* previous = std::getenv("XDG_RUNTIME_DIR"))
            savedRuntime = previous;
        const std::string runtime = directory + "/runtime";
        mkdir(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // The children run in the test's own folder, whose lock no other
        // test takes.
        char here[4096];
        savedFolder = getcwd(here, sizeof here) ? here : "/";
        // A constructor cannot use the ASSERT macros, since they return from the function, so the
        // failure is recorded and construction goes on.
        if (chdir(directory.c_str()) != 0)
            ADD_FAILURE() << "cannot enter " << directory;
        server.Initialize("test", "", RecordExit);
    }

    ~ProgramStartTest() override
    {
        // A child that still holds its lock or waits on its pipe would otherwise outlive the test.
        // The null check matters because ChildAnswersConsoleCommands deletes its process object
        // and clears the pointer itself.
        for (int i = 0; i < server.GetProcessCount(); ++i)
        {
            if (server.GetProcess(i)->process)
                server.GetProcess(i)->process->Kill();
        }
        if (chdir(savedFolder.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << savedFolder;
        // Environment and working folder belong to the whole test process, so both are put back
        // for the tests that follow.
        if (savedRuntime)
            setenv("XDG_RUNTIME_DIR", savedRuntime->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        for (const char* name : {"FM_CHILD_LOG", "FM_CHILD_OUT", "FM_CHILD_MUTEX", "FM_CHILD_ACTION",
                                 "FM_CHILD_EXIT", "FM_CHILD_RELEASE"})
            unsetenv(name);
    }

    // Starts the program as "name" with the given own arguments.
    void Start(const std::string& name, const std::string& action, const std::string& arguments = "",
               int exitCode = 0)
    {
        // A child gets a copy of the environment when it starts. Later changes do not reach it,
        // which lets several children run side by side with different logs and outputs.
        setenv("FM_CHILD_LOG", LogPath(name).c_str(), 1);
        setenv("FM_CHILD_OUT", OutPath(name).c_str(), 1);
        setenv("FM_CHILD_MUTEX", mutexName.c_str(), 1);
        setenv("FM_CHILD_ACTION", action.c_str(), 1);
        setenv("FM_CHILD_EXIT", std::to_string(exitCode).c_str(), 1);
        // One release file serves all runs of a test; a child started with "hold" ends once it
        // exists.
        setenv("FM_CHILD_RELEASE", (directory + "/release").c_str(), 1);
        // Without arguments no blank is appended, so the command line is exactly Child.
        const std::string program = arguments.empty() ? Child : Child + " " + arguments;
        ASSERT_TRUE(server.Execute(name.c_str(), program.c_str(), "", "")) << program;
    }

    // Serves the children until the named one ends; its exit code (-1 when
    // it does not end in time).
    int RunToEnd(const std::string& name)
    {
        // The steady clock keeps the time limit right even if the system time is changed during
        // the wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool finished = false;
        int code = -1;
        while (std::chrono::steady_clock::now() < deadline)
        {
            server.Update();
            // The call also succeeds for a known child that is still running, so its return value
            // alone does not mean the end; finished has to be set too.
            if (server.IsProcessFinished(name.c_str(), finished, code) && finished)
                return code;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Negative, so it cannot be mistaken for an exit code these tests expect, which are all
        // zero or greater.
        return -1;
    }

    // Serves the children until the file exists.
    bool WaitForFile(const std::string& path)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (access(path.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
        {
            server.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Asks once more instead of trusting the loop's end, which may have come from the
        // deadline.
        return access(path.c_str(), F_OK) == 0;
    }

    std::string LogPath(const std::string& name) const { return directory + "/" + name + ".log"; }
    std::string OutPath(const std::string& name) const { return directory + "/" + name + ".out"; }

    // The UTF-16 log of a run as narrow text.
    std::string LogText(const std::string& name) const
    {
        const std::string bytes = ReadFileText(LogPath(name));
        std::string text;
        // Starts at 2 to skip the byte-order mark and takes the low byte of each pair. The bytes
        // FF FE 41 00 42 01 give "A?": the second unit has a non-zero high byte. An empty file
        // gives an empty text, and an odd last byte is ignored.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += bytes[i + 1] == 0 ? bytes[i] : '?';
        return text;
    }

    std::string directory;
    std::optional<std::string> savedRuntime;
    std::string savedFolder;
    std::string mutexName;
    // Declared before the server, so it is constructed earlier and destroyed later, and covers the
    // server's whole lifetime.
    CapturedLog serverLog;
    WinWatchdogServer server;
};

} // namespace

// A child accepts the options on its own command line if "-magic" carries the exact launch code.
// In the other cases it drops them all and uses the parameters set on the server.
TEST_F(ProgramStartTest, OptionsComeFromOwnLineWithTheRightMagicElseFromTheParent)
{
    const std::string code = GetLaunchAccessCode().GetText();
    ASSERT_EQ(code.size(), 32u);
    std::string upper = code;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Makes sure the code holds at least one lower-case letter. With digits alone the "uppercase"
    // case would pass the right code and test nothing.
    ASSERT_NE(upper, code);

    server.SetParameter("edition", "parent");
    server.SetParameter("language", "de");
    // The rejected cases cover a short code, a change of case, a correct code with one more
    // character (33 instead of 32, so a matching prefix is not enough) and no code at all.
    struct Case
    {
        const char* name;
        std::string arguments;
        std::string chosen; // after the program's name
        std::string logged; // after the program's name on the "command line" line
    } cases[] = {
        {"right", "-magic " + code + " -edition own", " -magic " + code + " -edition own",
         " -magic ******** -edition own"},
        {"wrong", "-magic 0123 -edition own", "", ""},
        {"uppercase", "-magic " + upper + " -edition own", "", ""},
        {"longer", "-magic " + code + "0 -edition own", "", ""},
        {"none", "-edition own", " -edition parent -language de", " -edition parent -language de"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Start(c.name, "report", c.arguments);
        EXPECT_EQ(RunToEnd(c.name), 0);
        // Compares the whole file, so an option that was kept or added by mistake shows up.
        EXPECT_EQ(ReadFileText(OutPath(c.name)), Child + c.chosen);
        const std::string log = LogText(c.name);
        EXPECT_NE(log.find("||=======Starting System========\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find("||command line " + Child + c.logged + "\r\n"), std::string::npos) << log;
        // The log shows asterisks in place of an accepted code. The "longer" case contains the
        // code as well, so this also covers a line that was rejected.
        EXPECT_EQ(log.find(code), std::string::npos) << log;
    }
    // A child that ends with 0 does not trigger the exit callback.
    EXPECT_TRUE(reportedCodes.empty());
}

TEST_F(ProgramStartTest, SecondInstanceEndsUnlessMultistart)
{
    Start("first", "hold");
    // The output file shows that the first child has got past its startup checks and holds the
    // lock. Starting the second any earlier would let the two race for it.
    ASSERT_TRUE(WaitForFile(OutPath("first")));

    Start("second", "report");
    // Finding another instance counts as a normal end, unlike the folder conflict and the lock
    // error tested below.
    EXPECT_EQ(RunToEnd("second"), 0);
    EXPECT_NE(LogText("second").find("||instance already running\r\n"), std::string::npos)
        << LogText("second");
    EXPECT_EQ(ReadFileText(OutPath("second")), ""); // the run itself never started

    // The option is set on the server, so the third child receives it from its parent and not from
    // its own command line.
    server.SetParameter("multistart", "1");
    Start("third", "report");
    EXPECT_EQ(RunToEnd("third"), 0);
    EXPECT_EQ(ReadFileText(OutPath("third")), Child + " -multistart 1");
    EXPECT_EQ(LogText("third").find("instance already running"), std::string::npos);

    // The temporary stream closes at the end of the statement, so the file exists before the wait
    // for the first child begins.
    std::ofstream(directory + "/release").put('x');
    EXPECT_EQ(RunToEnd("first"), 0);

    // Once the first has ended the lock is free again.
    server.SetParameter("multistart", "0");
    Start("fourth", "report");
    EXPECT_EQ(RunToEnd("fourth"), 0);
    // Any output at all proves that the run itself started.
    EXPECT_NE(ReadFileText(OutPath("fourth")), "");
}

// A second start in the same run folder whose run-time folder is another
// (so its run-once lock is another file) still finds the first: it says so
// and ends with a failure, unless "multistart" is set.
TEST_F(ProgramStartTest, ASecondStartInTheRunFolderEndsWhateverItsRuntimeFolder)
{
    // The message names the folder with links resolved, so a temporary directory reached through a
    // symbolic link would not match its plain path. realpath allocates the result, which is freed
    // after the copy.
    char* resolved = realpath(directory.c_str(), nullptr);
    ASSERT_NE(resolved, nullptr);
    const std::string folder = resolved;
    std::free(resolved);
    Start("first", "hold");
    ASSERT_TRUE(WaitForFile(OutPath("first")));

    const std::string otherRuntime = directory + "/other-runtime";
    mkdir(otherRuntime.c_str(), 0700);
    // Affects only children started from here on; the first keeps its lock in the original
    // run-time folder. What the two still share is the working folder.
    setenv("XDG_RUNTIME_DIR", otherRuntime.c_str(), 1);
    Start("second", "report");
    // An exit status keeps the low eight bits, so a negative code n arrives as 256 + n.
    EXPECT_EQ(RunToEnd("second"), 256 + RunFolderInUse);
    EXPECT_NE(LogText("second").find("||another game is running in this folder " + folder + "\r\n"),
              std::string::npos)
        << LogText("second");
    EXPECT_EQ(ReadFileText(OutPath("second")), ""); // the run itself never started
    // The child's standard error ends up in the pipe the server reads. The text is not a protocol
    // line, so the server logs it as invalid, and that makes it visible here.
    EXPECT_TRUE(serverLog.Has("got invalid line from client 'watchdog_child: another game is running in this "
                              "folder " +
                              folder + " (end it, or start this one with -multistart 1)'"))
        << serverLog.All();

    server.SetParameter("multistart", "1");
    // Still uses the other run-time folder, so this shows that "multistart" lifts the folder check
    // as well.
    Start("third", "report");
    EXPECT_EQ(RunToEnd("third"), 0);
    EXPECT_EQ(ReadFileText(OutPath("third")), Child + " -multistart 1");

    std::ofstream(directory + "/release").put('x');
    EXPECT_EQ(RunToEnd("first"), 0);
    server.SetParameter("multistart", "0");
    Start("fourth", "report");
    EXPECT_EQ(RunToEnd("fourth"), 0);
    EXPECT_NE(ReadFileText(OutPath("fourth")), "");
}

TEST_F(ProgramStartTest, ALockThatCannotBeTakenEndsTheStartAndSaysSo)
{
    // The run-time folder named for the lock does not exist.
    const std::string missing = directory + "/no-runtime-folder";
    setenv("XDG_RUNTIME_DIR", missing.c_str(), 1);
    Start("unlocked", "report");
    const int code = RunToEnd("unlocked");

    // Differs from the 0 of a second instance: a lock that could not be tried is a failure, not a
    // sign that another program runs.
    EXPECT_EQ(code, 255);
    EXPECT_EQ(ReadFileText(OutPath("unlocked")), ""); // the run itself never started
    const std::string lockPath = missing + "/" + mutexName + ".lock";
    const std::string reason = "the run-once lock " + lockPath + ": No such file or directory";
    EXPECT_NE(LogText("unlocked").find("||could not take " + reason + "\r\n"), std::string::npos)
        << LogText("unlocked");
    // Its standard error reaches the parent, which logs it.
    EXPECT_TRUE(serverLog.Has("got invalid line from client 'watchdog_child: cannot take " + reason + "'"))
        << serverLog.All();
}

TEST_F(ProgramStartTest, FaultIsReportedAndEndsWithAFailureCode)
{
    Start("faulty", "fault");
    // Death by a signal is reported as 128 plus its number, here 139 for signal 11, a segmentation
    // fault. The log shows the same number in hexadecimal as 0000000B.
    EXPECT_EQ(RunToEnd("faulty"), 128 + 11);
    EXPECT_EQ(reportedCodes, std::vector<int>{128 + 11});
    const std::string log = LogText("faulty");
    EXPECT_NE(log.find("||UNCAUGHT EXCEPTION, exception code=0000000B, address="), std::string::npos) << log;
    EXPECT_NE(log.find("*** CallStack:"), std::string::npos) << log;
    EXPECT_NE(log.find("called from $ADDRESS:"), std::string::npos) << log;
}

TEST_F(ProgramStartTest, StartupCodesArriveAsFailures)
{
    Start("refused", "report", "", -4);
    // The child exits with -4, of which the low eight bits remain: 256 - 4 = 252.
    EXPECT_EQ(RunToEnd("refused"), 252);
    EXPECT_EQ(reportedCodes, std::vector<int>{252});
}

TEST_F(ProgramStartTest, ChildAnswersConsoleCommands)
{
    Start("served", "serve");
    struct Case
    {
        const char* command;
        std::vector<const char*> arguments;
        bool failed;
        // The response's fields joined with "|". A missing statistic is still a successful answer
        // that carries a message; an unknown command fails with no fields.
        std::string results;
    } cases[] = {
        {"GetStat", {"child"}, false, "frame,1.500,1.500,1.500,1\n"},
        {"ListStat", {}, false, "child"},
        {"GetStat", {"child", "frame"}, false, "statistics not found"},
        {"Nope", {"a;b"}, true, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        Array<String> arguments;
        for (const char* argument : c.arguments)
            arguments.Append(argument);
        const int id = server.SendRequest("served", c.command, arguments);
        ASSERT_GE(id, 0);
        // Starts as the opposite of what is expected, so a response that does not arrive fails the
        // check below.
        bool failed = !c.failed;
        Array<String> results;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!server.GetResponse(id, failed, results) && std::chrono::steady_clock::now() < deadline)
        {
            server.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(failed, c.failed);
        std::string joined;
        for (int i = 0; i < results.GetQuantity(); ++i)
            joined += std::string(i ? "|" : "") + results[i].GetText();
        EXPECT_EQ(joined, c.results);
    }
    // Closing the pipe ends the child's serving loop.
    delete server.GetProcess(0)->process;
    // Cleared right after the delete, because the fixture's destructor calls Kill on each process
    // pointer that is not null.
    server.GetProcess(0)->process = nullptr;
    ClosePipe(server.GetProcess(0)->input);
    // With the process object gone there is no exit to wait for, so the child gets a fixed time to
    // finish its log.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string log = LogText("served");
    EXPECT_NE(log.find("||command 'Nope' failed, ''\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("||unknown console command: Nope\r\n"), std::string::npos) << log;
}

TEST(ProgramStart, ServerRoleKeepsItsOwnCommandLine)
{
    // Static, because the lambda captures nothing and can reach only variables of static duration.
    static std::string received;
    static bool server = false;
    const int code = ProgramStart(true, nullptr,
                                  [](void* module, int one, String& text, Watchdog* watchdog) -> int
                                  {
                                      received = text.GetText();
                                      // The watchdog pointer is tested before it is used, so a
                                      // null one makes the test fail instead of crash.
                                      server = watchdog && watchdog->IsServer() && module && one == 1;
                                      return 17;
                                  });
    EXPECT_EQ(code, 17);
    EXPECT_TRUE(server);
    // The text holds the test program's own name, so it is this process's command line that was
    // passed on.
    EXPECT_NE(received.find("test_platform"), std::string::npos) << received;
}
