/*
 * Runs the process services against the real system and judges them by what an outsider can see:
 * lock files, exit codes, signals and text on standard error. The named-mutex tests take and drop
 * locks, most of them in fresh folders that they steer to through environment variables, which are
 * put back afterwards. Steps that would harm the test program itself, such as closing its standard
 * streams or crashing, run in a child process whose exit status carries the verdict back. The
 * crash tests share small handlers that either report and leave or simply return.
 */
#include "compat/os/CrashSignals.h"
#include "compat/os/NamedMutex.h"
#include "compat/os/ProcessInfo.h"
#include "compat/os/StandardStreams.h"
#include "compat/os/TerminationSignals.h"
#include "compat/os/ThreadGroup.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Fm3;

TEST(NamedMutex, SecondHolderIsRefusedUntilTheFirstLetsGo)
{
    // The letter follows the process id, so runs side by side seldom share a lock: id 1234 leaves
    // 12 after division by 26 and gives FmTestMutex-mx.
    const std::u16string name = u"FmTestMutex-" + std::u16string(1, char16_t(u'a' + getpid() % 26)) + u"x";
    bool exists = true;
    NamedMutex* first = NamedMutex::Create(name, exists);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(exists);

    // The lock counts even within one process. Null with exists set means that it is held already;
    // a refusal for another reason leaves exists false, as the refusal test below checks.
    NamedMutex* second = NamedMutex::Create(name, exists);
    EXPECT_EQ(second, nullptr);
    EXPECT_TRUE(exists);

    // Another process sees it held as well.
    const std::string path = NamedMutex::GetLockPath(name);
    // flock -n does not wait: it fails at once while the lock is held, and otherwise runs true and
    // returns 0. The same command therefore serves for the held and the freed state.
    const std::string probe = "flock -n '" + path + "' true";
    EXPECT_NE(std::system(probe.c_str()), 0);

    delete first;
    second = NamedMutex::Create(name, exists);
    EXPECT_NE(second, nullptr);
    EXPECT_FALSE(exists);
    delete second;
    EXPECT_EQ(std::system(probe.c_str()), 0);
    std::remove(path.c_str());
}

TEST(NamedMutex, LockPathKeepsOnlyPlainCharacters)
{
    // Slash, space and the one non-ASCII character each turn into a single underscore, while the
    // dot, digit and hyphen stay. A slash left in the name would add a folder level to the path.
    const std::string path = NamedMutex::GetLockPath(u"Fm/Run Once\u00e4.1-x");
    const std::string::size_type slash = path.rfind('/');
    ASSERT_NE(slash, std::string::npos);
    EXPECT_EQ(path.substr(slash + 1), "Fm_Run_Once_.1-x.lock");
}

namespace
{

// Sets an environment variable for the life of the object (unset for none).
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* variable, std::optional<std::string> value) : name(variable)
    {
        // Copied before the change, since setenv may invalidate the text that getenv points to.
        if (const char* old = std::getenv(name))
            previous = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (previous)
            setenv(name, previous->c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    // Empty when the variable was unset, which is not the same as set to an empty text; the
    // destructor needs the difference to choose between setenv and unsetenv.
    std::optional<std::string> previous;
};

std::string MakeDirectory()
{
    const char* root = std::getenv("FM_TEST_TMP");
    const std::string base = root && *root ? root : "/tmp";
    mkdir(base.c_str(), 0700);
    std::string pattern = base + "/fmlockXXXXXX";
    // mkdtemp overwrites the six X in place, so it needs a writable buffer. A failure comes back
    // as an empty path.
    const char* made = mkdtemp(pattern.data());
    return made ? made : "";
}

// lstat judges a link itself, not its target, and the mask drops the file-type bits. A missing
// file gives 0, which matches none of the modes expected here.
unsigned ModeOf(const std::string& path)
{
    struct stat info
    {
    };
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace

TEST(NamedMutex, LivesInTheUsersOwnFolder)
{
    const std::u16string name = u"FmTestOwnFolder";
    const std::string own = std::to_string(geteuid());
    {
        const std::string runtime = MakeDirectory();
        ScopedEnvironment xdg("XDG_RUNTIME_DIR", runtime);
        EXPECT_EQ(NamedMutex::GetLockPath(name), runtime + "/FmTestOwnFolder.lock");
        bool exists = true;
        // Starts non-empty, so that the check below proves that a successful Create clears it.
        std::string problem = "x";
        NamedMutex* mutex = NamedMutex::Create(name, exists, &problem);
        ASSERT_NE(mutex, nullptr);
        EXPECT_EQ(problem, "");
        EXPECT_EQ(ModeOf(runtime + "/FmTestOwnFolder.lock"), 0600u);
        delete mutex;
    }
    {
        // Without a run-time folder: a private folder under the temporary one.
        const std::string temporary = MakeDirectory();
        ScopedEnvironment xdg("XDG_RUNTIME_DIR", std::nullopt);
        ScopedEnvironment tmp("TMPDIR", temporary);
        // The folder carries the effective user id, for example fm-1000, so users who share one
        // temporary folder get separate lock folders.
        const std::string folder = temporary + "/fm-" + own;
        EXPECT_EQ(NamedMutex::GetLockPath(name), folder + "/FmTestOwnFolder.lock");
        bool exists = true;
        NamedMutex* mutex = NamedMutex::Create(name, exists);
        ASSERT_NE(mutex, nullptr);
        EXPECT_EQ(ModeOf(folder), 0700u);
        EXPECT_EQ(ModeOf(folder + "/FmTestOwnFolder.lock"), 0600u);
        delete mutex;
    }
}

TEST(NamedMutex, RefusesWhatIsNotTheUsersOwnAndSaysWhy)
{
    const bool root = geteuid() == 0;
    const std::string own = std::to_string(geteuid());
    struct Case
    {
        const char* name;
        bool runtime; // the run-time folder, else the temporary folder
        // Giving a file to another user takes root, so these cases are skipped for anyone else.
        bool needsRoot;
        void (*prepare)(const std::string& base, const std::string& folder);
        const char* problem; // with BASE and FOLDER in place of the paths
    };
    const Case cases[] = {
        {"missing run-time folder", true, false, [](const std::string&, const std::string&) {},
         "No such file or directory"},
        {"missing temporary folder", false, false, [](const std::string&, const std::string&) {},
         "cannot make the folder FOLDER: No such file or directory"},
        {"folder open to others", false, false,
         [](const std::string&, const std::string& folder)
         {
             mkdir(folder.c_str(), 0700);
             // A separate chmod, because the umask cuts the mode given to mkdir: 0777 under umask
             // 022 would become 0755.
             chmod(folder.c_str(), 0777);
         },
         "the folder FOLDER is open to other users"},
        {"folder of another user", false, true,
         [](const std::string&, const std::string& folder)
         {
             mkdir(folder.c_str(), 0700);
             if (chown(folder.c_str(), 65534, 65534) != 0)
                 return;
         },
         "the folder FOLDER belongs to another user"},
        {"folder is a link", false, false,
         [](const std::string& base, const std::string& folder)
         {
             mkdir((base + "/elsewhere").c_str(), 0700);
             // The link leads to a private folder of the same user, so only its being a link can
             // cause the refusal.
             if (symlink((base + "/elsewhere").c_str(), folder.c_str()) != 0)
                 return;
         },
         "the folder FOLDER is not a folder"},
        {"lock file of another user", false, true,
         [](const std::string&, const std::string& folder)
         {
             mkdir(folder.c_str(), 0700);
             // Mode 0600 is what a good lock file has, which leaves the owner as the only thing to
             // object to.
             const int file = open((folder + "/FmTestRefused.lock").c_str(), O_CREAT | O_WRONLY, 0600);
             close(file);
             if (chown((folder + "/FmTestRefused.lock").c_str(), 65534, 65534) != 0)
                 return;
         },
         "it belongs to another user"},
        {"lock file is a link", false, false,
         [](const std::string& base, const std::string& folder)
         {
             mkdir(folder.c_str(), 0700);
             if (symlink((base + "/target").c_str(), (folder + "/FmTestRefused.lock").c_str()) != 0)
                 return;
         },
         "it is a symbolic link"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root)
            continue;
        const std::string base = MakeDirectory();
        // Cases whose name begins with "missing" get a parent that is never created, so renaming a
        // case can change its set-up.
        const std::string parent = std::string(c.name).find("missing") == 0 ? base + "/missing" : base;
        ScopedEnvironment xdg("XDG_RUNTIME_DIR", c.runtime ? std::optional<std::string>(parent) : std::nullopt);
        ScopedEnvironment tmp("TMPDIR", parent);
        const std::string folder = c.runtime ? parent : parent + "/fm-" + own;
        c.prepare(base, folder);

        // Starts true, so the refusal has to set it to false: nobody holds this lock.
        bool exists = true;
        std::string problem;
        EXPECT_EQ(NamedMutex::Create(u"FmTestRefused", exists, &problem), nullptr);
        EXPECT_FALSE(exists);
        std::string expected = c.problem;
        // 6 is the length of FOLDER. The search starts over after each replacement, so the real
        // path must not contain that word or the loop would not end.
        for (std::size_t at; (at = expected.find("FOLDER")) != std::string::npos;)
            expected.replace(at, 6, folder);
        EXPECT_EQ(problem, expected);
    }
}

TEST(StandardStreams, ClosedOnesAreFilledBeforeAFileTakesTheirPlace)
{
    // The child answers by exit code: 1 when the call fails, 2 when descriptor 1 is not the null
    // device or the new file landed too low, 3 when 0 or 2 is still closed. _exit skips the exit
    // handlers and stream buffers inherited from the test program.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        close(0);
        close(1);
        close(2);
        if (!OpenStandardStreams())
            _exit(1);
        // open takes the lowest free number, so a result of 3 or more proves that 0, 1 and 2 were
        // filled.
        const int file = open("/proc/self/cmdline", O_RDONLY);
        struct stat out
        {
        }, null{};
        if (file <= 2 || fstat(1, &out) != 0 || stat("/dev/null", &null) != 0 || out.st_rdev != null.st_rdev)
            _exit(2);
        if (fcntl(0, F_GETFD) < 0 || fcntl(2, F_GETFD) < 0)
            _exit(3);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // Open ones stay as they are.
    struct stat before
    {
    }, after{};
    ASSERT_EQ(fstat(1, &before), 0);
    EXPECT_TRUE(OpenStandardStreams());
    ASSERT_EQ(fstat(1, &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
}

// An argument with a space or a tab is put in quotes, the others are joined by single spaces as
// they are, and no arguments give an empty text.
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
    // Holds only while the program's command line contains test_compat, so renaming the test
    // program breaks it.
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
                // The pause makes it likely that a WaitForAll that returned too early would be
                // caught with a count below 4.
                ThreadGroup::Sleep(5);
                ++*static_cast<std::atomic<int>*>(argument);
            },
            &counter));
    }
    // The threads write to counter on this stack frame, so they must have ended before the test
    // does.
    group.WaitForAll();
    EXPECT_EQ(counter.load(), 4);
    EXPECT_FALSE(group.Start(nullptr, nullptr));
    ThreadGroup::Sleep(0);
}

namespace
{

// Tells only whether address and frame are set, since their values may differ between runs.
// Leaving with 128 plus the signal gives 139 for SIGSEGV (11), and _exit keeps control from going
// back to the faulting write.
void ReportAndExit(const CrashContext& context)
{
    std::fprintf(stderr, "crash signal=%d address=%s frame=%s\n", context.signal,
                 context.address ? "set" : "null", context.frame ? "set" : "null");
    _exit(128 + context.signal);
}

// Returns without ending the process, which leaves the fault to the crash code that called it.
void PassOn(const CrashContext&)
{
}

[[gnu::noinline]] void WriteThrough(int* pointer)
{
    *static_cast<volatile int*>(pointer) = 1;
}

// A bad address the compiler cannot see through, so that it neither warns of
// the write nor drops it.
int* BadAddress()
{
    int* volatile address = reinterpret_cast<int*>(16);
    return address;
}

} // namespace

TEST(CrashSignalsDeathTest, FaultsReachTheHandler)
{
    // The threadsafe style starts the test program afresh for each child instead of only forking,
    // which matters once threads have run. GoogleTest restores its flags after each test, so each
    // death test sets this again.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            InstallCrashHandler(ReportAndExit);
            WriteThrough(BadAddress());
        },
        testing::ExitedWithCode(128 + SIGSEGV), "crash signal=11 address=set");
    EXPECT_EXIT(
        {
            InstallCrashHandler(ReportAndExit);
            std::abort();
        },
        testing::ExitedWithCode(128 + SIGABRT), "crash signal=6");
}

// A fault says so on standard error at once, and its report cannot hold the
// process: a termination signal (a shutdown, the watchdog) ends it at once
// even where the program had made that signal a request, and a report that
// never ends is ended after five seconds.
TEST(CrashSignalsDeathTest, AFaultIsToldAndAReportThatHangsCannotHoldTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The termination handler goes in first, so SIGTERM is a mere request by the time of the
    // crash. The alarm is a backstop: it would end a hanging child by SIGALRM, which does not
    // match the expected SIGTERM.
    EXPECT_EXIT(
        {
            InstallTerminationSignals();
            alarm(30);
            InstallCrashHandler(
                [](const CrashContext&)
                {
                    // Has to end the process right here; were it still only recorded, the loop
                    // below would go on.
                    raise(SIGTERM);
                    for (;;)
                        pause();
                });
            WriteThrough(BadAddress());
        },
        testing::KilledBySignal(SIGTERM), ": crashed \\(SIGSEGV\\); the log holds the report");
    // This child sets no alarm of its own, so death by SIGALRM shows the crash code's own time
    // limit at work. The case takes that long to run.
    EXPECT_EXIT(
        {
            InstallCrashHandler(
                [](const CrashContext&)
                {
                    for (;;)
                        pause();
                });
            std::abort();
        },
        testing::KilledBySignal(SIGALRM), ": crashed \\(SIGABRT\\)");
}

TEST(CrashSignalsDeathTest, ReturningPassesTheFaultOnAndRemoveRestores)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            InstallCrashHandler(PassOn);
            raise(SIGABRT);
        },
        testing::KilledBySignal(SIGABRT), "");
    // The exit code tells the handlers apart: 42 comes from the one set before the install, while
    // ReportAndExit would give 136 (128 + 8).
    EXPECT_EXIT(
        {
            std::signal(SIGFPE, [](int) { _exit(42); });
            InstallCrashHandler(ReportAndExit);
            RemoveCrashHandler();
            raise(SIGFPE);
        },
        testing::ExitedWithCode(42), "");
    // Fails when the tests themselves run under a debugger.
    EXPECT_FALSE(IsDebuggerAttached());
}
