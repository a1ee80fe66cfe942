#pragma once

#include "engine/foundation/log/ConsoleCommand.h"

namespace Fm3
{

// "ListStat": the names of the children of the statistics node reached from
// the root by the path of node names in the arguments (outermost first);
// nothing when a name is not found.
class ListStatCommand : public ConsoleCommand
{
public:
    ListStatCommand();
    bool Execute(const Array<String>& arguments, Array<String>& output) override;
};

} // namespace Fm3
