/*
 * Walks down from the statistics root by the names in the arguments and outputs one entry per
 * child.
 */
#include "engine/foundation/log/ListStatCommand.h"

#include "engine/foundation/log/Statistics.h"

namespace Fm3
{

ListStatCommand::ListStatCommand()
    : ConsoleCommand("ListStat", -1, "ListStat;[<parentN id>;...;<parent0 id>]")
{
}

bool ListStatCommand::Execute(const Array<String>& arguments, Array<String>& output)
{
    Statistics* node = GetStatisticsRoot();
    for (int i = 0; node && i < arguments.GetQuantity(); ++i)
        node = node->FindChild(arguments[i]);
    // An unknown name returns true with nothing appended, just like a node without children.
    if (!node)
        return true;
    const Array<Statistics*> children = node->GetChildren();
    for (int i = 0; i < children.GetQuantity(); ++i)
        output.Append(children[i]->GetName());
    return true;
}

} // namespace Fm3
