#include "engine/platform/system/WebAddress.h"

#include "compat/os/ChildProcess.h"
#include "compat/os/ProcessInfo.h"
#include "engine/foundation/log/Log.h"

#include <atomic>
#include <cstdio>

namespace Fm3
{

namespace
{

bool StartDesktopOpener(const std::string& address)
{
    int error = 0;
    ChildProcess* child = ChildProcess::SpawnDetached({"xdg-open", address}, error);
    if (!child)
    {
        Log::Error("open url: could not start xdg-open (%lu)", static_cast<unsigned long>(error));
        // The game has ended by now: the player reads why nothing opened.
        std::fprintf(stderr, "%s: no program opens web addresses here (xdg-open): %s is not opened\n",
                     GetProgramName().c_str(), address.c_str());
        return false;
    }
    // The opener runs on by itself.
    delete child;
    return true;
}

std::atomic<WebAddressStarter> starter{StartDesktopOpener};

} // namespace

bool IsWebAddress(const std::string& address)
{
    for (const char* scheme : {"http://", "https://"})
    {
        const std::string::size_type length = std::char_traits<char>::length(scheme);
        if (address.size() <= length)
            continue;
        bool same = true;
        for (std::string::size_type i = 0; i < length && same; ++i)
        {
            char c = address[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            same = c == scheme[i];
        }
        if (same)
            return true;
    }
    return false;
}

bool OpenWebAddress(const std::string& address)
{
    Log::Info("open url: %s", address.c_str());
    if (!IsWebAddress(address))
    {
        Log::Error("open url: refused, only http and https addresses are opened");
        return false;
    }
    return starter.load()(address);
}

void SetWebAddressStarter(WebAddressStarter replacement)
{
    starter.store(replacement ? replacement : StartDesktopOpener);
}

} // namespace Fm3
