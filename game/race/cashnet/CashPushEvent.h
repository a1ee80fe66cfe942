#pragma once

#include "engine/network/mmx/MmxPushEvent.h"

#include <cstdint>
#include <string>

// A message the cash-game server pushed, for the active mode: the pushed
// pairs (the base's list) and the error fields, "errorcode" (0 when
// absent), "errormessage" and "errorurl".
class CashPushEvent : public Fm3::MmxPushEvent
{
    FM3_DECLARE_TYPE

public:
    explicit CashPushEvent(const Fm3::MmxNameValueList& pushed);
    ~CashPushEvent() override;

    std::int32_t errorCode = 0;
    std::u16string errorMessage;
    std::u16string errorUrl;
};
