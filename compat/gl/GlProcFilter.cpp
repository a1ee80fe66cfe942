/*
 * Decides whether an entry-point name may be handed out by looking it up in the sorted registry
 * table. SetContextStrings reduces the context's strings to a version number and one flag per
 * table extension; Admits only reads these, so until they are set it refuses every name.
 */
#include "compat/gl/GlProcFilter.h"

#include "compat/gl/GlRegistryNames.h"

#include <algorithm>

namespace Fm3
{

namespace
{

// Ignores what follows the minor number: "4.6 (Compatibility Profile)" gives 46, while "OpenGL ES
// 3.2" gives 0 because it starts with no digit.
int ParseVersion(const char* text)
{
    if (!text)
        return 0;
    int major = 0;
    const char* p = text;
    if (*p < '0' || *p > '9')
        return 0;
    while (*p >= '0' && *p <= '9')
        major = std::min(major * 10 + (*p++ - '0'), 99);
    if (*p++ != '.' || *p < '0' || *p > '9')
        return 0;
    int minor = 0;
    // The cap keeps the minor from spilling into the major: "2.10" gives 29, not 30.
    while (*p >= '0' && *p <= '9')
        minor = std::min(minor * 10 + (*p++ - '0'), 9);
    return major * 10 + minor;
}

} // namespace

void GlProcFilter::SetContextStrings(const char* versionText, const char* extensions)
{
    const GlRegistryTable& table = GetGlRegistryTable();
    version = ParseVersion(versionText);
    advertised.assign(table.extensionCount, false);
    if (!extensions)
        return;
    const char* const* first = table.extensionNames;
    const char* const* last = first + table.extensionCount;
    std::string_view rest(extensions);
    while (!rest.empty())
    {
        const std::size_t space = rest.find(' ');
        const std::string_view word = rest.substr(0, space);
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        if (word.empty())
            continue;
        const char* const* found = std::lower_bound(
            first, last, word, [](const char* a, std::string_view b) { return std::string_view(a) < b; });
        // lower_bound gives the first name not below the word, so equality must still be checked.
        if (found != last && word == *found)
            advertised[found - first] = true;
    }
}

bool GlProcFilter::Admits(std::string_view name) const
{
    const GlRegistryTable& table = GetGlRegistryTable();
    const GlRegistryCommand* first = table.commands;
    const GlRegistryCommand* last = first + table.commandCount;
    const GlRegistryCommand* command = std::lower_bound(first, last, name,
                                                        [](const GlRegistryCommand& a, std::string_view b)
                                                        { return std::string_view(a.name) < b; });
    if (command == last || name != command->name)
        return false;
    // A coreVersion of 0 must not pass as a very low version. With version 21, a command of 15
    // passes here and one of 30 needs an extension.
    if (command->coreVersion != 0 && command->coreVersion <= version)
        return true;
    for (int i = 0; i < command->providerCount; ++i)
    {
        const std::uint16_t extension = table.providers[command->firstProvider + i];
        if (extension < advertised.size() && advertised[extension])
            return true;
    }
    return false;
}

} // namespace Fm3
