/*
 * Formats the worker's byte counts and times as window text and scales them for the progress bar.
 * The functions keep no state and can be called in any order; Info takes its time from
 * RemainingSeconds. Zero bytes and zero seconds are caught before they can become divisors, so
 * figures from the very start of a download work.
 */
#include "tools/updater/window/UpdaterProgress.h"

#include <algorithm>

namespace Fm3
{

std::string UpdaterProgress::PacketStatus(const std::string& packetsText, int packetCount,
                                          std::int64_t totalBytes, int packetIndex,
                                          const std::string& currentFile, std::int64_t firstPacketBytes)
{
    // The packet index counts from 0 and is shown from 1; 5,000,000 bytes appear as 4882 KB.
    return packetsText + " " + std::to_string(packetCount) + ", " + std::to_string(totalBytes / 1024) +
           " KB\n" + std::to_string(packetIndex + 1) + ", " + currentFile + ", " +
           std::to_string(firstPacketBytes / 1024) + " KB";
}

std::string UpdaterProgress::CheckingStatus(const std::string& checkingText, std::int64_t chainNumber)
{
    std::string status = checkingText + "\n";
    if (chainNumber > 0)
        status += std::to_string(chainNumber);
    return status;
}

std::int64_t UpdaterProgress::RemainingSeconds(std::int64_t elapsedSeconds, std::int64_t doneBytes,
                                               std::int64_t totalBytes)
{
    const std::int64_t s = elapsedSeconds;
    std::int64_t remaining = s;
    // Multiplying first keeps the fraction: 10 s with 1500 of 4000 bytes gives 26 - 10 + 1 = 17,
    // while dividing first would give 11. The product must fit 64 bits.
    if (doneBytes > 0)
        remaining = s * std::max<std::int64_t>(totalBytes, 0) / doneBytes - s + 1;
    // More bytes done than the total can turn the estimate negative.
    return std::max<std::int64_t>(remaining, 0);
}

std::string UpdaterProgress::Info(const std::string& remainText, std::int64_t elapsedSeconds,
                                  std::int64_t doneBytes, std::int64_t totalBytes)
{
    const std::int64_t remaining = RemainingSeconds(elapsedSeconds, doneBytes, totalBytes);
    const std::int64_t seconds = remaining % 60;
    // The average since the start; counting at least one second avoids a division by zero.
    const std::int64_t rate = doneBytes / std::max<std::int64_t>(elapsedSeconds, 1);
    const std::string rateText =
        rate <= 2000 ? std::to_string(rate) + " B/s" : std::to_string(rate / 1024) + " KB/s";
    // Only the seconds are padded: 125 gives "2:05".
    return remainText + " " + std::to_string(remaining / 60) + ":" + (seconds < 10 ? "0" : "") +
           std::to_string(seconds) + "\n" + std::to_string(doneBytes / 1024) + " KB, " + rateText;
}

void UpdaterProgress::BarFigures(std::int64_t doneBytes, std::int64_t totalBytes, int& done, int& total)
{
    done = 0;
    total = 0;
    if (totalBytes < 1)
        return;
    // std::clamp needs its lower bound not above the upper one, which the return above ensures.
    std::int64_t shownDone = std::clamp<std::int64_t>(doneBytes, 0, totalBytes);
    std::int64_t shownTotal = totalBytes;
    // Both figures shrink together, so the bar's proportion holds: 1,250,999 of 2,500,000 becomes
    // 1250 of 2500.
    if (shownTotal > 1000000)
    {
        shownDone /= 1000;
        shownTotal /= 1000;
    }
    // The cap keeps the narrowing to int from overflowing for totals still too large after
    // scaling.
    done = static_cast<int>(std::min<std::int64_t>(shownDone, 0x7FFFFFFF));
    total = static_cast<int>(std::min<std::int64_t>(shownTotal, 0x7FFFFFFF));
}

} // namespace Fm3
