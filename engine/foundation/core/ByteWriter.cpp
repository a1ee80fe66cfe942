/*
 * Splits integers and blocks into single bytes and hands them in order to the derived class's
 * WriteByte.
 */
#include "engine/foundation/core/ByteWriter.h"

namespace Fm3
{

void ByteWriter::WriteInt32(std::int32_t value)
{
    // Unsigned bits shift without sign trouble: -2 goes out as FE FF FF FF.
    const std::uint32_t bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        WriteByte(static_cast<std::uint8_t>(bits >> shift));
}

int ByteWriter::WriteBlock(const void* data, int length)
{
    if (!data || length <= 0)
        return 0;
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
    for (int i = 0; i < length; ++i)
        WriteByte(bytes[i]);
    return length;
}

} // namespace Fm3
