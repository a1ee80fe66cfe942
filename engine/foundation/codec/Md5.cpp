/*
 * Computes MD5 digests with a choice of two tables of step constants, the rounds being the same
 * for both. A digest runs through Md5Init, any number of Md5Update calls and Md5Final, which share
 * an Md5Context holding the chaining state, the bit count and the bytes of an unfinished block.
 * The transform is passed to each call and not kept in the context, so one digest must use the
 * same one throughout. Compute runs the whole sequence for data held in one piece.
 */
#include "engine/foundation/codec/Md5.h"

#include "engine/foundation/core/BuildConfig.h"

#include <cstring>

namespace Fm3
{

// One constant per step, used in this order: Transform adds entry i in step i, so moving an entry
// changes every digest.
const std::uint32_t Md5StepConstants[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

namespace
{
// n must be 1 to 31, since a shift by 32 is undefined; the steps use 4 to 23.
inline std::uint32_t RotateLeft(std::uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// Expands to two statements, so it cannot be the body of an if without braces. The sums wrap at 32
// bits, as MD5 requires. The parameter f takes the name of one of the four macros below.
#define FM3_MD5_STEP(f, a, b, c, d, x, k, s)                                                                 \
    a += f(b, c, d) + (x) + (k);                                                                             \
    a = RotateLeft(a, s) + b;

// Each bit of x chooses the bit of y (1) or of z (0): x = 0xF0, y = 0xAA, z = 0x55 give 0xA5.
#define FM3_MD5_F(x, y, z) (((x) & (y)) | (~(x) & (z)))
// The same choice with z in control, between x and y.
#define FM3_MD5_G(x, y, z) (((x) & (z)) | ((y) & ~(z)))
#define FM3_MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define FM3_MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

// Inlined into each transform so that MD5's constants fold into the code.
[[gnu::always_inline]] inline void Transform(std::uint32_t state[4], const unsigned char block[64],
                                             const std::uint32_t k[64])
{
    // The words are put together byte by byte, lowest first, so the result depends neither on the
    // machine's byte order nor on the block's alignment: 01 02 03 04 becomes 0x04030201.
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i)
    {
        x[i] = static_cast<std::uint32_t>(block[4 * i]) |
               (static_cast<std::uint32_t>(block[4 * i + 1]) << 8) |
               (static_cast<std::uint32_t>(block[4 * i + 2]) << 16) |
               (static_cast<std::uint32_t>(block[4 * i + 3]) << 24);
    }
    // The steps work on copies because the old state is still needed: it is added to the result at
    // the end, which chains one block to the next.
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    // Four rounds of 16 steps. Instead of moving the four values along after each step, the calls
    // rotate their names, so the argument order matters. Step i of a round reads word i in the
    // first, 5i + 1 in the second, 3i + 5 in the third and 7i in the fourth, each modulo 16.
    FM3_MD5_STEP(FM3_MD5_F, a, b, c, d, x[0], k[0], 7)
    FM3_MD5_STEP(FM3_MD5_F, d, a, b, c, x[1], k[1], 12)
    FM3_MD5_STEP(FM3_MD5_F, c, d, a, b, x[2], k[2], 17)
    FM3_MD5_STEP(FM3_MD5_F, b, c, d, a, x[3], k[3], 22)
    FM3_MD5_STEP(FM3_MD5_F, a, b, c, d, x[4], k[4], 7)
    FM3_MD5_STEP(FM3_MD5_F, d, a, b, c, x[5], k[5], 12)
    FM3_MD5_STEP(FM3_MD5_F, c, d, a, b, x[6], k[6], 17)
    FM3_MD5_STEP(FM3_MD5_F, b, c, d, a, x[7], k[7], 22)
    FM3_MD5_STEP(FM3_MD5_F, a, b, c, d, x[8], k[8], 7)
    FM3_MD5_STEP(FM3_MD5_F, d, a, b, c, x[9], k[9], 12)
    FM3_MD5_STEP(FM3_MD5_F, c, d, a, b, x[10], k[10], 17)
    FM3_MD5_STEP(FM3_MD5_F, b, c, d, a, x[11], k[11], 22)
    FM3_MD5_STEP(FM3_MD5_F, a, b, c, d, x[12], k[12], 7)
    FM3_MD5_STEP(FM3_MD5_F, d, a, b, c, x[13], k[13], 12)
    FM3_MD5_STEP(FM3_MD5_F, c, d, a, b, x[14], k[14], 17)
    FM3_MD5_STEP(FM3_MD5_F, b, c, d, a, x[15], k[15], 22)

    FM3_MD5_STEP(FM3_MD5_G, a, b, c, d, x[1], k[16], 5)
    FM3_MD5_STEP(FM3_MD5_G, d, a, b, c, x[6], k[17], 9)
    FM3_MD5_STEP(FM3_MD5_G, c, d, a, b, x[11], k[18], 14)
    FM3_MD5_STEP(FM3_MD5_G, b, c, d, a, x[0], k[19], 20)
    FM3_MD5_STEP(FM3_MD5_G, a, b, c, d, x[5], k[20], 5)
    FM3_MD5_STEP(FM3_MD5_G, d, a, b, c, x[10], k[21], 9)
    FM3_MD5_STEP(FM3_MD5_G, c, d, a, b, x[15], k[22], 14)
    FM3_MD5_STEP(FM3_MD5_G, b, c, d, a, x[4], k[23], 20)
    FM3_MD5_STEP(FM3_MD5_G, a, b, c, d, x[9], k[24], 5)
    FM3_MD5_STEP(FM3_MD5_G, d, a, b, c, x[14], k[25], 9)
    FM3_MD5_STEP(FM3_MD5_G, c, d, a, b, x[3], k[26], 14)
    FM3_MD5_STEP(FM3_MD5_G, b, c, d, a, x[8], k[27], 20)
    FM3_MD5_STEP(FM3_MD5_G, a, b, c, d, x[13], k[28], 5)
    FM3_MD5_STEP(FM3_MD5_G, d, a, b, c, x[2], k[29], 9)
    FM3_MD5_STEP(FM3_MD5_G, c, d, a, b, x[7], k[30], 14)
    FM3_MD5_STEP(FM3_MD5_G, b, c, d, a, x[12], k[31], 20)

    FM3_MD5_STEP(FM3_MD5_H, a, b, c, d, x[5], k[32], 4)
    FM3_MD5_STEP(FM3_MD5_H, d, a, b, c, x[8], k[33], 11)
    FM3_MD5_STEP(FM3_MD5_H, c, d, a, b, x[11], k[34], 16)
    FM3_MD5_STEP(FM3_MD5_H, b, c, d, a, x[14], k[35], 23)
    FM3_MD5_STEP(FM3_MD5_H, a, b, c, d, x[1], k[36], 4)
    FM3_MD5_STEP(FM3_MD5_H, d, a, b, c, x[4], k[37], 11)
    FM3_MD5_STEP(FM3_MD5_H, c, d, a, b, x[7], k[38], 16)
    FM3_MD5_STEP(FM3_MD5_H, b, c, d, a, x[10], k[39], 23)
    FM3_MD5_STEP(FM3_MD5_H, a, b, c, d, x[13], k[40], 4)
    FM3_MD5_STEP(FM3_MD5_H, d, a, b, c, x[0], k[41], 11)
    FM3_MD5_STEP(FM3_MD5_H, c, d, a, b, x[3], k[42], 16)
    FM3_MD5_STEP(FM3_MD5_H, b, c, d, a, x[6], k[43], 23)
    FM3_MD5_STEP(FM3_MD5_H, a, b, c, d, x[9], k[44], 4)
    FM3_MD5_STEP(FM3_MD5_H, d, a, b, c, x[12], k[45], 11)
    FM3_MD5_STEP(FM3_MD5_H, c, d, a, b, x[15], k[46], 16)
    FM3_MD5_STEP(FM3_MD5_H, b, c, d, a, x[2], k[47], 23)

    FM3_MD5_STEP(FM3_MD5_I, a, b, c, d, x[0], k[48], 6)
    FM3_MD5_STEP(FM3_MD5_I, d, a, b, c, x[7], k[49], 10)
    FM3_MD5_STEP(FM3_MD5_I, c, d, a, b, x[14], k[50], 15)
    FM3_MD5_STEP(FM3_MD5_I, b, c, d, a, x[5], k[51], 21)
    FM3_MD5_STEP(FM3_MD5_I, a, b, c, d, x[12], k[52], 6)
    FM3_MD5_STEP(FM3_MD5_I, d, a, b, c, x[3], k[53], 10)
    FM3_MD5_STEP(FM3_MD5_I, c, d, a, b, x[10], k[54], 15)
    FM3_MD5_STEP(FM3_MD5_I, b, c, d, a, x[1], k[55], 21)
    FM3_MD5_STEP(FM3_MD5_I, a, b, c, d, x[8], k[56], 6)
    FM3_MD5_STEP(FM3_MD5_I, d, a, b, c, x[15], k[57], 10)
    FM3_MD5_STEP(FM3_MD5_I, c, d, a, b, x[6], k[58], 15)
    FM3_MD5_STEP(FM3_MD5_I, b, c, d, a, x[13], k[59], 21)
    FM3_MD5_STEP(FM3_MD5_I, a, b, c, d, x[4], k[60], 6)
    FM3_MD5_STEP(FM3_MD5_I, d, a, b, c, x[11], k[61], 10)
    FM3_MD5_STEP(FM3_MD5_I, c, d, a, b, x[2], k[62], 15)
    FM3_MD5_STEP(FM3_MD5_I, b, c, d, a, x[9], k[63], 21)

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

#undef FM3_MD5_STEP
#undef FM3_MD5_F
#undef FM3_MD5_G
#undef FM3_MD5_H
#undef FM3_MD5_I

// Writes each word lowest byte first, the reverse of the reading in Transform; out needs room for
// four times count bytes.
void Encode(unsigned char* out, const std::uint32_t* words, int count)
{
    for (int i = 0; i < count; ++i)
    {
        out[4 * i] = static_cast<unsigned char>(words[i]);
        out[4 * i + 1] = static_cast<unsigned char>(words[i] >> 8);
        out[4 * i + 2] = static_cast<unsigned char>(words[i] >> 16);
        out[4 * i + 3] = static_cast<unsigned char>(words[i] >> 24);
    }
}

// The context lives only for this call. With length 0 the data pointer is not read and the digest
// is that of an empty message.
void Compute(unsigned char digest[16], const void* data, std::size_t length, Md5TransformFunction transform)
{
    Md5Context context;
    Md5Init(context);
    Md5Update(context, data, length, transform);
    Md5Final(digest, context, transform);
}
} // namespace

// Lets the caller supply the step constants; all 64 entries are read.
void Md5TransformWith(std::uint32_t state[4], const unsigned char block[64],
                      const std::uint32_t constants[64])
{
    Transform(state, block, constants);
}

void Md5Transform(std::uint32_t state[4], const unsigned char block[64])
{
    Transform(state, block, Md5StepConstants);
}

// Differs from Md5Transform only in the table of constants; initial state, word order, rotations
// and padding are common to both.
void KeyedMd5Transform(std::uint32_t state[4], const unsigned char block[64])
{
    Transform(state, block, KeyedMd5StepConstants);
}

void Md5Init(Md5Context& context)
{
    // The starting state MD5 prescribes. With the count at zero the next update begins at the
    // start of the buffer.
    context.state[0] = 0x67452301;
    context.state[1] = 0xefcdab89;
    context.state[2] = 0x98badcfe;
    context.state[3] = 0x10325476;
    context.count[0] = 0;
    context.count[1] = 0;
    std::memset(context.buffer, 0, sizeof(context.buffer));
}

void Md5Update(Md5Context& context, const void* data, std::size_t length, Md5TransformFunction transform)
{
    // Returns before data is touched, so a null pointer is fine with length 0.
    if (length == 0)
        return;
    const unsigned char* input = static_cast<const unsigned char*>(data);
    // The bytes already waiting in the buffer, taken from the count before it is raised: after 70
    // bytes the count is 560 bits and the index 6. The low word is enough, as only the remainder
    // by 64 matters.
    std::size_t index = (context.count[0] >> 3) & 0x3F;

    // The bit count is 64 bits wide, held as two words.
    const std::uint64_t bits = (static_cast<std::uint64_t>(context.count[1]) << 32 | context.count[0]) +
                               (static_cast<std::uint64_t>(length) << 3);
    context.count[0] = static_cast<std::uint32_t>(bits);
    context.count[1] = static_cast<std::uint32_t>(bits >> 32);

    const std::size_t room = 64 - index;
    std::size_t i = 0;
    // With 60 bytes waiting and 100 new ones, 4 complete the buffer, the next 64 are transformed
    // straight from the input and the last 32 are kept for later.
    if (length >= room)
    {
        std::memcpy(&context.buffer[index], input, room);
        transform(context.state, context.buffer);
        for (i = room; i + 63 < length; i += 64)
            transform(context.state, &input[i]);
        // The buffer has been used up, so the remainder goes to its start and not behind the old
        // bytes.
        index = 0;
    }
    // Fewer bytes than complete a block are left at this point, so the copy stays inside the
    // buffer.
    std::memcpy(&context.buffer[index], &input[i], length - i);
}

void Md5Final(unsigned char digest[16], Md5Context& context, Md5TransformFunction transform)
{
    // The single 1 bit that closes the message, followed by zeros; the entries not listed are
    // zero.
    static const unsigned char padding[64] = {0x80};
    unsigned char bits[8];
    // The length is saved before the padding goes in, because Md5Update counts the padding too.
    Encode(bits, context.count, 2);
    const std::size_t index = (context.count[0] >> 3) & 0x3F;
    // Pads to 56 bytes modulo 64, so that the 8 length bytes complete a block. At least one byte
    // is added: index 55 takes 1, while index 56 has no room left and takes 64, running into
    // another block.
    const std::size_t padLength = index < 56 ? 56 - index : 120 - index;
    Md5Update(context, padding, padLength, transform);
    Md5Update(context, bits, 8, transform);
    // The length bytes completed the last block, so the state now covers the whole message.
    Encode(digest, context.state, 4);
    // Leaves a context of zeros, which is not a valid starting state: Md5Init has to run before it
    // is used again.
    std::memset(&context, 0, sizeof(context));
}

void ComputeMd5(unsigned char digest[16], const void* data, std::size_t length)
{
    Compute(digest, data, length, &Md5Transform);
}

void ComputeKeyedMd5(unsigned char digest[16], const void* data, std::size_t length)
{
    Compute(digest, data, length, &KeyedMd5Transform);
}

String ComputeKeyedMd5Hex(const void* data, std::size_t length)
{
    char text[33];
    // Null or empty input gives 32 zeros as text, not the digest of an empty message that
    // ComputeKeyedMd5 would give for length 0.
    std::memset(text, '0', 32);
    text[32] = 0;
    if (data && length > 0)
    {
        unsigned char digest[16];
        ComputeKeyedMd5(digest, data, length);
        static const char digits[] = "0123456789abcdef";
        // High half first, so a byte 0x4f reads "4f".
        for (int i = 0; i < 16; ++i)
        {
            text[2 * i] = digits[digest[i] >> 4];
            text[2 * i + 1] = digits[digest[i] & 0x0F];
        }
    }
    return String(32, text);
}

} // namespace Fm3
