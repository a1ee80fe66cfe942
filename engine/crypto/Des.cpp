/*
 * Encrypts and decrypts 8-byte blocks with DES. SetKey expands the key into sixteen round keys,
 * which must be in place before a block is processed; the constructor calls it with a default key.
 * A block is read as a big-endian 64-bit number, goes through the initial permutation, sixteen
 * rounds and the final permutation, and is written back. Decryption differs only in taking the
 * round keys backwards. The bit tables are turned into look-up tables at compile time, so that a
 * round costs eight look-ups.
 */
#include "engine/crypto/Des.h"

#include <array>

namespace Fm3
{

namespace
{

// The tables of the standard. Entries are 1-based bit numbers of the input,
// counted from its most significant bit.
// clang-format off
constexpr std::uint8_t InitialTable[64] = {
    58, 50, 42, 34, 26, 18, 10, 2,
    60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6,
    64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17,  9, 1,
    59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5,
    63, 55, 47, 39, 31, 23, 15, 7};

constexpr std::uint8_t PermutationTable[32] = {
    16,  7, 20, 21, 29, 12, 28, 17,
     1, 15, 23, 26,  5, 18, 31, 10,
     2,  8, 24, 14, 32, 27,  3,  9,
    19, 13, 30,  6, 22, 11,  4, 25};

// Bits 8, 16 and so on to 64 are not chosen, so they do not affect the round keys. The first 28
// entries form c in SetKey, the other 28 form d.
constexpr std::uint8_t KeyChoice1[56] = {
    57, 49, 41, 33, 25, 17,  9,
     1, 58, 50, 42, 34, 26, 18,
    10,  2, 59, 51, 43, 35, 27,
    19, 11,  3, 60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15,
     7, 62, 54, 46, 38, 30, 22,
    14,  6, 61, 53, 45, 37, 29,
    21, 13,  5, 28, 20, 12,  4};

// The first 24 entries pick from c (bits 1 to 28), the last 24 from d (bits 29 to 56).
constexpr std::uint8_t KeyChoice2[48] = {
    14, 17, 11, 24,  1,  5,
     3, 28, 15,  6, 21, 10,
    23, 19, 12,  4, 26,  8,
    16,  7, 27, 20, 13,  2,
    41, 52, 31, 37, 47, 55,
    30, 40, 51, 45, 33, 48,
    44, 49, 39, 56, 34, 53,
    46, 42, 50, 36, 29, 32};

constexpr int KeyRotations[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Row r, column c of box b at [b][r * 16 + c].
constexpr std::uint8_t SBoxes[8][64] = {
    {14,  4, 13,  1,  2, 15, 11,  8,  3, 10,  6, 12,  5,  9,  0,  7,
      0, 15,  7,  4, 14,  2, 13,  1, 10,  6, 12, 11,  9,  5,  3,  8,
      4,  1, 14,  8, 13,  6,  2, 11, 15, 12,  9,  7,  3, 10,  5,  0,
     15, 12,  8,  2,  4,  9,  1,  7,  5, 11,  3, 14, 10,  0,  6, 13},
    {15,  1,  8, 14,  6, 11,  3,  4,  9,  7,  2, 13, 12,  0,  5, 10,
      3, 13,  4,  7, 15,  2,  8, 14, 12,  0,  1, 10,  6,  9, 11,  5,
      0, 14,  7, 11, 10,  4, 13,  1,  5,  8, 12,  6,  9,  3,  2, 15,
     13,  8, 10,  1,  3, 15,  4,  2, 11,  6,  7, 12,  0,  5, 14,  9},
    {10,  0,  9, 14,  6,  3, 15,  5,  1, 13, 12,  7, 11,  4,  2,  8,
     13,  7,  0,  9,  3,  4,  6, 10,  2,  8,  5, 14, 12, 11, 15,  1,
     13,  6,  4,  9,  8, 15,  3,  0, 11,  1,  2, 12,  5, 10, 14,  7,
      1, 10, 13,  0,  6,  9,  8,  7,  4, 15, 14,  3, 11,  5,  2, 12},
    { 7, 13, 14,  3,  0,  6,  9, 10,  1,  2,  8,  5, 11, 12,  4, 15,
     13,  8, 11,  5,  6, 15,  0,  3,  4,  7,  2, 12,  1, 10, 14,  9,
     10,  6,  9,  0, 12, 11,  7, 13, 15,  1,  3, 14,  5,  2,  8,  4,
      3, 15,  0,  6, 10,  1, 13,  8,  9,  4,  5, 11, 12,  7,  2, 14},
    { 2, 12,  4,  1,  7, 10, 11,  6,  8,  5,  3, 15, 13,  0, 14,  9,
     14, 11,  2, 12,  4,  7, 13,  1,  5,  0, 15, 10,  3,  9,  8,  6,
      4,  2,  1, 11, 10, 13,  7,  8, 15,  9, 12,  5,  6,  3,  0, 14,
     11,  8, 12,  7,  1, 14,  2, 13,  6, 15,  0,  9, 10,  4,  5,  3},
    {12,  1, 10, 15,  9,  2,  6,  8,  0, 13,  3,  4, 14,  7,  5, 11,
     10, 15,  4,  2,  7, 12,  9,  5,  6,  1, 13, 14,  0, 11,  3,  8,
      9, 14, 15,  5,  2,  8, 12,  3,  7,  0,  4, 10,  1, 13, 11,  6,
      4,  3,  2, 12,  9,  5, 15, 10, 11, 14,  1,  7,  6,  0,  8, 13},
    { 4, 11,  2, 14, 15,  0,  8, 13,  3, 12,  9,  7,  5, 10,  6,  1,
     13,  0, 11,  7,  4,  9,  1, 10, 14,  3,  5, 12,  2, 15,  8,  6,
      1,  4, 11, 13, 12,  3,  7, 14, 10, 15,  6,  8,  0,  5,  9,  2,
      6, 11, 13,  8,  1,  4, 10,  7,  9,  5,  0, 15, 14,  2,  3, 12},
    {13,  2,  8,  4,  6, 15, 11,  1, 10,  9,  3, 14,  5,  0, 12,  7,
      1, 15, 13,  8, 10,  3,  7,  4, 12,  5,  6, 11,  0, 14,  9,  2,
      7, 11,  4,  1,  9, 12, 14,  2,  0,  6, 10, 13, 15,  3,  5,  8,
      2,  1, 14,  7,  4, 10,  8, 13, 15, 12,  9,  0,  3,  5,  6, 11}};
// clang-format on

// Output bit k (1-based from the top of outBits) takes input bit table[k-1]
// (1-based from the top of inBits).
constexpr std::uint64_t Permute(std::uint64_t input, const std::uint8_t* table, int outBits, int inBits)
{
    std::uint64_t output = 0;
    for (int k = 0; k < outBits; ++k)
    {
        // Table entries must lie in 1 to inBits. For the first entry of InitialTable, 58, the bit
        // is taken from shift 64 - 58 = 6 and lands at shift 63.
        const std::uint64_t bit = (input >> (inBits - table[k])) & 1u;
        output |= bit << (outBits - 1 - k);
    }
    return output;
}

// Swaps index and entry: InitialTable[0] is 58, so inverse[57] becomes 1 and sends bit 1 back to
// bit 58. The table has to name each of 1 to 64 once.
constexpr std::array<std::uint8_t, 64> InvertTable(const std::uint8_t* table)
{
    std::array<std::uint8_t, 64> inverse{};
    for (int k = 0; k < 64; ++k)
        inverse[table[k] - 1] = static_cast<std::uint8_t>(k + 1);
    return inverse;
}

constexpr std::array<std::uint8_t, 64> FinalTable = InvertTable(InitialTable);

// A 64-bit permutation as eight tables of 256 entries, one per input byte
// (byte 0 the most significant): the permutation is the OR of eight look-ups.
using BytePermutation = std::array<std::array<std::uint64_t, 256>, 8>;

// Permuting bits distributes over OR, so each byte can be permuted alone with the rest 0. In
// InitialBytes, [7][0x40] stands for input bit 58 and holds output bit 1, the top bit.
constexpr BytePermutation MakeBytePermutation(const std::uint8_t* table)
{
    BytePermutation result{};
    for (int byte = 0; byte < 8; ++byte)
    {
        for (int value = 0; value < 256; ++value)
        {
            const std::uint64_t input = static_cast<std::uint64_t>(value) << (56 - 8 * byte);
            result[byte][value] = Permute(input, table, 64, 64);
        }
    }
    return result;
}

constexpr BytePermutation InitialBytes = MakeBytePermutation(InitialTable);
constexpr BytePermutation FinalBytes = MakeBytePermutation(FinalTable.data());

std::uint64_t ApplyBytes(const BytePermutation& tables, std::uint64_t block)
{
    std::uint64_t output = 0;
    for (int byte = 0; byte < 8; ++byte)
        output |= tables[byte][(block >> (56 - 8 * byte)) & 0xFFu];
    return output;
}

// S-box b followed by the permutation P, for every 6-bit input of the box.
using CombinedBoxes = std::array<std::array<std::uint32_t, 64>, 8>;

constexpr CombinedBoxes MakeCombinedBoxes()
{
    CombinedBoxes result{};
    for (int box = 0; box < 8; ++box)
    {
        for (int input = 0; input < 64; ++input)
        {
            // The outer two of the six bits give the row, the middle four the column. Input 45
            // (101101) has row 3 and column 6; box 0 holds 1 there, which is placed at shift 28
            // and which P moves to give 0x00000002.
            const int row = ((input >> 4) & 2) | (input & 1);
            const int column = (input >> 1) & 0xF;
            const std::uint64_t value = static_cast<std::uint64_t>(SBoxes[box][row * 16 + column])
                                        << (28 - 4 * box);
            result[box][input] = static_cast<std::uint32_t>(Permute(value, PermutationTable, 32, 32));
        }
    }
    return result;
}

constexpr CombinedBoxes Boxes = MakeCombinedBoxes();

std::uint32_t RotateLeft(std::uint32_t value, int bits)
{
    // Feistel asks for 33 with its last box, which the mask makes 1. A count of 0 would shift
    // right by 32, which is undefined.
    bits &= 31;
    return bits == 0 ? value : (value << bits) | (value >> (32 - bits));
}

// The round function: expansion, key, boxes and P. The expansion's group j
// is right-half bits 4j to 4j+5 (bit 0 being bit 32, bit 33 bit 1).
std::uint32_t Feistel(std::uint32_t right, std::uint64_t roundKey)
{
    std::uint32_t output = 0;
    for (int box = 0; box < 8; ++box)
    {
        // For box 0, rotating by 5 brings bit 32 and bits 1 to 5 into the low six places; each
        // next box starts four bits on, so neighbouring groups share two bits.
        const std::uint32_t group = RotateLeft(right, 4 * box + 5) & 0x3Fu;
        const std::uint32_t keyGroup = static_cast<std::uint32_t>(roundKey >> (42 - 6 * box)) & 0x3Fu;
        // The boxes' outputs occupy separate bits even after P, so XOR merely gathers them.
        output ^= Boxes[box][group ^ keyGroup];
    }
    return output;
}

constexpr std::uint64_t DefaultKey = 0x5A3C96E1F00FD2C3ull;

} // namespace

Des::Des() : key(0), roundKeys{}
{
    SetKey(DefaultKey);
}

// Blocks are handled independently, and a tail shorter than 8 bytes is neither read nor written.
// The result is that tail's length minus 8: length 20 handles two blocks and returns -4, length 16
// returns -8.
int Des::EncryptBlocks(const std::uint8_t* in, std::uint8_t* out, int length)
{
    int left = length - 8;
    for (; left >= 0; left -= 8, in += 8, out += 8)
        EncryptBlock(in, out);
    return left;
}

// Keeps the tail rule and return value of EncryptBlocks.
int Des::DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, int length)
{
    int left = length - 8;
    for (; left >= 0; left -= 8, in += 8, out += 8)
        DecryptBlock(in, out);
    return left;
}

void Des::EncryptBlock(const std::uint8_t in[8], std::uint8_t out[8])
{
    const std::uint64_t block = InitialPermutation(ReadBlock(in));
    std::uint32_t left = static_cast<std::uint32_t>(block >> 32);
    std::uint32_t right = static_cast<std::uint32_t>(block);
    // Rounds hands the halves back already exchanged, so they are joined in plain order. The input
    // has been read in full before out is written, so both may be the same buffer.
    Rounds(left, right, false);
    WriteBlock(FinalPermutation((static_cast<std::uint64_t>(left) << 32) | right), out);
}

void Des::DecryptBlock(const std::uint8_t in[8], std::uint8_t out[8])
{
    const std::uint64_t block = InitialPermutation(ReadBlock(in));
    std::uint32_t left = static_cast<std::uint32_t>(block >> 32);
    std::uint32_t right = static_cast<std::uint32_t>(block);
    Rounds(left, right, true);
    WriteBlock(FinalPermutation((static_cast<std::uint64_t>(left) << 32) | right), out);
}

void Des::SetKey(std::uint64_t newKey)
{
    key = newKey;
    const std::uint64_t chosen = Permute(newKey, KeyChoice1, 56, 64);
    std::uint32_t c = static_cast<std::uint32_t>(chosen >> 28) & 0x0FFFFFFFu;
    std::uint32_t d = static_cast<std::uint32_t>(chosen) & 0x0FFFFFFFu;
    for (int round = 0; round < 16; ++round)
    {
        // c and d carry over from round to round, so the rotations accumulate. The mask drops bits
        // pushed above the 28-bit half.
        const int r = KeyRotations[round];
        c = ((c << r) | (c >> (28 - r))) & 0x0FFFFFFFu;
        d = ((d << r) | (d >> (28 - r))) & 0x0FFFFFFFu;
        const std::uint64_t halves = (static_cast<std::uint64_t>(c) << 28) | d;
        roundKeys[round] = Permute(halves, KeyChoice2, 48, 56);
    }
}

// Big-endian, whatever the host's byte order: bit 1 of the tables is the top bit of bytes[0].
std::uint64_t Des::ReadBlock(const std::uint8_t bytes[8])
{
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

void Des::WriteBlock(std::uint64_t value, std::uint8_t bytes[8])
{
    for (int i = 7; i >= 0; --i, value >>= 8)
        bytes[i] = static_cast<std::uint8_t>(value);
}

std::uint64_t Des::InitialPermutation(std::uint64_t block)
{
    return ApplyBytes(InitialBytes, block);
}

std::uint64_t Des::FinalPermutation(std::uint64_t block)
{
    return ApplyBytes(FinalBytes, block);
}

void Des::Rounds(std::uint32_t& left, std::uint32_t& right, bool decrypt) const
{
    std::uint32_t l = left;
    std::uint32_t r = right;
    for (int round = 0; round < 16; ++round)
    {
        const std::uint64_t roundKey = roundKeys[decrypt ? 15 - round : round];
        // r passes through unchanged and only l is XORed, so a round can be undone with the same
        // key without inverting Feistel.
        const std::uint32_t next = l ^ Feistel(r, roundKey);
        l = r;
        r = next;
    }
    // Exchanges the halves after the last round; without this, running the round keys backwards
    // would not restore the block.
    left = r;
    right = l;
}

} // namespace Fm3
