#include "game/settings/profile/GameProfile.h"

#include "engine/foundation/xml/XmlValues.h"
#include "game/settings/stats/StatisticsCheck.h"

#include <tinyxml.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace GameProfilePlayStatistics
{

constexpr const char* ListName = "stats";
constexpr const char* RecordName = "stat";

TiXmlElement* FindRecord(TiXmlElement* list, int index)
{
    for (TiXmlElement* element = list ? list->FirstChildElement(RecordName) : nullptr; element;
         element = element->NextSiblingElement(RecordName))
    {
        const char* id = element->Attribute("id");
        if (id && Fm3::ParseXmlInt(id) == index)
            return element;
    }
    return nullptr;
}

std::int32_t IntOf(const TiXmlElement* element, const char* name)
{
    return Fm3::ParseXmlInt(element->Attribute(name));
}

std::int32_t Added(std::int32_t a, std::int64_t b)
{
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    if (sum > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (sum < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(sum);
}

bool SamePlace(const Fm3::OfflineStatRecord& a, const Fm3::OfflineStatRecord& b)
{
    return a.trackId == b.trackId && a.weatherId == b.weatherId && a.tournamentId == b.tournamentId &&
           a.mode == b.mode;
}

} // namespace GameProfilePlayStatistics

GameProfile::GameProfile(TiXmlElement* element, const Fm3::String& name) : Profile(element, name)
{
    LoadPlayStatistics();
}

TiXmlElement* GameProfile::List(bool create)
{
    using namespace GameProfilePlayStatistics;
    TiXmlElement* profile = GetElement();
    if (!profile)
        return nullptr;
    TiXmlElement* list = profile->FirstChildElement(ListName);
    if (!list && create)
        list = profile->LinkEndChild(new TiXmlElement(ListName))->ToElement();
    return list;
}

void GameProfile::LoadPlayStatistics()
{
    using namespace GameProfilePlayStatistics;
    TiXmlElement* list = List(false);
    if (!list)
        return;
    std::vector<TiXmlElement*> kept;
    bool dropped = false;
    for (int index = 0; index < MostLoadedRecords; ++index)
    {
        TiXmlElement* element = FindRecord(list, index);
        if (!element)
            break;
        Fm3::OfflineStatRecord record;
        record.trackId = IntOf(element, "TrackId");
        record.tournamentId = IntOf(element, "TournamentId");
        record.weatherId = IntOf(element, "WeatherId");
        record.mode = IntOf(element, "Mode");
        record.time = IntOf(element, "Time");
        record.meters = IntOf(element, "Meters");
        record.starts = IntOf(element, "Starts");
        record.finishes = IntOf(element, "Finishes");
        record.laps = IntOf(element, "Laps");
        record.checkValue = IntOf(element, "crc");
        if (record.checkValue == StatisticsCheck::OfPlayRecord(record, index))
        {
            mPlayStatistics.Append(record);
            kept.push_back(element);
        }
        else
        {
            list->RemoveChild(element);
            dropped = true;
        }
    }
    // Records are written back at their list index: after a gap the ids
    // follow the list again, or a later write would land on another
    // record's element.
    if (dropped)
    {
        for (int index = 0; index < static_cast<int>(kept.size()); ++index)
            WriteRecord(index, kept[static_cast<std::size_t>(index)]);
    }
}

void GameProfile::WriteRecord(int index, TiXmlElement* element)
{
    using namespace GameProfilePlayStatistics;
    TiXmlElement* list = List(true);
    if (!list || index < 0 || index >= mPlayStatistics.GetQuantity())
        return;
    if (!element)
        element = FindRecord(list, index);
    if (!element)
        element = list->LinkEndChild(new TiXmlElement(RecordName))->ToElement();
    Fm3::OfflineStatRecord& record = mPlayStatistics[index];
    record.checkValue = StatisticsCheck::OfPlayRecord(record, index);
    element->SetAttribute("id", index);
    element->SetAttribute("TrackId", record.trackId);
    element->SetAttribute("WeatherId", record.weatherId);
    element->SetAttribute("TournamentId", record.tournamentId);
    element->SetAttribute("Mode", record.mode);
    element->SetAttribute("Time", record.time);
    element->SetAttribute("Meters", record.meters);
    element->SetAttribute("Starts", record.starts);
    element->SetAttribute("Finishes", record.finishes);
    element->SetAttribute("Laps", record.laps);
    element->SetAttribute("crc", record.checkValue);
}

void GameProfile::AddPlayStatistics(const Fm3::OfflineStatRecord& record)
{
    using namespace GameProfilePlayStatistics;
    for (int index = 0; index < mPlayStatistics.GetQuantity(); ++index)
    {
        Fm3::OfflineStatRecord& stored = mPlayStatistics[index];
        if (!SamePlace(stored, record))
            continue;
        stored.time = Added(stored.time, record.time);
        stored.meters = Added(stored.meters, record.meters);
        stored.starts = Added(stored.starts, record.starts);
        stored.finishes = Added(stored.finishes, record.finishes);
        stored.laps = Added(stored.laps, record.laps);
        WriteRecord(index);
        return;
    }
    if (mPlayStatistics.Append(record))
        WriteRecord(mPlayStatistics.GetQuantity() - 1);
}

void GameProfile::RemovePlayStatistics(int index)
{
    using namespace GameProfilePlayStatistics;
    const int count = mPlayStatistics.GetQuantity();
    if (index < 0 || index >= count)
        return;
    TiXmlElement* list = List(false);
    std::vector<TiXmlElement*> following;
    for (int k = index + 1; k < count; ++k)
        following.push_back(FindRecord(list, k));
    if (TiXmlElement* removed = FindRecord(list, index))
        list->RemoveChild(removed);
    mPlayStatistics.Remove(index);
    for (int k = index; k < count - 1; ++k)
        WriteRecord(k, following[static_cast<std::size_t>(k - index)]);
}

void GameProfile::RemoveUploadedPlayStatistics(const Fm3::Array<Fm3::OfflineStatRecord>& uploaded)
{
    using namespace GameProfilePlayStatistics;
    for (int i = 0; i < uploaded.GetQuantity(); ++i)
    {
        const Fm3::OfflineStatRecord& sent = uploaded[i];
        for (int index = 0; index < mPlayStatistics.GetQuantity(); ++index)
        {
            Fm3::OfflineStatRecord& stored = mPlayStatistics[index];
            if (!SamePlace(stored, sent))
                continue;
            stored.time = Added(stored.time, -static_cast<std::int64_t>(sent.time));
            stored.meters = Added(stored.meters, -static_cast<std::int64_t>(sent.meters));
            stored.starts = Added(stored.starts, -static_cast<std::int64_t>(sent.starts));
            stored.finishes = Added(stored.finishes, -static_cast<std::int64_t>(sent.finishes));
            stored.laps = Added(stored.laps, -static_cast<std::int64_t>(sent.laps));
            if (stored.starts <= 0 && stored.finishes <= 0 && stored.laps <= 0 && stored.time <= 0 &&
                stored.meters <= 0)
                RemovePlayStatistics(index);
            else
                WriteRecord(index);
            break;
        }
    }
}
