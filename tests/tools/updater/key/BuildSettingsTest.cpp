/*
 * Runs a table of update host settings through SplitUpdateHost and checks that a missing port
 * comes out as 80.
 */
#include "tools/updater/key/BuildSettings.h"

#include <gtest/gtest.h>

#include <string>

using namespace Fm3;

TEST(BuildSettings, TheUpdateHostSettingNamesItsPortOrPort80)
{
    struct Case
    {
        const char* setting;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"updates.example", "updates.example", 80},
        {"127.0.0.1:8001", "127.0.0.1", 8001},
        {"", "", 80},
        {nullptr, "", 80},
    };
    for (const Case& c : cases)
    {
        // Both start at values no case expects, so an output left unset fails, for null too.
        std::string host = "before";
        int port = -1;
        SplitUpdateHost(c.setting, host, port);
        EXPECT_EQ(host, c.host) << (c.setting ? c.setting : "null");
        EXPECT_EQ(port, c.port) << (c.setting ? c.setting : "null");
    }
}
