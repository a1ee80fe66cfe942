/*
 * Keeps a profile's play statistics in two forms that must agree: the records in mPlayStatistics
 * and the "stat" elements below the profile's "stats" element. A record's index in the array is
 * also the id of its element and goes into its check value, so taking one out means rewriting
 * those behind it. The constructor loads the records and drops those whose check value does not
 * match. Later changes are made in the array first and then carried to the XML by WriteRecord.
 */
#include "game/settings/profile/GameProfile.h"

#include "game/settings/stats/StatisticsCheck.h"
#include "game/settings/stats/StatisticsElements.h"

#include <tinyxml.h>

#include <cstdint>
#include <vector>

namespace GameProfilePlayStatistics
{

// These names are part of the stored profile. With other names, the lists already saved would no
// longer be found.
constexpr const char* ListName = "stats";
constexpr const char* RecordName = "stat";

// Track, weather, tournament and mode together are the key of a record. The remaining figures are
// totals for that key and are left out of the comparison.
bool SamePlace(const Fm3::OfflineStatRecord& a, const Fm3::OfflineStatRecord& b)
{
    return a.trackId == b.trackId && a.weatherId == b.weatherId && a.tournamentId == b.tournamentId &&
           a.mode == b.mode;
}

} // namespace GameProfilePlayStatistics

// The base class has to hold the element before the loading starts, because List gets it through
// GetElement.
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
    // Only writers ask for creation, so loading a profile without statistics leaves its XML as it
    // was. LinkEndChild takes ownership of the new element.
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
        TiXmlElement* element = StatisticsElements::FindRecord(list, RecordName, index);
        // The first index without an element ends the loading; MostLoadedRecords limits it in any
        // case.
        if (!element)
            break;
        Fm3::OfflineStatRecord record;
        record.trackId = StatisticsElements::IntOf(element, "TrackId");
        record.tournamentId = StatisticsElements::IntOf(element, "TournamentId");
        record.weatherId = StatisticsElements::IntOf(element, "WeatherId");
        record.mode = StatisticsElements::IntOf(element, "Mode");
        record.time = StatisticsElements::IntOf(element, "Time");
        record.meters = StatisticsElements::IntOf(element, "Meters");
        record.starts = StatisticsElements::IntOf(element, "Starts");
        record.finishes = StatisticsElements::IntOf(element, "Finishes");
        record.laps = StatisticsElements::IntOf(element, "Laps");
        record.checkValue = StatisticsElements::IntOf(element, "crc");
        // The index is part of the check, so it must be the one the record was written under, not
        // its new position in the array.
        if (record.checkValue == StatisticsCheck::OfPlayRecord(record, index))
        {
            mPlayStatistics.Append(record);
            kept.push_back(element);
        }
        else
        {
            // RemoveChild also deletes the element, so it must not be used afterwards or put into
            // kept.
            list->RemoveChild(element);
            dropped = true;
        }
    }
    // Records are written back at their list index: after a gap the ids
    // follow the list again, or a later write would land on another
    // record's element.
    if (dropped)
    {
        // kept and mPlayStatistics run in parallel. If record 1 of 0, 1 and 2 was dropped, the
        // element of the old record 2 is rewritten here with the id 1 and a new check value.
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
    // Callers that are renumbering pass the element, since its stored id is still the old one.
    // Otherwise it is looked up by index, and created if there is none.
    if (!element)
        element = StatisticsElements::FindRecord(list, RecordName, index);
    if (!element)
        element = list->LinkEndChild(new TiXmlElement(RecordName))->ToElement();
    Fm3::OfflineStatRecord& record = mPlayStatistics[index];
    // Computed from the figures as they are now and from the index about to be stored. Loading
    // repeats this calculation, so a change to a record without a new write would not match.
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

// Adds the figures to the record with the same key or appends a new one, so that a key gets no
// second record here.
void GameProfile::AddPlayStatistics(const Fm3::OfflineStatRecord& record)
{
    using namespace GameProfilePlayStatistics;
    for (int index = 0; index < mPlayStatistics.GetQuantity(); ++index)
    {
        Fm3::OfflineStatRecord& stored = mPlayStatistics[index];
        if (!SamePlace(stored, record))
            continue;
        stored.time = StatisticsElements::Added(stored.time, record.time);
        stored.meters = StatisticsElements::Added(stored.meters, record.meters);
        stored.starts = StatisticsElements::Added(stored.starts, record.starts);
        stored.finishes = StatisticsElements::Added(stored.finishes, record.finishes);
        stored.laps = StatisticsElements::Added(stored.laps, record.laps);
        WriteRecord(index);
        return;
    }
    // Only a record that was really appended is written, and it always sits at the last index.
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
    // The elements behind the removed one are collected while their ids are still right. Once
    // renumbering starts, two elements can share an id for a moment and a lookup could return the
    // wrong one.
    std::vector<TiXmlElement*> following;
    for (int k = index + 1; k < count; ++k)
        following.push_back(StatisticsElements::FindRecord(list, RecordName, k));
    if (TiXmlElement* removed = StatisticsElements::FindRecord(list, RecordName, index))
        list->RemoveChild(removed);
    // Must come before the writes, which take their figures from the array's new positions.
    // Removing 1 out of 4 records makes the elements 2 and 3 the new 1 and 2.
    mPlayStatistics.Remove(index);
    for (int k = index; k < count - 1; ++k)
        WriteRecord(k, following[static_cast<std::size_t>(k - index)]);
}

// Subtracts what was sent instead of deleting the record, so play added since then is kept: 5
// starts stored and 3 sent leave 2.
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
            // Widened before the sign is changed, because negating the smallest int would
            // overflow.
            stored.time = StatisticsElements::Added(stored.time, -static_cast<std::int64_t>(sent.time));
            stored.meters = StatisticsElements::Added(stored.meters, -static_cast<std::int64_t>(sent.meters));
            stored.starts = StatisticsElements::Added(stored.starts, -static_cast<std::int64_t>(sent.starts));
            stored.finishes =
                StatisticsElements::Added(stored.finishes, -static_cast<std::int64_t>(sent.finishes));
            stored.laps = StatisticsElements::Added(stored.laps, -static_cast<std::int64_t>(sent.laps));
            // The record goes only when all five figures are used up; a single one above 0 keeps
            // it.
            if (stored.starts <= 0 && stored.finishes <= 0 && stored.laps <= 0 && stored.time <= 0 &&
                stored.meters <= 0)
                RemovePlayStatistics(index);
            else
                WriteRecord(index);
            // Needed after a removal, since stored then no longer refers to this record and the
            // later ones have moved up.
            break;
        }
    }
}
