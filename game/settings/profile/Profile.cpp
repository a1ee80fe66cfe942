/*
 * Keeps viewing statistics per advertisement in memory and mirrors them into a list below the
 * profile's XML element. The records are read once when the profile is made, grow through
 * StoreAdStatistics, and are rewritten as a whole so that ids and check values match the array
 * positions. For an upload, MarkAdStatisticsSent must come before ClearSentAdStatistics, which
 * subtracts the marked copy and leaves what was measured in between. Changes reach only the XML
 * tree here, not the file.
 */
#include "game/settings/profile/Profile.h"

#include "engine/foundation/xml/XmlValues.h"
#include "engine/runtime/app/AdStatistics.h"
#include "game/settings/stats/StatisticsCheck.h"
#include "game/settings/stats/StatisticsElements.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace ProfileAdStatistics
{

constexpr const char* ListName = "as_";
constexpr const char* RecordName = "s";
// Key parts from this value up are menu ads; lower ones are race ads, whose key comes from their
// position.
constexpr int MenuAdKeyPart = 127;
constexpr int MostImpressions = 1000;
constexpr float LongestTime = 1800.0f;

double DoubleOf(const TiXmlElement* element, const char* name)
{
    return Fm3::ParseXmlDouble(element->Attribute(name));
}

// A coordinate's whole part, as a 32-bit value (beyond it: its limit).
std::int32_t Truncated(float value)
{
    // NaN fails every comparison, and casting it or an out-of-range float to an integer is
    // undefined, so these cases are caught before the cast.
    if (std::isnan(value))
        return 0;
    // As a float this bound rounds up to 2147483648, so a value below it fits the 32-bit type.
    if (value >= 2147483647.0f)
        return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// The ad's key: a race ad's place, (z as 16 bits) * 32768 OR (x AND 65535),
// so that the same ad elsewhere on the track counts apart; a menu ad's key
// part * 32768 + 32767.
std::int32_t KeyOf(const Fm3::AdStatRecord& record)
{
    if (record.keyPart < MenuAdKeyPart)
    {
        // Masking the unsigned form gives negative coordinates a place too: -1 becomes 65535.
        const std::uint32_t x = static_cast<std::uint32_t>(Truncated(record.centreX)) & 0xFFFFu;
        const std::uint32_t z = static_cast<std::uint32_t>(Truncated(record.centreZ)) & 0xFFFFu;
        // With x 5.7 and z 2.9 this is 2 * 32768 OR 5 = 65541. The greatest result is 2147483647,
        // so a race ad's key is not negative.
        return static_cast<std::int32_t>((z * 32768u) | x);
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(record.keyPart) * 32768u + 32767u);
}

// The attribute of the share time i: "c0" to "c4".
const char* ShareName(int i)
{
    static const char* const names[] = {"c0", "c1", "c2", "c3", "c4"};
    return names[i];
}

// Both limits are inclusive, and a NaN time fails the comparisons, so it never gets into the sums.
bool Counts(const Fm3::AdStatRecord& record)
{
    return record.impressions >= 1 && record.impressions <= MostImpressions && record.time >= 0.0f &&
           record.time <= LongestTime;
}

} // namespace ProfileAdStatistics

Profile::Profile(TiXmlElement* element, const Fm3::String& name) : mName(name), mpElement(element)
{
    LoadAdStatistics();
}

Profile::~Profile() = default;

void Profile::LoadAdStatistics()
{
    using namespace ProfileAdStatistics;
    TiXmlElement* list = mpElement ? mpElement->FirstChildElement(ListName) : nullptr;
    // The loop ends at the first id that is missing; records after a gap are not read.
    for (int index = 0;; ++index)
    {
        const TiXmlElement* element = StatisticsElements::FindRecord(list, RecordName, index);
        if (!element)
            break;
        StoredAdStatistic record;
        record.tid = StatisticsElements::IntOf(element, "tid");
        record.gid = StatisticsElements::IntOf(element, "gid");
        record.aid = StatisticsElements::IntOf(element, "aid");
        record.ic = StatisticsElements::IntOf(element, "ic");
        record.tt = DoubleOf(element, "tt");
        record.ts = DoubleOf(element, "ts");
        record.rs = StatisticsElements::IntOf(element, "rs");
        record.gs = StatisticsElements::IntOf(element, "gs");
        for (int i = 0; i < 5; ++i)
            record.c[i] = DoubleOf(element, ShareName(i));
        // The check uses the id in the document, not the array position: if id 1 of 0 to 2 fails,
        // id 2 becomes position 1 and gets a new id and check value at the next write.
        if (StatisticsElements::IntOf(element, "crc") == StatisticsCheck::OfAdRecord(record, index))
            mAdStatistics.Append(record);
    }
}

void Profile::WriteAdStatistics()
{
    using namespace ProfileAdStatistics;
    if (!mpElement)
        return;
    // Takes out each list of that name, not just the first, so that no old record stays beside the
    // new ones.
    while (TiXmlElement* old = mpElement->FirstChildElement(ListName))
        mpElement->RemoveChild(old);
    TiXmlElement* list = mpElement->LinkEndChild(new TiXmlElement(ListName))->ToElement();
    for (int index = 0; index < mAdStatistics.GetQuantity(); ++index)
    {
        const StoredAdStatistic& record = mAdStatistics[index];
        auto* element = new TiXmlElement(RecordName);
        // Ids follow the array without gaps, which LoadAdStatistics needs to reach the last
        // record.
        element->SetAttribute("id", index);
        element->SetAttribute("tid", record.tid);
        element->SetAttribute("gid", record.gid);
        element->SetAttribute("aid", record.aid);
        element->SetAttribute("ic", record.ic);
        element->SetAttribute("tt", StatisticsCheck::Format(record.tt).c_str());
        element->SetAttribute("ts", StatisticsCheck::Format(record.ts).c_str());
        element->SetAttribute("rs", record.rs);
        element->SetAttribute("gs", record.gs);
        for (int i = 0; i < 5; ++i)
            element->SetAttribute(ShareName(i), StatisticsCheck::Format(record.c[i]).c_str());
        element->SetAttribute("crc", StatisticsCheck::OfAdRecord(record, index));
        list->LinkEndChild(element);
    }
}

void Profile::StoreAdStatistics(AdStatistics* statistics, int trackId, bool replay)
{
    using namespace ProfileAdStatistics;
    if (!statistics)
        return;
    const Fm3::Array<Fm3::AdStatRecord> measured = statistics->CollectRecords();
    statistics->Reset();
    for (int i = 0; i < measured.GetQuantity(); ++i)
    {
        const Fm3::AdStatRecord& ad = measured[i];
        if (!Counts(ad))
            continue;
        const std::int32_t key = KeyOf(ad);
        StoredAdStatistic* stored = nullptr;
        for (int j = 0; j < mAdStatistics.GetQuantity() && !stored; ++j)
        {
            StoredAdStatistic& candidate = mAdStatistics[j];
            // Track, group and key together identify a record, so the same ad on another track
            // counts apart.
            if (candidate.tid == trackId && candidate.gid == ad.group && candidate.aid == key)
                stored = &candidate;
        }
        if (!stored)
        {
            StoredAdStatistic fresh;
            fresh.tid = trackId;
            fresh.gid = ad.group;
            fresh.aid = key;
            stored = mAdStatistics.Append(fresh);
            if (!stored)
                continue;
        }
        // An ad seen 3 times for 12.5 s in a race adds 3 to ic, 12.5 to tt and 1 to gs.
        stored->ic = StatisticsElements::Added(stored->ic, ad.impressions);
        stored->tt += ad.time;
        for (int k = 0; k < 5; ++k)
        {
            // The five share times are replaced by the latest ones, while ts sums them over the
            // runs.
            stored->c[k] = ad.shares[k];
            stored->ts += ad.shares[k];
        }
        if (replay)
            stored->rs = StatisticsElements::Added(stored->rs, 1);
        else
            stored->gs = StatisticsElements::Added(stored->gs, 1);
    }
    WriteAdStatistics();
}

void Profile::ClearAdStatistics()
{
    using namespace ProfileAdStatistics;
    mAdStatistics.RemoveAll();
    TiXmlElement* list = mpElement ? mpElement->FirstChildElement(ListName) : nullptr;
    while (TiXmlElement* record = list ? list->FirstChildElement(RecordName) : nullptr)
        list->RemoveChild(record);
}

void Profile::MarkAdStatisticsSent()
{
    // A full copy that replaces any earlier mark, because the records may grow or move before the
    // upload is done.
    mSentAdStatistics = mAdStatistics;
}

void Profile::ClearSentAdStatistics()
{
    using namespace ProfileAdStatistics;
    for (int i = 0; i < mSentAdStatistics.GetQuantity(); ++i)
    {
        const StoredAdStatistic& sent = mSentAdStatistics[i];
        for (int j = 0; j < mAdStatistics.GetQuantity(); ++j)
        {
            StoredAdStatistic& stored = mAdStatistics[j];
            if (stored.tid != sent.tid || stored.gid != sent.gid || stored.aid != sent.aid)
                continue;
            // Widened to 64 bits first, so that even the smallest int can be negated. With 8
            // stored and 5 sent, 3 remain.
            stored.ic = StatisticsElements::Added(stored.ic, -static_cast<std::int64_t>(sent.ic));
            stored.gs = StatisticsElements::Added(stored.gs, -static_cast<std::int64_t>(sent.gs));
            stored.rs = StatisticsElements::Added(stored.rs, -static_cast<std::int64_t>(sent.rs));
            stored.tt = std::max(0.0, stored.tt - sent.tt);
            stored.ts = std::max(0.0, stored.ts - sent.ts);
            // Only the three counters decide; leftover time does not keep a record.
            if (stored.ic <= 0 && stored.gs <= 0 && stored.rs <= 0)
                mAdStatistics.Remove(j);
            // Leaving the loop here also keeps it off the reference to a record that has just been
            // removed.
            break;
        }
    }
    // Emptied so that a second call cannot subtract the same upload again.
    mSentAdStatistics.RemoveAll();
    WriteAdStatistics();
}
