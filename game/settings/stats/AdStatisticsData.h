#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "game/settings/stats/StoredAdStatistic.h"

#include <cstdint>
#include <vector>

// The "data" text of the "stats_ads" upload: 35 big-endian bytes per
// record (tid and gid limited to 0..65535, aid, ic, gs and rs limited to
// 0..255, then the seconds visible and the five share times as 32-bit IEEE
// floats, negative ones as 0), the records one after the other, in Base64.
class AdStatisticsData
{
public:
    static constexpr int RecordSize = 35;

    static std::vector<std::uint8_t> Bytes(const Fm3::Array<StoredAdStatistic>& records);
    static Fm3::String Encode(const Fm3::Array<StoredAdStatistic>& records);
};
