#pragma once

#include "engine/runtime/mode/ModeState.h"

#include <cstdint>

class CashCommand;
class CashValidationMode;

// The base of the cash validation mode's states, with what the requesting
// states share: the retry time of the next "valgetrace" and the handling of
// the replies.
class StateCashValidationMode : public Fm3::ModeState
{
    FM3_DECLARE_TYPE

public:
    CashValidationMode* GetValidationMode() const;

    // Application time in seconds at which the next run is asked for;
    // 0 none.
    std::int32_t retryTime = 0;

protected:
    // The reply's common part: a server error (2 to 99) moves the retry
    // time on; a run received joins the mode's runs and the next run
    // follows; nothing to validate asks again later. getRace false ignores
    // the replies to "valgetrace".
    void HandleReply(CashCommand& command, bool getRace);
    // Sends a new "valgetrace" once the retry time has passed.
    void UpdateRetry(bool reopen);
};
