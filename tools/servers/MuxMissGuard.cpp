#include "tools/servers/MuxMissGuard.h"

#include <algorithm>

namespace Fm3
{

bool MuxMissGuard::Allows(std::uint32_t address, Clock::time_point now)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto found = entries.find(address);
    return found == entries.end() || now >= found->second.shutUntil;
}

void MuxMissGuard::Missed(std::uint32_t address, Clock::time_point now)
{
    std::lock_guard<std::mutex> guard(lock);
    auto found = entries.find(address);
    if (found == entries.end())
    {
        if (entries.size() >= MaxAddresses)
        {
            const auto oldest = std::min_element(entries.begin(), entries.end(), [](const auto& a, const auto& b)
                                                 { return a.second.since < b.second.since; });
            entries.erase(oldest);
        }
        found = entries.emplace(address, Entry{0, now, Clock::time_point{}}).first;
    }
    Entry& entry = found->second;
    if (now - entry.since >= Window)
    {
        entry.misses = 0;
        entry.since = now;
    }
    if (++entry.misses >= MaxMisses)
    {
        entry.shutUntil = now + ShutOut;
        entry.misses = 0;
        entry.since = now;
    }
}

} // namespace Fm3
