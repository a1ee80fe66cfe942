/*
 * Keeps stamped positions in a list and looks up the position that holds at a given stamp. Adding
 * also notes whether the stamps still rise strictly. While they do, a lookup tries a direct index
 * and then a binary search; otherwise it scans the whole list.
 */
#include "engine/scene/graph/TimeTracker.h"

#include "engine/foundation/log/Log.h"

#include <cstdint>

namespace Fm3
{

namespace
{

void WarnEarlier()
{
    Log::Warning("Time Tracker Warning: Requested time stamp which occured earlier as the first saved one.");
}

void WarnLater()
{
    Log::Warning("Time Tracker Warning: Requested time stamp which occured later as the last saved one.");
}

} // namespace

TimeTracker::TimeTracker() : records(1024, 1024), ascending(true)
{
}

void TimeTracker::Add(int stamp, const Vector3f& position)
{
    const int count = records.GetQuantity();
    // Comparing with the last record is enough while the order holds; a repeated stamp breaks it
    // too, and only Clear restores it.
    if (count > 0 && records[count - 1].stamp >= stamp)
        ascending = false;
    records.Append(Record{stamp, position});
}

void TimeTracker::Clear()
{
    records.RemoveAll();
    ascending = true;
}

Vector3f TimeTracker::GetPosition(int stamp) const
{
    const int count = records.GetQuantity();
    if (count == 0)
        return Vector3f::ZERO;
    if (!ascending)
        return ScanForPosition(stamp);

    const Record* data = records.GetArray();
    if (stamp < data[0].stamp)
    {
        WarnEarlier();
        return data[0].position;
    }
    // A recording stores one record per step: the stamp's offset from the
    // first one is usually its index.
    const std::int64_t guess = static_cast<std::int64_t>(stamp) - data[0].stamp;
    // With stamps 5, 6, 8, a request for 6 hits index 1, while 8 gives index 3, past the end, and
    // falls through to the search.
    if (guess >= 0 && guess < count && data[guess].stamp == stamp)
        return data[guess].position;
    // The last record whose stamp is not above the requested one.
    int low = 0;
    int high = count - 1;
    while (low < high)
    {
        // Rounds up: with low 0 and high 1, rounding down would give 0 and low = middle would loop
        // forever.
        const int middle = low + (high - low + 1) / 2;
        if (data[middle].stamp <= stamp)
            low = middle;
        else
            high = middle - 1;
    }
    if (data[low].stamp != stamp && low == count - 1)
        WarnLater();
    return data[low].position;
}

// Needs at least one record, which GetPosition ensures, since smallest starts at index 0.
Vector3f TimeTracker::ScanForPosition(int stamp) const
{
    const int count = records.GetQuantity();
    const Record* data = records.GetArray();
    int smallest = 0;
    int below = -1; // the first record of the largest stamp below the requested one
    for (int i = 0; i < count; ++i)
    {
        if (data[i].stamp == stamp)
            return data[i].position;
        if (data[i].stamp < data[smallest].stamp)
            smallest = i;
        if (data[i].stamp < stamp && (below < 0 || data[i].stamp > data[below].stamp))
            below = i;
    }
    // An equal stamp has already returned, so here every record lies after the requested stamp.
    if (below < 0)
    {
        WarnEarlier();
        return data[smallest].position;
    }
    const int following = below + 1 < count ? below + 1 : 0;
    if (data[following].stamp < stamp)
        WarnLater();
    return data[below].position;
}

} // namespace Fm3
