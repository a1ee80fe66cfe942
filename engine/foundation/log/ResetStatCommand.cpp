/*
 * Carries out the console command that empties the statistics tree; it ignores its arguments, adds
 * no output and succeeds even without a root.
 */
#include "engine/foundation/log/ResetStatCommand.h"

#include "engine/foundation/log/Statistics.h"

namespace Fm3
{

ResetStatCommand::ResetStatCommand() : ConsoleCommand("ResetStat", 0, "ResetStat")
{
}

bool ResetStatCommand::Execute(const Array<String>&, Array<String>&)
{
    ResetAllStatistics();
    return true;
}

} // namespace Fm3
