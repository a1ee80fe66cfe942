/*
 * Sorts a server's answer by the keyword at its start and cuts the rest of a data answer into
 * packets. Parse resets every field first, so one object can read answer after answer. The packets
 * are offsets into the caller's body, not copies, so the body has to outlive their use.
 */
#include "engine/network/mux/MuxBiAnswer.h"

#include <cstring>

namespace Fm3
{

namespace
{

constexpr int KeywordLength = 4;
constexpr int EmptyPacketBody = 6;

bool StartsWith(const char* body, int length, const char* word)
{
    const int size = static_cast<int>(std::strlen(word));
    return length >= size && std::memcmp(body, word, static_cast<std::size_t>(size)) == 0;
}

} // namespace

void MuxBiAnswer::Parse(const char* body, int length)
{
    kind = Empty;
    connectionId.clear();
    packets.clear();
    emptyPacket = false;
    nonZeroEmptyLength = false;
    overrunOffset = -1;
    overrunLength = 0;
    if (!body || length <= 0)
        return;

    if (StartsWith(body, length, "ok"))
    {
        kind = Ok;
        return;
    }
    if (StartsWith(body, length, "data") || StartsWith(body, length, "more"))
    {
        kind = Data;
        if (length == EmptyPacketBody)
        {
            emptyPacket = true;
            nonZeroEmptyLength = body[4] != 0 || body[5] != 0;
            return;
        }
        int at = KeywordLength;
        while (at < length)
        {
            if (length - at < 2)
            {
                // Not even a whole length field.
                overrunOffset = at;
                // -1 tells this case from a length that was read but is too large.
                overrunLength = -1;
                return;
            }
            const auto* field = reinterpret_cast<const unsigned char*>(body + at);
            // Low byte first: the bytes 5 and 1 give 5 + 256 = 261, and the packet takes 263 bytes
            // with its field.
            const int size = field[0] | field[1] << 8;
            // In a body of 10 bytes a packet at 4 has room for 10 - 4 - 2 = 4 payload bytes.
            if (size > length - at - 2)
            {
                overrunOffset = at;
                overrunLength = size;
                return;
            }
            packets.push_back(Packet{at + 2, size});
            at += 2 + size;
        }
        return;
    }
    if (StartsWith(body, length, "open"))
    {
        kind = Open;
        connectionId.assign(body + KeywordLength, static_cast<std::size_t>(length - KeywordLength));
        return;
    }
    if (StartsWith(body, length, "close"))
        kind = Close;
    else if (StartsWith(body, length, "wrongsorted"))
        kind = WrongSorted;
    else if (StartsWith(body, length, "toolong"))
        kind = TooLong;
    else
        kind = Unknown;
}

} // namespace Fm3
