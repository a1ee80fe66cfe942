/*
 * Walks down the statistics tree from its root, taking one child name per argument, outermost
 * first, and outputs the text of the node reached.
 */
#include "engine/foundation/GetStatCommand.h"

#include "engine/foundation/Statistics.h"

namespace Fm3
{

GetStatCommand::GetStatCommand()
    : ConsoleCommand("GetStat", -1, "GetStat;[<parentN id>;...;<parent0 id>];<statistics id>")
{
}

bool GetStatCommand::Execute(const Array<String>& arguments, Array<String>& output)
{
    Statistics* node = GetStatisticsRoot();
    // A missing child ends the walk with null; without arguments the root itself is printed.
    for (int i = 0; node && i < arguments.GetQuantity(); ++i)
        node = node->FindChild(arguments[i]);
    output.Append(node ? node->Print() : String("statistics not found"));
    return true;
}

} // namespace Fm3
