#pragma once

#include "engine/foundation/log/ConsoleCommand.h"

namespace Fm3
{

// "GetStat": the print text of the statistics node reached from the root by
// the path of node names in the arguments (the root itself without
// arguments), or "statistics not found".
class GetStatCommand : public ConsoleCommand
{
public:
    GetStatCommand();
    bool Execute(const Array<String>& arguments, Array<String>& output) override;
};

} // namespace Fm3
