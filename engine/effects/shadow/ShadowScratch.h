#pragma once

#include <cstddef>
#include <cstdint>

namespace Fm3
{

// The scratch buffers of the shadow-map computations: one program-wide
// registry from buffer address to the tag of the place that allocated it.
// Every computation ends with Release, so no buffer outlives the
// computation that made it, whatever path it left by. Main thread only.
class ShadowScratch
{
public:
    // Resizes the buffer to bytes, keeping its leading contents, and records
    // the new address under tag (the old one is forgotten). Zero bytes frees
    // the buffer and answers null. The buffer must be null or one this
    // registry handed out; any other is refused with null. When memory runs
    // out the answer is null and the old buffer stays as it was.
    static void* Realloc(void* buffer, std::size_t bytes, std::int32_t tag);
    // Frees every recorded buffer and empties the registry.
    static void Release();
    // The buffers recorded now.
    static int GetCount();
};

} // namespace Fm3
