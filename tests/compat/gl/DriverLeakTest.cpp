// A driver that keeps a block and is unloaded with its display must not fail
// the leak check, whichever driver the machine loads; a leak of ours next to
// the driver's calls must still be reported.
#include "compat/gl/DriverVideoMemory.h"
#include "compat/os/LeakCheckPause.h"

#include "RenderHarness.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace
{

// Runs in the child: the probe of the display's driver, then, when asked,
// a block of ours dropped.
TEST(DriverLeakChild, DISABLED_ProbeTheDriver)
{
    int megabytes = 0;
    std::string source;
    // The results are ignored; the call is made for the driver it loads and unloads.
    Fm3::QueryDriverVideoMemory(megabytes, source);
    const int* loads = static_cast<const int*>(dlsym(RTLD_DEFAULT, "fm_leaky_driver_loads"));
    std::fprintf(stderr, "leaky driver loads: %d\n", loads ? *loads : -1);
    if (std::getenv("FM_LEAK_OUR_OWN"))
    {
        // The volatile pointer keeps the allocation from being optimised away, and clearing it
        // drops the last reference. The parent looks for the size, 77, in the leak report.
        char* volatile ours = new char[77];
        ours[0] = 1;
        ours = nullptr;
    }
}

struct ChildRun
{
    // Stays -1 when the child could not be started.
    int exitCode = -1;
    std::string errors;
};

// The only caller is compiled just for leak-checking builds, hence maybe_unused.
[[maybe_unused]] ChildRun RunChild(bool leakOurOwn, const std::string& folder)
{
    ChildRun run;
    const std::string errorFile = folder + "/stderr";
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
    {
        const std::string text = *entry;
        // Inherited values are dropped so that none competes with those set below, and so that the
        // first case does not leak by an inherited request.
        if (text.rfind("LD_PRELOAD=", 0) != 0 && text.rfind("ASAN_OPTIONS=", 0) != 0 &&
            text.rfind("LSAN_OPTIONS=", 0) != 0 && text.rfind("FM_LEAK_OUR_OWN=", 0) != 0)
            environment.push_back(text);
    }
    environment.push_back(std::string("LD_PRELOAD=") + FM_DRIVER_LOAD_SHIM);
    environment.push_back(std::string("FM_LEAKY_DRIVER=") + FM_LEAKY_DRIVER);
    environment.push_back("ASAN_OPTIONS=detect_leaks=1:abort_on_error=0");
    if (leakOurOwn)
        environment.push_back("FM_LEAK_OUR_OWN=1");
    std::vector<char*> envp;
    // The pointers refer to the strings in environment, which must not change from here until the
    // spawn.
    for (std::string& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=DriverLeakChild.DISABLED_ProbeTheDriver";
    // The probe is a disabled test, so ordinary runs pass it over and only this child runs it.
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Truncating keeps the first case's report out of the second's.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    // A wait interrupted by a signal is started again.
    while (waitpid(child, &status, 0) < 0)
    {
    }
    // A death by signal becomes 128 plus its number, as in a shell, so it never looks like
    // success.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream in(errorFile);
    std::ostringstream text;
    text << in.rdbuf();
    run.errors = text.str();
    return run;
}

TEST(DriverLeak, AnUnloadedDriversBlockIsNotOursButOurOwnLeakIsReported)
{
#if !defined(FM_LEAK_CHECKING)
    GTEST_SKIP() << "leak checking is a sanitizer build's";
#else
    std::string error;
    ASSERT_TRUE(FmTest::EnsureXServer(error)) << error;
    char folderTemplate[] = "/tmp/fm-driverleak-XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::string folder = folderTemplate;

    const struct
    {
        bool leakOurOwn;
        bool reported;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases)
    {
        const ChildRun run = RunChild(c.leakOurOwn, folder);
        SCOPED_TRACE(run.errors);
        // The stand-in was loaded with the driver, so its block was made
        // and then left behind by the unload.
        EXPECT_NE(run.errors.find("leaky driver loads: 1"), std::string::npos);
        EXPECT_EQ(run.errors.find("leak of 128 byte"), std::string::npos);
        EXPECT_EQ(run.errors.find("leak of 77 byte") != std::string::npos, c.reported);
        // The sanitizer turns a reported leak into a failing exit code.
        EXPECT_EQ(run.exitCode != 0, c.reported);
    }
    // The file goes first, as rmdir removes only an empty folder.
    std::remove((folder + "/stderr").c_str());
    rmdir(folder.c_str());
#endif
}

} // namespace
