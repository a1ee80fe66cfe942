#pragma once

#include <cstdint>
#include <vector>

namespace Fm3
{

// Whether two of the values are equal or one of them is 0: the check of a
// stream's record ids. The two lists are working memory, kept by the caller
// from one call to the next; what they hold on entry does not matter.
bool HasRepeatOrZero(const std::vector<std::uint32_t>& values, std::vector<std::uint32_t>& lateComers,
                     std::vector<std::uint32_t>& places);

} // namespace Fm3
