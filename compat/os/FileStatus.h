#pragma once

namespace Fm3
{

// Whether the status of the path can be read: true for anything that exists
// under that name (a file or a folder), false for a missing path, one that
// cannot be reached, or null.
bool QueryFileStatus(const char* path);

} // namespace Fm3
