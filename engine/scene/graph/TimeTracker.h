#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/math/Vector3f.h"

namespace Fm3
{

// The recorded positions of a filmed object, one record per physics step:
// the step index (stamp) and the position. The recording code owns it; the
// replay director only reads it.
class TimeTracker
{
public:
    struct Record
    {
        int stamp;
        Vector3f position;
    };

    TimeTracker();

    void Add(int stamp, const Vector3f& position);
    void Clear();
    int GetRecordCount() const { return records.GetQuantity(); }
    const Record& GetRecord(int index) const { return records[index]; }

    // The position of the first record of that stamp. A stamp before every
    // record gives the record of the smallest stamp, one after the last
    // record that record, each with a warning line; a stamp between two
    // records gives the earlier one. An empty tracker gives the zero vector.
    Vector3f GetPosition(int stamp) const;

private:
    // The answer of GetPosition by a scan of every record, for any order.
    Vector3f ScanForPosition(int stamp) const;

    Array<Record> records;
    // Whether the stamps rise strictly in list order (as a recording stores
    // them), so that a binary search finds the same record as the scan.
    bool ascending;
};

} // namespace Fm3
