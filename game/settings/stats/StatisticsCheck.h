#pragma once

#include "engine/runtime/app/OfflineStatRecord.h"
#include "game/settings/stats/StoredAdStatistic.h"

#include <string>

// The check values ("crc") that the profile stores beside each statistics
// record, so that a record edited by hand is known at loading: a weighted
// sum of the record's whole-number fields plus three times the record's
// index. Reading and writing both compute it here, from the one table of
// weights.
class StatisticsCheck
{
public:
    static std::int32_t OfPlayRecord(const Fm3::OfflineStatRecord& record, int index);
    // From the values as the profile writes them (three decimals); the sum
    // of the share times takes no part.
    static std::int32_t OfAdRecord(const StoredAdStatistic& record, int index);

    // A decimal value as the profile writes it and reads it back.
    static double AsWritten(double value);
    static std::string Format(double value);
};
