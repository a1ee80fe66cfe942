#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "game/settings/stats/StoredAdStatistic.h"

class AdStatistics;
class TiXmlElement;

// One player's profile: its name and the "profile" element of the profiles
// document that holds its settings (owned by the document). The settings
// are read and written through the static accessors of ProfileConfig.
//
// It keeps the advertising statistics that wait for upload, read from the
// element's "as_" list when made: one "s" child per record with its index
// in "id" and a check value ("crc") of the index; a record whose check
// value does not fit is left out (its element stays until the list is
// written again).
class Profile
{
public:
    Profile(TiXmlElement* element, const Fm3::String& name);
    virtual ~Profile();

    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    const Fm3::String& GetName() const { return mName; }
    TiXmlElement* GetElement() const { return mpElement; }

    const Fm3::Array<StoredAdStatistic>& GetAdStatistics() const { return mAdStatistics; }
    // Merges the ads measured in the last race or replay on the track into
    // the stored records and resets the measurement: an ad seen 1 to 1000
    // times for 0 to 1800 s counts, keyed by its place on the track (race
    // ads) or its id (menu ads). Rewrites "as_".
    void StoreAdStatistics(AdStatistics* statistics, int trackId, bool replay);
    // Removes every record and every "s" element.
    void ClearAdStatistics();
    // Notes the records as they are now, as an upload takes them.
    void MarkAdStatisticsSent();
    // Takes what the last marked upload held off the records: what was
    // added since stays. Rewrites "as_".
    void ClearSentAdStatistics();

private:
    void LoadAdStatistics();
    void WriteAdStatistics();

    Fm3::Array<StoredAdStatistic> mAdStatistics{8, 8};
    Fm3::String mName;
    TiXmlElement* mpElement;
    Fm3::Array<StoredAdStatistic> mSentAdStatistics{8, 8};
};
