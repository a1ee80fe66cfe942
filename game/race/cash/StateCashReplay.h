#pragma once

#include "engine/foundation/core/String.h"
#include "game/race/states/StateRaceReplay.h"

#include <string>

// The replay of a cash race or of a past match.
class StateCashReplay : public StateRaceReplay
{
    FM3_DECLARE_TYPE

public:
    // The cash states' dialog operations (see CashModeState).
    virtual void SetText(const Fm3::String& element, const Fm3::String& textId);
    virtual void SetTextDirect(const Fm3::String& element, const std::u16string& text);
    virtual void ShowDialog(const Fm3::String& name, bool modal);
    virtual void CloseDialog();
};
