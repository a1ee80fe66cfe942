/*
 * Hands out settings fixed at build time through macros, each of which falls back to an empty
 * string when the build does not define it. Three of them can be replaced at run time by a test,
 * and the getters then return the test's value until it is taken back.
 */
#include "tools/updater/key/BuildSettings.h"

#include <cstdlib>
#include <optional>
#include <string>

#ifndef FM_UPDATE_KEY
#define FM_UPDATE_KEY ""
#endif
#ifndef FM_UPDATE_HOST
#define FM_UPDATE_HOST ""
#endif
#ifndef FM_BUGREPORT_ADDRESS
#define FM_BUGREPORT_ADDRESS ""
#endif
#ifndef FM_CRASH_DIGEST_PREFIX
#define FM_CRASH_DIGEST_PREFIX ""
#endif

namespace Fm3
{

namespace
{

// A test's value, when one was given.
struct Setting
{
    // The pointer to a given value holds only until the next Set.
    const char* Get(const char* built) const { return given ? given->c_str() : built; }

    void Set(const char* value)
    {
        // Null returns to the built value, while an empty string counts as given.
        if (value)
            given = value;
        else
            given.reset();
    }

    std::optional<std::string> given;
};

Setting updateKey;
Setting updateHost;
Setting crashDigestPrefix;

} // namespace

const char* GetBuiltInUpdateKey()
{
    return updateKey.Get(FM_UPDATE_KEY);
}

const char* GetUpdateHost()
{
    return updateHost.Get(FM_UPDATE_HOST);
}

void SplitUpdateHost(const char* setting, std::string& host, int& port)
{
    host = setting ? setting : "";
    port = 80;
    // "host:8080" gives "host" and 8080; without a colon the port stays 80.
    const std::size_t colon = host.rfind(':');
    if (colon == std::string::npos)
        return;
    port = std::atoi(host.c_str() + colon + 1);
    host.resize(colon);
}

const char* GetDefaultBugReportAddress()
{
    return FM_BUGREPORT_ADDRESS;
}

const char* GetCrashDigestPrefix()
{
    return crashDigestPrefix.Get(FM_CRASH_DIGEST_PREFIX);
}

void SetUpdateKeyForTests(const char* value)
{
    updateKey.Set(value);
}

void SetUpdateHostForTests(const char* value)
{
    updateHost.Set(value);
}

void SetCrashDigestPrefixForTests(const char* value)
{
    crashDigestPrefix.Set(value);
}

} // namespace Fm3
