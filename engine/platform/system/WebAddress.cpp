/*
 * Checks that a text is a web address and hands it to a replaceable starter, by default the one
 * that spawns xdg-open. OpenWebAddress is the way in: it logs the text, refuses it unless
 * IsWebAddress agrees, and only then calls the starter, which therefore does no check of its own.
 */
#include "engine/platform/system/WebAddress.h"

#include "compat/os/ChildProcess.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/StartupReport.h"

#include <atomic>
#include <cerrno>

namespace Fm3
{

namespace
{

bool StartDesktopOpener(const std::string& address)
{
    int error = 0;
    ChildProcess* child = ChildProcess::SpawnDetached({"xdg-open", address}, error);
    if (!child && error == ENOENT)
    {
        // The player is told, also when nobody reads the log, what to open
        // by hand.
        Log::Error("open url: no program to open web addresses (xdg-open) is installed");
        ReportStartupProblem("no program to open web addresses (xdg-open) is installed; open %s yourself",
                             address.c_str());
        return false;
    }
    if (!child)
    {
        Log::Error("open url: could not start xdg-open (%lu)", static_cast<unsigned long>(error));
        ReportStartupProblem("could not start xdg-open (%lu) for %s", static_cast<unsigned long>(error),
                             address.c_str());
        return false;
    }
    // The opener runs on by itself.
    delete child;
    return true;
}

// Atomic, so that a replacement by one thread and a call from another do not race.
std::atomic<WebAddressStarter> starter{StartDesktopOpener};

} // namespace

bool IsWebAddress(const std::string& address)
{
    for (const char* scheme : {"http://", "https://"})
    {
        const std::string::size_type length = std::char_traits<char>::length(scheme);
        // Something after the scheme, beginning with the host.
        if (address.size() <= length || address[length] == '/')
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
    // Null is never stored, since OpenWebAddress calls the stored pointer unchecked.
    starter.store(replacement ? replacement : StartDesktopOpener);
}

} // namespace Fm3
