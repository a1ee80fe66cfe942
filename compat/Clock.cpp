/*
 * Reads a tick counter, its frequency and the UTC time, each from the system clock unless a
 * replacement source is set. The sources are atomics, loaded afresh on every read, so a
 * replacement takes effect at the next call, from any thread.
 */
#include "compat/Clock.h"

#include <atomic>
#include <ctime>

namespace Fm3
{

namespace
{

constexpr std::int64_t NanosecondsPerSecond = 1000000000;

std::atomic<CounterSource> counterSource{nullptr};
std::atomic<std::int64_t> counterFrequency{NanosecondsPerSecond};
std::atomic<UtcTimeSource> utcSource{nullptr};

std::int64_t ReadMonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * NanosecondsPerSecond + now.tv_nsec;
}

UtcTime ReadSystemUtcTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const time_t seconds = now.tv_sec;
    tm broken{};
    gmtime_r(&seconds, &broken);
    // tm counts years from 1900 and months from 0. The division cuts nanoseconds down to 0 to 999
    // milliseconds.
    return UtcTime{broken.tm_year + 1900,
                   broken.tm_mon + 1,
                   broken.tm_mday,
                   broken.tm_hour,
                   broken.tm_min,
                   broken.tm_sec,
                   static_cast<int>(now.tv_nsec / 1000000)};
}

} // namespace

std::int64_t ReadPerformanceCounter()
{
    const CounterSource source = counterSource.load(std::memory_order_acquire);
    return source ? source() : ReadMonotonicNanoseconds();
}

std::int64_t ReadPerformanceFrequency()
{
    return counterFrequency.load(std::memory_order_acquire);
}

UtcTime ReadUtcTime()
{
    const UtcTimeSource source = utcSource.load(std::memory_order_acquire);
    return source ? source() : ReadSystemUtcTime();
}

void SetPerformanceCounterSource(CounterSource source, std::int64_t frequency)
{
    // A null source brings back the monotonic clock, which counts nanoseconds, so the caller's
    // frequency is ignored.
    if (!source)
        frequency = NanosecondsPerSecond;
    // Frequencies below 1 become 1, so callers can divide by it. It is stored before the source: a
    // thread that sees the new source also sees its frequency.
    counterFrequency.store(frequency < 1 ? 1 : frequency, std::memory_order_release);
    counterSource.store(source, std::memory_order_release);
}

void SetUtcTimeSource(UtcTimeSource source)
{
    utcSource.store(source, std::memory_order_release);
}

} // namespace Fm3
