/*
 * Counts misses by address in fixed windows and remembers ended sessions, all under one lock.
 * Missed asks the ended ids first, so a late request touches no count. Ended clears old ids out
 * before it adds one.
 */
#include "tools/servers/MuxMissGuard.h"

#include <algorithm>

namespace Fm3
{

bool MuxMissGuard::Missed(std::uint32_t address, MuxSessionId id, Clock::time_point now)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto late = ended.find(id);
    // The age is tested here because expired ids stay in the map until the next Ended.
    if (late != ended.end() && now - late->second < EndedMemory)
        return true;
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
    if (now < entry.shutUntil)
        return false;
    if (now - entry.since >= Window)
    {
        entry.misses = 0;
        entry.since = now;
    }
    // Sixteen misses in a window are answered; the seventeenth starts the shut-out, and the next
    // window opens when that is over.
    if (++entry.misses > MaxMisses)
    {
        entry.shutUntil = now + ShutOut;
        entry.misses = 0;
        entry.since = now + ShutOut;
        return false;
    }
    return true;
}

void MuxMissGuard::Ended(MuxSessionId id, Clock::time_point now)
{
    std::lock_guard<std::mutex> guard(lock);
    while (!endedOrder.empty() &&
           (endedOrder.size() >= MaxEnded || now - endedOrder.front().second >= EndedMemory))
    {
        const auto known = ended.find(endedOrder.front().first);
        // An id ended twice has two queue entries; the older must not erase the newer time.
        if (known != ended.end() && known->second == endedOrder.front().second)
            ended.erase(known);
        endedOrder.pop_front();
    }
    ended[id] = now;
    endedOrder.emplace_back(id, now);
}

} // namespace Fm3
