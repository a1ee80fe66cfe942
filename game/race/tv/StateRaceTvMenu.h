#pragma once

#include "game/race/tv/StateRaceTvMode.h"

#include <string>

// The TV mode's menu, the dialog "tvmenu": "batch" records the best run of
// the mode's track (or tournament), "exit" ends the program. The scene
// stands still while it shows.
class StateRaceTvMenu : public StateRaceTvMode
{
    FM3_DECLARE_TYPE

public:
    // Recording off; the dialog flips in. After a recording its message
    // says how many pictures were written where ("tvmenu_done").
    void Enter(Fm3::ModeState* previous) override;
    // The dialog leaves the picture at once, whether or not it has finished
    // flipping in: the first picture of a recording starts with the race.
    // It closes as any state's dialog does.
    void Leave(Fm3::ModeState* next) override;
    bool OnCommand(Fm3::GuiElement* command) override;

    // One job for the first of the ranking, appended; the jobs start.
    void StartBatch();

    // The text (the edition's "tvmenu_done") with its tokens "[count]",
    // "[folder]", "[first]" and "[last]" (the first and last picture's
    // file) filled.
    static std::u16string DoneText(std::u16string text, int images, const std::string& folder,
                                   const std::string& first, const std::string& last);
};
