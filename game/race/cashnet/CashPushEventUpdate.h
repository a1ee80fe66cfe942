#pragma once

#include "game/race/cashnet/CashGameInfo.h"
#include "game/race/cashnet/CashPushEvent.h"

// The lobby's data: the balance, the three antes (an empty one is not
// offered), the top times in milliseconds and up to five matches, which end
// at the first index without a "matchid".
class CashPushEventUpdate : public CashPushEvent
{
    FM3_DECLARE_TYPE

public:
    static constexpr int MaxMatches = 5;

    explicit CashPushEventUpdate(const Fm3::MmxNameValueList& pushed);
    ~CashPushEventUpdate() override;

    // The game connection's maker for "update".
    static Fm3::MmxPushEvent* Create(const Fm3::MmxNameValueList& pushed);

    std::u16string balance;
    std::u16string antes[3];
    std::int32_t topTime = 0;
    std::int32_t topTimeFast = 0;
    std::int32_t topTimeSlow = 0;
    CashMatchList matches;
};
