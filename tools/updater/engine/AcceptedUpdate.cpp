/*
 * Keeps the highest accepted update number per version path in the scrambled configuration file.
 * ReadAcceptedUpdate takes the maximum over parsed options, while RecordAcceptedUpdate edits the
 * file's text line by line and leaves the options already parsed unchanged.
 */
#include "tools/updater/engine/AcceptedUpdate.h"

#include "engine/foundation/core/String.h"
#include "engine/runtime/startup/CommandLine.h"
#include "tools/updater/config/UpdaterConfig.h"

#include <algorithm>

namespace Fm3
{

namespace
{

const char* const LegacyOptionName = "updatenumber";
const char* const PathOptionName = "acceptedupdate";
const std::string PathOptionLine = "-acceptedupdate ";

// The decimal number text holds whole, at most 18 digits; -1 for any other
// text.
std::int64_t AcceptedNumberOf(const std::string& digits)
{
    // Eighteen digits stay below the 64-bit limit of about 9.2e18, so the sum below cannot
    // overflow.
    if (digits.empty() || digits.size() > 18)
        return -1;
    std::int64_t number = 0;
    for (const char c : digits)
    {
        if (c < '0' || c > '9')
            return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

std::string TextOf(const String& text)
{
    return std::string(text.GetText() ? text.GetText() : "", static_cast<std::size_t>(text.GetLength()));
}

} // namespace

std::int64_t ReadAcceptedUpdate(CommandLine& options, const std::string& versionPath)
{
    std::int64_t own = -1;
    String value;
    // Each position returned is passed back in to find the next entry; 0 ends the search.
    for (int at = options.GetString(PathOptionName, value); at != 0;
         at = options.GetString(PathOptionName, value, at))
    {
        const std::string entry = TextOf(value);
        const std::size_t equals = entry.rfind('=');
        // Split at the last '=', the whole left part must match: for path "a/b", "a/b=12" counts
        // and "a/b2=12" does not. A malformed number gives -1 and so never lowers the maximum.
        if (equals == std::string::npos || entry.compare(0, equals, versionPath) != 0 || equals != versionPath.size())
            continue;
        own = std::max(own, AcceptedNumberOf(entry.substr(equals + 1)));
    }
    // The old line still holds for this path: an entry of its own below it
    // takes nothing back.
    for (int at = options.GetString(LegacyOptionName, value); at != 0;
         at = options.GetString(LegacyOptionName, value, at))
        own = std::max(own, AcceptedNumberOf(TextOf(value)));
    return own;
}

bool RecordAcceptedUpdate(const char* path, const std::string& versionPath, std::int64_t number)
{
    // Such characters would break the entry apart when the options are parsed again.
    if (versionPath.empty() || versionPath.find_first_of(" \t\r\n\"=") != std::string::npos)
        return false;
    String text;
    if (!ReadUpdaterConfig(path, text))
        return false;
    const std::string old = TextOf(text);
    const std::string ownLine = PathOptionLine + versionPath + "=";
    std::string kept;
    // The bound includes old.size(), so the empty piece after a final line feed is kept too: "A\n"
    // yields "A" and "".
    for (std::size_t start = 0; start <= old.size();)
    {
        std::size_t end = old.find('\n', start);
        if (end == std::string::npos)
            end = old.size();
        const std::string line = old.substr(start, end - start);
        if (line.compare(0, ownLine.size(), ownLine) != 0)
        {
            if (start > 0)
                kept += '\n';
            kept += line;
        }
        start = end + 1;
    }
    // The new entry goes last on its own line. Since the old one is dropped together with the line
    // feed before it, repeated updates do not pile up blank lines.
    kept += "\n" + ownLine + std::to_string(number);
    return WriteUpdaterConfig(path, String(static_cast<int>(kept.size()), kept.c_str()));
}

} // namespace Fm3
