/*
 * Turns payloads into data frames and back for one session, encrypting and decrypting when it has
 * a key. The packet count of each direction is also the number given to the cipher, so both counts
 * must keep step with the client's.
 */
#include "tools/servers/MuxServerSession.h"

#include "tools/servers/ByteText.h"

#include <cstring>

namespace Fm3
{

std::string MuxServerSession::MakeData(const std::string& payload)
{
    ByteArray bytes = ToByteArray(payload);
    if (hasKey)
    {
        ByteArray cipher;
        // The number is the count before this packet, so a session's first packet is encrypted
        // with 0.
        MuxFrame::EncryptPayload(key, static_cast<std::uint32_t>(dataSent), bytes, cipher);
        bytes = cipher;
    }
    ByteArray frame;
    if (!MuxFrame::MakeData(frame, bytes))
        return {};
    ++dataSent;
    return std::string(reinterpret_cast<const char*>(frame.GetArray()),
                       static_cast<std::size_t>(frame.GetQuantity()));
}

bool MuxServerSession::Payload(const ByteArray& frame, int number, std::string& payload) const
{
    payload.clear();
    // Three bytes come before the payload: a frame of exactly 3 holds an empty one, a shorter
    // frame is refused.
    if (frame.GetQuantity() < 3 || frame[0] != MuxFrame::Data)
        return false;
    const int length = frame.GetQuantity() - 3;
    ByteArray bytes(length + 1, 0);
    bytes.SetQuantity(length);
    if (length > 0)
        std::memcpy(bytes.GetArray(), frame.GetArray() + 3, static_cast<std::size_t>(length));
    if (hasKey)
    {
        ByteArray plain;
        if (MuxFrame::DecryptPayload(key, static_cast<std::uint32_t>(number), bytes, plain) != 0)
            return false;
        bytes = plain;
    }
    payload.assign(reinterpret_cast<const char*>(bytes.GetArray()), static_cast<std::size_t>(bytes.GetQuantity()));
    return true;
}

bool MuxServerSession::TakeData(const ByteArray& frame, std::string& payload)
{
    if (frame.GetQuantity() < 1 || frame[0] != MuxFrame::Data)
    {
        payload.clear();
        return false;
    }
    return Payload(frame, dataRead++, payload);
}

bool MuxServerSession::IsOwnData(const ByteArray& frame) const
{
    std::string payload;
    if (!Payload(frame, dataRead, payload))
        return false;
    if (!hasKey)
        return true;
    // A client packet is lines of UTF-8 text: what decrypts by chance with
    // a good padding is hardly that too.
    for (std::size_t i = 0; i < payload.size();)
    {
        const auto byte = static_cast<std::uint8_t>(payload[i]);
        if (byte < 0x80)
        {
            ++i;
            continue;
        }
        // The lead byte gives the length of the sequence: 0xe2 gives 3, while 0xc1 gives 0 and is
        // refused. 0xf5 and above come out as 3 here, which is why the next test also looks at the
        // byte's value.
        const std::size_t length = byte >= 0xf0 && byte <= 0xf4 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc2 && byte < 0xe0 ? 2 : 0;
        if (length == 0 || byte > 0xf4 || i + length > payload.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
        {
            if ((static_cast<std::uint8_t>(payload[i + k]) & 0xc0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

bool MuxServerSession::Fits(const std::string& payload)
{
    // Encryption pads the payload by 1 to 8 bytes.
    return payload.size() + 8 <= static_cast<std::size_t>(MuxFrame::MaxPayload);
}

} // namespace Fm3
