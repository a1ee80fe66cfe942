#pragma once

#include "engine/foundation/codec/Codecs.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Fm3
{

// Assembles the frames of a multiplexer TCP session from the bytes as they
// arrive: appended in any pieces, taken out one whole frame at a time, in
// order. A data frame's length is known once its three header bytes are in.
// Linear in the bytes that pass: frames are read from an offset into the
// buffer, which grows geometrically and is compacted only when the part
// already taken out is at least as large as the part still to come.
class MuxFrameReader
{
public:
    enum Result
    {
        Incomplete = 0, // more bytes are needed
        Complete = 1,   // one frame taken out
        UnknownType = -1, // the next frame's type is outside 0 to 6
    };

    void Append(const std::uint8_t* bytes, int count);
    // Moves the next complete frame into frame.
    Result Next(ByteArray& frame);
    // Drops everything buffered and any frame begun.
    void Clear();

    // Bytes appended and not yet taken out.
    int GetBuffered() const { return static_cast<int>(buffer.size() - start); }
    // The type of the frame being assembled, -1 when none.
    int GetType() const { return type; }
    // The type byte that was not understood.
    int GetUnknownType() const { return unknownType; }

private:
    // Moves the bytes not yet taken out to the front of the buffer.
    void Compact();

    std::vector<std::uint8_t> buffer;
    // Where the bytes not yet taken out begin.
    std::size_t start = 0;
    int expected = 0;
    int type = -1;
    int unknownType = -1;
};

} // namespace Fm3
