/*
 * Cuts a byte stream back into frames. Append adds at the back while Next reads at the offset
 * start, and the length worked out from a header is kept between calls until that frame is whole.
 * After the stream is abandoned, Clear has to run before bytes of another one are appended.
 */
#include "engine/network/mux/MuxFrameReader.h"

#include "engine/network/mux/MuxFrame.h"

#include <cstring>

namespace Fm3
{

void MuxFrameReader::Append(const std::uint8_t* bytes, int count)
{
    if (count <= 0)
        return;
    // Compacting only when the part taken out outweighs the rest keeps the
    // bytes moved in proportion to the bytes appended.
    if (start > 0 && start >= buffer.size() - start)
        Compact();
    buffer.insert(buffer.end(), bytes, bytes + count);
}

void MuxFrameReader::Compact()
{
    if (start == 0)
        return;
    const std::size_t rest = buffer.size() - start;
    if (rest > 0)
        std::memmove(buffer.data(), buffer.data() + start, rest);
    buffer.resize(rest);
    start = 0;
}

MuxFrameReader::Result MuxFrameReader::Next(ByteArray& frame)
{
    const int buffered = GetBuffered();
    const std::uint8_t* head = buffer.data() + start;
    if (expected == 0)
    {
        if (buffered < 1)
            return Incomplete;
        const int header = MuxFrame::HeaderLength(head[0]);
        if (header < 0)
        {
            // The byte is not consumed, so Next gives the same answer until Clear.
            unknownType = head[0];
            return UnknownType;
        }
        if (head[0] == MuxFrame::Data)
        {
            // The length is read once all three header bytes are in.
            if (buffered < 3)
                return Incomplete;
            // With a length field of 300 the whole frame is 303 bytes.
            expected = header + MuxFrame::ReadU16(head + 1);
        }
        else
        {
            expected = header;
        }
        type = head[0];
    }
    if (buffered < expected)
        return Incomplete;

    frame.SetQuantity(expected);
    // If the array did not get its size, nothing has been consumed and the same frame can be asked
    // for again.
    if (frame.GetQuantity() != expected)
        return Incomplete;
    std::memcpy(frame.GetArray(), head, static_cast<std::size_t>(expected));
    start += static_cast<std::size_t>(expected);
    if (start == buffer.size())
    {
        buffer.clear();
        start = 0;
    }
    expected = 0;
    type = -1;
    return Complete;
}

void MuxFrameReader::Clear()
{
    // unknownType keeps its value, so it can still be read after the reset.
    buffer.clear();
    start = 0;
    expected = 0;
    type = -1;
}

} // namespace Fm3
