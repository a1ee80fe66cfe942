#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/ByteWriter.h"

namespace Fm3
{

// Appends the bytes to an Array of char that the caller keeps.
class ByteArrayWriter : public ByteWriter
{
public:
    explicit ByteArrayWriter(Array<char>& target) : target(target) {}

    void WriteByte(std::uint8_t byte) override;

private:
    Array<char>& target;
};

} // namespace Fm3
