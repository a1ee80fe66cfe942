#pragma once

#include "game/race/cashnet/CashCommand.h"

// "valgetrace": the next run to validate: its hash, race-data text and best
// time, all three required (and all three looked up).
class CashCmdValGetRace : public CashCommand
{
    FM3_DECLARE_TYPE

public:
    explicit CashCmdValGetRace(Fm3::ModeState* owner);
    ~CashCmdValGetRace() override;

    bool ParseResponse() override;

    std::int32_t GetHash() const { return hash; }
    const std::u16string& GetData() const { return data; }
    std::int32_t GetBestTime() const { return bestTime; }

private:
    std::int32_t hash;
    std::u16string data;
    std::int32_t bestTime;
};
