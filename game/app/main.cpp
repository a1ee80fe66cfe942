#include "compat/os/TerminationSignals.h"
#include "engine/platform/system/StartSystem.h"
#include "engine/runtime/startup/ProgramStart.h"

namespace
{

// Runs before any other code of the program, the libraries' initialisers
// included: from the first moment SIGTERM and SIGINT only ask the game to
// end, so that it ends its log cleanly whenever they come.
void InstallTerminationSignalsFirst(int, char**, char**)
{
    Fm3::InstallTerminationSignals();
}

[[gnu::used, gnu::section(".preinit_array")]] void (*const installTerminationSignalsFirst)(int, char**, char**) =
    &InstallTerminationSignalsFirst;

} // namespace

int main()
{
    return Fm3::ProgramMain(Fm3::StartSystem, "game.log", u"FmRunOnceMutex", false);
}
