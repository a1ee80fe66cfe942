#include "tools/updater/UpdaterTestSupport.h"
#include "tools/updater/shell/UpdaterLog.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class UpdaterLogTest : public UpdaterTest::UpdaterFolder
{
};

// A path from outside goes into the log on one line of its own making: its
// control characters (and the backslash, so that an escape cannot be faked)
// are written as escapes.
TEST_F(UpdaterLogTest, EscapedPathsNeverBeginALine)
{
    struct
    {
        std::string path;
        std::string logged;
    } const cases[] = {
        {"data/a.txt", "data/a.txt"},
        {"fake\nforged log line", "fake\\nforged log line"},
        {"a\r\n01/01/26 00:00:00 installed", "a\\r\\n01/01/26 00:00:00 installed"},
        {"a\tb", "a\\tb"},
        {"a\x1b[2Jb\x7f", "a\\x1b[2Jb\\x7f"},
        {"a\\nb", "a\\\\nb"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(Fm3::LogEscaped(row.path), row.logged) << row.logged;

    Fm3::UpdaterLog(("skip " + Fm3::LogEscaped("fake\nforged log line")).c_str());
    const std::string log = ReadFileText("updater.log");
    EXPECT_NE(log.find(" skip fake\\nforged log line\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find('\n'), log.size() - 1) << log;
}

} // namespace
