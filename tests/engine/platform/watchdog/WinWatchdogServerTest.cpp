/*
 * Tests the watchdog server from both sides: command lines handed to it directly, and real shell
 * children that talk to it over pipes. StartScript writes a script and launches it, and the tests
 * then call Update until the children have been served or have ended. Exit reports collect in
 * exitCalls through the RecordExit callback. Lines starting with "<" carry a child's requests and
 * the server's answers to them; lines starting with ">" carry the server's requests and the
 * child's answers.
 */
#include "engine/platform/CapturedLog.h"
#include "engine/platform/TempDirectory.h"

#include "engine/platform/watchdog/WatchedProcess.h"
#include "engine/platform/watchdog/WinWatchdogServer.h"
#include "engine/runtime/startup/CommandLine.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace Fm3;

namespace
{

struct ExitCall
{
    std::string program, text, logFile;
    int code;
};
// Global because the callback is a free function; the fixture's constructor empties it for each
// test.
std::vector<ExitCall> exitCalls;

void RecordExit(const String& program, const String& text, int code, const String& logFile)
{
    // The struct keeps its three texts together, so the code comes last here although the callback
    // receives it before the log file.
    exitCalls.push_back({program.GetText(), text.GetText(), logFile.GetText(), code});
}

// Fields are separated by "|" so that a semicolon inside a field stays visible. No fields and a
// single empty field both give an empty text.
std::string Joined(const Array<String>& fields)
{
    std::string out;
    for (int i = 0; i < fields.GetQuantity(); ++i)
        out += std::string(i ? "|" : "") + fields[i].GetText();
    return out;
}

class ServerTest : public testing::Test
{
protected:
    ServerTest() : directory(MakeTempDirectory("watchdog")) { exitCalls.clear(); }

    ~ServerTest() override
    {
        // Some scripts wait on their input for good, so whatever still has a process object is
        // killed here.
        for (int i = 0; i < server.GetProcessCount(); ++i)
        {
            if (server.GetProcess(i)->process)
                server.GetProcess(i)->process->Kill();
        }
    }

    // A shell child that runs script in the test's directory.
    bool StartScript(const char* name, const std::string& script, const char* arguments = "")
    {
        // A folder of its own per start: rewriting the file of a child that
        // has not read it yet would hand that child an empty script.
        const std::string folder = directory + "/" + std::to_string(++scripts);
        ::mkdir(folder.c_str(), 0700);
        const std::string path = folder + "/" + name + ".sh";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            return false;
        // The script moves to the test's directory first, so files it names, such as "answers",
        // land there and not in its own numbered folder.
        std::fprintf(file, "cd '%s'\n%s\n", directory.c_str(), script.c_str());
        // Closing writes out the buffered text, which has to happen before the shell opens the
        // file.
        std::fclose(file);
        return server.Execute(name, String(("/bin/sh " + path).c_str()), arguments, "child.log");
    }

    // Runs Update until nothing is left to watch (or a few seconds pass).
    void RunUntilIdle()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Update returns true while there is something left to watch, so it serves both as the
        // work step and as the loop's condition.
        while (server.Update() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    std::string directory;
    int scripts = 0;
    CapturedLog log;
    WinWatchdogServer server;
};

} // namespace

TEST_F(ServerTest, DispatchTable)
{
    server.Initialize("updater", "", RecordExit);
    EXPECT_TRUE(server.IsServer());
    // The rows run in order against one server, and later ones read what earlier ones set. Setting
    // "edition" twice keeps both entries: a lookup returns the first, "a", while the full list
    // shows both. SendRequest and GetResponse are methods of the server but not commands that a
    // line can call.
    struct Case
    {
        const char* line;
        bool succeeds;
        const char* results;
    } cases[] = {
        {"SetParameter;edition;a", true, ""},
        {"SetParameter;language;b", true, ""},
        {"SetParameter;edition;second", true, ""},
        {"GetParameter;edition", true, "a"},
        {"GetParameter;missing", true, ""},
        {"GetParameters", true, "-edition a -language b -edition second"},
        {"GetParameters;x", false, "invalid number of arguments"},
        {"SetParameter;only", false, "invalid number of arguments"},
        {"Execute;a;b;c", false, "invalid number of arguments"},
        {"IsProcessFinished;nobody", false, ""},
        {"Bogus;1", false, "unknown command"},
        {"SendRequest;p;c", false, "unknown command"},
        {"GetResponse;0", false, "unknown command"},
        {"GetParameter;bad\\9", false, "could not decode"},
        {"OpenHelpCMS;any;number", true, ""},
        {"LogToConsole;from child", true, ""},
    };
    for (const Case& c : cases)
    {
        Array<String> results;
        // The null stands where a child's record would be, as no child sent these lines.
        EXPECT_EQ(server.HandleLine(nullptr, c.line, results), c.succeeds) << c.line;
        EXPECT_EQ(Joined(results), c.results) << c.line;
    }
    EXPECT_TRUE(log.Has("unknown command Bogus")) << log.All();
    // The whole table leads to one callback, with no program and code 0, although no process was
    // started.
    ASSERT_EQ(exitCalls.size(), 1u);
    EXPECT_EQ(exitCalls[0].program, "");
    EXPECT_EQ(exitCalls[0].text, "TODO");
    EXPECT_EQ(exitCalls[0].code, 0);

    // RunLine gives the outcome as one text, and on failure that text is the error message.
    String text;
    EXPECT_TRUE(server.RunLine(nullptr, "GetParameter;language", text));
    EXPECT_STREQ(text.GetText(), "b");
    EXPECT_FALSE(server.RunLine(nullptr, "Bogus", text));
    EXPECT_STREQ(text.GetText(), "unknown command");
}

TEST_F(ServerTest, InitializeRunsEveryCommandOption)
{
    // The "-command" options run in the order given, so GetParameters already sees both values.
    // Quotes keep "two words" in one option, and other options such as "-game" are not run.
    server.Initialize("updater",
                      "updater -game g -command SetParameter;k;v -command \"SetParameter;n;two words\""
                      " -command GetParameters",
                      nullptr);
    EXPECT_TRUE(log.Has("executing 'SetParameter;k;v'")) << log.All();
    EXPECT_TRUE(log.Has("response '-k v -n two words'")) << log.All();
    EXPECT_STREQ(server.GetParameter("n").GetText(), "two words");
    EXPECT_FALSE(server.Update()); // nothing to watch
}

TEST_F(ServerTest, ServesChildRequestsAndReportsItsExit)
{
    server.Initialize("updater", "", RecordExit);
    // The value contains the field separator, so the answer must carry it as a\59b.
    server.SetParameter("edition", "a;b");
    // The function ask sends one line and appends the answer to a file. The '%s' format and read
    // -r leave backslashes untouched, so escapes cross the pipe unchanged. The SetParameter line
    // ends in a carriage return and newline, and the value must arrive without the carriage
    // return.
    ASSERT_TRUE(StartScript("kid",
                            "ask() { printf '%s\\n' \"$1\"; read -r a; printf '%s\\n' \"$a\" >> answers; }\n"
                            "ask '<GetParameters'\n"
                            "printf '<SetParameter;n;v\\r\\n'; read -r a; printf '%s\\n' \"$a\" >> answers\n"
                            "ask '<IsProcessFinished;kid'\n"
                            "ask '<Bogus;1'\n"
                            "ask '<GetParameter;bad\\7'\n"
                            "echo junk; echo; echo '>OK;nobody asked'\n"
                            "ask '<GetParameter;n'\n"
                            "exit 4",
                            "-x 1 -y \"2 3\""));
    RunUntilIdle();

    // Six requests give six answers in the order asked; the junk line, the empty line and the
    // unasked answer get none. The child's own arguments follow the server's parameters as they
    // were given, quotes included. Asking about itself, the child is told it is not finished, with
    // code -1.
    EXPECT_EQ(ReadFileText(directory + "/answers"), "<OK;-edition a\\59b -x 1 -y \"2 3\"\n"
                                                    "<OK\n"
                                                    "<OK;0;-1\n"
                                                    "<ERROR;unknown command\n"
                                                    "<ERROR;could not decode\n"
                                                    "<OK;v\n");
    // A parameter set by the child is kept by the server after the child has ended.
    EXPECT_STREQ(server.GetParameter("n").GetText(), "v");
    EXPECT_TRUE(log.Has("command 'Bogus' failed, 'unknown command'")) << log.All();
    EXPECT_TRUE(log.Has("got invalid line from client 'junk'")) << log.All();
    EXPECT_TRUE(log.Has("got empty line from client")) << log.All();

    bool finished = false;
    int code = 0;
    EXPECT_TRUE(server.IsProcessFinished("kid", finished, code));
    EXPECT_TRUE(finished);
    EXPECT_EQ(code, 4);
    ASSERT_EQ(exitCalls.size(), 1u);
    EXPECT_EQ(exitCalls[0].text, "TODO");
    EXPECT_EQ(exitCalls[0].code, 4);
    EXPECT_EQ(exitCalls[0].logFile, "child.log");
    EXPECT_NE(exitCalls[0].program.find("kid.sh"), std::string::npos);

    // Reported once, not again on later passes.
    EXPECT_FALSE(server.Update());
    EXPECT_EQ(exitCalls.size(), 1u);
}

TEST_F(ServerTest, ExitCodesOfChildren)
{
    server.Initialize("updater", "", RecordExit);
    // The last script kills its own shell with signal 11, which is reported as 128 + 11 = 139.
    struct Case
    {
        const char* name;
        const char* script;
        int code;
    } cases[] = {
        {"clean", "exit 0", 0},
        {"startfail", "exit 252", 252},
        {"crashed", "kill -SEGV $$", 128 + 11},
    };
    // All three are started before the first Update, so the server has several children to watch
    // at once.
    for (const Case& c : cases)
        ASSERT_TRUE(StartScript(c.name, c.script));
    RunUntilIdle();
    for (const Case& c : cases)
    {
        bool finished = false;
        // A value that no case expects, so a code that was not filled in is noticed.
        int code = -7;
        EXPECT_TRUE(server.IsProcessFinished(c.name, finished, code));
        EXPECT_TRUE(finished);
        EXPECT_EQ(code, c.code) << c.name;
    }
    // Every non-zero code is a failure for the callback; a clean exit is not.
    // The children end at their own pace, so the calls come in either order.
    std::vector<int> codes;
    // Sorted because the order of the ends is not fixed. The 0 of the clean child must be missing
    // from the list.
    for (const auto& call : exitCalls)
        codes.push_back(call.code);
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<int>{139, 252}));
}

TEST_F(ServerTest, RunningProcessIsTheFirstUnfinishedRecordOfTheName)
{
    server.Initialize("updater", "", RecordExit);
    ASSERT_TRUE(StartScript("game", "exit 0"));
    // The first "game" ends here, but its record stays at index 0, which is why the next children
    // get indexes 1 to 3.
    RunUntilIdle();
    EXPECT_EQ(server.FindRunningProcess("game"), nullptr) << "finished";

    // Waiting for input that is not sent keeps these children running.
    ASSERT_TRUE(StartScript("tool", "read -r never"));
    ASSERT_TRUE(StartScript("game", "read -r never"));
    ASSERT_TRUE(StartScript("game", "read -r never"));
    server.Update();
    ASSERT_EQ(server.GetProcessCount(), 4);
    // Record 0 has the same name but is finished, and record 3 comes later, so record 2 is the
    // match.
    EXPECT_EQ(server.FindRunningProcess("game"), server.GetProcess(2));
    EXPECT_EQ(server.FindRunningProcess("tool"), server.GetProcess(1));
    EXPECT_EQ(server.FindRunningProcess("nobody"), nullptr);
    // Names are compared with regard to case.
    EXPECT_EQ(server.FindRunningProcess("GAME"), nullptr);

    // Once the earlier one has ended, the later one is found.
    server.GetProcess(2)->process->Kill();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Killing the child does not settle its record by itself; the loop calls Update until the
    // record is marked finished.
    while (!server.GetProcess(2)->finished && std::chrono::steady_clock::now() < deadline)
    {
        server.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(server.FindRunningProcess("game"), server.GetProcess(3));
}

TEST_F(ServerTest, RequestsToAChildAndTheirAnswers)
{
    server.Initialize("updater", "", nullptr);
    // The child answers one request at a time and stores the first two as received. Its answer
    // field r\592 is r, then the escape \59, then 2, which decodes to "r;2".
    ASSERT_TRUE(StartScript("kid",
                            "read -r r; printf '%s\\n' \"$r\" > requests; printf '%s\\n' '>OK;r1;r\\592'\n"
                            "read -r r; printf '%s\\n' \"$r\" >> requests; echo '>ERROR;bad'\n"
                            "read -r r; echo '>OK;unasked'; read -r r"));
    Array<String> arguments;
    arguments.Append("a;b");
    const int first = server.SendRequest("kid", "GetStat", arguments);
    // Sent before the first is answered. Answers carry no ID, so they are matched to requests in
    // the order sent.
    const int second = server.SendRequest("kid", "ListStat", Array<String>());
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    bool failed = true;
    Array<String> results;
    // One time limit covers all three waiting loops of this test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server.GetResponse(first, failed, results) && std::chrono::steady_clock::now() < deadline)
        server.Update();
    EXPECT_FALSE(failed);
    EXPECT_EQ(Joined(results), "r1|r;2");
    while (!server.GetResponse(second, failed, results) && std::chrono::steady_clock::now() < deadline)
        server.Update();
    EXPECT_TRUE(failed);
    // GetResponse appends to the array, so the fields of the first answer are still in front.
    EXPECT_EQ(Joined(results), "r1|r;2|bad");
    // A request without arguments is the bare command name, with no separator after it.
    EXPECT_EQ(ReadFileText(directory + "/requests"), ">GetStat;a\\59b\n>ListStat\n");

    // Collected requests are gone; unknown names fail.
    EXPECT_FALSE(server.GetResponse(first, failed, results));
    EXPECT_TRUE(log.Has("invalid request ID queried"));
    EXPECT_EQ(server.SendRequest("nobody", "GetStat", arguments), -1);
    EXPECT_TRUE(log.Has("process nobody not found"));

    // An answer nobody waits for is dropped.
    const int third = server.SendRequest("kid", "ResetStat", Array<String>());
    while (!server.GetResponse(third, failed, results) && std::chrono::steady_clock::now() < deadline)
        server.Update();
    // The script's third answer, a plain success, completes this request.
    EXPECT_FALSE(failed);
}

TEST_F(ServerTest, StartFailureAndSchedule)
{
    server.Initialize("updater", "", RecordExit);
    server.SetParameter("p", "1");
    // A failed start is reported through the callback at once, with code -1000. The text passed
    // along is the server's parameters followed by the program's own arguments.
    EXPECT_FALSE(server.Execute("ghost", "/no/such/program", "-a 1", "ghost.log"));
    EXPECT_TRUE(log.Has("WinWatchdogServer: could not create process")) << log.All();
    ASSERT_EQ(exitCalls.size(), 1u);
    EXPECT_EQ(exitCalls[0].program, "/no/such/program");
    EXPECT_EQ(exitCalls[0].text, "-p 1 -a 1");
    EXPECT_EQ(exitCalls[0].code, -1000);
    EXPECT_EQ(exitCalls[0].logFile, "ghost.log");
    bool finished = false;
    int code = 0;
    // A failed start leaves no record that can be asked for by name.
    EXPECT_FALSE(server.IsProcessFinished("ghost", finished, code));

    // A scheduled program starts once nothing runs; scheduling silences the callback.
    const std::string marker = directory + "/started";
    server.Schedule("later", String(("/bin/sh -c \"echo x >> " + marker + "; exit 9\"").c_str()), "", "");
    // Scheduling alone starts nothing; the program is launched from Update.
    EXPECT_EQ(ReadFileText(marker), "");
    EXPECT_TRUE(server.Update());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Both conditions are needed: the name is unknown until the program has started, and after
    // that the call succeeds while it still runs.
    while (!(server.IsProcessFinished("later", finished, code) && finished) &&
           std::chrono::steady_clock::now() < deadline)
        server.Update();
    EXPECT_EQ(code, 9);
    EXPECT_EQ(ReadFileText(marker).substr(0, 2), "x\n");
    // The one call is from the failed start above. The scheduled program's code 9 would otherwise
    // have been reported as a failure.
    EXPECT_EQ(exitCalls.size(), 1u);
}
