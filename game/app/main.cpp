#include "engine/foundation/Main.h"
#include "engine/foundation/GlobalLock.h"
#include "engine/foundation/ProgramStart.h"
#include "engine/platform/StartupSequence.h"

namespace
{

// The start-up behind the program entry: registered initialisers, the run's
// first log lines and thresholds, then the terminators and the leak report.
int StartGame(void*, int, Fm3::String& commandLineText, Fm3::Watchdog*)
{
    Fm3::Main::Initialize();
    Fm3::StartupSequence(commandLineText);
    Fm3::Main::Terminate();
    Fm3::DestroyGlobalLock();
    return 0;
}

} // namespace

int main()
{
    return Fm3::ProgramMain(StartGame, "game.log", u"FmRunOnceMutex", false);
}
