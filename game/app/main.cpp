#include "engine/platform/system/StartSystem.h"
#include "engine/runtime/startup/ProgramStart.h"

int main()
{
    return Fm3::ProgramMain(Fm3::StartSystem, "game.log", u"FmRunOnceMutex", false);
}
