/*
 * Packs ad records into rows of fixed length and turns the whole buffer into Base64 text. Encode
 * calls Bytes, which writes the fields through Put, after Limited has clamped the narrow integers
 * and PutSeconds has converted the times. The order and widths of these writes are the format
 * itself, so a change to them must go together with RecordSize.
 */
#include "game/settings/stats/AdStatisticsData.h"

#include "engine/foundation/codec/Codecs.h"

#include <bit>
#include <cfloat>
#include <cmath>

namespace AdStatisticsDataBytes
{

// Without this clamp Put would keep just the low bytes: 70000 in two bytes would become 4464,
// where the limit gives 65535.
std::uint32_t Limited(std::int32_t value, std::int32_t high)
{
    if (value < 0)
        return 0;
    return static_cast<std::uint32_t>(value > high ? high : value);
}

void Put(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    // Highest byte first: 0x1234 in two bytes goes out as 0x12, then 0x34.
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// As a float; negative values and NaN as 0, values beyond the float range
// as its largest.
void PutSeconds(std::vector<std::uint8_t>& out, double value)
{
    float seconds = 0.0f;
    // NaN fails this comparison and stays 0. The limit is tested before the cast, because
    // converting a double outside the float range is undefined.
    if (value > 0.0)
        seconds = value >= static_cast<double>(FLT_MAX) ? FLT_MAX : static_cast<float>(value);
    Put(out, std::bit_cast<std::uint32_t>(seconds), 4);
}

} // namespace AdStatisticsDataBytes

std::vector<std::uint8_t> AdStatisticsData::Bytes(const Fm3::Array<StoredAdStatistic>& records)
{
    using namespace AdStatisticsDataBytes;
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(records.GetQuantity()) * RecordSize);
    for (int i = 0; i < records.GetQuantity(); ++i)
    {
        const StoredAdStatistic& record = records[i];
        Put(out, Limited(record.tid, 65535), 2);
        // Not clamped: all 32 bits are kept, so -1 goes out as four bytes of 0xFF.
        Put(out, static_cast<std::uint32_t>(record.aid), 4);
        Put(out, Limited(record.gid, 65535), 2);
        Put(out, Limited(record.ic, 255), 1);
        Put(out, Limited(record.gs, 255), 1);
        Put(out, Limited(record.rs, 255), 1);
        PutSeconds(out, record.tt);
        for (double share : record.c)
            PutSeconds(out, share);
    }
    return out;
}

Fm3::String AdStatisticsData::Encode(const Fm3::Array<StoredAdStatistic>& records)
{
    const std::vector<std::uint8_t> bytes = Bytes(records);
    Fm3::String text;
    Fm3::Base64EncodeBytes(text, bytes.data(), static_cast<int>(bytes.size()));
    return text;
}
