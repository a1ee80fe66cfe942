#pragma once

#include <cstdint>
#include <string>

namespace Fm3
{

// The current user's Internet settings, read by name as raw bytes:
// "ProxyEnable" (a 32-bit little-endian number) and "ProxyServer" (a text
// such as "http=host:port", or "ftp=a:21;http=host:port", without its NUL).
//
// The system's settings come from the environment: http_proxy (else
// HTTP_PROXY), a proxy address such as "http://host:3128/", gives
// "ProxyEnable" 1 and "ProxyServer" "http=host:3128"; the scheme, any user
// name and password, and any path are left out. Without it neither value
// exists.

// Copies the value into buffer (size: in the buffer's size, out the value's
// length). False when the value does not exist or does not fit.
bool ReadInternetSetting(const char* name, char* buffer, std::uint32_t& size);

// A replacement for the system's settings: the value of a name, false when
// there is none. A null source restores the system's settings.
using InternetSettingSource = bool (*)(const char* name, std::string& value);
void SetInternetSettingSource(InternetSettingSource source);

} // namespace Fm3
