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

TEST_F(AcceptedUpdateTest, RecordKeepsOneLineWithTheLatestNumberAndEveryOtherOption)
{
    ASSERT_TRUE(
        Fm3::WriteUpdaterConfig("config.bin", Fm3::String("-game alpha\n-edition de\n-installation a/b+==")));
    ASSERT_TRUE(Fm3::RecordAcceptedUpdate("config.bin", 41));
    EXPECT_EQ(Config(), "-game alpha\n-edition de\n-installation a/b+==\n-updatenumber 41");
    ASSERT_TRUE(Fm3::RecordAcceptedUpdate("config.bin", 42));
    EXPECT_EQ(Config(), "-game alpha\n-edition de\n-installation a/b+==\n-updatenumber 42");

    Fm3::CommandLine options(("\"updater\"\n" + Config()).c_str());
    EXPECT_EQ(Fm3::ReadAcceptedUpdate(options), 42);
}

// Update numbers are 64-bit: one beyond 32 bits is kept as it is. Every
// "-updatenumber" of the options counts, the highest winning, so that one
// written among other options on a line is not hidden by a lower one.
TEST_F(AcceptedUpdateTest, ReadsTheHighestOfEveryRecordedNumberBeyondThirtyTwoBits)
{
    ASSERT_TRUE(
        Fm3::WriteUpdaterConfig("config.bin", Fm3::String("-game alpha -updatenumber 7 -edition de")));
    ASSERT_TRUE(Fm3::RecordAcceptedUpdate("config.bin", 5000000000LL));
    EXPECT_EQ(Config(), "-game alpha -updatenumber 7 -edition de\n-updatenumber 5000000000");
    Fm3::CommandLine recorded(("\"updater\"\n" + Config()).c_str());
    EXPECT_EQ(Fm3::ReadAcceptedUpdate(recorded), 5000000000LL);

    struct
    {
        const char* options;
        std::int64_t number;
    } const cases[] = {
        {"-updatenumber 41\r\n-game alpha\r\n", 41}, {"-updatenumber 42 -updatenumber 41", 42},
        {"-updatenumber 41 -updatenumber 42", 42},   {"-updatenumber x -updatenumber 3", 3},
        {"-updatenumber 4294967297", 4294967297LL},  {"-updatenumber 12x", -1},
        {"-updatenumber 9999999999999999999", -1},
    };
    for (const auto& row : cases)
    {
        Fm3::CommandLine options((std::string("\"updater\"\n") + row.options).c_str());
        EXPECT_EQ(Fm3::ReadAcceptedUpdate(options), row.number) << row.options;
    }
}

TEST_F(AcceptedUpdateTest, NothingRecordedReadsAsNoneAndAMissingFileIsNotWritten)
{
    Fm3::CommandLine options("\"updater\"\n-game alpha -installation abc");
    EXPECT_EQ(Fm3::ReadAcceptedUpdate(options), -1);
    EXPECT_FALSE(Fm3::RecordAcceptedUpdate("config.bin", 3));
    EXPECT_FALSE(UpdaterTest::Exists("config.bin"));
}

} // namespace
