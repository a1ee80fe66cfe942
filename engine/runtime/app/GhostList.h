#pragma once

#include "engine/foundation/core/Array.h"

#include <cstdint>
#include <string>

namespace Fm3
{

// One row of a server list of ghosts, rankings, friends or players; what the
// numbers mean belongs to the list's user.
struct GhostListEntry
{
    std::int32_t first = 0;
    std::u16string name;
    std::int32_t second = 0;
    float value = 0.0f;
    std::int32_t third = 0;
};

// Appends the rows of a server list to list: the text is cut at ',' (empty
// fields kept, '"' quoting), and every five fields are one row (number,
// name, number, number, number); a trailing incomplete row is left out. A
// field that is not a number reads 0; whole numbers are truncated toward
// zero.
void ParseGhostList(const std::u16string& text, Array<GhostListEntry>& list);

} // namespace Fm3
