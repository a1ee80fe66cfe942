#pragma once

#include "game/race/cashnet/CashPushEvent.h"

// An opponent was found for the acquisition of that id; the message is the
// question put to the player.
class CashPushEventGameAvailable : public CashPushEvent
{
    FM3_DECLARE_TYPE

public:
    explicit CashPushEventGameAvailable(const Fm3::MmxNameValueList& pushed);
    ~CashPushEventGameAvailable() override;

    // The game connection's maker for "gameavailable".
    static Fm3::MmxPushEvent* Create(const Fm3::MmxNameValueList& pushed);

    std::int32_t acquireId = 0;
    std::u16string message;
};
