#pragma once

#include <cstdint>

namespace Fm3
{

// A sink of bytes; what it does with each byte is the derived class's.
// Archives and other files of fixed little-endian fields are written
// through it.
class ByteWriter
{
public:
    virtual ~ByteWriter() = default;

    virtual void WriteByte(std::uint8_t byte) = 0;

    // The value as 4 bytes, least significant first.
    void WriteInt32(std::int32_t value);
    // The bytes in order; answers length (0 for a length of 0 or less or
    // no data).
    int WriteBlock(const void* data, int length);
};

} // namespace Fm3
