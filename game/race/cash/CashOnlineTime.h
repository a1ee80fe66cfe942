#pragma once

#include <cstdint>

class CashMode;

// The online time of a cash race: the whole seconds left until the mode's
// shown deadline, shown in the online-time element's "time" while that
// element is open.
class CashOnlineTime
{
public:
    // The shown deadline minus the application time, in whole seconds.
    static std::int32_t Remaining(const CashMode& mode);
    // The remaining time in the element (when it is open): the "online"
    // layout's "timed_out" text below timedOutBelow seconds, else the time
    // without decimals.
    static void Show(CashMode& mode, std::int32_t remaining, std::int32_t timedOutBelow);
};
