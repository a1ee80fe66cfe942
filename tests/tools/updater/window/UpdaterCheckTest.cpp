// The updater without a window, against the loopback update host: the
// headless check ("check") run by the program's main function, and the
// window's timer of a start without a display.
#include "WindowTestSupport.h"

#include "compat/os/NamedMutex.h"
#include "compat/os/TerminationSignals.h"
#include "tools/updater/config/UpdaterConfig.h"
#include "tools/updater/shell/UpdaterMutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <thread>

#include <string>
#include <sys/stat.h>

using namespace WorkerTest;
using namespace WindowTest;

namespace
{

// The updater's lock of the fixture's game and edition.
const char16_t* const LockName = u"HalvorineUpdater-alpha-de";

// The updater's main function run in this process with "check" and the
// command line's options, against the loopback host and the publisher's key.
class UpdaterCheckTest : public WindowFixture
{
protected:
    int RunCheck(std::string& output)
    {
        UseHost(address);
        Fm3::String line(("\"" + folder +
                          "/updater\" -check -game alpha -edition de -language de -installation " +
                          InstallationId)
                             .c_str());
        OutputCatcher catcher(folder + "/output");
        const int code = Fm3::UpdaterMain(nullptr, 1, line, &watchdog);
        output = catcher.Take();
        EXPECT_FALSE(Fm3::Updater().interactive);
        EXPECT_EQ(Fm3::Updater().worker, nullptr);
        return code;
    }
};

TEST_F(UpdaterCheckTest, AnUpToDateInstallationPrintsTheVersionHashAndHandsItToTheWatchdog)
{
    Releases();
    InstallRelease(42);
    std::string output;
    EXPECT_EQ(RunCheck(output), 0) << Log();
    EXPECT_EQ(output, "alpha.42\n");
    EXPECT_EQ(VersionHashParameter(), "alpha.42");
    // Each change of the state is logged once; nothing is downloaded.
    EXPECT_EQ(LogCount("state 2"), 1) << Log();
    EXPECT_EQ(LogCount("state 3"), 1) << Log();
    EXPECT_EQ(RequestedPaths(), std::vector<std::string>{NewestPath});
    EXPECT_EQ(Fm3::Updater().programToStart, Fm3::String());
    EXPECT_EQ(LogCount("return 0"), 1) << Log();
}

TEST_F(UpdaterCheckTest, EachOutcomeEndsWithItsCode)
{
    struct Case
    {
        const char* name;
        int installed; // release on disk, 0 for none
        bool otherUpdater;
        bool damaged;
        bool unreachable;
        int exitCode;
        const char* logged;
    };
    const Case cases[] = {
        {"packets missing", 40, false, false, false, 1, "state 3"},
        {"nothing installed", 0, false, false, false, 1, "state 3"},
        {"new updater", 42, true, false, false, 5, "state 4"},
        {"damaged version file", 42, false, true, false, 2, "state 2"},
        // Last: the host is gone for good.
        {"unreachable host", 42, false, false, true, 3, "offline"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetState();
        ASSERT_TRUE(WriteFileText("updater.log", ""));
        Releases(c.otherUpdater ? ReleaseWriter::HashHex("a newer updater") : std::string());
        if (c.installed > 0)
            InstallRelease(c.installed);
        else
            ::system("rm -rf data");
        if (c.damaged)
        {
            ASSERT_TRUE(WriteFileText(host + NewestPath, "not a version file"));
        }
        if (c.unreachable)
            server->Stop();

        std::string output;
        EXPECT_EQ(RunCheck(output), c.exitCode) << Log();
        EXPECT_EQ(output, "");
        EXPECT_EQ(LogCount(c.logged), 1) << Log();
        EXPECT_EQ(LogCount("return " + std::to_string(c.exitCode)), 1) << Log();
        // Six retries after the first failure, then offline; the worker's
        // text in the language of the option (the log narrows to Latin-1).
        if (c.unreachable)
        {
            EXPECT_EQ(LogCount("retry with proxy") + LogCount("retry without proxy"), 6) << Log();
            EXPECT_EQ(LogCount("Fehler\nEs wurden keine g\xFC"
                               "ltigen Daten empfangen."),
                      1)
                << Log();
        }
    }
}

TEST_F(UpdaterCheckTest, ADamagedVersionFileWritesTheErrorTextToTheLog)
{
    Releases();
    ASSERT_TRUE(WriteFileText(host + NewestPath, std::string(300, 'x')));
    std::string output;
    EXPECT_EQ(RunCheck(output), 2);
    // In the language of the option: "Fehler", a line feed and the text of
    // the failure in one entry.
    EXPECT_NE(Log().find(" Fehler\nunzip error\r\n"), std::string::npos) << Log();
    EXPECT_EQ(output, "");
}

// Without a display a normal start runs the same timer: the downloads, the
// version hash at the end and the game to start.
class UpdaterHiddenTest : public WindowFixture
{
};

TEST_F(UpdaterHiddenTest, ANormalStartWithoutADisplayInstallsTheUpdateAndLeavesTheGameToStart)
{
    ASSERT_TRUE(Fm3::Updater().interactive);
    Releases();
    InstallRelease(40);
    std::string output;
    EXPECT_EQ(RunHidden(output), 2) << Log();
    EXPECT_EQ(worker->GetState(), 8);
    EXPECT_EQ(saver.names, (std::vector<std::string>{"r41_patch.gar", "r42_patch.gar"}));
    EXPECT_EQ(output, "set versionhash alpha.42\n");
    EXPECT_EQ(VersionHashParameter(), "alpha.42");
    EXPECT_EQ(Fm3::Updater().programToStart, Fm3::String("game"));
    // A change of the state is logged: one download of each packet.
    EXPECT_EQ(LogCount("state 2"), 1) << Log();
    EXPECT_EQ(LogCount("state 6"), 2) << Log();
    EXPECT_EQ(LogCount("state 8"), 1) << Log();
}

// A version file that trickles in without a length or an end: the window
// counts its bytes and their rate as they arrive, and the run is given up once
// the file has taken the time its largest size would, offline with the
// player's words and the game to start. Until then the updater's lock is
// held; then a start of its own may run.
TEST_F(UpdaterHiddenTest, ATrickleWithoutEndShowsItsBytesAndIsGivenUpInTime)
{
    Releases();
    InstallRelease(42);
    server->SetHostile(NewestPath, Fm3::UpdateHostile::EndlessTrickle);
    Fm3::Updater().game = Fm3::String("alpha");
    Fm3::Updater().edition = Fm3::String("de");
    ASSERT_TRUE(Fm3::AcquireUpdaterMutex());
    Prepare();
    // 2.5 s and a second for the 1 MiB a version file may have.
    worker->SetPatience({1000, 1000, 100, 2500, 1 << 20});
    Fm3::UpdaterWindow window;
    window.SetTimerMilliseconds(20);
    ASSERT_TRUE(window.Create(false));
    const auto start = std::chrono::steady_clock::now();
    std::string shown;
    bool heldMeanwhile = false;
    while (!window.IsClosed() && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
    {
        window.OnTimer();
        if (!window.IsClosed())
            shown = window.GetInfo();
        if (!heldMeanwhile && std::chrono::steady_clock::now() - start > std::chrono::seconds(2))
        {
            bool existed = false;
            heldMeanwhile = !std::unique_ptr<Fm3::NamedMutex>(Fm3::NamedMutex::Create(LockName, existed));
            EXPECT_TRUE(existed);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(window.IsClosed());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    EXPECT_TRUE(heldMeanwhile);
    // Shown after three seconds: above a KB, at about 600 B/s.
    const std::size_t line = shown.find('\n');
    ASSERT_NE(line, std::string::npos) << shown;
    const std::string counts = shown.substr(line + 1);
    const long kilobytes = std::atol(counts.c_str());
    const long rate = std::atol(counts.c_str() + counts.find(", ") + 2);
    EXPECT_GE(kilobytes, 1) << shown;
    EXPECT_NE(counts.find(" B/s"), std::string::npos) << shown;
    EXPECT_GT(rate, 300) << shown;
    EXPECT_LT(rate, 900) << shown;
    EXPECT_EQ(worker->GetState(), 1);
    EXPECT_EQ(LogCount("too long: " + worker->GetUrl()), 1) << Log();
    EXPECT_NE(Log().find(" error\nKeine Verbindung zum Update-Server\r\n"), std::string::npos) << Log();
    EXPECT_EQ(Fm3::Updater().programToStart, Fm3::String("game"));

    Fm3::ReleaseUpdaterMutex();
    bool existed = false;
    EXPECT_TRUE(std::unique_ptr<Fm3::NamedMutex>(Fm3::NamedMutex::Create(LockName, existed)));
}

// A whole normal start of an installation that is up to date, run by the
// program's main function: the game starts and is waited for, and nothing on
// the way pauses for a fixed time (the only waits are the short looks at a
// game whose output has ended).
TEST_F(UpdaterHiddenTest, ANormalStartMakesNoFixedPauseOnItsWayToTheGame)
{
    Releases();
    InstallRelease(42);
    ASSERT_TRUE(WriteFileText("game", "#!/bin/sh\necho started > game.started\n"));
    ASSERT_EQ(::chmod("game", 0755), 0);
    ASSERT_TRUE(Fm3::WriteUpdaterConfig(
        "config.bin",
        Fm3::String(("-game alpha -edition de -language en -execute ./game -installation " + InstallationId)
                        .c_str())));
    UseHost(address);
    // Without a display, whatever the test program's environment holds.
    const char* const display = std::getenv("DISPLAY");
    const bool hadDisplay = display != nullptr;
    const std::string savedDisplay = hadDisplay ? display : "";
    ::unsetenv("DISPLAY");
    UpdaterTest::Waits().clear();
    Fm3::String line(("\"" + folder + "/updater\"").c_str());
    OutputCatcher catcher(folder + "/output");
    Fm3::UpdaterMain(nullptr, 1, line, &watchdog);
    EXPECT_EQ(catcher.Take(), "set versionhash alpha.42\n");
    if (hadDisplay)
        ::setenv("DISPLAY", savedDisplay.c_str(), 1);
    EXPECT_EQ(ReadFileText("game.started"), "started\n") << Log();
    EXPECT_NE(Log().find(" executing ./game"), std::string::npos) << Log();
    for (const int wait : UpdaterTest::Waits())
        EXPECT_LT(wait, 50) << Log();
}

TEST_F(UpdaterHiddenTest, ANewUpdaterIsFetchedAndStartedInPlaceOfTheGame)
{
    const std::string newUpdater = "the newer updater\n";
    Releases(ReleaseWriter::HashHex(newUpdater));
    ASSERT_TRUE(WriteFileText(host + UpdaterPath, newUpdater));
    std::string output;
    EXPECT_EQ(RunHidden(output), 2) << Log();
    ASSERT_EQ(worker->GetState(), 5) << Log();
    const std::string saved = worker->GetCurrentFile().GetText();
    EXPECT_EQ(Fm3::Updater().programToStart, Fm3::String(saved.c_str()));
    EXPECT_EQ(ReadFileText(saved), newUpdater);
    EXPECT_EQ(LogCount("state 4"), 1) << Log();
    EXPECT_EQ(LogCount("state 5"), 1) << Log();
    EXPECT_EQ(LogCount("restart " + saved), 1) << Log();
    EXPECT_EQ(output, "");
    EXPECT_EQ(VersionHashParameter(), "");
}

// The host's refusal: the player's words in his language (the run's is
// German), the technical line with the address in the log before them.
TEST_F(UpdaterHiddenTest, AnErrorLeavesTheGameToStartAndItsTextInTheLog)
{
    Releases();
    server->SetHostile(NewestPath, Fm3::UpdateHostile::NotFound);
    std::string output;
    EXPECT_EQ(RunHidden(output), 2) << Log();
    EXPECT_NE(Log().find(" Server did not have the file:\n" + worker->GetUrl() + "\nHTTP 404\r\n"),
              std::string::npos)
        << Log();
    EXPECT_NE(Log().find(" error\nDer Update-Server hat das Update nicht gesendet (HTTP 404)\r\n"),
              std::string::npos)
        << Log();
    EXPECT_EQ(Fm3::Updater().programToStart, Fm3::String("game"));
    EXPECT_EQ(VersionHashParameter(), "");
}

TEST_F(UpdaterHiddenTest, OfflineLeavesTheGameToStart)
{
    // The step that goes offline ends the work: the code of a normal start
    // stays 2 (only the check tells offline by its code).
    server->Stop();
    std::string output;
    EXPECT_EQ(RunHidden(output), 2) << Log();
    EXPECT_EQ(worker->GetState(), 1);
    // The player's words (the run's language is German), the technical
    // line before them.
    EXPECT_NE(Log().find(" no data\r\n"), std::string::npos) << Log();
    EXPECT_NE(Log().find(" error\nKeine Verbindung zum Update-Server\r\n"), std::string::npos) << Log();
    EXPECT_EQ(Fm3::Updater().programToStart, Fm3::String("game"));
}

// SIGTERM or Ctrl-C while a transfer runs ends the run at once with 2: the
// transfer dropped, the installation as it was, nothing started; in a normal
// start receiving a packet and in the check receiving the version file, from
// hosts that never answer.
TEST_F(UpdaterCheckTest, SigtermOrCtrlCEndsTheRunAtOnceLeavingTheInstallationAsItWas)
{
    Releases();
    InstallRelease(41);
    std::string savedDisplay;
    if (const char* display = std::getenv("DISPLAY"))
        savedDisplay = display;
    ::unsetenv("DISPLAY");
    Fm3::InstallTerminationSignals();
    const std::string before =
        Fm3::ReleaseWriter::HashHex(ReadFileText("data/a.txt") + ReadFileText("data/b.txt"));
    for (const int signal : {SIGTERM, SIGINT})
    {
        for (const bool check : {false, true})
        {
            SCOPED_TRACE(std::string(signal == SIGTERM ? "SIGTERM" : "SIGINT") +
                         (check ? " check" : " start"));
            ResetState();
            SetOptions("");
            // A host of its own, which the releases name: the silence holds
            // its one thread until it stops.
            Fm3::UpdateServer silent(host);
            silent.SetPublisher(&UpdateTest::SharedPublisher());
            ASSERT_TRUE(silent.Start());
            address = "127.0.0.1:" + std::to_string(silent.GetPort());
            Releases();
            silent.SetHostile(check ? NewestPath : ReleasePath + "/r42_patch.gar",
                              Fm3::UpdateHostile::SilentHost);
            UseHost(address);
            std::thread sender(
                [&]
                {
                    // The version file, or the newest, the previous and the
                    // patch: the last is in flight when the signal comes.
                    if (silent.WaitForRequests(check ? 1 : 3, 20000))
                        ::kill(::getpid(), signal);
                });
            const std::string options = check ? " -check 1 -game alpha -edition de -language en" : "";
            Fm3::String line(("\"" + folder + "/updater\"" + options).c_str());
            const auto start = std::chrono::steady_clock::now();
            const std::size_t logStart = Log().size();
            OutputCatcher catcher(folder + "/run/output");
            const int code = Fm3::UpdaterMain(nullptr, 1, line, &watchdog);
            catcher.Take();
            sender.join();
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
            EXPECT_EQ(code, 2) << Log();
            const std::string log = Log().substr(logStart);
            EXPECT_NE(log.find(" terminated\r\n"), std::string::npos) << log;
            EXPECT_EQ(log.find(" executing "), std::string::npos) << log;
            EXPECT_EQ(Fm3::Updater().programToStart.GetLength(), 0);
            EXPECT_EQ(Fm3::ReleaseWriter::HashHex(ReadFileText("data/a.txt") + ReadFileText("data/b.txt")),
                      before);
            EXPECT_TRUE(FolderFiles().empty());
            EXPECT_EQ(silent.GetRequests().size(), check ? 1u : 3u);
            // The request is seen once: the next run goes on.
            Fm3::RemoveTerminationSignals();
            Fm3::InstallTerminationSignals();
        }
    }
    Fm3::RemoveTerminationSignals();
    if (!savedDisplay.empty())
        ::setenv("DISPLAY", savedDisplay.c_str(), 1);
}

} // namespace
