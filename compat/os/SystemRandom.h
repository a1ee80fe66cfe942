#pragma once

#include <cstddef>

namespace Fm3
{

// Fills count bytes from the operating system's random source (getrandom),
// retrying after interruptions and short reads. False when the source fails;
// the buffer's content is then undefined.
bool ReadSystemRandom(void* buffer, std::size_t count);

} // namespace Fm3
