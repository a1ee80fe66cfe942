/*
 * Freezes the statistics, also when called without arguments; only a first argument of exactly "0"
 * thaws them, and Execute always reports success.
 */
#include "engine/foundation/log/FreezeStatCommand.h"

#include "engine/foundation/log/Statistics.h"

namespace Fm3
{

FreezeStatCommand::FreezeStatCommand() : ConsoleCommand("FreezeStat", 1, "FreezeStat")
{
}

bool FreezeStatCommand::Execute(const Array<String>& arguments, Array<String>&)
{
    const bool thaw = arguments.GetQuantity() > 0 && arguments[0] == String("0");
    SetStatisticsFrozen(!thaw);
    return true;
}

} // namespace Fm3
