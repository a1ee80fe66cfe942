#pragma once

#include "game/race/cashnet/CashCommand.h"

// "acquiregame": asks for an opponent at an ante (index 0 to 2), for a race
// (mode 0) or a challenge (1); the acquisition id ties a later
// "gameavailable" push to this attempt. The reply's "alternative" is
// required.
class CashCmdAcquireGame : public CashCommand
{
    FM3_DECLARE_TYPE

public:
    CashCmdAcquireGame(Fm3::ModeState* owner, int ante, int mode, int acquireId);
    ~CashCmdAcquireGame() override;

    bool ParseResponse() override;

    const std::u16string& GetAlternative() const { return alternative; }

private:
    std::u16string alternative;
};
