/*
 * Takes NullSystem, and RunApplication on top of it, through short complete runs and checks what
 * shows from outside: return values, frame counts, log lines and the order of deletion. Where a
 * run reaches the frame loop, a scripted application ends it from inside, by a quit or a raised
 * signal in a chosen frame, and its counters are compared afterwards. Initialize has to succeed
 * before RunLoop is entered. The log level and the time source are shared by the whole program, so
 * the tests that change them put them back.
 */
#include "engine/foundation/LineCapture.h"
#include "engine/runtime/SystemDoubles.h"

#include "compat/os/Clock.h"
#include "engine/foundation/log/LogCategory.h"
#include "engine/platform/system/RunApplication.h"
#include "engine/platform/system/NullSystem.h"
#include "engine/runtime/startup/Watchdog.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <atomic>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

using namespace Fm3;
using namespace SystemDoubles;

namespace
{

// An application that counts its frames and, at a chosen frame, asks the
// system to quit or raises a signal.
class FrameCounter : public TestApplication
{
public:
    using TestApplication::TestApplication;

    // Raised before the comparisons in Update, so the first frame is number 1.
    int frames = 0;
    // Zero means no quit: frames is at least 1 when compared, so 0 matches no frame. The same
    // holds for signalAt.
    int quitAt = 0;
    int signalAt = 0;
    int signal = 0;
    bool postStartupResult = true;
    // Written by the destructor: the frames run and whether the system
    // still existed.
    int* framesAtDeletion = nullptr;
    bool* systemAtDeletion = nullptr;

    // RunApplication deletes its application, so a test cannot read the members afterwards; the
    // results leave through these pointers instead. Both targets must outlive the application.
    ~FrameCounter() override
    {
        if (framesAtDeletion)
            *framesAtDeletion = frames;
        if (systemAtDeletion)
            *systemAtDeletion = System::Current() != nullptr;
    }

    bool PostStartup(CommandLine& commandLine) override
    {
        // The base still does its own startup work, but its answer is dropped so that the test
        // alone decides whether startup succeeds.
        Application::PostStartup(commandLine);
        return postStartupResult;
    }
    // Whether every frame found the system's renderer.
    bool rendererInFrames = true;

    void Update(double frameTime) override
    {
        ++frames;
        // Once a frame misses the renderer this stays false. A run without frames leaves it true.
        rendererInFrames = rendererInFrames && System::CurrentRenderer() != nullptr;
        EXPECT_GE(frameTime, 0.0);
        if (frames == quitAt)
            System::Shutdown(0, "enough");
        // The handler runs before raise returns, so the request to stop is already made when this
        // frame ends. Without a handler installed by then, the default action of SIGTERM or SIGINT
        // would end the test program.
        if (frames == signalAt)
            std::raise(signal);
    }
};

// The watchdog end as far as the frame loop uses it.
class CountingWatchdog : public Watchdog
{
public:
    int commands = 0;

    void SetTimeout(int) override {}
    void SetParameter(const String&, const String&) override {}
    String GetParameter(const String&) override { return String(); }
    String GetParameters() override { return String(); }
    bool Execute(const String&, const String&, const String&, const String&) override { return false; }
    void Schedule(const String&, const String&, const String&, const String&) override {}
    bool IsProcessFinished(const String&, bool&, int&) override { return false; }
    void OpenHelpCMS() override {}
    // The one override with an effect; the others are inert answers that satisfy the interface.
    void HandleCommand() override { ++commands; }
    void LogToConsole(const std::u16string&) override {}
    int SendRequest(const String&, const String&, const Array<String>&) override { return 0; }
    bool GetResponse(int, bool&, Array<String>&) override { return false; }
    bool IsServer() const override { return false; }
};

// Initialize depends on this option: the RunApplication test shows a short value such as 123
// making it fail.
constexpr const char* Installation = "-installation 00112233445566778899aabbccddeeff";

int StartedThreadValue = 0;

// Runs on the started thread. The argument points at the caller's int, which must stay alive until
// the thread has ended.
int SetValue(void* argument)
{
    StartedThreadValue = *static_cast<int*>(argument);
    return 0;
}

UtcTime December5()
{
    return UtcTime{2007, 12, 5, 9, 3, 59};
}

} // namespace

TEST(WinSystem, RunLoopRunsFramesUntilQuitOrATerminationSignal)
{
    struct Case
    {
        const char* what;
        int quitAt;
        int signal;
        int frames;
    };
    // The frame that quits or raises the signal still counts. For SIGTERM, quitAt is 0 and
    // signalAt becomes 2, so the second Update raises it and no third one follows.
    const Case cases[] = {
        {"quit in the third frame", 3, 0, 3},
        {"SIGTERM in the second frame", 0, SIGTERM, 2},
        {"SIGINT in the first frame", 0, SIGINT, 1},
    };
    for (const Case& c : cases)
    {
        Journal journal;
        FrameCounter application(&journal);
        application.quitAt = c.quitAt;
        application.signal = c.signal;
        application.signalAt = c.signal ? c.frames : 0;
        CountingWatchdog watchdog;
        CommandLine commandLine((std::string("game ") + Installation).c_str());
        // Declared last and so destroyed first in each pass, while the application, watchdog and
        // command line it was given still exist.
        NullSystem system;
        ASSERT_TRUE(system.Initialize(nullptr, commandLine, nullptr, &watchdog, &application)) << c.what;

        // A termination signal is an orderly end here, with the same result 0 as a quit.
        EXPECT_EQ(system.RunLoop(commandLine), 0) << c.what;
        EXPECT_EQ(application.frames, c.frames) << c.what;
        // One HandleCommand per frame, the last frame included.
        EXPECT_EQ(watchdog.commands, c.frames) << c.what;
        EXPECT_TRUE(application.IsStarted()) << c.what;
        EXPECT_EQ(system.GetCommandLine(), &commandLine);
    }
    // The signals are the test program's own again.
    struct sigaction current = {};
    // A null new action changes nothing and only reads the present one. Each system of the loop
    // above is destroyed by now.
    sigaction(SIGTERM, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

TEST(WinSystem, RefusedPostStartupRunsNoFrameAndFailsTheRun)
{
    Journal journal;
    FrameCounter application(&journal);
    application.postStartupResult = false;
    CommandLine commandLine((std::string("game ") + Installation).c_str());
    NullSystem system;
    ASSERT_TRUE(system.Initialize(nullptr, commandLine, nullptr, nullptr, &application));
    // The refusal shows up only here: Initialize has already succeeded, and PostStartup is asked
    // when the loop is entered.
    EXPECT_EQ(system.RunLoop(commandLine), System::PostStartupFailed);
    EXPECT_EQ(application.frames, 0);
}

TEST(NullSystem, FramesRunOnTheNullRendererWhichGoesWithTheLoop)
{
    struct Case
    {
        const char* what;
        bool postStartup;
        int signal;
        int result;
        std::vector<std::string> lines;
    };
    // Serves twice, as the expected lines of a full run and as the filter for what was logged. A
    // refused start that still logged "starting runloop" would therefore be kept by the filter and
    // fail the comparison.
    const std::vector<std::string> ran = {"creating null renderer", "creating sound renderer", "starting runloop",
                                          "cleaning system"};
    const Case cases[] = {
        {"quit", true, 0, 0, ran},
        {"SIGTERM", true, SIGTERM, 0, ran},
        {"start refused", false, 0, System::PostStartupFailed,
         {"creating null renderer", "creating sound renderer", "cleaning system"}},
    };
    const int oldLevel = DefaultLogCategory.GetLevel();
    DefaultLogCategory.SetLevel(3);
    for (const Case& c : cases)
    {
        Journal journal;
        FrameCounter application(&journal);
        application.postStartupResult = c.postStartup;
        // Either way the second frame is the last: a case without a signal quits there, the other
        // raises its signal there.
        application.quitAt = c.signal ? 0 : 2;
        application.signal = c.signal;
        application.signalAt = c.signal ? 2 : 0;
        CommandLine commandLine((std::string("game ") + Installation).c_str());
        NullSystem system;
        ASSERT_TRUE(system.Initialize(nullptr, commandLine, nullptr, nullptr, &application)) << c.what;
        // Created after Initialize, so that only the lines of the run itself are compared.
        LineCapture log;
        EXPECT_EQ(system.RunLoop(commandLine), c.result) << c.what;
        EXPECT_EQ(application.frames, c.postStartup ? 2 : 0) << c.what;
        EXPECT_TRUE(application.rendererInFrames) << c.what;
        // The renderer belongs to the run: the frames found it, and it is gone once RunLoop has
        // returned, even after a refused start.
        EXPECT_EQ(system.GetRenderer(), nullptr) << c.what;
        std::vector<std::string> seen;
        for (const std::string& line : log.Lines())
        {
            if (std::find(ran.begin(), ran.end(), line) != ran.end())
                seen.push_back(line);
        }
        // Compares order and number too, so a line logged twice fails.
        EXPECT_EQ(seen, c.lines) << c.what;
    }
    DefaultLogCategory.SetLevel(oldLevel);
}

TEST(NullSystem, AFrameDoneEarlySleepsTheRestOfItsPeriod)
{
    // Frames with almost nothing to do: the loop waits for the next frame
    // rather than spin on a core.
    Journal journal;
    FrameCounter application(&journal);
    constexpr int Frames = 50;
    application.quitAt = Frames;
    CommandLine commandLine((std::string("game ") + Installation).c_str());
    NullSystem system;
    ASSERT_TRUE(system.Initialize(nullptr, commandLine, nullptr, nullptr, &application));
    // RUSAGE_THREAD counts the calling thread alone, so processor time used by other threads does
    // not distort the share.
    rusage before{};
    getrusage(RUSAGE_THREAD, &before);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(system.RunLoop(commandLine), 0);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage after{};
    getrusage(RUSAGE_THREAD, &after);
    // Joins whole seconds and microseconds: 1 s and 500000 us give 1.5.
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    const double cpu = seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) -
                       seconds(before.ru_stime);
    ASSERT_EQ(application.frames, Frames);
    std::printf("headless loop: %d idle frames in %.3f s, %.1f %% of a core\n", Frames, wall,
                100.0 * cpu / wall);
    // The last frame quits and does not wait for its period's end.
    EXPECT_GE(wall, (Frames - 1) * NullSystem::FramePeriod);
    // A loop that spins would use close to a whole core, a share near 1.0. A quarter leaves room
    // for slow or busy machines.
    EXPECT_LT(cpu / wall, 0.25);
}

TEST(WinSystem, ThreadsAndLocks)
{
    NullSystem system;
    LineCapture log;
    const int oldLevel = DefaultLogCategory.GetLevel();
    DefaultLogCategory.SetLevel(3);

    // With no thread started there is nothing to wait for, and nothing said.
    system.WaitForThreads();
    EXPECT_TRUE(log.Lines().empty());

    int value = 7;
    // WaitForThreads below must come before value goes out of scope, and before StartedThreadValue
    // is read, because a plain int has no synchronization of its own.
    ASSERT_TRUE(system.StartThread(&SetValue, &value));
    system.WaitForThreads();
    EXPECT_EQ(StartedThreadValue, 7);
    const std::vector<std::string> waited = {"WinSystem: Waiting for thread termination",
                                             "WinSystem: All threads terminated"};
    EXPECT_EQ(log.Lines(), waited);
    log.Clear();
    // Finished threads are forgotten by the first wait, so the second is silent again.
    system.WaitForThreads();
    EXPECT_TRUE(log.Lines().empty());

    EXPECT_FALSE(system.StartThread(nullptr, nullptr));
    EXPECT_TRUE(log.Contains("Error: could not create thread"));
    DefaultLogCategory.SetLevel(oldLevel);

    System::LockHandle lock = system.CreateLock();
    ASSERT_NE(lock, nullptr);
    system.EnterLock(lock);
    // A lock that is not recursive would hang here. Each entry needs its own LeaveLock, hence two
    // before the lock is destroyed.
    system.EnterLock(lock); // the owner may enter again
    system.LeaveLock(lock);
    system.LeaveLock(lock);
    system.DestroyLock(lock);

    unsigned char bytes[64] = {};
    EXPECT_TRUE(system.GetRandomBytes(bytes, sizeof bytes));
    int nonZero = 0;
    for (unsigned char b : bytes)
        nonZero += b != 0;
    // The buffer starts as zeros, so this shows that it was filled. For 64 random bytes to be all
    // zero by chance is 1 in 2 to the power 512.
    EXPECT_GT(nonZero, 0);
}

TEST(WinSystem, WindowlessAnswers)
{
    NullSystem system;
    DisplayMode mode;
    mode.width = 800;
    mode.height = 600;
    system.SetDisplaySettings(mode, RendererSettings());
    EXPECT_EQ(system.GetWidth(), 800);
    EXPECT_EQ(system.GetHeight(), 600);
    EXPECT_EQ(system.GetRenderer(), nullptr);

    EXPECT_FALSE(system.IsMinimized());
    system.SetMinimized(true);
    EXPECT_TRUE(system.IsMinimized());
    system.SetMinimizedPicture("gui/minimized.png");
    EXPECT_EQ(system.GetMinimizedPicture(), String("gui/minimized.png"));

    SetUtcTimeSource(&December5);
    // The text has no leading zeros and stops at the minutes: 9:03:59 ends in "9-3".
    EXPECT_EQ(system.GetDateTimeText(), String("2007-12-5-9-3"));
    // Keeps the fixed time from reaching later tests.
    SetUtcTimeSource(nullptr);
}

TEST(RunApplication, ChoosesTheWindowlessSystemAndDeletesTheApplicationFirst)
{
    const std::string valid = Installation;
    struct Case
    {
        std::string options;
        int result;
        int frames; // -1: the application was never run
        // Null where no log line is checked.
        const char* logLine;
    };
    const Case cases[] = {
        {valid + " -null 1", 0, 2, "Application finished, errorcode=0"},
        // The windowed kinds are not part of this build.
        {valid + " -null 0", 1, -1, nullptr},
        {valid, 1, -1, nullptr},
        {"-installation 123 -null 1", -1, -1, "Error: Could not initialize System"},
    };
    for (const Case& c : cases)
    {
        LineCapture log;
        Journal journal;
        // Allocated with new because RunApplication takes ownership and deletes it, whether or not
        // it ran.
        FrameCounter* application = new FrameCounter(&journal);
        application->quitAt = 2;
        // Starts at -1, a value the destructor cannot write here. Reading 0 after a run that never
        // began therefore proves that the application was deleted.
        int frames = -1;
        bool systemAtDeletion = false;
        application->framesAtDeletion = &frames;
        application->systemAtDeletion = &systemAtDeletion;

        CommandLine commandLine(("game " + c.options).c_str());
        EXPECT_EQ(RunApplication(application, commandLine, nullptr, nullptr, nullptr), c.result) << c.options;
        EXPECT_EQ(frames, c.frames < 0 ? 0 : c.frames) << c.options;
        EXPECT_EQ(System::Current(), nullptr) << c.options;
        if (c.logLine)
        {
            EXPECT_TRUE(log.Contains(c.logLine)) << c.options;
        }
        // Run or not, the system (when there was one) outlives the application.
        if (c.frames >= 0)
        {
            EXPECT_TRUE(systemAtDeletion) << c.options;
        }
    }

    // Without an application there is nothing to run.
    LineCapture log;
    CommandLine commandLine("game -null 1");
    EXPECT_EQ(RunApplication(nullptr, commandLine, nullptr, nullptr, nullptr), -1);
    EXPECT_TRUE(log.Contains("Error: Could not create application"));
}
