#include "tools/updater/shell/UpdaterShell.h"

#include "tools/updater/UpdaterTestSupport.h"
#include "engine/crypto/FileScrambler.h"
#include "tools/updater/config/UpdaterConfig.h"
#include "tools/updater/engine/UpdateWorker.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

using namespace Fm3;

class UpdaterShell : public UpdaterTest::UpdaterFolder
{
protected:
    std::string Log() const { return ReadFileText("updater.log"); }
    bool Logged(const std::string& line) const { return Log().find(" " + line + "\r\n") != std::string::npos; }
};

TEST_F(UpdaterShell, AConfigurationWithoutInstallationGainsOneOnce)
{
    const std::string text = "-game alpha\n-edition de\n-language en\n-install packet.gar";
    ASSERT_TRUE(WriteUpdaterConfig("config.bin", String(text.c_str())));
    EXPECT_FALSE(UpdaterInit("updater")); // there is no packet.gar to install

    String stored;
    ASSERT_TRUE(ReadUpdaterConfig("config.bin", stored));
    const std::regex added(text + "\n-installation [A-Za-z0-9+/]{22}==");
    EXPECT_TRUE(std::regex_match(stored.GetText(), added)) << stored.GetText();
    // Stored scrambled, not as plain text.
    EXPECT_EQ(ReadFileText("config.bin").find("-installation"), std::string::npos);

    ResetState();
    EXPECT_FALSE(UpdaterInit("updater"));
    String again;
    ASSERT_TRUE(ReadUpdaterConfig("config.bin", again));
    EXPECT_STREQ(again.GetText(), stored.GetText());
}

TEST_F(UpdaterShell, ANormalStartReadsTheConfigurationBuildsTheVersionPathAndHoldsTheLock)
{
    ASSERT_TRUE(WriteUpdaterConfig("other.cfg", String("-game alpha -edition de -language en -execute game "
                                                       "-installation AAAAAAAAAAAAAAAAAAAAAA== -test 1 -module maps "
                                                       "-module music")));
    ASSERT_TRUE(UpdaterInit("/opt/x/UPDATER -config other.cfg"));
    EXPECT_STREQ(Updater().versionPath.GetText(), "/alpha/test/de/_maps.music.txt.bin");
    EXPECT_STREQ(Updater().exePath.GetText(), "/opt/x/UPDATER");
    EXPECT_NE(Updater().mutex, nullptr);
    EXPECT_TRUE(Logged("connect"));
    ASSERT_NE(Updater().worker, nullptr);
    EXPECT_EQ(Updater().worker->GetState(), 0);
    UpdaterExit();
    EXPECT_EQ(Updater().mutex, nullptr);
    UpdaterCleanup();
    EXPECT_EQ(Updater().worker, nullptr);
}

TEST_F(UpdaterShell, ConfigurationProblemsEndTheStartWithFour)
{
    struct Case
    {
        const char* name;
        const char* config; // null: no file
        const char* commandLine;
        const char* logged;
        int exitCode;
    };
    const Case cases[] = {
        {"empty configuration", "", "updater", "return error RETURN_INIT", 4},
        {"no configuration", nullptr, "updater", "bad config file", 4},
        {"no configuration, release", nullptr, "updater -release 1 -game a -edition b -language c",
         "bad config file ignored.", 4},
        {"hash ignores every other option", nullptr, "updater -hash updater.log -release", "bad config file ignored.",
         0},
        {"check uses the command line", nullptr, "updater -check 1", "return error RETURN_INIT", 4},
    };
    for (const Case& c : cases)
    {
        ResetState();
        ::unlink("config.bin");
        if (c.config)
        {
            ASSERT_TRUE(WriteUpdaterConfig("config.bin", String(c.config)));
        }
        String commandLine(c.commandLine);
        EXPECT_EQ(UpdaterMain(nullptr, 1, commandLine, nullptr), c.exitCode) << c.name;
        EXPECT_TRUE(Logged(c.logged)) << c.name << "\n" << Log();
        if (c.config)
        {
            EXPECT_FALSE(Logged("bad config file")) << c.name;
        }
    }
    // The hash mode stored the digest of the file it was given.
    EXPECT_EQ(ReadFileText("updater.hash").size(), 64u);
}

TEST_F(UpdaterShell, LogLinesCarryDateAndTimeAndEndWithCarriageReturnAndLineFeed)
{
    String commandLine("updater");
    UpdaterMain(nullptr, 1, commandLine, nullptr);
    const std::string log = Log();
    const std::regex line(R"((\d\d/\d\d/\d\d \d\d:\d\d:\d\d [^\r\n]*\r\n)+)");
    EXPECT_TRUE(std::regex_match(log, line)) << log;
    // A run's first line starts the file anew.
    EXPECT_EQ(log.compare(17, 7, " init\r\n"), 0) << log;
}

// A normal start removes what an install or a renewal killed halfway left:
// the temporary files and a packet's download in the install folder (the
// current one), and beside
// the updater those of a renewal and a saved updater never started. The
// check leaves every file alone.
TEST_F(UpdaterShell, ANormalStartRemovesWhatAnInterruptedRunLeft)
{
    ASSERT_TRUE(WriteUpdaterConfig("config.bin", String("-game alpha -edition de -language en -execute game "
                                                        "-installation AAAAAAAAAAAAAAAAAAAAAA==")));
    ASSERT_EQ(::mkdir("bin", 0700), 0);
    ASSERT_EQ(::mkdir("data", 0700), 0);
    ASSERT_TRUE(WriteFileText("bin/updater", "the updater"));
    const std::vector<std::string> leftovers = {"data/a.txt.Q1w2E3.updating", "game.x9Y8z7.updating",
                                                "bin/.updater.k5L6m7.updating", "bin/updater.Zz00Aa.updating",
                                                "bin/1f2e3d4c_updater", "updater.download"};
    const std::vector<std::string> kept = {"data/a.txt", "bin/updater", "bin/x_updater", "bin/readme"};
    const auto make = [&]
    {
        for (const std::string& path : leftovers)
            ASSERT_TRUE(WriteFileText(path, "left"));
        for (const std::string& path : kept)
            ASSERT_TRUE(WriteFileText(path, "kept"));
    };
    make();
    const std::string updater = folder + "/bin/updater";
    ASSERT_TRUE(UpdaterInit(("\"" + updater + "\"").c_str()));
    UpdaterExit();
    UpdaterCleanup();
    for (const std::string& path : leftovers)
    {
        EXPECT_FALSE(UpdaterTest::Exists(path)) << path;
        EXPECT_TRUE(Logged("removed " + path) || Logged("removed " + folder + "/" + path)) << path;
    }
    for (const std::string& path : kept)
        EXPECT_EQ(ReadFileText(path), "kept") << path;

    ResetState();
    make();
    ASSERT_TRUE(UpdaterInit(("\"" + updater + "\" -check 1 -game alpha -edition de -language en").c_str()));
    UpdaterExit();
    UpdaterCleanup();
    for (const std::string& path : leftovers)
        EXPECT_TRUE(UpdaterTest::Exists(path)) << path;
}


// A start after a kill inside a commit undoes it before anything else (the
// temporary files its journal names must still be there), and removes a
// folder a commit moved aside; when it cannot undo it, the game is not
// started on the files of two releases.
TEST_F(UpdaterShell, AStartUndoesACommitCutShortBeforeAnythingElse)
{
    const std::string config = "-game alpha -edition de -language en -execute game -installation "
                               "AAAAAAAAAAAAAAAAAAAAAA==";
    ASSERT_TRUE(WriteUpdaterConfig("config.bin", String(config.c_str())));
    ASSERT_EQ(::mkdir("data", 0755), 0);
    // Step 1 took place (a.txt is new, the old one aside), step 2 did not.
    ASSERT_TRUE(WriteFileText("data/a.txt", "new a"));
    ASSERT_TRUE(WriteFileText("data/a.txt.Ab12Cd.updating", "old a"));
    ASSERT_TRUE(WriteFileText("data/b.txt", "old b"));
    ASSERT_TRUE(WriteFileText(".packet.Xy12Zw.updating", "new b"));
    ASSERT_TRUE(WriteFileText("updater.journal",
                              "updater journal\nbegun\n"
                              "0\t0\tdata/a.txt\t.packet.Qw34Er.updating\tdata/a.txt.Ab12Cd.updating\n"
                              "0\t0\tdata/b.txt\t.packet.Xy12Zw.updating\tdata/b.txt.Zz12Yy.updating\n"));
    ASSERT_EQ(::mkdir("maps.Kk12Jj.updating", 0755), 0);
    ASSERT_TRUE(WriteFileText("maps.Kk12Jj.updating/m.map", "aside"));

    ASSERT_TRUE(UpdaterInit("updater"));
    EXPECT_TRUE(Logged("commit undone"));
    EXPECT_EQ(ReadFileText("data/a.txt"), "old a");
    EXPECT_EQ(ReadFileText("data/b.txt"), "old b");
    for (const char* gone : {"updater.journal", "data/a.txt.Ab12Cd.updating", ".packet.Xy12Zw.updating",
                             ".packet.Qw34Er.updating", "maps.Kk12Jj.updating"})
        EXPECT_FALSE(UpdaterTest::Exists(gone)) << gone;
    EXPECT_FALSE(Updater().halfDone);
    UpdaterExit();
    UpdaterCleanup();

    // A journal that cannot be undone (the place of a file moved aside is
    // taken by a folder) stays, and so does what it names; nothing starts.
    ResetState();
    ASSERT_TRUE(WriteFileText("data/b.txt.Zz12Yy.updating", "old b"));
    ASSERT_EQ(::unlink("data/b.txt"), 0);
    ASSERT_EQ(::mkdir("data/b.txt", 0755), 0);
    const std::string journal = "updater journal\nbegun\n0\t0\tdata/b.txt\t\tdata/b.txt.Zz12Yy.updating\n";
    ASSERT_TRUE(WriteFileText("updater.journal", journal));
    EXPECT_FALSE(UpdaterInit("updater"));
    EXPECT_TRUE(Updater().halfDone);
    EXPECT_EQ(Updater().worker, nullptr);
    SetGameToStart();
    EXPECT_EQ(Updater().programToStart.GetLength(), 0);
    EXPECT_TRUE(Logged("the game is not started: the install folder holds files of two releases"));
    EXPECT_EQ(ReadFileText("updater.journal"), journal);
    EXPECT_EQ(ReadFileText("data/b.txt.Zz12Yy.updating"), "old b");
    UpdaterExit();
    UpdaterCleanup();
}
