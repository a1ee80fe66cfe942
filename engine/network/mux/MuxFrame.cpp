/*
 * Builds and parses the byte layout of the session's frames and runs the payload cipher. The Make
 * functions size the caller's array to the exact frame and write it from the front, so one array
 * can be reused. Integers are packed and read byte by byte, which makes the layout independent of
 * the host's byte order. The cipher calls derive their IV from the packet number alone, so both
 * ends have to count data packets alike.
 */
#include "engine/network/mux/MuxFrame.h"

#include "engine/crypto/TripleDesCbc.h"

#include <cstring>

namespace Fm3
{

namespace
{

// Indexed by the type byte, so the order has to follow the enum. For data the 3 covers type and
// length; the payload comes on top.
constexpr int HeaderLengths[MuxFrame::TypeCount] = {3, 5, 9, 5, 1, 1, 1};

void PutU32(std::uint8_t* at, std::uint32_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
    at[2] = static_cast<std::uint8_t>(value >> 16);
    at[3] = static_cast<std::uint8_t>(value >> 24);
}

} // namespace

int MuxFrame::HeaderLength(int type)
{
    return type >= 0 && type < TypeCount ? HeaderLengths[type] : -1;
}

bool MuxFrame::MakeData(ByteArray& frame, const ByteArray& payload)
{
    const int length = payload.GetQuantity();
    if (length > MaxPayload)
    {
        frame.SetQuantity(0);
        return false;
    }
    // A payload of 300 bytes gives a frame of 303 bytes that starts 00 2C 01.
    frame.SetQuantity(3 + length);
    std::uint8_t* out = frame.GetArray();
    out[0] = Data;
    out[1] = static_cast<std::uint8_t>(length);
    out[2] = static_cast<std::uint8_t>(length >> 8);
    if (length > 0)
        std::memcpy(out + 3, payload.GetArray(), static_cast<std::size_t>(length));
    return true;
}

void MuxFrame::MakeCount(ByteArray& frame, int type, std::uint32_t count)
{
    frame.SetQuantity(5);
    frame[0] = static_cast<std::uint8_t>(type);
    PutU32(frame.GetArray() + 1, count);
}

void MuxFrame::MakeConfirmOpen(ByteArray& frame, std::uint32_t connectionId, std::uint32_t second)
{
    frame.SetQuantity(9);
    frame[0] = ConfirmOpen;
    PutU32(frame.GetArray() + 1, connectionId);
    PutU32(frame.GetArray() + 5, second);
}

void MuxFrame::MakeSingle(ByteArray& frame, int type)
{
    frame.SetQuantity(1);
    frame[0] = static_cast<std::uint8_t>(type);
}

std::uint16_t MuxFrame::ReadU16(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::uint32_t MuxFrame::ReadU32(const std::uint8_t* bytes)
{
    // Widened before the shift: a byte of 0x80 or more, promoted to a signed int, would run into
    // the sign bit when shifted by 24.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void MuxFrame::MakeIv(std::uint8_t iv[8], std::uint32_t packetNumber)
{
    // Big-endian, unlike the frame fields: packet 258 gives 00 00 00 00 00 00 01 02.
    iv[0] = iv[1] = iv[2] = iv[3] = 0;
    iv[4] = static_cast<std::uint8_t>(packetNumber >> 24);
    iv[5] = static_cast<std::uint8_t>(packetNumber >> 16);
    iv[6] = static_cast<std::uint8_t>(packetNumber >> 8);
    iv[7] = static_cast<std::uint8_t>(packetNumber);
}

int MuxFrame::EncryptPayload(const std::uint8_t key[SessionKeyLength], std::uint32_t packetNumber,
                             const ByteArray& in, ByteArray& out)
{
    std::uint8_t iv[8];
    MakeIv(iv, packetNumber);
    return TripleDesCbcEncrypt(key, iv, in, out);
}

int MuxFrame::DecryptPayload(const std::uint8_t key[SessionKeyLength], std::uint32_t packetNumber,
                             const ByteArray& in, ByteArray& out)
{
    std::uint8_t iv[8];
    MakeIv(iv, packetNumber);
    return TripleDesCbcDecrypt(key, iv, in, out, false);
}

} // namespace Fm3
