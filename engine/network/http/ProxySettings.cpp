#include "engine/network/http/ProxySettings.h"

#include "compat/os/net/InternetSettings.h"

#include <cstdlib>

namespace Fm3
{

namespace
{

constexpr std::uint32_t ValueSize = 4096;
constexpr int DefaultProxyPort = 8080;

// The setting as a NUL-terminated text in a buffer of ValueSize bytes.
bool ReadSetting(const char* name, char (&buffer)[ValueSize])
{
    for (char& c : buffer)
        c = '\0';
    std::uint32_t size = ValueSize - 1;
    return ReadInternetSetting(name, buffer, size);
}

// The address of the first "http" entry of a list such as
// "ftp=a:21;http=p:3128", or an empty text.
String FindHttpEntry(const String& list)
{
    for (int i = 0;; ++i)
    {
        const String entry = GetProxyField(list, i, ';');
        if (entry.GetLength() == 0)
            return String();
        // Schemes are compared in small letters.
        if (GetProxyField(entry, 0, '=').ToLower() == String("http"))
            return GetProxyField(entry, 1, '=');
    }
}

} // namespace

String GetProxyField(const String& text, int index, char separator)
{
    const String cut = text + String(1, &separator);
    int start = 0;
    for (int field = 0; field < index; ++field)
    {
        const int end = cut.FindChar(separator, start);
        if (end < 0)
            return String();
        start = end + 1;
    }
    const int end = cut.FindChar(separator, start);
    if (end < 0)
        return String();
    return String(end - start, cut.GetText() + start);
}

bool ReadProxySettings(String& host, int& port)
{
    host = String();
    port = 0;

    char value[ValueSize];
    if (!ReadSetting("ProxyEnable", value) || value[0] == '\0')
        return false;
    if (!ReadSetting("ProxyServer", value))
        return true;

    String text(value);
    if (text.FindChar('=') >= 0)
        text = FindHttpEntry(text);
    if (text.GetLength() > 0 && text.FindChar(':') < 0)
    {
        host = text;
        port = DefaultProxyPort;
    }
    else
    {
        host = GetProxyField(text, 0, ':');
        port = std::atoi(GetProxyField(text, 1, ':').GetText());
    }
    return true;
}

} // namespace Fm3
