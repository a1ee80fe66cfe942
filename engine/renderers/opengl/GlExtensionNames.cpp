/*
 * Searches with strstr and accepts a hit only where blanks or the list's ends enclose it.
 */
#include "engine/renderers/opengl/GlExtensionNames.h"

#include <cstring>

namespace Fm3
{

bool HasExtensionName(const char* list, const char* name)
{
    if (!list || !name || !*name)
        return false;
    const std::size_t length = std::strlen(name);
    const char* at = list;
    while ((at = std::strstr(at, name)) != nullptr)
    {
        // Testing for the list's start first keeps at[-1] from reading before it.
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends)
            return true;
        at += 1;
    }
    return false;
}

} // namespace Fm3
