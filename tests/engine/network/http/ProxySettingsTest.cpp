/*
 * Checks how the proxy settings are read and how their text is split into fields. Each table case
 * is served to ReadProxySettings through an injected setting source, which finds the running case
 * through a shared pointer. The returned flag, host and port are then compared with the case. A
 * second test calls the field splitter directly, without any settings.
 */
#include "compat/os/net/InternetSettings.h"
#include "engine/network/http/ProxySettings.h"

#include <gtest/gtest.h>
#include <string>

using namespace Fm3;

namespace
{

struct ProxyCase
{
    const char* name;
    const char* enable;    // null: no "ProxyEnable"; else its four bytes
    const char* server;    // null: no "ProxyServer"
    bool expectedEnabled;
    const char* expectedHost;
    int expectedPort;
};

void PrintTo(const ProxyCase& c, std::ostream* out)
{
    *out << c.name;
}

// The source is a plain function without a context argument, so the running case reaches it
// through this pointer.
const ProxyCase* current = nullptr;

bool TableSetting(const char* name, std::string& value)
{
    const std::string key = name;
    if (key == "ProxyEnable" && current->enable)
    {
        // The length is given because the value contains zero bytes, at which a plain string
        // assignment would stop.
        value.assign(current->enable, 4);
        return true;
    }
    if (key == "ProxyServer" && current->server)
    {
        value = current->server;
        return true;
    }
    return false;
}

class ReadProxySettingsTest : public ::testing::TestWithParam<ProxyCase>
{
protected:
    void TearDown() override { SetInternetSettingSource(nullptr); }
};

TEST_P(ReadProxySettingsTest, FindsTheHttpProxy)
{
    // Set before the source is installed, since TableSetting dereferences it without a null check.
    current = &GetParam();
    SetInternetSettingSource(&TableSetting);
    // Stale values show that both outputs are overwritten, even when the proxy is disabled.
    String host("stale");
    int port = -7;
    EXPECT_EQ(ReadProxySettings(host, port), current->expectedEnabled);
    EXPECT_STREQ(host.GetText(), current->expectedHost);
    EXPECT_EQ(port, current->expectedPort);
}

const char* const On = "\x01\x00\x00\x00";
const char* const Off = "\x00\x00\x00\x00";

// The flag alone does not promise a usable proxy: "ftp=a:21;https=b:443" is enabled yet yields an
// empty host and port 0. The case names become part of the test names, so they must be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    ProxySettings, ReadProxySettingsTest,
    ::testing::Values(ProxyCase{"HttpEntryAfterAnother", On, "ftp=a:21;http=p:3128", true, "p", 3128},
                      ProxyCase{"SchemeInCapitals", On, "HTTP=p:3128", true, "p", 3128},
                      ProxyCase{"BareHostGetsPort8080", On, "p", true, "p", 8080},
                      ProxyCase{"HostAndPort", On, "proxy.local:3128", true, "proxy.local", 3128},
                      ProxyCase{"ListWithoutHttp", On, "ftp=a:21;https=b:443", true, "", 0},
                      ProxyCase{"DisabledWhateverTheServer", Off, "http=p:3128", false, "", 0},
                      ProxyCase{"NoEnableSetting", nullptr, "http=p:3128", false, "", 0},
                      ProxyCase{"EnabledWithoutServer", On, nullptr, true, "", 0}),
    [](const ::testing::TestParamInfo<ProxyCase>& info) { return std::string(info.param.name); });

// Indexes count from 0 and empty fields keep their place: in "a;;c" field 1 is empty and "c" is
// field 2. An index past the end gives an empty string.
TEST(ProxySettings, FieldsAreCutAtTheSeparator)
{
    const struct
    {
        const char* text;
        int index;
        char separator;
        const char* field;
    } cases[] = {
        {"a;b;c", 0, ';', "a"}, {"a;b;c", 2, ';', "c"}, {"a;b;c", 3, ';', ""},
        {"a;;c", 1, ';', ""},   {"", 0, ';', ""},       {"host:80:x", 1, ':', "80"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(GetProxyField(String(c.text), c.index, c.separator).GetText(), c.field)
            << c.text << " " << c.index;
}

} // namespace
