#pragma once

#include <cstdint>

namespace Fm3
{

class TripleDes;

// The DES block cipher. Blocks and keys are read and written big-endian as
// one 64-bit value; bit 1 of the standard is the most significant bit.
// A new object holds a default key of ours that no caller encrypts with:
// every user sets its key before the first block.
class Des
{
public:
    Des();
    virtual ~Des() = default;

    // Electronic codebook over the whole 8-byte blocks of length bytes
    // (a tail of 1 to 7 bytes is left alone). Returns (length mod 8) - 8,
    // always negative: length - 8 when no block was processed.
    virtual int EncryptBlocks(const std::uint8_t* in, std::uint8_t* out, int length);
    virtual int DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, int length);
    // One block; in and out may be the same 8 bytes.
    virtual void EncryptBlock(const std::uint8_t in[8], std::uint8_t out[8]);
    virtual void DecryptBlock(const std::uint8_t in[8], std::uint8_t out[8]);

    // Stores the key and computes the 16 round keys (parity bits ignored).
    void SetKey(std::uint64_t newKey);
    std::uint64_t GetKey() const { return key; }

    static std::uint64_t ReadBlock(const std::uint8_t bytes[8]);
    static void WriteBlock(std::uint64_t value, std::uint8_t bytes[8]);

protected:
    static std::uint64_t InitialPermutation(std::uint64_t block);
    static std::uint64_t FinalPermutation(std::uint64_t block);
    // The 16 rounds between the permutations (round keys in reverse order
    // when decrypting), halves exchanged at the end as the standard does
    // before the final permutation.
    void Rounds(std::uint32_t& left, std::uint32_t& right, bool decrypt) const;

private:
    friend class TripleDes;

    std::uint64_t key;
    // 48 bits each, in the low bits.
    std::uint64_t roundKeys[16];
};

} // namespace Fm3
