#include "tools/updater/engine/AcceptedUpdate.h"

#include "engine/foundation/core/String.h"
#include "engine/runtime/startup/CommandLine.h"
#include "tools/updater/config/UpdaterConfig.h"

#include <string>

namespace Fm3
{

namespace
{

const char* const AcceptedOptionName = "updatenumber";
const std::string AcceptedOptionLine = "-updatenumber ";

} // namespace

int ReadAcceptedUpdate(CommandLine& options)
{
    int number = -1;
    if (options.GetInteger(AcceptedOptionName, number) == 0 || number < 0)
        return -1;
    return number;
}

bool RecordAcceptedUpdate(const char* path, int number)
{
    String text;
    if (!ReadUpdaterConfig(path, text))
        return false;
    const std::string old(text.GetText() ? text.GetText() : "", static_cast<std::size_t>(text.GetLength()));
    std::string kept;
    for (std::size_t start = 0; start <= old.size();)
    {
        std::size_t end = old.find('\n', start);
        if (end == std::string::npos)
            end = old.size();
        const std::string line = old.substr(start, end - start);
        if (line.compare(0, AcceptedOptionLine.size(), AcceptedOptionLine) != 0)
        {
            if (start > 0)
                kept += '\n';
            kept += line;
        }
        start = end + 1;
    }
    kept += "\n" + AcceptedOptionLine + std::to_string(number);
    return WriteUpdaterConfig(path, String(static_cast<int>(kept.size()), kept.c_str()));
}

} // namespace Fm3
