#include "game/settings/stats/StatisticsCheck.h"

#include "engine/foundation/xml/XmlValues.h"

#include <cmath>
#include <cstdint>

namespace StatisticsCheckWeights
{

// The weights, one per field: the nine counted fields of a play record in
// their order (TrackId, TournamentId, WeatherId, Mode, Time, Meters, Starts,
// Finishes, Laps); then those of an ad record (tid, gid, aid, ic, gs, rs,
// the whole seconds visible, the whole weighted sum of the share times);
// then the share times' own weights (c0..c4).
constexpr std::uint32_t Play[9] = {7919, 104729, 1299709, 15485863, 3, 11, 32452843, 49979687, 86028121};
constexpr std::uint32_t Ad[8] = {2750159, 7368787, 13, 15485867, 32452867, 49979693, 17, 19};
constexpr std::uint32_t Shares[5] = {2, 3, 5, 7, 11};
constexpr std::uint32_t IndexWeight = 3;

// The whole part of a value, limited to the int32 range (0 for NaN).
std::uint32_t WholePart(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647u;
    if (value <= -2147483648.0)
        return 0x80000000u;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::trunc(value)));
}

std::uint32_t Bits(std::int32_t value)
{
    return static_cast<std::uint32_t>(value);
}

} // namespace StatisticsCheckWeights

std::int32_t StatisticsCheck::OfPlayRecord(const Fm3::OfflineStatRecord& record, int index)
{
    using namespace StatisticsCheckWeights;
    const std::int32_t fields[9] = {record.trackId, record.tournamentId, record.weatherId,
                                    record.mode,    record.time,         record.meters,
                                    record.starts,  record.finishes,     record.laps};
    std::uint32_t sum = IndexWeight * Bits(index);
    for (int i = 0; i < 9; ++i)
        sum += Play[i] * Bits(fields[i]);
    return static_cast<std::int32_t>(sum);
}

std::int32_t StatisticsCheck::OfAdRecord(const StoredAdStatistic& record, int index)
{
    using namespace StatisticsCheckWeights;
    double shares = 0.0;
    for (int i = 0; i < 5; ++i)
        shares += static_cast<double>(Shares[i]) * AsWritten(record.c[i]);
    const std::uint32_t fields[8] = {Bits(record.tid), Bits(record.gid), Bits(record.aid),
                                     Bits(record.ic),  Bits(record.gs),  Bits(record.rs),
                                     WholePart(AsWritten(record.tt)), WholePart(shares)};
    std::uint32_t sum = IndexWeight * Bits(index);
    for (int i = 0; i < 8; ++i)
        sum += Ad[i] * fields[i];
    return static_cast<std::int32_t>(sum);
}

double StatisticsCheck::AsWritten(double value)
{
    return Fm3::ParseXmlDouble(Format(value).c_str());
}

std::string StatisticsCheck::Format(double value)
{
    return Fm3::FormatXmlDouble(value);
}
