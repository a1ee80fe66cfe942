#pragma once

#include "engine/foundation/core/String.h"

#include <string>

namespace Fm3
{

// What a graphics check found: the problems that keep the game from running
// and the plain information, each a growing text.
class ConfigurationReport
{
public:
    void AddProblem(const std::string& line) { problems += line; }
    void AddInformation(const std::string& line) { information += line; }
    bool HasProblems() const { return !problems.empty(); }

    // "System configuration insufficient!\n", the problems, "\n" and the
    // information when there are problems (false); else "System
    // configuration ok\n" and the information (true).
    bool Compose(String& report) const;

private:
    std::string problems;
    std::string information;
};

} // namespace Fm3
