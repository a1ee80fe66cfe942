#pragma once

#include "engine/foundation/log/ConsoleCommand.h"

namespace Fm3
{

// "ResetStat": every value of the statistics tree loses its samples.
class ResetStatCommand : public ConsoleCommand
{
public:
    ResetStatCommand();
    bool Execute(const Array<String>& arguments, Array<String>& output) override;
};

} // namespace Fm3
