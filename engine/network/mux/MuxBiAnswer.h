#pragma once

#include <string>
#include <vector>

namespace Fm3
{

// The answer of a multiplexer server to one HTTP exchange, read from its
// body: the keyword at its start, and for data the length-prefixed packets
// that follow byte 4 ([length: u16 little-endian][payload]).
class MuxBiAnswer
{
public:
    enum Kind
    {
        Empty,       // no body
        Ok,          // "ok"
        Data,        // "data" or "more"
        Open,        // "open" and the connection id
        Close,       // "close"
        WrongSorted, // "wrongsorted"
        TooLong,     // "toolong"
        Unknown,
    };

    // A packet of a data answer: where its payload starts in the body.
    struct Packet
    {
        int offset;
        int length;
    };

    // Reads a body of length bytes (NUL bytes included).
    void Parse(const char* body, int length);

    Kind GetKind() const { return kind; }
    // Open: the body from byte 4 to its end.
    const std::string& GetConnectionId() const { return connectionId; }
    // Data: the whole packets in order. A body of exactly 6 bytes is one
    // empty packet that counts but is not delivered: it gives no packet here
    // and IsEmptyPacket.
    const std::vector<Packet>& GetPackets() const { return packets; }
    bool IsEmptyPacket() const { return emptyPacket; }
    // The empty packet's length field was not 0.
    bool HasNonZeroEmptyLength() const { return nonZeroEmptyLength; }
    // A packet's length runs past the body: the packets before it are
    // whole, nothing of it is kept; -1 when all is well.
    int GetOverrunOffset() const { return overrunOffset; }
    int GetOverrunLength() const { return overrunLength; }

private:
    Kind kind = Empty;
    std::string connectionId;
    std::vector<Packet> packets;
    bool emptyPacket = false;
    bool nonZeroEmptyLength = false;
    int overrunOffset = -1;
    int overrunLength = 0;
};

} // namespace Fm3
