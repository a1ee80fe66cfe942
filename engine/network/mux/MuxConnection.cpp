/*
 * Holds what the multiplexer transports share: turning a batch into one packet, making and wiping
 * the session key, and putting that key into text the server can read. For an encrypted open,
 * MakeSessionKey fills the key first; MakeEncryptedKeyText then copies it, passes it through
 * RsaEncrypt and writes the resulting block with SixBitEncode. Sending itself is left to the
 * derived class through the virtual Send.
 */
#include "engine/network/mux/MuxConnection.h"

#include "engine/crypto/BigNum.h"
#include "engine/crypto/RandomBytes.h"
#include "engine/foundation/codec/Codecs.h"
#include "engine/foundation/codec/RandomGenerator.h"
#include "engine/network/mmx/MmxBatchRequest.h"
#include "engine/network/mux/MuxSettings.h"

#include <cstring>
#include <string.h>

namespace Fm3
{

namespace
{

// A digit holds 4 bytes, so 32 digits make one 128-byte block. The plain chunk is a byte shorter,
// which keeps its number below 2^1016 and so below a modulus that fills all 1024 bits.
constexpr int RsaDigits = 32; // 1024 bits
constexpr int RsaBlock = 128;
constexpr int RsaChunk = 127;

// Takes 0 to 63; callers shift or mask down to six bits first, since anything above 62 comes out
// as '-'.
char SixBitCharacter(int v)
{
    if (v < 10)
        return static_cast<char>('0' + v);
    if (v < 36)
        return static_cast<char>('A' + v - 10);
    if (v < 62)
        return static_cast<char>('a' + v - 36);
    return v == 62 ? '.' : '-';
}

// The big number of a hexadecimal text in RsaDigits digits; false when the
// text is empty.
bool DecodeKeyNumber(BigNumDigit* number, const String& text)
{
    ByteArray bytes;
    MuxConnection::HexDecode(bytes, text);
    if (bytes.GetQuantity() == 0)
        return false;
    BigNumDecode(number, RsaDigits, bytes.GetArray(), bytes.GetQuantity());
    return true;
}

} // namespace

MuxConnection::MuxConnection()
    : rsaExponent(MuxSettings::Get().rsaExponent), rsaModulus(MuxSettings::Get().rsaModulus)
{
}

MuxConnection::~MuxConnection()
{
    // Runs after the derived destructor, so a transport still has its key while it closes.
    ClearSessionKey();
}

bool MuxConnection::SendRequest(MmxBatchRequest* batch)
{
    if (!batch)
        return false;
    ByteArray bytes;
    batch->Encode(bytes);
    return Send(bytes);
}

bool MuxConnection::RsaEncrypt(ByteArray& out, const ByteArray& in) const
{
    BigNumDigit exponent[RsaDigits];
    BigNumDigit modulus[RsaDigits];
    // A modulus text of zeros decodes without failing, so the number itself is tested as well:
    // nothing can be reduced modulo 0.
    if (!DecodeKeyNumber(exponent, rsaExponent) || !DecodeKeyNumber(modulus, rsaModulus) ||
        BigNumDigits(modulus, RsaDigits) == 0)
    {
        out.SetQuantity(0);
        return false;
    }

    const int length = in.GetQuantity();
    // A 24-byte key gives 1 block. 127 bytes give 2, and the loop fills just the first, so the
    // second stays zero.
    const int blocks = length / RsaChunk + 1;
    out.SetQuantity(blocks * RsaBlock);
    if (out.GetQuantity() != blocks * RsaBlock)
        return false;
    std::memset(out.GetArray(), 0, static_cast<std::size_t>(blocks * RsaBlock));

    bool done = true;
    std::uint8_t field[RsaChunk];
    BigNumDigit message[RsaDigits];
    BigNumDigit cipher[RsaDigits];
    for (int block = 0; block * RsaChunk < length; ++block)
    {
        const int start = block * RsaChunk;
        const int chunk = length - start < RsaChunk ? length - start : RsaChunk;
        // Cleared each round so that a short last chunk is followed by zeros and not by the tail
        // of the chunk before.
        std::memset(field, 0, sizeof field);
        std::memcpy(field, in.GetArray() + start, static_cast<std::size_t>(chunk));
        BigNumDecode(message, RsaDigits, field, RsaChunk);
        if (!BigNumModExp(cipher, message, exponent, RsaDigits, modulus, RsaDigits))
        {
            done = false;
            break;
        }
        // Digits run from least to most significant, the block the other way: byte 0 is the top
        // byte of cipher[31], byte 127 the low byte of cipher[0].
        std::uint8_t* target = out.GetArray() + block * RsaBlock;
        for (int i = 0; i < RsaBlock; ++i)
        {
            const BigNumDigit digit = cipher[(RsaBlock - 1 - i) / 4];
            target[i] = static_cast<std::uint8_t>(digit >> (8 * ((RsaBlock - 1 - i) % 4)));
        }
    }
    // A failed block leaves the loop by break, not by return, so these wipes run then too.
    explicit_bzero(field, sizeof field);
    explicit_bzero(message, sizeof message);
    explicit_bzero(cipher, sizeof cipher);
    if (!done)
        out.SetQuantity(0);
    return done;
}

void MuxConnection::HexDecode(ByteArray& out, const String& text)
{
    // A number of odd length reads as if a 0 stood before it: "10001" is
    // 01 00 01, "3" is 03.
    if (text.GetLength() % 2 == 0)
    {
        HexToBytes(out, text);
        return;
    }
    HexToBytes(out, String("0") + text);
}

int MuxConnection::MakeOpenNumber()
{
    // Seeded once, on the first call; later calls continue the same sequence.
    static RandomGenerator generator = [] {
        std::uint32_t seed = 0;
        if (FillRandomBytes(&seed, static_cast<int>(sizeof seed)) < 0)
            seed = 0x5eed;
        return RandomGenerator(seed);
    }();
    const std::uint32_t draw = generator.NextUInt32() >> 17; // 0 to 32767
    // The draw over 32767 in single precision, times 2^31; the top draw
    // would give 2^31 itself, which is held at the largest int.
    const double scaled = static_cast<double>(static_cast<float>(draw) / 32767.0f) * 2147483648.0;
    // Draw 1 gives 65538.
    return scaled >= 2147483647.0 ? 2147483647 : static_cast<int>(scaled);
}

const char* MuxConnection::GetStateName(int value)
{
    switch (value)
    {
    case StateClosed: return "closed";
    case StateOpen: return "open";
    case StateBadConnection: return "badconnection";
    case StateOpening: return "opening";
    case StateClosing: return "closing";
    default: return "unknown";
    }
}

bool MuxConnection::MakeSessionKey()
{
    // A short count is a failure too, as the key would be only partly filled.
    return FillRandomBytes(sessionKey, MuxFrame::SessionKeyLength) == MuxFrame::SessionKeyLength;
}

bool MuxConnection::MakeEncryptedKeyText(String& out) const
{
    ByteArray key(MuxFrame::SessionKeyLength, 0);
    key.SetQuantity(MuxFrame::SessionKeyLength);
    if (key.GetQuantity() != MuxFrame::SessionKeyLength)
        return false;
    std::memcpy(key.GetArray(), sessionKey, MuxFrame::SessionKeyLength);
    ByteArray block;
    const bool made = RsaEncrypt(block, key);
    // Wiped before the result is looked at, so the copy does not outlive a failure.
    explicit_bzero(key.GetArray(), MuxFrame::SessionKeyLength);
    if (!made)
        return false;
    // 128 bytes are 42 triples and a tail of 2: 168 + 3 = 171 characters. They are appended to
    // whatever out already holds.
    SixBitEncode(out, block, 0, block.GetQuantity());
    return true;
}

void MuxConnection::ClearSessionKey()
{
    explicit_bzero(sessionKey, sizeof sessionKey);
}

void SixBitEncode(String& out, const ByteArray& bytes, int start, int count)
{
    // An empty or out-of-range span leaves out as it was.
    if (start < 0 || count <= 0 || start + count > bytes.GetQuantity())
        return;
    const std::uint8_t* b = bytes.GetArray() + start;
    int i = 0;
    for (; i + 3 <= count; i += 3)
    {
        // Bytes 01 00 01 split into 0, 16, 0, 1 and give "0G01".
        out += SixBitCharacter(b[i] >> 2);
        out += SixBitCharacter((b[i] << 4 | b[i + 1] >> 4) & 63);
        out += SixBitCharacter((b[i + 1] << 2 | b[i + 2] >> 6) & 63);
        out += SixBitCharacter(b[i + 2] & 63);
    }
    // The tail's last character is filled up with zero bits: a single FF gives 63 and 48, "-m".
    if (count - i == 2)
    {
        out += SixBitCharacter(b[i] >> 2);
        out += SixBitCharacter((b[i] << 4 | b[i + 1] >> 4) & 63);
        out += SixBitCharacter((b[i + 1] << 2) & 63);
    }
    else if (count - i == 1)
    {
        out += SixBitCharacter(b[i] >> 2);
        out += SixBitCharacter((b[i] << 4) & 63);
    }
}

} // namespace Fm3
