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

// The decimal number text holds whole, at most 18 digits; -1 for any other
// text.
std::int64_t AcceptedNumberOf(const String& text)
{
    const char* digits = text.GetText();
    const int length = text.GetLength();
    if (!digits || length == 0 || length > 18)
        return -1;
    std::int64_t number = 0;
    for (int i = 0; i < length; ++i)
    {
        if (digits[i] < '0' || digits[i] > '9')
            return -1;
        number = number * 10 + (digits[i] - '0');
    }
    return number;
}

} // namespace

std::int64_t ReadAcceptedUpdate(CommandLine& options)
{
    std::int64_t highest = -1;
    String value;
    for (int at = options.GetString(AcceptedOptionName, value); at != 0;
         at = options.GetString(AcceptedOptionName, value, at))
    {
        const std::int64_t number = AcceptedNumberOf(value);
        if (number > highest)
            highest = number;
    }
    return highest;
}

bool RecordAcceptedUpdate(const char* path, std::int64_t number)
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
