// The updater program: the watchdog server and parent of the game.
#include "engine/runtime/startup/ProgramStart.h"
#include "tools/updater/shell/UpdaterShell.h"

int main()
{
    return Fm3::ProgramMain(Fm3::UpdaterMain, "watchdog.log", nullptr, true);
}
