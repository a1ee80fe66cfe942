/*
 * Installs archives from disk through InstallLocalArchive, and once through UpdaterMain with
 * -install, and checks the files, their modes, the error text and the log. Store packs a list of
 * paths and contents under a key of the test's choosing, and the installer must open the result by
 * the path it is given. Refusals are checked by listing the tree before and after, which must be
 * equal. The error text lives in the global Updater() state, so loops clear it before each try and
 * ErrorText reads it back afterwards.
 */
#include "../UpdaterTestSupport.h"
#include "PacketTestSupport.h"

#include "engine/crypto/FileScrambler.h"
#include "tests/engine/platform/TempDirectory.h"
#include "tools/servers/update/ReleaseWriter.h"
#include "tools/updater/config/UpdaterConfig.h"
#include "tools/updater/packet/LocalArchive.h"

using namespace PacketTest;

namespace
{

// The bytes expected on disk for a data file. Scrambling works in place on the by-value copy and
// keeps the length.
std::string ScrambledWith(const std::string& key, std::string bytes)
{
    Fm3::ScrambleData(Fm3::String(key.c_str()), bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

// Cuts each char16_t to one char, which keeps ASCII as it is; the messages expected here are all
// ASCII.
std::string ErrorText()
{
    std::string text;
    for (const char16_t c : Fm3::Updater().errorText)
        text += static_cast<char>(c);
    return text;
}

// Each test in a folder of its own, the install folder; archives are stored
// as the release tool stores them, keyed by their file name.
class LocalArchiveTest : public UpdaterTest::UpdaterFolder
{
protected:
    // Path and key are separate so that an archive can lie at sub/release.gar while it is keyed
    // release.gar. A failed ASSERT in here returns from Store alone, not from the calling test.
    static void Store(const std::string& path, const std::string& key,
                      const std::vector<std::pair<std::string, std::string>>& files)
    {
        ASSERT_TRUE(WriteFileText(path, Fm3::ReleaseWriter::StoreArchive(key, RawArchive(files))));
    }
};

TEST_F(LocalArchiveTest, WritesDataScrambledProgramsAsTheyAreAndMakesFolders)
{
    // The folder a is there already while a/b and data are not, so the installation has to work
    // with an existing folder and make the others. The old game file must be replaced as well.
    ASSERT_EQ(::mkdir("a", 0755), 0);
    ASSERT_TRUE(WriteFileText("game", "the old game"));
    const std::vector<std::pair<std::string, std::string>> files = {
        {"data/a.txt", "alpha\n"}, {"game", "game program"}, {"updater", "updater program"},
        {"x.so", "library"},       {"game.exe", "MZ game"},  {"x.dll", "MZ library"},
        {"a/b/c.dat", "deep"},     {"empty.txt", ""}};
    Store("release.gar", "release.gar", files);

    ASSERT_TRUE(Fm3::InstallLocalArchive("release.gar")) << ErrorText();
    EXPECT_EQ(ErrorText(), "");
    // A data file is keyed by its whole path in the archive, "data/a.txt", not by its last part.
    EXPECT_EQ(ReadFileText("data/a.txt"), ScrambledWith("data/a.txt", "alpha\n"));
    EXPECT_EQ(ReadFileText("a/b/c.dat"), ScrambledWith("a/b/c.dat", "deep"));
    EXPECT_EQ(ModeOf("data/a.txt"), 0644u);
    for (const char* program : {"game", "updater", "x.so", "game.exe", "x.dll"})
    {
        SCOPED_TRACE(program);
        for (const auto& file : files)
        {
            // Finds the program's own bytes in the list: they must arrive unscrambled, unlike the
            // data files above.
            if (file.first == program)
            {
                EXPECT_EQ(ReadFileText(program), file.second);
            }
        }
        EXPECT_EQ(ModeOf(program), 0755u);
    }
    EXPECT_TRUE(UpdaterTest::Exists("empty.txt"));
    // Nothing beside the files: no temporary name is left.
    EXPECT_EQ(Tree("."),
              (std::vector<std::string>{"a/", "a/b/", "a/b/c.dat", "data/", "data/a.txt", "empty.txt", "game",
                                        "game.exe", "release.gar", "run/", "updater", "x.dll", "x.so"}));
    // The log lies in this folder too, though the listing above does not show it: Tree leaves it
    // out.
    const std::string log = ReadFileText("updater.log");
    for (const char* line : {" installing release.gar\r\n", " reading\r\n", " descramble\r\n",
                             " unpackage\r\n", " save\r\n", " patch file: a/b/c.dat\r\n", " installed\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

// Both archives are sound and keyed by their bare names. The path as passed has to match the key,
// so even ./here.gar, which is the same file as here.gar, fails with bad magic bytes.
TEST_F(LocalArchiveTest, OpensOnlyByTheBareFileName)
{
    ASSERT_EQ(::mkdir("sub", 0755), 0);
    Store("sub/release.gar", "release.gar", {{"a.txt", "a"}});
    Store("here.gar", "here.gar", {{"a.txt", "a"}});
    const std::vector<std::string> before = Tree(".");
    const struct
    {
        const char* path;
        // For the missing file and the folder the text starts with a line end: no reason stands
        // before the archive's name.
        const char* error;
    } cases[] = {
        {"sub/release.gar", "Bad Magic Bytes\nArchive: sub/release.gar"},
        {"./here.gar", "Bad Magic Bytes\nArchive: ./here.gar"},
        {"missing.gar", "\nArchive: missing.gar"},
        {"sub", "\nArchive: sub"},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.path);
        // The text is global, so it is emptied to make sure that what is read below comes from
        // this row.
        Fm3::Updater().errorText.clear();
        EXPECT_FALSE(Fm3::InstallLocalArchive(row.path));
        EXPECT_EQ(ErrorText(), row.error);
        EXPECT_EQ(Tree("."), before);
    }
    EXPECT_NE(ReadFileText("updater.log").find(" install error\r\n"), std::string::npos);
}

TEST_F(LocalArchiveTest, RefusesEscapingPathsWritingNothingInsideOrOutside)
{
    ASSERT_EQ(::mkdir("game", 0755), 0);
    // Makes a/../../x a path that really resolves: from game, a/.. is game again and the next ..
    // is the test's folder, so a careless write would land at x beside game. The path ../game/y
    // even leads back inside and must still be refused.
    ASSERT_EQ(::mkdir("game/a", 0755), 0);
    const std::string install = folder + "/game";
    for (const char* path : {"../x", "/abs", "a/../../x", "a\\b", "C:x", "a//b", "../game/y"})
    {
        SCOPED_TRACE(path);
        Fm3::Updater().errorText.clear();
        // The harmless ok.txt comes first, so the tree also shows whether anything was written
        // before the bad path was met. The archive is stored before the listing is taken and so
        // belongs to it.
        Store("evil.gar", "evil.gar", {{"ok.txt", "fine"}, {path, "escaped"}});
        const std::vector<std::string> before = Tree(".");
        // The archive lies in the current folder and the install folder is game below it, so one
        // listing covers both the inside and the neighbours.
        EXPECT_FALSE(Fm3::InstallLocalArchive("evil.gar", install));
        EXPECT_EQ(ErrorText(), "Bad Archive Header\nArchive: evil.gar");
        EXPECT_EQ(Tree("."), before);
        // Lies outside the listed tree and needs a check of its own.
        EXPECT_FALSE(UpdaterTest::Exists("/abs"));
    }
}

// No release list is passed here, so the file inside d cannot count as the game's and d has to
// stay. Since the files go in together or not at all, a.txt keeps its old text too.
TEST_F(LocalArchiveTest, FileThatCannotBeReplacedLeavesNoTemporaryFile)
{
    ASSERT_EQ(::mkdir("d", 0755), 0);
    ASSERT_TRUE(WriteFileText("d/inside", "keeps the folder from being replaced"));
    ASSERT_TRUE(WriteFileText("a.txt", "old"));
    Store("release.gar", "release.gar", {{"d", "a file where a folder is"}, {"a.txt", "new"}});
    const std::vector<std::string> before = Tree(".");

    EXPECT_FALSE(Fm3::InstallLocalArchive("release.gar"));
    EXPECT_EQ(
        ErrorText(),
        "fail file update\nd\nd is a folder that holds files that are not the game's\nArchive: release.gar");
    EXPECT_EQ(Tree("."), before);
    EXPECT_EQ(ReadFileText("a.txt"), "old");
}

} // namespace

namespace
{

TEST_F(LocalArchiveTest, UpdaterStartedWithInstallAppliesTheArchive)
{
    Store("release.gar", "release.gar", {{"data/a.txt", "alpha\n"}});
    // The mode is read from the configuration file.
    ASSERT_TRUE(Fm3::WriteUpdaterConfig("config.bin",
                                        Fm3::String("-game a -edition b -language c -install release.gar")));
    // Holds no switches, so -install can only come from config.bin.
    Fm3::String commandLine("updater");
    EXPECT_EQ(Fm3::UpdaterMain(nullptr, 1, commandLine, nullptr), 0) << ReadFileText("updater.log");
    EXPECT_EQ(ReadFileText("data/a.txt"), ScrambledWith("data/a.txt", "alpha\n"));

    // UpdaterMain runs a second time in the same process, so the state of the first run is reset
    // before it.
    ResetState();
    ASSERT_EQ(::mkdir("sub", 0755), 0);
    // Keyed by its bare name but opened with its folder in front, so reading it fails and the
    // updater returns 4 instead of 0.
    Store("sub/other.gar", "other.gar", {{"data/b.txt", "beta\n"}});
    ASSERT_TRUE(Fm3::WriteUpdaterConfig(
        "config.bin", Fm3::String("-game a -edition b -language c -install sub/other.gar")));
    EXPECT_EQ(Fm3::UpdaterMain(nullptr, 1, commandLine, nullptr), 4);
    // The reader's own error, after the time stamp ("MM/DD/YY HH:MM:SS ")
    // without a stale system error in front.
    const std::string log = ReadFileText("updater.log");
    const std::size_t shown = log.find(" LastErrorMessage()\r\n");
    ASSERT_NE(shown, std::string::npos) << log;
    const std::string expected = "Bad Magic Bytes\nArchive: sub/other.gar\r\n";
    // The 21 is the length of " LastErrorMessage()\r\n" and the 18 that of the time stamp opening
    // the next line. With shown at 100, that line starts at 121 and its text at 139, where the
    // reader's message must begin at once.
    EXPECT_EQ(log.substr(shown + 21 + 18, expected.size()), expected) << log;
    EXPECT_FALSE(UpdaterTest::Exists("data/b.txt"));
}

} // namespace
