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

TEST_F(AcceptedUpdateTest, NothingRecordedReadsAsNoneAndAMissingFileIsNotWritten)
{
    Fm3::CommandLine options("\"updater\"\n-game alpha -installation abc");
    EXPECT_EQ(Fm3::ReadAcceptedUpdate(options), -1);
    EXPECT_FALSE(Fm3::RecordAcceptedUpdate("config.bin", 3));
    EXPECT_FALSE(UpdaterTest::Exists("config.bin"));
}

} // namespace
