// The updater program itself: its standard output, self-renewal and the
// start of the game under its watchdog.
#include "compat/os/NamedMutex.h"
#include "tools/updater/UpdaterTestSupport.h"
#include "tools/updater/config/UpdaterConfig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

using namespace Fm3;
using UpdaterTest::Exists;
using UpdaterTest::RunProgram;

namespace
{

bool CopyFile(const std::string& from, const std::string& to, mode_t mode)
{
    return WriteFileText(to, ReadFileText(from)) && ::chmod(to.c_str(), mode) == 0;
}

// Waits up to 20 s for the file's text to hold part.
bool WaitForText(const std::string& path, const std::string& part)
{
    for (int i = 0; i < 2000; ++i)
    {
        if (ReadFileText(path).find(part) != std::string::npos)
            return true;
        ::usleep(10000);
    }
    return false;
}

} // namespace

class UpdaterProgram : public UpdaterTest::UpdaterFolder
{
};

TEST_F(UpdaterProgram, WithoutConfigurationItSaysSoOnTheStandardOutputAndEndsWithFour)
{
    ASSERT_TRUE(WriteFileText("updater.log", "an earlier run\r\n"));
    const UpdaterTest::Run run = RunProgram(UPDATER_PROGRAM, {}, folder);
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(run.output, UpdaterTest::Utf16("bad config file"));
    const std::string log = ReadFileText("updater.log");
    EXPECT_EQ(log.find("an earlier run"), std::string::npos);
    EXPECT_NE(log.find(" bad config file\r\n"), std::string::npos);
}

TEST_F(UpdaterProgram, StartedUnderAnotherNameItReplacesTheUpdaterWhichDeletesItsFile)
{
    ASSERT_TRUE(CopyFile(UPDATER_PROGRAM, "updater_new", 0755));
    ASSERT_TRUE(WriteFileText("updater", "#!/bin/sh\nexit 0\n"));
    ASSERT_EQ(::chmod("updater", 0750), 0);
    // The game the renewed updater starts under its watchdog asks it for
    // its options and records the answer.
    ASSERT_TRUE(WriteFileText("game", "#!/bin/sh\necho '<GetParameters'\nread -r answer\n"
                                      "printf '%s|' \"$answer\" > game.args\n"));
    ASSERT_EQ(::chmod("game", 0755), 0);
    ASSERT_TRUE(
        WriteUpdaterConfig("config.bin", String("-game alpha\n-edition de\n-language en\n-execute ./game\n"
                                                "-installation AAAAAAAAAAAAAAAAAAAAAA==")));

    const UpdaterTest::Run run = RunProgram(folder + "/updater_new", {"-x", "y z"}, folder);
    EXPECT_EQ(run.exitCode, 4);

    // The renewed updater: a copy of the new one, runnable, which deletes
    // the file it was started from and starts the game (this build has no
    // update host: its window ends at once with code 2).
    ASSERT_TRUE(WaitForText("updater.log", " return 2\r\n")) << ReadFileText("updater.log");
    EXPECT_EQ(ReadFileText("updater"), ReadFileText(UPDATER_PROGRAM));
    struct stat status
    {
    };
    ASSERT_EQ(::stat("updater", &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0755u);
    EXPECT_FALSE(Exists("updater_new"));
    const std::string log = ReadFileText("updater.log");
    EXPECT_NE(log.find(" deletefile " + folder + "/updater_new\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("failed temp file"), std::string::npos) << log;
    // Its own arguments: -delete, the file, then the first process's arguments.
    EXPECT_NE(log.find(" -delete " + folder + "/updater_new -x \"y z\""), std::string::npos) << log;
    // The game's options: every option pair of the configuration, then the
    // arguments the renewed updater was given.
    ASSERT_TRUE(WaitForText("game.args", "|"));
    const std::string options = ReadFileText("game.args");
    EXPECT_EQ(options.rfind("<OK;", 0), 0u) << options;
    for (const std::string& part :
         std::vector<std::string>{"-game alpha", "-edition de", "-language en", "-execute ./game",
                                  "-installation AAAAAAAAAAAAAAAAAAAAAA\\61\\61",
                                  " -delete " + folder + "/updater_new -x \"y z\"|"})
        EXPECT_NE(options.find(part), std::string::npos) << part << " in " << options;
    // No temporary copy is left.
    EXPECT_EQ(std::system("test -z \"$(ls -A | grep -v -x -e updater -e updater.log -e watchdog.log -e game "
                          "-e game.args -e config.bin -e run -e game.log)\""),
              0);
}

TEST_F(UpdaterProgram, ARenewalIntoAReadOnlyFolderKeepsTheOldUpdater)
{
    // The program runs as a user without the right to write the folder.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chmod((folder + "/..").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir("bin", 0755), 0);
    ASSERT_EQ(::mkdir("work", 0777), 0);
    ASSERT_EQ(::chmod("work", 0777), 0);
    ASSERT_TRUE(CopyFile(UPDATER_PROGRAM, "bin/updater_new", 0755));
    ASSERT_TRUE(WriteFileText("bin/updater", "old"));
    ASSERT_EQ(::chmod("bin/updater", 0777), 0);
    ASSERT_EQ(::chmod("bin", 0555), 0);

    const std::string program = folder + "/bin/updater_new";
    UpdaterTest::Run run;
    if (::geteuid() == 0)
    {
        // As the super-user: the run as "nobody", who may only write "work".
        const std::string script = "cd " + folder +
                                   "/work && setpriv --reuid=65534 --regid=65534 --clear-groups " + program +
                                   " > out.bin; echo $? > code";
        ASSERT_EQ(std::system(script.c_str()), 0);
        run.exitCode = std::stoi(ReadFileText("work/code"));
        run.output = ReadFileText("work/out.bin");
    }
    else
    {
        run = RunProgram(program, {}, folder + "/work");
    }
    ::chmod("bin", 0755);
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(ReadFileText("bin/updater"), "old");
    const std::string log = ReadFileText("work/updater.log");
    EXPECT_NE(log.find(" renew updater\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Permission denied\nfailed updater " + folder + "/bin/updater\r\n"), std::string::npos)
        << log;
}

// Ctrl-C or SIGTERM while the updater waits for another one to end: it
// ends at once, not after the wait's eleven seconds.
TEST_F(UpdaterProgram, CtrlCOrSigtermEndsTheWaitForAnotherUpdaterAtOnce)
{
    ASSERT_TRUE(
        WriteUpdaterConfig("config.bin", String("-game alpha -edition de -language en -execute ./game "
                                                "-installation AAAAAAAAAAAAAAAAAAAAAA==")));
    bool existed = false;
    std::unique_ptr<NamedMutex> other(NamedMutex::Create(u"HalvorineUpdater-alpha-de", existed));
    ASSERT_NE(other, nullptr);
    for (const int signal : {SIGINT, SIGTERM})
    {
        ::unlink("updater.log");
        const pid_t child = ::fork();
        if (child == 0)
        {
            // Ends with the test program, however that ends.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int quiet = ::open("/dev/null", O_RDWR);
            ::dup2(quiet, 0);
            ::dup2(quiet, 1);
            ::execl(UPDATER_PROGRAM, UPDATER_PROGRAM, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(child, 0);
        ASSERT_TRUE(WaitForText("updater.log", " init\r\n"));
        const auto start = std::chrono::steady_clock::now();
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 4);
        const std::string log = ReadFileText("updater.log");
        EXPECT_NE(log.find(" terminated\r\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("Another Updater is still running"), std::string::npos) << log;
    }
}

TEST_F(UpdaterProgram, TheCheckRunsWithoutAWindowAndEndsWithTheWindowsCode)
{
    // This build names no update host: the worker ends at its first step,
    // an error of the check.
    const UpdaterTest::Run run = RunProgram(
        UPDATER_PROGRAM, {"-check", "1", "-game", "alpha", "-edition", "de", "-language", "en"}, folder);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.output, "");
    const std::string log = ReadFileText("updater.log");
    for (const char* line : {" Main message loop\r\n", " Exit Programm\r\n", " return 2\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
    EXPECT_EQ(log.find(" executing "), std::string::npos) << log;
    EXPECT_FALSE(Exists("config.bin"));
}

// The game the updater started runs under the updater's lock: a second
// updater for the same game and edition finds it held, says so and ends
// without touching anything. SIGTERM to the updater is passed to the game,
// and the updater ends once the game has, letting go of the lock.
TEST_F(UpdaterProgram, TheGameRunsUnderTheLockAndATerminationSignalIsPassedToIt)
{
    ASSERT_TRUE(WriteFileText("game", "#!/bin/sh\ntrap 'echo ended > game.ended; exit 0' TERM\n"
                                      "echo $$ > game.pid.new && mv game.pid.new game.pid\n"
                                      "while :; do sleep 0.05; done\n"));
    ASSERT_EQ(::chmod("game", 0755), 0);
    ASSERT_TRUE(
        WriteUpdaterConfig("config.bin", String("-game alpha\n-edition de\n-language en\n-execute ./game\n"
                                                "-installation AAAAAAAAAAAAAAAAAAAAAA==")));
    const pid_t first = ::fork();
    if (first == 0)
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::execl(UPDATER_PROGRAM, UPDATER_PROGRAM, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(first, 0);
    // This build names no update host: the window ends at once and the game
    // starts.
    ASSERT_TRUE(WaitForText("game.pid", "\n")) << ReadFileText("updater.log");
    // The updater logs the start once the game runs.
    ASSERT_TRUE(WaitForText("updater.log", " executing ./game")) << ReadFileText("updater.log");
    const std::string gamePid = ReadFileText("game.pid");

    const std::string firstLog = ReadFileText("updater.log");
    const UpdaterTest::Run second = RunProgram(UPDATER_PROGRAM, {}, folder);
    EXPECT_EQ(second.exitCode, 4);
    // The first run's log stays; the second's lines follow it.
    const std::string log = ReadFileText("updater.log");
    ASSERT_EQ(log.compare(0, firstLog.size(), firstLog), 0) << log;
    const std::string secondLog = log.substr(firstLog.size());
    EXPECT_NE(secondLog.find(" Another Updater is still running. Exiting...\r\n"), std::string::npos)
        << secondLog;
    EXPECT_EQ(secondLog.find(" connect\r\n"), std::string::npos) << secondLog;
    EXPECT_EQ(secondLog.find(" executing "), std::string::npos) << secondLog;
    EXPECT_EQ(ReadFileText("game.pid"), gamePid);
    int status = 0;
    EXPECT_EQ(::waitpid(first, &status, WNOHANG), 0) << "the first updater waits for its game";

    ASSERT_EQ(::kill(first, SIGTERM), 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t ended = 0;
    while ((ended = ::waitpid(first, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        ::usleep(10000);
    ASSERT_EQ(ended, first);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(ReadFileText("game.ended"), "ended\n");
    EXPECT_NE(ReadFileText("updater.log").find(" terminated: asking the game to end\r\n"), std::string::npos);

    bool existed = false;
    std::unique_ptr<NamedMutex> lock(NamedMutex::Create(u"HalvorineUpdater-alpha-de", existed));
    EXPECT_NE(lock, nullptr) << "the lock is free again";
}

// A game program that cannot be started: the player is told so in his
// language (here on the standard error, as there is no display), the log
// says which program, and the run ends with 6, not as a run whose game
// started.
TEST_F(UpdaterProgram, AGameThatCannotBeStartedIsToldToThePlayerInHisLanguageAndEndsWithSix)
{
    struct Case
    {
        const char* language;
        const char* text;
    };
    const Case cases[] = {
        {"en", "Halvorine Smart Updater: The game could not be started: ./missing\n"},
        {"de", "Halvorine Smart Updater: Das Spiel konnte nicht gestartet werden: ./missing\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.language);
        ASSERT_TRUE(WriteUpdaterConfig(
            "config.bin", String((std::string("-game alpha -edition de -language ") + c.language +
                                  " -execute ./missing -installation "
                                  "AAAAAAAAAAAAAAAAAAAAAA==")
                                     .c_str())));
        const std::string command = "cd " + folder + " && env -u DISPLAY " + UPDATER_PROGRAM +
                                    " < /dev/null > /dev/null 2> error.txt; echo $? > code.txt";
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_EQ(ReadFileText("code.txt"), "6\n");
        EXPECT_EQ(ReadFileText("error.txt"), c.text);
        const std::string log = ReadFileText("updater.log");
        EXPECT_NE(log.find(" could not start ./missing\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find(" the game could not be started: ./missing\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find(" return 6\r\n"), std::string::npos) << log;
        EXPECT_EQ(log.find(" executing "), std::string::npos) << log;
    }
}
