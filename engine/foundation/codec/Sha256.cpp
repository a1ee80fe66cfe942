/*
 * Computes SHA-256 over data that may arrive in pieces of any size. Update completes a partly
 * filled buffer first, hands whole blocks straight from the input to the block function and keeps
 * the rest; Final feeds the padding and the length through Update, writes the digest and resets.
 * The block function is chosen at each call between CpuBlocks and PortableBlocks, which take and
 * leave the state in the same layout, so a change between two calls does not disturb a running
 * digest.
 */
#include "engine/foundation/codec/Sha256.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define FM_SHA256_X86 1
#endif

namespace Fm3
{

namespace
{

const std::uint32_t RoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

const std::uint32_t InitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must be 1 to 31; 0 or 32 would shift by the full width, which is undefined.
inline std::uint32_t Rotate(std::uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

inline std::uint32_t LoadBigEndian(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

void PortableBlocks(std::uint32_t state[8], const std::uint8_t* data, std::size_t count)
{
    // The first 16 words are the block itself; each later one is built from words 2, 7, 15 and 16
    // places back.
    std::uint32_t w[64];
    for (; count > 0; --count, data += 64)
    {
        for (int t = 0; t < 16; ++t)
            w[t] = LoadBigEndian(data + 4 * t);
        for (int t = 16; t < 64; ++t)
        {
            const std::uint32_t s0 = Rotate(w[t - 15], 7) ^ Rotate(w[t - 15], 18) ^ (w[t - 15] >> 3);
            const std::uint32_t s1 = Rotate(w[t - 2], 17) ^ Rotate(w[t - 2], 19) ^ (w[t - 2] >> 10);
            w[t] = w[t - 16] + s0 + w[t - 7] + s1;
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int t = 0; t < 64; ++t)
        {
            const std::uint32_t s1 = Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25);
            const std::uint32_t choice = (e & f) ^ (~e & g);
            const std::uint32_t t1 = h + s1 + choice + RoundConstants[t] + w[t];
            const std::uint32_t s0 = Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22);
            const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
            const std::uint32_t t2 = s0 + majority;
            // t1 and t2 already hold what they need of the old values, so the variables can move
            // down one place, from h up to a.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // The block's result is added to the state it started from; CpuBlocks does the same with
        // its saved registers.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#ifdef FM_SHA256_X86

// The block function on the processor's SHA extensions: the state as the
// two registers ABEF and CDGH, four rounds per pair of instructions.
__attribute__((target("sha,sse4.1,ssse3"))) void CpuBlocks(std::uint32_t state[8], const std::uint8_t* data,
                                                          std::size_t count)
{
    // Reverses the bytes within each 32-bit word, as LoadBigEndian does: 61 62 63 80 becomes
    // 0x61626380.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    // The letters beside these steps run from the highest lane to the lowest, so ABEF has F in
    // lane 0, the order the SHA instructions expect.
    low = _mm_shuffle_epi32(low, 0xB1);             // CDAB
    high = _mm_shuffle_epi32(high, 0x1B);           // EFGH
    __m128i abef = _mm_alignr_epi8(low, high, 8);   // ABEF
    __m128i cdgh = _mm_blend_epi16(high, low, 0xF0); // CDGH

    for (; count > 0; --count, data += 64)
    {
        const __m128i abefSaved = abef;
        const __m128i cdghSaved = cdgh;
        // A ring of the last 16 schedule words, four to a register. w[i & 3] holds the oldest four
        // until the new ones replace them.
        __m128i w[4];
        for (int i = 0; i < 16; ++i)
        {
            __m128i words;
            if (i < 4)
            {
                words = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byteSwap);
            }
            else
            {
                // W[t] = W[t-16] + s0(W[t-15]) + W[t-7] + s1(W[t-2]) for four t.
                const __m128i& w16 = w[i & 3];
                const __m128i& w12 = w[(i + 1) & 3];
                const __m128i& w8 = w[(i + 2) & 3];
                const __m128i& w4 = w[(i + 3) & 3];
                // The alignr picks W[t-7] to W[t-4] out of the two newest registers.
                words = _mm_add_epi32(_mm_sha256msg1_epu32(w16, w12), _mm_alignr_epi8(w4, w8, 4));
                // Adds the s1 terms. The last two of the four words depend on the first two, which
                // this instruction handles itself.
                words = _mm_sha256msg2_epu32(words, w4);
            }
            w[i & 3] = words;
            __m128i message =
                _mm_add_epi32(words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&RoundConstants[4 * i])));
            // Two rounds each: the first leaves the new ABEF in cdgh, the
            // second brings both registers back to their roles.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            // The round instruction reads only the two low lanes, so the upper two words are moved
            // down for the second pair of rounds.
            message = _mm_shuffle_epi32(message, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
        }
        abef = _mm_add_epi32(abef, abefSaved);
        cdgh = _mm_add_epi32(cdgh, cdghSaved);
    }

    // Undoes the shuffles from the start, so that a is stored in state[0] and h in state[7].
    low = _mm_shuffle_epi32(abef, 0x1B);              // FEBA
    high = _mm_shuffle_epi32(cdgh, 0xB1);             // DCHG
    abef = _mm_blend_epi16(low, high, 0xF0);          // DCBA
    cdgh = _mm_alignr_epi8(high, low, 8);             // HGFE
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), abef);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), cdgh);
}

// All three features are required because CpuBlocks is compiled for them and would stop on an
// illegal instruction without one.
bool ProcessorHasShaExtensions()
{
    unsigned int a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    // Both bits must be taken out before the next query overwrites c.
    const bool ssse3 = (c & (1u << 9)) != 0;
    const bool sse41 = (c & (1u << 19)) != 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    const bool sha = (b & (1u << 29)) != 0;
    return ssse3 && sse41 && sha;
}

#endif

using BlockFunction = void (*)(std::uint32_t state[8], const std::uint8_t* data, std::size_t count);

BlockFunction BestBlockFunction()
{
#ifdef FM_SHA256_X86
    // The processor is asked once, at the first call; later calls reuse the answer.
    static const bool hasExtensions = ProcessorHasShaExtensions();
    if (hasExtensions)
        return CpuBlocks;
#endif
    return PortableBlocks;
}

// Shared by all digests of the process. Relaxed order is enough, since no other data is published
// through the flag.
std::atomic<bool> forcePortable{false};

BlockFunction ChosenBlockFunction()
{
    return forcePortable.load(std::memory_order_relaxed) ? PortableBlocks : BestBlockFunction();
}

} // namespace

void Sha256::Reset()
{
    std::memcpy(state, InitialState, sizeof state);
    totalLength = 0;
    buffered = 0;
}

void Sha256::Blocks(const std::uint8_t* data, std::size_t count)
{
    ChosenBlockFunction()(state, data, count);
}

void Sha256::Update(const void* data, std::size_t length)
{
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
    // Counts bytes, including those that only reach the buffer; Final turns the total into bits.
    totalLength += length;
    if (buffered > 0)
    {
        // With 60 bytes buffered and 200 arriving, 4 complete the block, 192 go through as three
        // blocks and 4 stay behind. On return buffered is below 64, which Final relies on.
        const std::size_t take = length < 64 - buffered ? length : 64 - buffered;
        std::memcpy(buffer + buffered, bytes, take);
        buffered += take;
        bytes += take;
        length -= take;
        if (buffered < 64)
            return;
        Blocks(buffer, 1);
        buffered = 0;
    }
    if (length >= 64)
    {
        Blocks(bytes, length / 64);
        bytes += length / 64 * 64;
        length %= 64;
    }
    if (length > 0)
    {
        std::memcpy(buffer, bytes, length);
        buffered = length;
    }
}

void Sha256::Final(std::uint8_t digest[DigestSize])
{
    // Taken before the padding goes through Update, which would add to totalLength.
    const std::uint64_t bits = totalLength * 8;
    std::uint8_t padding[64] = {0x80};
    // Fills up to 8 bytes short of a block end: 3 buffered bytes take 53, and 60 take 60 and run
    // into a second block. The most is 64, at 56 buffered, just the size of padding.
    const std::size_t padLength = (buffered < 56 ? 56 - buffered : 120 - buffered);
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    Update(padding, padLength);
    // These 8 bytes complete the last block, so the state is final and nothing stays buffered.
    Update(length, 8);
    for (int i = 0; i < 8; ++i)
    {
        digest[4 * i] = static_cast<std::uint8_t>(state[i] >> 24);
        digest[4 * i + 1] = static_cast<std::uint8_t>(state[i] >> 16);
        digest[4 * i + 2] = static_cast<std::uint8_t>(state[i] >> 8);
        digest[4 * i + 3] = static_cast<std::uint8_t>(state[i]);
    }
    Reset();
}

void Sha256::Compute(std::uint8_t digest[DigestSize], const void* data, std::size_t length)
{
    Sha256 sha;
    sha.Update(data, length);
    sha.Final(digest);
}

bool Sha256::UsesCpuExtensions()
{
    // Also false while ForcePortable(true) is in effect, whatever the processor offers.
    return ChosenBlockFunction() != PortableBlocks;
}

void Sha256::ForcePortable(bool portable)
{
    forcePortable.store(portable, std::memory_order_relaxed);
}

} // namespace Fm3
