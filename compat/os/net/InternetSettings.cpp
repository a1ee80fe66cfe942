/*
 * Serves named settings as raw bytes from an installed source or, without one, from the
 * environment's proxy variables. ReadInternetSetting chooses the source, takes the value as a
 * string and copies it out only when it fits; nothing is cached between calls.
 */
#include "compat/os/net/InternetSettings.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace Fm3
{

namespace
{

std::atomic<InternetSettingSource> installedSource{nullptr};

// "host:port" of a proxy address: without "scheme://", "user:password@" and
// anything from the first '/' after the host on.
std::string ProxyHostAndPort(std::string address)
{
    const std::size_t scheme = address.find("://");
    if (scheme != std::string::npos)
        address.erase(0, scheme + 3);
    const std::size_t path = address.find('/');
    if (path != std::string::npos)
        address.erase(path);
    const std::size_t credentials = address.rfind('@');
    if (credentials != std::string::npos)
        address.erase(0, credentials + 1);
    return address;
}

bool ReadEnvironmentSetting(const char* name, std::string& value)
{
    const char* proxy = std::getenv("http_proxy");
    if (!proxy || !*proxy)
        proxy = std::getenv("HTTP_PROXY");
    if (!proxy || !*proxy)
        return false;
    if (std::strcmp(name, "ProxyEnable") == 0)
    {
        // The length is passed because the zero bytes would otherwise end the text after the first
        // byte.
        value.assign("\x01\x00\x00\x00", 4);
        return true;
    }
    if (std::strcmp(name, "ProxyServer") == 0)
    {
        const std::string address = ProxyHostAndPort(proxy);
        if (address.empty())
            return false;
        value = "http=" + address;
        return true;
    }
    return false;
}

} // namespace

bool ReadInternetSetting(const char* name, char* buffer, std::uint32_t& size)
{
    if (!name || !buffer)
        return false;
    const InternetSettingSource source = installedSource.load();
    std::string value;
    if (!(source ? source(name, value) : ReadEnvironmentSetting(name, value)))
        return false;
    // On failure size is left as it was and does not tell the length needed.
    if (value.size() > size)
        return false;
    std::memcpy(buffer, value.data(), value.size());
    size = static_cast<std::uint32_t>(value.size());
    return true;
}

void SetInternetSettingSource(InternetSettingSource source)
{
    installedSource.store(source);
}

} // namespace Fm3
