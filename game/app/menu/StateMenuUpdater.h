#pragma once

#include "engine/foundation/core/String.h"
#include "game/app/menu/StateMenuMode.h"

namespace Fm3
{
class CommandLine;
}

// The updater prompt: "okay" hands the game's own arguments to the updater
// of the install folder, which runs once the game has ended.
class StateMenuUpdater : public StateMenuMode
{
    FM3_DECLARE_TYPE

public:
    // The updater program, started from the install folder (the game's
    // current folder).
    static constexpr const char* UpdaterProgram = "./updater";

    // The updater message with an update button.
    void Enter(Fm3::ModeState* previous) override;
    bool OnCommand(Fm3::GuiElement* command) override;

    // The updater program followed by the arguments of the game's command
    // line after the program's name, each in double quotes so that the
    // updater gets every argument whole and unchanged.
    static Fm3::String UpdaterCommand(const Fm3::CommandLine* gameCommandLine);
    // The updater command of the game's own command line becomes the exit
    // command, and the game shuts down (code 0) with the reason followed by
    // the arguments (after a blank) when there are any.
    static void StartUpdater(const char* reason);
};
