#pragma once

#include <cstdint>
#include <string>

namespace Fm3
{

// The texts and the bar of the updater's window while it works, from the
// worker's figures; pure, in the texts given (UTF-8). Numbers are decimal,
// divisions round toward zero; byte counts are 64 bits wide, so that updates
// of many hundred MiB keep their figures.
class UpdaterProgress
{
public:
    // The status at the start of the downloads: "<packets> <count>, <total
    // KB> KB\n<index + 1>, <file>, <first packet's KB> KB".
    static std::string PacketStatus(const std::string& packetsText, int packetCount, std::int64_t totalBytes,
                                    int packetIndex, const std::string& currentFile,
                                    std::int64_t firstPacketBytes);

    // The status while the version files come: "<checking>\n" and the update
    // number whose predecessor is fetched when it is above 0.
    static std::string CheckingStatus(const std::string& checkingText, std::int64_t chainNumber);

    // The seconds still to go after elapsed seconds with done of total bytes:
    // s * total / done - s + 1 (s when nothing is done yet), at least 0.
    static std::int64_t RemainingSeconds(std::int64_t elapsedSeconds, std::int64_t doneBytes,
                                         std::int64_t totalBytes);

    // The info text: "<remain> M:SS\n<done KB> KB, <rate>", the rate in
    // "B/s" up to 2000 bytes a second, else in "KB/s". A negative total
    // counts as 0.
    static std::string Info(const std::string& remainText, std::int64_t elapsedSeconds,
                            std::int64_t doneBytes, std::int64_t totalBytes);

    // The bar's figures for its widget: done (at most total) and total, both
    // divided by 1000 when total is above 1,000,000. Total 0 or less: nothing
    // to fill (both 0).
    static void BarFigures(std::int64_t doneBytes, std::int64_t totalBytes, int& done, int& total);
};

} // namespace Fm3
