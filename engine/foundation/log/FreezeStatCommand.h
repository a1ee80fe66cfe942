#pragma once

#include "engine/foundation/log/ConsoleCommand.h"

namespace Fm3
{

// "FreezeStat": the first argument "0" resumes sampling; no argument or any
// other first argument freezes the statistics.
class FreezeStatCommand : public ConsoleCommand
{
public:
    FreezeStatCommand();
    bool Execute(const Array<String>& arguments, Array<String>& output) override;
};

} // namespace Fm3
