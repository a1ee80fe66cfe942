/*
 * Fills an array or raw buffer with system random bytes, refusing a negative count, or a null
 * buffer unless count is 0.
 */
#include "engine/crypto/RandomBytes.h"

#include "compat/os/SystemRandom.h"

namespace Fm3
{

int FillRandomBytes(ByteArray& bytes)
{
    return FillRandomBytes(bytes.GetArray(), bytes.GetQuantity());
}

int FillRandomBytes(void* buffer, int count)
{
    if (count < 0 || (count > 0 && !buffer))
        return -1;
    return ReadSystemRandom(buffer, static_cast<std::size_t>(count)) ? count : -1;
}

} // namespace Fm3
