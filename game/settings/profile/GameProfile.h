#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/runtime/app/OfflineStatRecord.h"
#include "game/settings/profile/Profile.h"

// The game's profile: a Profile with the play statistics that wait for
// upload, one record per track, weather, tournament and mode, summed over
// the runs. They live in the element's "stats" list, one "stat" child per
// record with its list index in "id" and a check value ("crc") of the index.
//
// Made, it reads the records of the ids 0, 1, ... (at most 100, up to the
// first id missing); a record whose check value does not fit is removed
// from the document, and the records read are then numbered anew in list
// order, so that every element's id is its record's index.
class GameProfile : public Profile
{
public:
    static constexpr int MostLoadedRecords = 100;

    GameProfile(TiXmlElement* element, const Fm3::String& name);

    const Fm3::Array<Fm3::OfflineStatRecord>& GetPlayStatistics() const { return mPlayStatistics; }
    // Adds the run's counts to the record of its track, weather, tournament
    // and mode, or appends it; the record's element is written.
    void AddPlayStatistics(const Fm3::OfflineStatRecord& record);
    // Removes the record at the index (0: the oldest) and its element; the
    // elements after it move down by one.
    void RemovePlayStatistics(int index);
    // Takes uploaded records' counts off the records of the same track,
    // weather, tournament and mode: a record left with nothing goes, what
    // was added since the upload stays.
    void RemoveUploadedPlayStatistics(const Fm3::Array<Fm3::OfflineStatRecord>& uploaded);

private:
    void LoadPlayStatistics();
    // The "stats" element; created when missing and create is set.
    TiXmlElement* List(bool create);
    // The record's values, its id and check value into its element (made
    // when missing); the element given, else the one with the index as id.
    void WriteRecord(int index, TiXmlElement* element = nullptr);

    Fm3::Array<Fm3::OfflineStatRecord> mPlayStatistics{8, 8};
};
