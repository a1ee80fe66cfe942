#pragma once

#include <cstddef>
#include <cstdint>

namespace Fm3
{

// SHA-256 (FIPS 180-2): the digests that identify updater builds, installed
// files and packets. The block function uses the processor's SHA extensions
// when it has them and a portable one otherwise; both give the same digests.
class Sha256
{
public:
    static constexpr int DigestSize = 32;

    Sha256() { Reset(); }

    void Reset();
    void Update(const void* data, std::size_t length);
    // Pads and writes the 32-byte digest; the object starts over afterwards.
    void Final(std::uint8_t digest[DigestSize]);

    static void Compute(std::uint8_t digest[DigestSize], const void* data, std::size_t length);

    // True when the processor's SHA extensions do the work.
    static bool UsesCpuExtensions();
    // Makes every digest use the portable block function (true) or the best
    // one the processor has (false): lets the tests check both on one machine.
    static void ForcePortable(bool portable);

private:
    void Blocks(const std::uint8_t* data, std::size_t count);

    std::uint32_t state[8];
    std::uint64_t totalLength;
    std::uint8_t buffer[64];
    std::size_t buffered;
};

} // namespace Fm3
