/*
 * Exercises the process-level helpers against the real system: a named lock probed from a shell,
 * command line text, a group of threads and crash handling. The crash tests run each fault in a
 * child process, because a handler here ends the process or lets the signal kill it, and the
 * parent only compares exit status and standard error.
 */
#include "compat/CrashSignals.h"
#include "compat/NamedMutex.h"
#include "compat/ProcessInfo.h"
#include "compat/ThreadGroup.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace Fm3;

TEST(NamedMutex, SecondHolderIsRefusedUntilTheFirstLetsGo)
{
    // One letter of the name depends on the process id, for example 1000 % 26 = 12 gives 'm', so
    // that runs side by side are less likely to meet on the same lock.
    const std::u16string name = u"FmTestMutex-" + std::u16string(1, char16_t(u'a' + getpid() % 26)) + u"x";
    bool exists = true;
    NamedMutex* first = NamedMutex::Create(name, exists);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(exists);

    NamedMutex* second = NamedMutex::Create(name, exists);
    EXPECT_EQ(second, nullptr);
    EXPECT_TRUE(exists);

    // Another process sees it held as well.
    const std::string path = NamedMutex::GetLockPath(name);
    // With -n, flock gives up at once with a failure status when the lock is held, so the probe
    // cannot hang the test.
    const std::string probe = "flock -n '" + path + "' true";
    EXPECT_NE(std::system(probe.c_str()), 0);

    delete first;
    second = NamedMutex::Create(name, exists);
    EXPECT_NE(second, nullptr);
    EXPECT_FALSE(exists);
    delete second;
    EXPECT_EQ(std::system(probe.c_str()), 0);
    // The probe itself creates the file if it is absent, so the removal comes after the last
    // probe.
    std::remove(path.c_str());
}

TEST(NamedMutex, LockPathKeepsOnlyPlainCharacters)
{
    // The slash, the space and the a-umlaut each turn into one underscore, while dot and dash
    // stay.
    const std::string path = NamedMutex::GetLockPath(u"Fm/Run Once\u00e4.1-x");
    const std::string::size_type slash = path.rfind('/');
    ASSERT_NE(slash, std::string::npos);
    EXPECT_EQ(path.substr(slash + 1), "Fm_Run_Once_.1-x.lock");
}

TEST(ProcessInfo, ArgumentsBecomeOneCommandLineText)
{
    struct Case
    {
        std::vector<std::string> arguments;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{"game"}, "game"},
        {{"game", "-edition", "a"}, "game -edition a"},
        {{"/opt/my game/game", "-name", "two words", "-tab", "a\tb"},
         "\"/opt/my game/game\" -name \"two words\" -tab \"a\tb\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildCommandLineText(c.arguments), c.text);
}

TEST(ProcessInfo, OwnCommandLineAndModule)
{
    const std::string text = GetProcessCommandLine();
    EXPECT_NE(text.find("test_compat"), std::string::npos) << text;
    EXPECT_NE(GetProgramModule(), nullptr);
}

TEST(ThreadGroup, WaitsForEveryThreadItStarted)
{
    std::atomic<int> counter{0};
    ThreadGroup group;
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_TRUE(group.Start(
            [](void* argument)
            {
                // The short sleep makes it likely that threads are still running when WaitForAll
                // is called, so a wait that returned early would show in the count.
                ThreadGroup::Sleep(5);
                ++*static_cast<std::atomic<int>*>(argument);
            },
            &counter));
    }
    group.WaitForAll();
    EXPECT_EQ(counter.load(), 4);
    EXPECT_FALSE(group.Start(nullptr, nullptr));
    ThreadGroup::Sleep(0);
}

namespace
{

void ReportAndExit(const CrashContext& context)
{
    std::fprintf(stderr, "crash signal=%d address=%s frame=%s\n", context.signal,
                 context.address ? "set" : "null", context.frame ? "set" : "null");
    // _exit skips exit handlers and static destructors, which must not run from inside a signal
    // handler. Signal 11 gives status 139.
    _exit(128 + context.signal);
}

void PassOn(const CrashContext&)
{
}

// Not inlined, and volatile, so that the store to the bad address really takes place.
[[gnu::noinline]] void WriteThrough(int* pointer)
{
    *static_cast<volatile int*>(pointer) = 1;
}

} // namespace

TEST(CrashSignalsDeathTest, FaultsReachTheHandler)
{
    // This style runs the test binary afresh for each death statement instead of continuing in a
    // forked copy.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            InstallCrashHandler(ReportAndExit);
            WriteThrough(reinterpret_cast<int*>(16));
        },
        testing::ExitedWithCode(128 + SIGSEGV), "crash signal=11 address=set");
    EXPECT_EXIT(
        {
            InstallCrashHandler(ReportAndExit);
            std::abort();
        },
        testing::ExitedWithCode(128 + SIGABRT), "crash signal=6");
}

TEST(CrashSignalsDeathTest, ReturningPassesTheFaultOnAndRemoveRestores)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // PassOn returns, so the process must still die of SIGABRT itself and not end with an exit
    // code.
    EXPECT_EXIT(
        {
            InstallCrashHandler(PassOn);
            raise(SIGABRT);
        },
        testing::KilledBySignal(SIGABRT), "");
    // The SIGFPE handler is set before the crash handler, so removal has to bring it back: status
    // 42 shows that, where ReportAndExit would have given 136.
    EXPECT_EXIT(
        {
            std::signal(SIGFPE, [](int) { _exit(42); });
            InstallCrashHandler(ReportAndExit);
            RemoveCrashHandler();
            raise(SIGFPE);
        },
        testing::ExitedWithCode(42), "");
    EXPECT_FALSE(IsDebuggerAttached());
}
