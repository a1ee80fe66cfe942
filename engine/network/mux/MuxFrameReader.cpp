#include "engine/network/mux/MuxFrameReader.h"

#include "engine/network/mux/MuxFrame.h"

#include <cstring>

namespace Fm3
{

void MuxFrameReader::Append(const std::uint8_t* bytes, int count)
{
    if (count <= 0)
        return;
    const int had = buffer.GetQuantity();
    buffer.SetQuantity(had + count);
    if (buffer.GetQuantity() != had + count)
        return;
    std::memcpy(buffer.GetArray() + had, bytes, static_cast<std::size_t>(count));
}

MuxFrameReader::Result MuxFrameReader::Next(ByteArray& frame)
{
    const int buffered = buffer.GetQuantity();
    if (expected == 0)
    {
        if (buffered < 1)
            return Incomplete;
        const int header = MuxFrame::HeaderLength(buffer[0]);
        if (header < 0)
        {
            unknownType = buffer[0];
            return UnknownType;
        }
        if (buffer[0] == MuxFrame::Data)
        {
            // The length is read once all three header bytes are in.
            if (buffered < 3)
                return Incomplete;
            expected = header + MuxFrame::ReadU16(buffer.GetArray() + 1);
        }
        else
        {
            expected = header;
        }
        type = buffer[0];
    }
    if (buffered < expected)
        return Incomplete;

    frame.SetQuantity(expected);
    std::memcpy(frame.GetArray(), buffer.GetArray(), static_cast<std::size_t>(expected));
    const int rest = buffered - expected;
    if (rest > 0)
        std::memmove(buffer.GetArray(), buffer.GetArray() + expected, static_cast<std::size_t>(rest));
    buffer.SetQuantity(rest);
    expected = 0;
    type = -1;
    return Complete;
}

void MuxFrameReader::Clear()
{
    buffer.SetQuantity(0);
    expected = 0;
    type = -1;
}

} // namespace Fm3
