// The updater end to end in this process: a normal start from the
// configuration file in an empty install folder against the loopback update
// host installs the published release and starts the game under the
// watchdog.
#include "RenderHarness.h"
#include "WindowTestSupport.h"
#include "engine/foundation/LogCapture.h"
#include "tools/updater/release/ReleaseTestSupport.h"
#include "tools/updater/packet/PacketTestSupport.h"

#include "tools/updater/config/UpdaterConfig.h"
#include "tools/updater/release/ReleaseBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <thread>

using namespace WorkerTest;
using namespace WindowTest;

namespace
{

// The ASCII text of a UTF-16 log file.
std::string ReadUtf16Log(const std::string& path)
{
    return LogTesting::AsciiOfUtf16(ReadFileText(path));
}

// The id of this process's child whose command is name, 0 when there is none.
pid_t ChildNamed(const std::string& name)
{
    pid_t found = 0;
    DIR* listing = ::opendir("/proc");
    while (dirent* entry = listing ? ::readdir(listing) : nullptr)
    {
        const pid_t id = static_cast<pid_t>(std::atoi(entry->d_name));
        if (id <= 0)
            continue;
        const std::string stat = ReadFileText("/proc/" + std::to_string(id) + "/stat");
        const std::size_t open = stat.find('(');
        const std::size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size())
            continue;
        const pid_t parent = static_cast<pid_t>(std::atoi(stat.c_str() + close + 4));
        if (parent == ::getpid() && stat.substr(open + 1, close - open - 1) == name)
            found = id;
    }
    if (listing)
        ::closedir(listing);
    return found;
}

class UpdaterEndToEnd : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        if (const char* display = std::getenv("DISPLAY"))
            savedDisplay = display;
        // No window: the run has nobody to press its button.
        ::unsetenv("DISPLAY");
    }
    void TearDown() override
    {
        if (!savedDisplay.empty())
            ::setenv("DISPLAY", savedDisplay.c_str(), 1);
        WindowFixture::TearDown();
    }

    std::string savedDisplay;
};

TEST_F(UpdaterEndToEnd, AFreshInstallFolderGetsTheDemoReleaseAndTheGameRunsOnIt)
{
    // The release: the demo data set, built by the release tool and
    // published as the newest version file of edition demo.
    const std::string source = folder + "/demo/";
    ASSERT_EQ(
        std::system(("cp -r '" DEMO_FOLDER "' '" + source + "' && rm -f '" + source + "'*.log").c_str()), 0);
    const std::string releasePath = "/alpha/live/demo";
    const std::string releases = host + releasePath + "/";
    ASSERT_TRUE(ReleaseTest::MakeFoldersFor(releases));
    const std::string seed = folder + "/seed";
    ASSERT_TRUE(WriteFileText(seed, "MagicVersionFile\r\n" + ReleaseWriter::HashHex(ownUpdater) + " " +
                                        address + UpdaterPath + "\r\n0\r\n\r\n\r\n"));
    Fm3::ReleaseBuilder builder(source, releases, "r1", address + releasePath, "");
    std::string versionHash;
    ASSERT_TRUE(builder.Build("", seed, folder + "/1.hashes", releases + "_main", versionHash))
        << builder.GetErrorText();
    const std::string stored = UpdateTest::SharedPublisher().Store(ReadFileText(releases + "_main"));
    ASSERT_FALSE(stored.empty());
    ASSERT_TRUE(WriteFileText(releases + "_main.txt.bin", stored));

    // The empty install folder with the updater and its configuration.
    const std::string install = folder + "/install";
    ASSERT_EQ(::mkdir(install.c_str(), 0700), 0);
    ASSERT_EQ(::chdir(install.c_str()), 0);
    ASSERT_TRUE(WriteFileText("updater", ownUpdater));
    ASSERT_TRUE(Fm3::WriteUpdaterConfig(
        "config.bin", Fm3::String("-game alpha\n-edition demo\n-language en\n-execute " GAME_PROGRAM
                                  "\n-skiplauncher 1\n-null 1\n-loglevel 3")));

    // The game is ended once it runs.
    std::atomic<bool> stop{false};
    bool ran = false;
    std::thread ender(
        [&]
        {
            const bool running = FmTest::WaitUntil(
                [&] {
                    return stop ||
                           ReadUtf16Log(install + "/game.log").find("starting runloop") != std::string::npos;
                },
                120);
            ran = running && !stop;
            pid_t game = 0;
            FmTest::WaitUntil([&] { return stop || (game = ChildNamed("game")) != 0; });
            if (game != 0)
                ::kill(game, SIGTERM);
        });

    UseHost(address);
    Fm3::String line(("\"" + install + "/updater\"").c_str());
    OutputCatcher catcher(folder + "/output");
    const int code = Fm3::UpdaterMain(nullptr, 1, line, &watchdog);
    const std::string output = catcher.Take();
    stop = true;
    ender.join();

    EXPECT_EQ(code, 2) << ReadFileText("updater.log");
    EXPECT_TRUE(ran) << ReadUtf16Log("game.log");
    EXPECT_EQ(output, "set versionhash alpha.0\n");
    // Every released file lies installed with its hash.
    const std::vector<std::string> lines = ReleaseTest::CrLfLines(ReadFileText(folder + "/1.hashes"));
    EXPECT_GT(lines.size(), 10u);
    for (const std::string& hashLine : lines)
        EXPECT_EQ(Fm3::DigestToHex(Fm3::Sha256File(hashLine.substr(65).c_str())).GetText(),
                  hashLine.substr(0, 64))
            << hashLine;
    // The game got the updater's options with the version hash, and ran on
    // the installed edition.
    const std::string log = ReadUtf16Log("game.log");
    EXPECT_NE(log.find("Edition=demo"), std::string::npos) << log;
    EXPECT_NE(log.find("got versionhash: alpha.0"), std::string::npos) << log;
    EXPECT_NE(log.find("Application finished, errorcode=0"), std::string::npos) << log;
    const std::string updaterLog = ReadFileText("updater.log");
    EXPECT_NE(updaterLog.find(" executing " GAME_PROGRAM " "), std::string::npos) << updaterLog;
}

// A newer updater published: the run, started from the install folder (the
// current one) as an updater lying in another folder, saves the new one
// beside itself and starts it by its full path; the new one takes the
// place of the one that ran, deletes its own file and starts the game.
TEST_F(UpdaterEndToEnd, ANewUpdaterReplacesTheOneThatRanAndStartsTheGame)
{
    const std::string program = ReadFileText(UPDATER_PROGRAM);
    ASSERT_FALSE(program.empty());
    Releases(ReleaseWriter::HashHex(program));
    ASSERT_TRUE(WriteFileText(host + UpdaterPath, program));
    InstallRelease(42);
    const std::string bin = folder + "/bin";
    ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
    ASSERT_TRUE(WriteFileText(bin + "/updater", ownUpdater));
    ASSERT_EQ(::chmod((bin + "/updater").c_str(), 0755), 0);
    // The game records that it ran with the options it was given.
    ASSERT_TRUE(WriteFileText("game", "#!/bin/sh\necho '<GetParameters'\nread -r answer\n"
                                      "printf '%s|' \"$answer\" > game.args\n"));
    ASSERT_EQ(::chmod("game", 0755), 0);
    ASSERT_TRUE(Fm3::WriteUpdaterConfig(
        "config.bin", Fm3::String(("-game alpha\n-edition de\n-language en\n-execute " + folder +
                                   "/game\n-installation " + InstallationId)
                                      .c_str())));

    UseHost(address);
    Fm3::String line(("\"" + bin + "/updater\"").c_str());
    OutputCatcher catcher(folder + "/output");
    const int code = Fm3::UpdaterMain(nullptr, 1, line, &watchdog);
    catcher.Take();
    EXPECT_EQ(code, 2) << ReadFileText("updater.log");

    // The renewed updater (a build without an update host) starts the game
    // and ends when it does.
    ASSERT_TRUE(FmTest::WaitUntil([] { return ReadFileText("updater.log").find(" return 2\r\n") != std::string::npos &&
                                                  UpdaterTest::Exists("game.args"); },
                                  60))
        << ReadFileText("updater.log");
    EXPECT_EQ(ReadFileText(bin + "/updater"), program);
    const std::string log = ReadFileText("updater.log");
    EXPECT_NE(log.find(" deletefile " + bin + "/"), std::string::npos) << log;
    EXPECT_NE(log.find(" executing " + folder + "/game "), std::string::npos) << log;
    EXPECT_EQ(log.find("failed"), std::string::npos) << log;
    EXPECT_EQ(ReadFileText("game.args").rfind("<OK;", 0), 0u);
    // Nothing left: neither the saved updater nor a temporary file, in the
    // updater's folder or the install folder.
    EXPECT_EQ(PacketTest::Tree(bin), std::vector<std::string>{"updater"});
    for (const std::string& path : PacketTest::Tree("."))
        EXPECT_TRUE(path.find("_updater") == std::string::npos && path.find(".updating") == std::string::npos)
            << path;
}

} // namespace
