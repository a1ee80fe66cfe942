#pragma once

#include "game/race/cashnet/CashCommand.h"

// "confirmgame": takes the match offered. The reply names the run's hash and
// time limit (both required) and the opponent's run, nickname and best time.
class CashCmdConfirmGame : public CashCommand
{
    FM3_DECLARE_TYPE

public:
    explicit CashCmdConfirmGame(Fm3::ModeState* owner);
    ~CashCmdConfirmGame() override;

    bool ParseResponse() override;

    std::int32_t GetHash() const { return hash; }
    // The race-data text of the opponent's run.
    const Fm3::String& GetOpponentData() const { return opponentData; }
    std::int32_t GetOpponentBestTime() const { return opponentBestTime; }
    const std::u16string& GetOpponentNick() const { return opponentNick; }
    // Seconds.
    std::int32_t GetMaxTime() const { return maxTime; }

private:
    std::int32_t hash;
    Fm3::String opponentData;
    std::int32_t opponentBestTime;
    std::u16string opponentNick;
    std::int32_t maxTime;
};
