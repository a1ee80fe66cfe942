#include "compat/os/Clock.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace Fm3
{

namespace
{

constexpr std::int64_t NanosecondsPerSecond = 1000000000;

// An installed counter source and its frequency; a null source means the
// system counter.
std::atomic<CounterSource> counterSource{nullptr};
std::atomic<std::int64_t> sourceFrequency{NanosecondsPerSecond};
std::atomic<UtcTimeSource> utcSource{nullptr};

std::int64_t ReadMonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * NanosecondsPerSecond + now.tv_nsec;
}

// The system counter: the processor's time-stamp counter where it runs at one
// rate in every power state and the kernel trusts it across processors, the
// monotonic clock in nanoseconds otherwise.
struct SystemCounter
{
    bool timeStamps;
    std::int64_t frequency;
};

#if defined(__x86_64__)

// The time-stamp counter is measured against the monotonic clock over this
// long; each end of the interval is known to within one clock read (about
// 50 ns), so the frequency is good to a few parts in 100000.
constexpr std::int64_t CalibrationNanoseconds = 2000000;
constexpr int PairTries = 8;
// Below this the counter is not a time-stamp counter worth using.
constexpr double LowestTimeStampFrequency = 1.0e6;

bool HasInvariantTimeStamps()
{
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    unsigned d = 0;
    if (__get_cpuid(0x80000000u, &a, &b, &c, &d) == 0 || a < 0x80000007u)
        return false;
    __cpuid(0x80000007u, a, b, c, d);
    return (d & (1u << 8)) != 0;
}

// The kernel keeps its own clock on the time-stamp counter only when it found
// the counter synchronised across processors.
bool KernelClockUsesTimeStamps()
{
    const int file =
        open("/sys/devices/system/clocksource/clocksource0/current_clocksource", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    char name[16] = {};
    const ssize_t length = read(file, name, sizeof name - 1);
    close(file);
    return length >= 3 && std::strncmp(name, "tsc", 3) == 0 && (length == 3 || name[3] == '\n');
}

// Both clocks at one moment: the monotonic clock read between two counter
// readings, taken from the try whose counter readings are closest (a try that
// was interrupted in between is not used).
struct ClockPair
{
    std::int64_t ticks;
    std::int64_t nanoseconds;
};

ClockPair ReadClockPair()
{
    ClockPair best{0, 0};
    std::int64_t narrowest = -1;
    for (int i = 0; i < PairTries; ++i)
    {
        const auto before = static_cast<std::int64_t>(__rdtsc());
        const std::int64_t nanoseconds = ReadMonotonicNanoseconds();
        const auto after = static_cast<std::int64_t>(__rdtsc());
        const std::int64_t width = after - before;
        if (width >= 0 && (narrowest < 0 || width < narrowest))
        {
            narrowest = width;
            best = ClockPair{before + width / 2, nanoseconds};
        }
    }
    return best;
}

// Ticks per second of the time-stamp counter, or 0 when it does not advance
// at a believable rate.
std::int64_t CalibrateTimeStamps()
{
    const ClockPair start = ReadClockPair();
    while (ReadMonotonicNanoseconds() - start.nanoseconds < CalibrationNanoseconds)
    {
    }
    const ClockPair end = ReadClockPair();
    const std::int64_t ticks = end.ticks - start.ticks;
    const std::int64_t nanoseconds = end.nanoseconds - start.nanoseconds;
    if (start.ticks == 0 || ticks <= 0 || nanoseconds <= 0)
        return 0;
    const double frequency = static_cast<double>(ticks) * static_cast<double>(NanosecondsPerSecond) /
                             static_cast<double>(nanoseconds);
    return frequency >= LowestTimeStampFrequency ? std::llround(frequency) : 0;
}

SystemCounter ChooseSystemCounter()
{
    if (HasInvariantTimeStamps() && KernelClockUsesTimeStamps())
    {
        const std::int64_t frequency = CalibrateTimeStamps();
        if (frequency > 0)
            return SystemCounter{true, frequency};
    }
    return SystemCounter{false, NanosecondsPerSecond};
}

#else

SystemCounter ChooseSystemCounter()
{
    return SystemCounter{false, NanosecondsPerSecond};
}

#endif

// Chosen, and calibrated, once on first use.
const SystemCounter& GetSystemCounter()
{
    static const SystemCounter counter = ChooseSystemCounter();
    return counter;
}

std::int64_t ReadSystemCounter()
{
#if defined(__x86_64__)
    if (GetSystemCounter().timeStamps)
        return static_cast<std::int64_t>(__rdtsc());
#endif
    return ReadMonotonicNanoseconds();
}

UtcTime ReadSystemUtcTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const time_t seconds = now.tv_sec;
    tm broken{};
    gmtime_r(&seconds, &broken);
    return UtcTime{broken.tm_year + 1900,
                   broken.tm_mon + 1,
                   broken.tm_mday,
                   broken.tm_hour,
                   broken.tm_min,
                   broken.tm_sec,
                   static_cast<int>(now.tv_nsec / 1000000)};
}

} // namespace

namespace ClockDetail
{

std::atomic<bool> readTimeStamps{false};

// The counter when it is not read inline: an installed source, the monotonic
// clock, or the time-stamp counter before its first reading.
std::int64_t ReadCounter()
{
    const CounterSource source = counterSource.load();
    if (source)
        return source();
    const std::int64_t reading = ReadSystemCounter();
    if (GetSystemCounter().timeStamps)
    {
        readTimeStamps.store(true);
        // A source installed meanwhile wins (installing stores the source
        // before clearing the flag).
        if (counterSource.load())
            readTimeStamps.store(false);
    }
    return reading;
}

} // namespace ClockDetail

std::int64_t ReadPerformanceFrequency()
{
    if (!counterSource.load(std::memory_order_acquire))
        return GetSystemCounter().frequency;
    return sourceFrequency.load(std::memory_order_acquire);
}

std::uint32_t ReadTickCount()
{
    const std::int64_t frequency = ReadPerformanceFrequency();
    const std::int64_t ticks = ReadPerformanceCounter();
    // Whole seconds and the rest apart, so that no product overflows.
    const std::int64_t milliseconds = ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(milliseconds));
}

std::int64_t ReadWallSeconds()
{
    const UtcTime now = ReadUtcTime();
    // Days from the civil date (proleptic Gregorian calendar), with years
    // counted from March so that the leap day ends the year.
    const std::int64_t year = now.month <= 2 ? now.year - 1 : now.year;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t month = now.month > 2 ? now.month - 3 : now.month + 9;
    const std::int64_t dayOfYear = (153 * month + 2) / 5 + now.day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const std::int64_t days = era * 146097 + dayOfEra - 719468;
    return days * 86400 + now.hour * 3600 + now.minute * 60 + now.second;
}

UtcTime ReadUtcTime()
{
    const UtcTimeSource source = utcSource.load(std::memory_order_acquire);
    return source ? source() : ReadSystemUtcTime();
}

void SetPerformanceCounterSource(CounterSource source, std::int64_t frequency)
{
    sourceFrequency.store(frequency < 1 ? 1 : frequency);
    counterSource.store(source);
    ClockDetail::readTimeStamps.store(false);
}

void SetUtcTimeSource(UtcTimeSource source)
{
    utcSource.store(source, std::memory_order_release);
}

} // namespace Fm3
