#pragma once

#include <atomic>
#include <cstdint>

namespace Fm3
{

// Calendar time broken down in UTC: month 1 to 12, day 1 to 31, millisecond
// 0 to 999.
struct UtcTime
{
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
    int millisecond = 0;
};

// The high-resolution counter: ticks of a monotonic clock and the ticks per
// second. Unless a source has been installed, the counter is the processor's
// time-stamp counter where it is invariant and the kernel's clock runs on it
// (its frequency measured against CLOCK_MONOTONIC once, on first use), and
// CLOCK_MONOTONIC in nanoseconds elsewhere.
std::int64_t ReadPerformanceFrequency();

namespace ClockDetail
{
// Set while the counter is the time-stamp counter and no source is
// installed, so that the counter is read inline.
extern std::atomic<bool> readTimeStamps;
std::int64_t ReadCounter();
} // namespace ClockDetail

inline std::int64_t ReadPerformanceCounter()
{
#if defined(__x86_64__)
    if (ClockDetail::readTimeStamps.load(std::memory_order_relaxed))
        return static_cast<std::int64_t>(__builtin_ia32_rdtsc());
#endif
    return ClockDetail::ReadCounter();
}

// Milliseconds of the high-resolution counter, wrapping at 2^32 like the
// system tick count; follows an installed counter source.
std::uint32_t ReadTickCount();

// The current wall-clock time in UTC (CLOCK_REALTIME unless a source has been
// installed).
UtcTime ReadUtcTime();

// Seconds since 1970-01-01 00:00:00 UTC of the wall clock, as the run-time
// time() gives them; follows an installed UTC source.
std::int64_t ReadWallSeconds();

// Replaceable clocks, so that callers can be driven by a clock of their own.
// A null source restores the system clock; a frequency below 1 is taken as 1.
using CounterSource = std::int64_t (*)();
using UtcTimeSource = UtcTime (*)();
void SetPerformanceCounterSource(CounterSource source, std::int64_t frequency);
void SetUtcTimeSource(UtcTimeSource source);

} // namespace Fm3
