/*
 * Compares two clocks from a common starting point: the UTC time of day and the performance
 * counter, both read in the constructor. Check measures the advance of each since then and judges
 * the difference, leaving its outcome in the message and the compared flag. A static initialiser
 * registers the creator that TimeValidator::Create calls.
 */
#include "engine/services/time/TimeValidator.h"

#include "compat/os/Clock.h"

namespace Fm3
{

namespace
{

// The comma expression registers the creator and then yields true; the variable exists only to
// make this run at start-up.
[[maybe_unused]] const bool registered =
    (TimeValidator::RegisterCreator([](int interval) -> TimeValidator*
                                    { return new TimeValidator(interval); }),
     true);

std::int64_t MillisecondsOfDay(const UtcTime& time)
{
    // 01:02:03.004 gives 3723004.
    return ((static_cast<std::int64_t>(time.hour) * 60 + time.minute) * 60 + time.second) * 1000 +
           time.millisecond;
}

} // namespace

TimeValidator::TimeValidator(int intervalMilliseconds)
    : interval(intervalMilliseconds), frequency(ReadPerformanceFrequency()), compared(false), lastMessage("")
{
    startTime = MillisecondsOfDay(ReadUtcTime());
    startCounter = ReadPerformanceCounter();
    lastCheck = startTime;
}

TimeValidator::~TimeValidator() = default;

bool TimeValidator::HasCompared() const
{
    return compared;
}

const char* TimeValidator::GetMessage() const
{
    return lastMessage;
}

void TimeValidator::SetMessage(String* message, const char* text)
{
    // Only the pointer is kept, so text must outlive the validator, as a literal does.
    lastMessage = text;
    if (message)
        *message = text;
}

bool TimeValidator::Check(float tolerance, String* message)
{
    const std::int64_t counter = ReadPerformanceCounter();
    const std::int64_t now = MillisecondsOfDay(ReadUtcTime());
    compared = false;

    if (lastCheck != 0 && now - lastCheck < interval)
    {
        SetMessage(message, "no check performed");
        return true;
    }
    lastCheck = now;

    const std::int64_t wall = now - startTime;
    // Ticks become milliseconds: 25,000,000 ticks at 10,000,000 per second are 2500. Using double
    // keeps the multiplication by 1000 from overflowing an integer.
    const std::int64_t measured = static_cast<std::int64_t>(static_cast<double>(counter - startCounter) *
                                                            1000.0 / static_cast<double>(frequency));
    if (wall < 0)
    {
        SetMessage(message, "time wrap -> no check performed");
        return true;
    }
    compared = true;
    const std::int64_t difference = wall - measured;
    if (difference < 0)
    {
        SetMessage(message, "game time proceeding faster than system time, ignoring");
        return true;
    }
    // With a tolerance of 0.1 and 10000 ms of wall time, a counter at 8500 fails (1500 is above
    // 1000) and one at 9500 passes.
    if (static_cast<double>(difference) > static_cast<double>(wall) * static_cast<double>(tolerance))
    {
        SetMessage(message, "asynchronous time base detected");
        return false;
    }
    SetMessage(message, "time check ok");
    return true;
}

} // namespace Fm3
