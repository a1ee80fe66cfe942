#include "../UpdaterTestSupport.h"

#include "engine/platform/TempDirectory.h"
#include "engine/runtime/startup/CommandLine.h"
#include "tools/updater/config/UpdaterConfig.h"
#include "tools/updater/engine/AcceptedUpdate.h"

#include <string>

namespace
{

class AcceptedUpdateTest : public UpdaterTest::UpdaterFolder
{
protected:
    static std::string Config()
    {
        Fm3::String text;
        return Fm3::ReadUpdaterConfig("config.bin", text) ? std::string(text.GetText(), text.GetLength())
                                                          : "?";
    }
};

const std::string Live = "/alpha/live/de/_main.txt.bin";
const std::string TestBranch = "/alpha/test/de/_main.txt.bin";

TEST_F(AcceptedUpdateTest, RecordKeepsOneLinePerVersionPathWithItsLatestNumberAndEveryOtherOption)
{
    ASSERT_TRUE(
        Fm3::WriteUpdaterConfig("config.bin", Fm3::String("-game alpha\n-edition de\n-installation a/b+==")));
    ASSERT_TRUE(Fm3::RecordAcceptedUpdate("config.bin", Live, 41));
    EXPECT_EQ(Config(), "-game alpha\n-edition de\n-installation a/b+==\n-acceptedupdate " + Live + "=41");
    ASSERT_TRUE(Fm3::RecordAcceptedUpdate("config.bin", TestBranch, 7));
    ASSERT_TRUE(Fm3::RecordAcceptedUpdate("config.bin", Live, 42));
    EXPECT_EQ(Config(), "-game alpha\n-edition de\n-installation a/b+==\n-acceptedupdate " + TestBranch +
                            "=7\n-acceptedupdate " + Live + "=42");

    Fm3::CommandLine options(("\"updater\"\n" + Config()).c_str());
    EXPECT_EQ(Fm3::ReadAcceptedUpdate(options, Live), 42);
    EXPECT_EQ(Fm3::ReadAcceptedUpdate(options, TestBranch), 7);
    // A path that merely begins like another has no number.
    EXPECT_EQ(Fm3::ReadAcceptedUpdate(options, "/alpha/live/de/_main"), -1);
    EXPECT_EQ(Fm3::ReadAcceptedUpdate(options, "/alpha/live/de/_maps.txt.bin"), -1);
}

// A file of an earlier updater holds one "-updatenumber" for every path: it
// stays when one path's number is recorded, so that the other paths keep
// their protection against a replayed older file, and beside a path's own
// entry the higher of the two counts.
TEST_F(AcceptedUpdateTest, AnOldSingleNumberStaysForEveryPathWhenOnePathsNumberIsRecorded)
{
    ASSERT_TRUE(
        Fm3::WriteUpdaterConfig("config.bin", Fm3::String("-game alpha -edition de\n-updatenumber 40")));
    {
        Fm3::CommandLine options(("\"updater\"\n" + Config()).c_str());
        EXPECT_EQ(Fm3::ReadAcceptedUpdate(options, Live), 40);
        EXPECT_EQ(Fm3::ReadAcceptedUpdate(options, TestBranch), 40);
    }
    ASSERT_TRUE(Fm3::RecordAcceptedUpdate("config.bin", Live, 42));
    EXPECT_EQ(Config(), "-game alpha -edition de\n-updatenumber 40\n-acceptedupdate " + Live + "=42");
    {
        Fm3::CommandLine options(("\"updater\"\n" + Config()).c_str());
        EXPECT_EQ(Fm3::ReadAcceptedUpdate(options, Live), 42);
        EXPECT_EQ(Fm3::ReadAcceptedUpdate(options, TestBranch), 40);
    }
    // A lower number recorded for a path takes nothing back.
    ASSERT_TRUE(Fm3::RecordAcceptedUpdate("config.bin", TestBranch, 0));
    Fm3::CommandLine options(("\"updater\"\n" + Config()).c_str());
    EXPECT_EQ(Fm3::ReadAcceptedUpdate(options, TestBranch), 40);
    EXPECT_EQ(Fm3::ReadAcceptedUpdate(options, Live), 42);
}

// Update numbers are 64-bit: one beyond 32 bits is kept as it is. Every
// entry of the options for the path counts, the highest winning, so that one
// written among other options on a line is not hidden by a lower one, nor
// by the old single number, which counts beside a path's own entry.
TEST_F(AcceptedUpdateTest, ReadsTheHighestOfEveryRecordedNumberBeyondThirtyTwoBits)
{
    ASSERT_TRUE(Fm3::WriteUpdaterConfig("config.bin", Fm3::String("-game alpha -edition de")));
    ASSERT_TRUE(Fm3::RecordAcceptedUpdate("config.bin", Live, 5000000000LL));
    Fm3::CommandLine recorded(("\"updater\"\n" + Config()).c_str());
    EXPECT_EQ(Fm3::ReadAcceptedUpdate(recorded, Live), 5000000000LL);

    const std::string own = "-acceptedupdate " + Live + "=";
    struct
    {
        std::string options;
        std::int64_t number;
    } const cases[] = {
        {"-updatenumber 41\r\n-game alpha\r\n", 41},
        {"-updatenumber 42 -updatenumber 41", 42},
        {"-updatenumber x -updatenumber 3", 3},
        {"-updatenumber 4294967297", 4294967297LL},
        {"-updatenumber 12x", -1},
        {"-updatenumber 9999999999999999999", -1},
        {own + "41 -game alpha " + own + "42", 42},
        {own + "x " + own + "3", 3},
        {own + "12x", -1},
        {"-updatenumber 50 " + own + "42", 50},
        {"-updatenumber 1 " + own + "0", 1},
        {own + "7 -updatenumber 3", 7},
        {"-acceptedupdate " + TestBranch + "=50 -updatenumber 40", 40},
    };
    for (const auto& row : cases)
    {
        Fm3::CommandLine options(("\"updater\"\n" + row.options).c_str());
        EXPECT_EQ(Fm3::ReadAcceptedUpdate(options, Live), row.number) << row.options;
    }
}

TEST_F(AcceptedUpdateTest, NothingRecordedReadsAsNoneAndAMissingFileOrAnUnwritablePathIsNotWritten)
{
    Fm3::CommandLine options("\"updater\"\n-game alpha -installation abc");
    EXPECT_EQ(Fm3::ReadAcceptedUpdate(options, Live), -1);
    EXPECT_FALSE(Fm3::RecordAcceptedUpdate("config.bin", Live, 3));
    EXPECT_FALSE(UpdaterTest::Exists("config.bin"));

    ASSERT_TRUE(Fm3::WriteUpdaterConfig("config.bin", Fm3::String("-game alpha")));
    for (const char* path : {"", "/a b/_main.txt.bin", "/a=b/_main.txt.bin", "/a\"b/_main.txt.bin"})
        EXPECT_FALSE(Fm3::RecordAcceptedUpdate("config.bin", path, 3)) << path;
    EXPECT_EQ(Config(), "-game alpha");
}

} // namespace
