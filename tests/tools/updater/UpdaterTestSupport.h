#pragma once

// Test support of the updater: a fresh folder as the current folder with its
// own lock folder, the updater's state reset with waits that only count, and
// running the updater program.

#include "engine/platform/TempDirectory.h"
#include "engine/runtime/startup/CommandLine.h"
#include "tools/updater/shell/UpdaterMutex.h"
#include "tools/updater/shell/UpdaterShell.h"
#include "tools/updater/shell/UpdaterState.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace UpdaterTest
{

inline bool Exists(const std::string& path)
{
    struct stat status
    {
    };
    return ::stat(path.c_str(), &status) == 0;
}

// The waits the updater asked for, in order.
inline std::vector<int>& Waits()
{
    static std::vector<int> waits;
    return waits;
}

inline void CountWait(int milliseconds)
{
    Waits().push_back(milliseconds);
}

// Each test in a folder of its own, which is the current folder, with its own
// lock folder and a fresh updater state whose waits only count.
class UpdaterFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = MakeTempDirectory("updater-");
        ASSERT_FALSE(folder.empty());
        ASSERT_EQ(::mkdir((folder + "/run").c_str(), 0700), 0);
        if (const char* previous = std::getenv("XDG_RUNTIME_DIR"))
            savedRuntime = previous;
        ::setenv("XDG_RUNTIME_DIR", (folder + "/run").c_str(), 1);
        char current[4096];
        ASSERT_NE(::getcwd(current, sizeof current), nullptr);
        savedFolder = current;
        ASSERT_EQ(::chdir(folder.c_str()), 0);
        ResetState();
    }

    void TearDown() override
    {
        ResetState();
        if (::chdir(savedFolder.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << savedFolder;
        if (savedRuntime.empty())
            ::unsetenv("XDG_RUNTIME_DIR");
        else
            ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    }

    static void ResetState()
    {
        Fm3::ReleaseUpdaterMutex();
        Fm3::UpdaterCleanup();
        delete Fm3::Updater().options;
        Fm3::Updater() = Fm3::UpdaterState();
        Fm3::Updater().sleep = CountWait;
        Waits().clear();
    }

    std::string folder;
    std::string savedFolder;
    std::string savedRuntime;
};

struct Run
{
    int exitCode = -1;
    std::string output;
};

// Runs program with the arguments in folder, its standard output collected
// and its standard input empty; waits for its end.
inline Run RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& folder)
{
    Run run;
    int out[2];
    if (::pipe(out) != 0)
        return run;
    const pid_t child = ::fork();
    if (child == 0)
    {
        // Ends with the test program, however that ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(out[1], 1);
        const int input = ::open("/dev/null", O_RDONLY);
        ::dup2(input, 0);
        ::close(out[0]);
        ::close(out[1]);
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        run.output.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

// The text as the updater's standard output carries it: two bytes a character.
inline std::string Utf16(const std::string& text)
{
    std::string bytes;
    for (char c : text)
    {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

} // namespace UpdaterTest
