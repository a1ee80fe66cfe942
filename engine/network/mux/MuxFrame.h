#pragma once

#include "engine/foundation/codec/Codecs.h"

#include <cstdint>

namespace Fm3
{

// The binary frames of a multiplexer TCP session, shared by the client
// transport and the loopback test server. The first byte is the frame's
// type; multi-byte fields are little-endian.
//   0 data             [0][length: u16][payload]
//   1 acknowledgement  [1][count: u32]
//   2 confirm open     [2][connection id: u32][u32]
//   3 confirm reconnect[3][count: u32]
//   4 close / confirm close, 5 ping, 6 confirm upstream: the type alone
// Encrypted payloads are triple DES in CBC form with the session key and the
// IV 00 00 00 00 followed by the packet number big-endian.
class MuxFrame
{
public:
    enum Type
    {
        Data = 0,
        Ack = 1,
        ConfirmOpen = 2,
        ConfirmReconnect = 3,
        Close = 4,
        Ping = 5,
        ConfirmUpstream = 6,
    };
    static constexpr int TypeCount = 7;
    static constexpr int MaxPayload = 65535;
    static constexpr int SessionKeyLength = 24;

    // The length of a frame of this type, for data frames that of its
    // header; -1 for a type outside 0 to 6.
    static int HeaderLength(int type);

    // [0][length][payload]; false (frame empty) for a payload above 65535.
    static bool MakeData(ByteArray& frame, const ByteArray& payload);
    // [type][count] for acknowledgements and reconnect confirmations.
    static void MakeCount(ByteArray& frame, int type, std::uint32_t count);
    static void MakeConfirmOpen(ByteArray& frame, std::uint32_t connectionId, std::uint32_t second);
    // A frame of the type byte alone.
    static void MakeSingle(ByteArray& frame, int type);

    static std::uint16_t ReadU16(const std::uint8_t* bytes);
    static std::uint32_t ReadU32(const std::uint8_t* bytes);

    // The IV of a packet: four zero bytes and its number big-endian.
    static void MakeIv(std::uint8_t iv[8], std::uint32_t packetNumber);
    // Encrypts or decrypts one payload with the session key; the result of
    // the cipher (0, or 2 for a bad padding on decryption).
    static int EncryptPayload(const std::uint8_t key[SessionKeyLength], std::uint32_t packetNumber,
                              const ByteArray& in, ByteArray& out);
    static int DecryptPayload(const std::uint8_t key[SessionKeyLength], std::uint32_t packetNumber,
                              const ByteArray& in, ByteArray& out);
};

} // namespace Fm3
