#pragma once

#include "engine/foundation/core/String.h"

#include <cstdint>

namespace Fm3
{

// Guards the game clock against a manipulated time base: compares how far the
// wall clock (UTC time of day) has advanced since construction with how far
// the monotonic performance counter has, at most once per interval.
//
// The unit registers its creator from a static initialiser, so that the
// application base, below the platform layer, can create it.
class TimeValidator
{
public:
    explicit TimeValidator(int intervalMilliseconds);
    virtual ~TimeValidator();

    TimeValidator(const TimeValidator&) = delete;
    TimeValidator& operator=(const TimeValidator&) = delete;

    // False ("asynchronous time base detected") when the wall clock has
    // advanced by more than tolerance × its own advance beyond the counter;
    // true otherwise: "time check ok", "no check performed" (within the
    // interval of the last check), "time wrap -> no check performed" (the UTC
    // day changed), "game time proceeding faster than system time, ignoring".
    // The text is written to message when one is given (GetMessage keeps it
    // either way, without a copy).
    virtual bool Check(float tolerance, String* message);
    // The text of the last Check; empty before the first.
    const char* GetMessage() const;
    // Whether the last Check compared the clocks (false within the interval
    // and across midnight).
    virtual bool HasCompared() const;

    using Creator = TimeValidator* (*)(int intervalMilliseconds);

    static void RegisterCreator(Creator creator) { creatorFunction = creator; }
    // A new validator, or null when the platform layer is not linked in.
    static TimeValidator* Create(int intervalMilliseconds)
    {
        return creatorFunction ? creatorFunction(intervalMilliseconds) : nullptr;
    }

private:
    void SetMessage(String* message, const char* text);

    int interval;
    // Milliseconds of the UTC day of the last check.
    std::int64_t lastCheck;
    std::int64_t frequency;
    std::int64_t startCounter;
    std::int64_t startTime;
    bool compared;
    // A text of its own (a literal), never freed.
    const char* lastMessage;

    static inline Creator creatorFunction = nullptr;
};

} // namespace Fm3
