#pragma once

namespace Fm3
{

// Whether the blank-separated list of extension names holds the name as a
// whole name anywhere in it: a longer name that only begins or ends with the
// wanted text does not count. False for a null list or a null or empty name.
bool HasExtensionName(const char* list, const char* name);

} // namespace Fm3
