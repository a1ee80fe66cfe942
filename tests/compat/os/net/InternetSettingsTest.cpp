#include "compat/os/net/InternetSettings.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

using namespace Fm3;

namespace
{

std::string Read(const char* name, bool& found)
{
    char buffer[4096];
    std::uint32_t size = sizeof buffer;
    found = ReadInternetSetting(name, buffer, size);
    return found ? std::string(buffer, size) : std::string();
}

class InternetSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        unsetenv("http_proxy");
        unsetenv("HTTP_PROXY");
    }
    void TearDown() override { SetUp(); }
};

TEST_F(InternetSettingsTest, ProxyEnvironmentBecomesTheProxySettings)
{
    const struct
    {
        const char* lower;
        const char* upper;
        const char* server; // null: no settings at all
    } cases[] = {
        {"http://user:secret@proxy.local:3128/", nullptr, "http=proxy.local:3128"},
        {"proxy.local:8000", nullptr, "http=proxy.local:8000"},
        {"http://bare.host", nullptr, "http=bare.host"},
        {nullptr, "http://upper.host:81", "http=upper.host:81"},
        {"http://lower.host:82", "http://upper.host:81", "http=lower.host:82"},
        {"", nullptr, nullptr},
        {nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases)
    {
        SetUp();
        if (c.lower)
            setenv("http_proxy", c.lower, 1);
        if (c.upper)
            setenv("HTTP_PROXY", c.upper, 1);
        bool found = false;
        const std::string enable = Read("ProxyEnable", found);
        EXPECT_EQ(found, c.server != nullptr) << (c.lower ? c.lower : "-");
        EXPECT_EQ(enable, c.server ? std::string("\x01\x00\x00\x00", 4) : std::string());
        const std::string server = Read("ProxyServer", found);
        EXPECT_EQ(found, c.server != nullptr);
        EXPECT_EQ(server, c.server ? c.server : "");
    }
}

TEST_F(InternetSettingsTest, ValuesThatDoNotFitAreNotRead)
{
    setenv("http_proxy", "http://proxy.local:3128", 1);
    char buffer[8];
    std::uint32_t size = sizeof buffer;
    EXPECT_FALSE(ReadInternetSetting("ProxyServer", buffer, size));
    size = sizeof buffer;
    EXPECT_TRUE(ReadInternetSetting("ProxyEnable", buffer, size));
    EXPECT_EQ(size, 4u);
    size = sizeof buffer;
    EXPECT_FALSE(ReadInternetSetting("AutoConfigURL", buffer, size));
}

} // namespace
