/*
 * Follows the arguments as child names from the statistics root and answers with one output entry,
 * found or not.
 */
#include "engine/foundation/log/GetStatCommand.h"

#include "engine/foundation/log/Statistics.h"

namespace Fm3
{

GetStatCommand::GetStatCommand()
    : ConsoleCommand("GetStat", -1, "GetStat;[<parentN id>;...;<parent0 id>];<statistics id>")
{
}

bool GetStatCommand::Execute(const Array<String>& arguments, Array<String>& output)
{
    Statistics* node = GetStatisticsRoot();
    // A failed lookup leaves node null, which ends the walk.
    for (int i = 0; node && i < arguments.GetQuantity(); ++i)
        node = node->FindChild(arguments[i]);
    output.Append(node ? node->Print() : String("statistics not found"));
    return true;
}

} // namespace Fm3
