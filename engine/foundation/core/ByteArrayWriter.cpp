/*
 * Passes each byte on to the caller's array as a char.
 */
#include "engine/foundation/core/ByteArrayWriter.h"

namespace Fm3
{

void ByteArrayWriter::WriteByte(std::uint8_t byte)
{
    target.Append(static_cast<char>(byte));
}

} // namespace Fm3
