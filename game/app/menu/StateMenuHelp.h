#pragma once

#include "game/app/menu/StateMenuMode.h"

#include <cstdint>

// The help: four pages of up to five texts each, chosen with the page
// buttons.
class StateMenuHelp : public StateMenuMode
{
    FM3_DECLARE_TYPE

public:
    static constexpr int PageCount = 4;
    static constexpr int TextsPerPage = 5;

    // Opens the help at page 0.
    void Enter(Fm3::ModeState* previous) override;
    bool OnCommand(Fm3::GuiElement* command) override;

    // Shows page p: its texts, each followed by an empty line, its page
    // button selected and the focus on the next page's button ("back" after
    // the last page).
    void ShowPage(int p);

    // The page shown, 0 to 3.
    std::int32_t page = 0;
};
