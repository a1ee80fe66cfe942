#include "engine/crypto/TripleDes.h"

namespace Fm3
{

TripleDes::TripleDes(const std::uint8_t key[24])
{
    SetKey(ReadBlock(key));
    k2.SetKey(ReadBlock(key + 8));
    k3.SetKey(ReadBlock(key + 16));
}

// The permutations once around the 48 rounds: between two DES operations the
// final permutation of one and the initial permutation of the next cancel.
void TripleDes::EncryptBlock(const std::uint8_t in[8], std::uint8_t out[8])
{
    const std::uint64_t block = InitialPermutation(ReadBlock(in));
    std::uint32_t left = static_cast<std::uint32_t>(block >> 32);
    std::uint32_t right = static_cast<std::uint32_t>(block);
    Rounds(left, right, false);
    k2.Rounds(left, right, true);
    k3.Rounds(left, right, false);
    WriteBlock(FinalPermutation((static_cast<std::uint64_t>(left) << 32) | right), out);
}

void TripleDes::DecryptBlock(const std::uint8_t in[8], std::uint8_t out[8])
{
    const std::uint64_t block = InitialPermutation(ReadBlock(in));
    std::uint32_t left = static_cast<std::uint32_t>(block >> 32);
    std::uint32_t right = static_cast<std::uint32_t>(block);
    k3.Rounds(left, right, true);
    k2.Rounds(left, right, false);
    Rounds(left, right, true);
    WriteBlock(FinalPermutation((static_cast<std::uint64_t>(left) << 32) | right), out);
}

} // namespace Fm3
