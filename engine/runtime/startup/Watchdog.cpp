#include "engine/runtime/startup/Watchdog.h"

namespace Fm3
{

namespace
{

// Zero-initialised before any static initialiser runs.
Watchdog::Creator creators[2];

} // namespace

void Watchdog::RegisterEnd(bool isServer, Creator creator)
{
    creators[isServer ? 1 : 0] = creator;
}

Watchdog* Watchdog::Create(bool isServer)
{
    const Creator creator = creators[isServer ? 1 : 0];
    return creator ? creator() : nullptr;
}

} // namespace Fm3
