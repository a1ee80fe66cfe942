// The release and hash modes of the updater program: what they print, what
// they store and their exit codes.
#include "tools/updater/UpdaterTestSupport.h"
#include "tools/updater/release/ReleaseTestSupport.h"

#include "engine/foundation/codec/Md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Fm3;
using UpdaterTest::RunProgram;
using UpdaterTest::Utf16;

// Runs the updater program as a separate process on small game folders and checks its printed
// text, its exit code and the files it leaves. A typical test writes the game, the folder "out"
// and an old version file "r0", passes the list from ReleaseArguments to RunProgram, then reads
// back "r1", "r1.hashes" and "updater.log". Names without a folder are used by the test and the
// program alike, so both must work in the fixture's folder. The game, "out" and "r0" have to exist
// before a run that is expected to succeed, which ends with 0; a refused release ends with 4.
class ReleaseProgram : public UpdaterTest::UpdaterFolder
{
protected:
    // Gives a full command line in which every option is directly followed by its value. Tests
    // rely on that pairing: they find an option by name and change, erase or drop the element
    // behind it. Only the old hash list varies between callers.
    std::vector<std::string> ReleaseArguments(const std::string& oldHashes)
    {
        // "game" and "out" are given without a closing '/', so each release run also covers the
        // program adding it.
        return {"-release",     "1",   "-game",        "alpha",     "-edition",    "de",
                "-language",    "en",  "-old_version", "r0",        "-old_hashes", oldHashes,
                "-new_version", "r1",  "-new_hashes",  "r1.hashes", "-source",     "game",
                "-target",      "out", "-tag",         "rel",       "-url",        "host/live/de"};
    }
};

TEST_F(ReleaseProgram, PrintsTheVersionHashOfTheNewVersionFileAndEndsWithZero)
{
    ASSERT_TRUE(ReleaseTest::WriteGame(folder + "/game/", {{"data/a.txt", "one\n"}}));
    ASSERT_EQ(::mkdir("out", 0755), 0);
    // The smallest old version file: five lines, the last two empty, and no packet blocks. Its
    // third line, "3", is the number the new version file counts on from.
    ASSERT_TRUE(WriteFileText("r0", "MagicVersionFile\r\n" + std::string(64, 'a') +
                                        " host/updater\r\n3\r\n\r\n\r\n"));

    // No configuration: the release mode reads the command line; the
    // folders gain their '/'. (An empty value cannot be given on the command
    // line; an old hash list that is not there counts as empty, every file
    // as changed.)
    const UpdaterTest::Run run = RunProgram(UPDATER_PROGRAM, ReleaseArguments("none.hashes"), folder);
    EXPECT_EQ(run.exitCode, 0);
    const std::string text = ReadFileText("r1");
    // The hash is taken over the bytes of "r1" as stored, and the whole output is compared, so an
    // additional line printed by the program would fail here.
    EXPECT_EQ(run.output, Utf16("versionhash r1 " +
                                std::string(ComputeKeyedMd5Hex(text.data(), text.size()).GetText()) + "\n"));
    // Index 2 is the third line: the old file's 3 becomes 4 when a release follows an earlier one.
    EXPECT_EQ(ReleaseTest::CrLfLines(text)[2], "4");
    EXPECT_EQ(ReleaseTest::PacketsOf(text).front().files, std::vector<std::string>{"data/a.txt"});
    EXPECT_TRUE(UpdaterTest::Exists("out/rel_patch.gar"));
    EXPECT_NE(ReadFileText("updater.log").find(" bad config file ignored.\r\n"), std::string::npos);

    // A faulty old hash list stops the release with an error: exit code 4,
    // the message in the log.
    ASSERT_TRUE(WriteFileText("bad.hashes", "0123 data/a.txt\r\nabcd\r\n"));
    const UpdaterTest::Run failed = RunProgram(UPDATER_PROGRAM, ReleaseArguments("bad.hashes"), folder);
    EXPECT_EQ(failed.exitCode, 4);
    EXPECT_EQ(failed.output.find(Utf16("versionhash")), std::string::npos);
    EXPECT_NE(ReadFileText("updater.log")
                  .find("Syntax Error: no filename found in old_hashes 'bad.hashes' at line 2"),
              std::string::npos)
        << ReadFileText("updater.log");
}

// The updater's own files in the game folder stay out of the release, each
// with a line before the version hash.
TEST_F(ReleaseProgram, SaysOfEachOwnFileOfTheUpdaterThatItIsLeftOut)
{
    // These files lie inside "game", apart from the "updater.log" that the run itself writes one
    // folder higher and that the failure messages read.
    ASSERT_TRUE(ReleaseTest::WriteGame(folder + "/game/", {{"data/a.txt", "one\n"},
                                                           {"config.bin", "-game alpha"},
                                                           {"updater", "ELF", true},
                                                           {"updater.log", "log"}}));
    ASSERT_EQ(::mkdir("out", 0755), 0);
    ASSERT_TRUE(WriteFileText("r0", "MagicVersionFile\r\n" + std::string(64, 'a') +
                                        " host/updater\r\n3\r\n\r\n\r\n"));
    const UpdaterTest::Run run = RunProgram(UPDATER_PROGRAM, ReleaseArguments("none.hashes"), folder);
    EXPECT_EQ(run.exitCode, 0) << ReadFileText("updater.log");
    const std::string text = ReadFileText("r1");
    EXPECT_EQ(run.output, Utf16("left out config.bin: the updater keeps it for itself\n"
                                "left out updater: the updater keeps it for itself\n"
                                "left out updater.log: the updater keeps it for itself\n"
                                "versionhash r1 " +
                                std::string(ComputeKeyedMd5Hex(text.data(), text.size()).GetText()) + "\n"));
    EXPECT_EQ(ReleaseTest::PacketsOf(text).front().files, std::vector<std::string>{"data/a.txt"});
    // One line means that the three files are absent from the new hash list too, not just from the
    // packets.
    EXPECT_EQ(ReleaseTest::CrLfLines(ReadFileText("r1.hashes")).size(), 1u);
}

TEST_F(ReleaseProgram, OldHashesWithoutValueAsksForTheFirstRelease)
{
    ASSERT_TRUE(ReleaseTest::WriteGame(folder + "/game/", {{"data/a.txt", "one\n"}, {"game", "program"}}));
    ASSERT_EQ(::mkdir("out", 0755), 0);
    ASSERT_TRUE(WriteFileText("r0", "MagicVersionFile\r\n" + std::string(64, 'a') +
                                        " host/updater\r\n3\r\n\r\n\r\n"));
    std::vector<std::string> followed = ReleaseArguments("");
    // With the value erased, "-old_hashes" stands directly before "-new_version". The program must
    // see an option without a value there and not take the next option's name for a file name.
    const auto value = std::find(followed.begin(), followed.end(), "-old_hashes") + 1;
    followed.erase(value);
    std::vector<std::string> last = followed;
    // The second form moves the option to the very end, where nothing follows it at all.
    last.erase(std::find(last.begin(), last.end(), "-old_hashes"));
    last.push_back("-old_hashes");
    for (const auto& arguments : {followed, last})
    {
        const UpdaterTest::Run run = RunProgram(UPDATER_PROGRAM, arguments, folder);
        EXPECT_EQ(run.exitCode, 0) << ReadFileText("updater.log");
        const std::string text = ReadFileText("r1");
        const std::vector<std::string> lines = ReleaseTest::CrLfLines(text);
        ASSERT_GT(lines.size(), 4u) << text;
        // A first release starts at 0 although "r0" says 3, and its fourth line is empty. The size
        // check before this keeps both indexes valid.
        EXPECT_EQ(lines[2], "0");
        EXPECT_EQ(lines[3], "");
        const auto packets = ReleaseTest::PacketsOf(text);
        ASSERT_EQ(packets.size(), 2u) << text;
        // With no earlier release there is nothing to patch, so the first block lists no files,
        // while the second carries the whole game.
        EXPECT_TRUE(packets[0].files.empty());
        EXPECT_EQ(packets[1].files, (std::vector<std::string>{"data/a.txt", "game"}));
    }

    // Without the option at all the release is refused.
    std::vector<std::string> without = last;
    // The last element of this list is "-old_hashes" itself, so removing it leaves the other pairs
    // whole. An option without a value and a missing option are thus different requests.
    without.pop_back();
    EXPECT_EQ(RunProgram(UPDATER_PROGRAM, without, folder).exitCode, 4);
}

// A link in the game folder stops the release, named in the log, unless
// "-follow_links" asks for what it leads to.
TEST_F(ReleaseProgram, ALinkInTheGameFolderStopsTheReleaseUnlessLinksAreFollowed)
{
    ASSERT_TRUE(ReleaseTest::WriteGame(folder + "/game/", {{"data/a.txt", "one\n"}}));
    ASSERT_TRUE(WriteFileText("outside.txt", "outside\n"));
    // The link holds a full path because a relative one would be resolved from "game", where
    // "outside.txt" does not exist.
    ASSERT_EQ(::symlink((folder + "/outside.txt").c_str(), "game/leak.txt"), 0);
    ASSERT_EQ(::mkdir("out", 0755), 0);
    ASSERT_TRUE(WriteFileText("r0", "MagicVersionFile\r\n" + std::string(64, 'a') +
                                        " host/updater\r\n3\r\n\r\n\r\n"));
    const UpdaterTest::Run refused = RunProgram(UPDATER_PROGRAM, ReleaseArguments("none.hashes"), folder);
    EXPECT_EQ(refused.exitCode, 4);
    // No run has succeeded in this folder yet, so a file "r1" could only come from the refused
    // one.
    EXPECT_FALSE(UpdaterTest::Exists("r1"));
    EXPECT_NE(ReadFileText("updater.log").find("File Error: 'leak.txt' is a symbolic link"),
              std::string::npos)
        << ReadFileText("updater.log");

    std::vector<std::string> arguments = ReleaseArguments("none.hashes");
    arguments.insert(arguments.end(), {"-follow_links", "1"});
    const UpdaterTest::Run run = RunProgram(UPDATER_PROGRAM, arguments, folder);
    EXPECT_EQ(run.exitCode, 0) << ReadFileText("updater.log");
    // Once followed, the link is listed under its own path in the game folder, not under that of
    // the file it leads to.
    EXPECT_EQ(ReleaseTest::PacketsOf(ReadFileText("r1")).front().files,
              (std::vector<std::string>{"data/a.txt", "leak.txt"}));
}

TEST_F(ReleaseProgram, HashPrintsTheDigestWithALineEndAndStoresItWithout)
{
    const std::string bytes = ReleaseTest::Noise(10000, 7);
    ASSERT_TRUE(WriteFileText("file", bytes));
    // The expected digest comes from the bytes in memory, the program's from the file on disk.
    const std::string hex = DigestToHex(Sha256Buffer(bytes.data(), bytes.size())).GetText();
    const UpdaterTest::Run run = RunProgram(UPDATER_PROGRAM, {"-hash", "file"}, folder);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, Utf16(hex + "\n"));
    // The stored digest is plain text, unlike the printed one, which is compared as UTF-16.
    // Equality with the bare digits shows that no line end follows them.
    EXPECT_EQ(ReadFileText("updater.hash"), hex);
}

// Input that would leave a broken release is refused with a line in the log
// and a failing exit code before anything is written: the old files stay as
// they were, no archive, hash list or version text is made.
TEST_F(ReleaseProgram, BadInputIsRefusedBeforeAnythingIsWritten)
{
    // One faulty command line, made by changing values in the valid list or by dropping one
    // option, and the log text it must cause.
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::string, std::string>> changed; // option, value
        const char* line;
        const char* dropped = nullptr; // an option left out, with its value
    };
    // The log is searched for a part of its text, so expected lines that stop before the closing
    // quote accept whatever follows the path. No two cases share a line, so a match cannot stem
    // from an earlier case. The folder names show the added '/': "nowhere" is reported as
    // 'nowhere/'. The path "./game/../r0" leads to "r0" again, so comparing the two names as text
    // would not be enough.
    const Case cases[] = {
        {"no source folder named", {}, "release: the option -source is missing", "-source"},
        {"no target folder named", {}, "release: the option -target is missing", "-target"},
        {"a source folder that is not there",
         {{"-source", "nowhere"}},
         "File Error: the source folder 'nowhere/' cannot be read"},
        {"a source that is a file",
         {{"-source", "r0"}},
         "File Error: the source folder 'r0/' cannot be read"},
        {"the old version file as the new one",
         {{"-new_version", "r0"}},
         "File Error: old_version and new_version are the same file 'r0'"},
        {"the old version file as the new one by another name",
         {{"-new_version", "./game/../r0"}},
         "File Error: old_version and new_version are the same file './game/../r0'"},
        {"a target folder that is not there",
         {{"-target", "missing"}},
         "File Error: the target folder 'missing/' cannot be written"},
        {"a target that is a file",
         {{"-target", "r0"}},
         "File Error: the target folder 'r0/' cannot be written"},
        {"a new version file in a folder that is not there",
         {{"-new_version", "missing/r1"}},
         "File Error: Could not write to new_version 'missing/r1"},
        {"a new hash list that is a folder",
         {{"-new_hashes", "out"}},
         "File Error: Could not write to new_hashes 'out"},
    };
    const std::string seed = "MagicVersionFile\r\n" + std::string(64, 'a') + " host/updater\r\n3\r\n\r\n\r\n";
    ASSERT_TRUE(ReleaseTest::WriteGame(folder + "/game/", {{"data/a.txt", "one\n"}}));
    ASSERT_EQ(::mkdir("out", 0755), 0);
    // Here the old hash list exists, so the loop can check that its bytes survive each refusal.
    ASSERT_TRUE(WriteFileText("old.hashes", std::string(64, '0') + " data/a.txt\r\n"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Several cases point an output or a folder at "r0", so it is written anew to start every
        // case from the same bytes.
        ASSERT_TRUE(WriteFileText("r0", seed));
        std::vector<std::string> arguments = ReleaseArguments("old.hashes");
        // An option named here must occur in ReleaseArguments, as the element behind the one found
        // is overwritten without a check.
        for (const auto& [option, value] : c.changed)
            *(std::find(arguments.begin(), arguments.end(), option) + 1) = value;
        if (c.dropped)
        {
            const auto at = std::find(arguments.begin(), arguments.end(), c.dropped);
            // Option and value go together; a value left behind would stand in the list without
            // its option.
            arguments.erase(at, at + 2);
        }
        const UpdaterTest::Run run = RunProgram(UPDATER_PROGRAM, arguments, folder);
        EXPECT_EQ(run.exitCode, 4);
        EXPECT_EQ(run.output.find(Utf16("versionhash")), std::string::npos);
        EXPECT_NE(ReadFileText("updater.log").find(c.line), std::string::npos) << ReadFileText("updater.log");
        EXPECT_EQ(ReadFileText("r0"), seed);
        EXPECT_EQ(ReadFileText("old.hashes"), std::string(64, '0') + " data/a.txt\r\n");
        EXPECT_FALSE(UpdaterTest::Exists("r1"));
        EXPECT_FALSE(UpdaterTest::Exists("r1.hashes"));
        // "ls -A" also lists hidden names, so even a dot file left in "out" makes the test command
        // fail. The folder is not emptied between cases, so whatever one case leaves there fails
        // the later ones too.
        EXPECT_EQ(std::system("test -z \"$(ls -A out)\""), 0);
    }
}
