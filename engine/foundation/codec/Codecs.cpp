/*
 * Turns bytes into hexadecimal or base64 text and back. The encoders work out the text's length
 * first, fill a character array of that size and build the String from it; the decoders size the
 * output array first and write into it directly. Bad input raises no error: a wrong hexadecimal
 * character counts as 0 and a wrong base64 group adds no bytes, so a caller who must know has to
 * check the text or the resulting length.
 */
#include "engine/foundation/codec/Codecs.h"

namespace Fm3
{

namespace
{
const char hexDigits[] = "0123456789abcdef";
const char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// The alphabet value of each character, or -1: one look-up per character
// keeps the decoding of long texts (race data) cheap.
struct Base64Values
{
    signed char value[256];
    constexpr Base64Values() : value{}
    {
        // Whatever is not set below stays -1, including '=' and the zero character;
        // Base64DecodeQuad relies on both.
        for (int c = 0; c < 256; ++c)
            value[c] = -1;
        for (int i = 0; i < 26; ++i)
        {
            value['A' + i] = static_cast<signed char>(i);
            value['a' + i] = static_cast<signed char>(26 + i);
        }
        for (int i = 0; i < 10; ++i)
            value['0' + i] = static_cast<signed char>(52 + i);
        value[static_cast<unsigned char>('+')] = 62;
        value[static_cast<unsigned char>('/')] = 63;
    }
};
constexpr Base64Values base64Values;

int Base64Value(char c)
{
    // char may be signed, and a character above 127 would otherwise index before the table.
    return base64Values.value[static_cast<unsigned char>(c)];
}
} // namespace

String BytesToHexString(ByteArray&& bytes)
{
    String out;
    BytesToHex(out, bytes);
    // Taking the array by rvalue reference empties nothing by itself; this call does, and must
    // come after the conversion.
    bytes.SetCapacity(0, false);
    return out;
}

void BytesToHex(String& out, const ByteArray& bytes)
{
    const int n = bytes.GetQuantity();
    // Above 0x3FFFFFFF, twice the quantity would no longer fit an int.
    if (n <= 0 || n > 0x3FFFFFFF)
    {
        out = String();
        return;
    }
    Array<char> text(2 * n, 0);
    text.SetQuantity(2 * n);
    char* p = text.GetArray();
    for (int i = 0; i < n; ++i)
    {
        p[2 * i] = hexDigits[bytes[i] >> 4];
        p[2 * i + 1] = hexDigits[bytes[i] & 0x0F];
    }
    out = String(2 * n, p);
}

void HexToBytes(ByteArray& out, const String& text)
{
    const int n = text.GetLength();
    // Rounds up for an odd digit: "abc" gives the two bytes 0xab and 0xc0.
    const int count = (n + 1) / 2;
    out.SetQuantity(0);
    out.SetQuantity(count);
    if (out.GetQuantity() != count)
        return;
    const char* t = text.GetText();
    for (int i = 0; i < count; ++i)
    {
        const int high = HexValue(t[2 * i]);
        const int low = 2 * i + 1 < n ? HexValue(t[2 * i + 1]) : 0;
        out[i] = static_cast<std::uint8_t>(16 * high + low);
    }
}

void Base64EncodeBytes(String& out, const void* data, int length)
{
    if (!data || length <= 0)
    {
        out = String();
        return;
    }
    const std::uint8_t* in = static_cast<const std::uint8_t*>(data);
    // Worked out in 64 bits, because the largest int length would need 2863311532 characters.
    const long long textLength = (static_cast<long long>(length) + 2) / 3 * 4;
    if (textLength > 0x7FFFFFFF)
    {
        out = String();
        return;
    }
    Array<char> text(static_cast<int>(textLength), 0);
    text.SetQuantity(static_cast<int>(textLength));
    char* p = text.GetArray();
    int o = 0;
    int i = 0;
    // Three bytes make 24 bits, cut into four values of 6 bits: "Man" becomes "TWFu".
    for (; i + 2 < length; i += 3)
    {
        const std::uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        p[o++] = base64Alphabet[(v >> 18) & 63];
        p[o++] = base64Alphabet[(v >> 12) & 63];
        p[o++] = base64Alphabet[(v >> 6) & 63];
        p[o++] = base64Alphabet[v & 63];
    }
    // One or two bytes are left, and the missing ones count as zero bits: "M" becomes "TQ==", "Ma"
    // becomes "TWE=".
    if (i < length)
    {
        const bool two = i + 1 < length;
        const std::uint32_t v = (in[i] << 16) | (two ? in[i + 1] << 8 : 0);
        p[o++] = base64Alphabet[(v >> 18) & 63];
        p[o++] = base64Alphabet[(v >> 12) & 63];
        p[o++] = two ? base64Alphabet[(v >> 6) & 63] : '=';
        p[o++] = '=';
    }
    out = String(o, p);
}

void Base64Encode(String& out, const ByteArray& bytes)
{
    Base64EncodeBytes(out, bytes.GetArray(), bytes.GetQuantity());
}

String Base64EncodeArray(const ByteArray& bytes)
{
    String out;
    Base64EncodeBytes(out, bytes.GetArray(), bytes.GetQuantity());
    return out;
}

// out may be partly written even when the result is 0, so only the returned count tells which
// bytes hold. '=' is accepted in the last two places alone: "TWE=" gives 2 bytes, "TQ=A" gives 0.
int Base64DecodeQuad(const char group[4], std::uint8_t out[3])
{
    const int a = Base64Value(group[0]);
    if (a < 0)
        return 0;
    const int b = Base64Value(group[1]);
    if (b < 0)
        return 0;
    out[0] = static_cast<std::uint8_t>((a << 2) | (b >> 4));
    if (group[2] == '=')
    {
        return group[3] == '=' ? 1 : 0;
    }
    const int c = Base64Value(group[2]);
    if (c < 0)
        return 0;
    out[1] = static_cast<std::uint8_t>(((b & 15) << 4) | (c >> 2));
    if (group[3] == '=')
        return 2;
    const int d = Base64Value(group[3]);
    if (d < 0)
        return 0;
    out[2] = static_cast<std::uint8_t>(((c & 3) << 6) | d);
    return 3;
}

void Base64Decode(ByteArray& out, const String& text)
{
    const int n = text.GetLength();
    const char* t = text.GetText();
    // Three bytes for every group begun, as a group may write all three; 5 characters reserve 6
    // bytes.
    const int room = static_cast<int>((static_cast<long long>(n) + 3) / 4 * 3);
    out.SetQuantity(0);
    out.SetQuantity(room);
    if (out.GetQuantity() != room)
    {
        out.SetQuantity(0);
        return;
    }
    std::uint8_t* p = out.GetArray();
    int written = 0;
    // Groups lie at fixed steps of four: a line break in the text spoils its group and shifts
    // those after it. Padding does not end the decoding, so "TQ==TQ==" gives two bytes.
    for (int offset = 0; offset < n; offset += 4)
    {
        if (offset + 4 <= n)
        {
            written += Base64DecodeQuad(t + offset, p + written);
            continue;
        }
        // The end of the text inside a group makes it invalid; never read past it.
        char group[4] = {0, 0, 0, 0};
        for (int k = 0; k < 4 && offset + k < n; ++k)
            group[k] = t[offset + k];
        written += Base64DecodeQuad(group, p + written);
    }
    // Cuts off the room that padding and skipped groups left unused.
    out.SetQuantity(written);
}

} // namespace Fm3
