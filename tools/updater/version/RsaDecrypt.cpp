/*
 * Opens a stored version file in two steps: a raw RSA public-key operation on each 128-byte block,
 * then unpacking of the joined result. OpenStoredVersionFile drives both and holds the decrypted
 * bytes only for the length of the call. On any failure the output is left empty, so a caller
 * never sees half a result.
 */
#include "tools/updater/version/RsaDecrypt.h"

#include "engine/crypto/BigNum.h"
#include "engine/foundation/codec/PackedBytes.h"
#include "tools/updater/shell/UpdaterLog.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace Fm3
{

namespace
{
constexpr int RsaBlockBytes = 128;
constexpr int RsaStrideBytes = 127;
// 128 bytes make 32 digits of 32 bits, which the output loop splits into four bytes each.
constexpr int RsaBlockDigits = RsaBlockBytes / 4;
} // namespace

bool RsaPublicDecrypt(const void* data, std::size_t size, const UpdateKey& key,
                      std::vector<std::uint8_t>& out)
{
    out.clear();
    if (!data || size == 0)
    {
        UpdaterLog("no data to decrypt");
        return false;
    }
    const int modulusDigits = BigNumDigits(key.modulus, key.modulusCount);
    // The digit counts must lie within the limits of UpdateKey before the block loop uses them,
    // and a modulus without a significant digit is refused because nothing can be reduced by it.
    if (key.modulusCount <= 0 || key.modulusCount > UpdateKey::ModulusDigits || modulusDigits == 0 ||
        key.exponentCount <= 0 || key.exponentCount > UpdateKey::ExponentDigits)
    {
        UpdaterLog("bad key to decrypt data");
        return false;
    }

    // Rounds up: 300 bytes give (300 + 127) / 128 = 3 blocks and a buffer of 384 bytes. Writes
    // start at 0, 127 and 254, so the last one ends at byte 382 and the final two bytes stay zero.
    const std::size_t blocks = (size + RsaBlockBytes - 1) / RsaBlockBytes;
    out.assign(blocks * RsaBlockBytes, 0);
    const std::uint8_t* input = static_cast<const std::uint8_t*>(data);

    std::uint8_t bigEndian[RsaBlockBytes];
    BigNumDigit number[RsaBlockDigits];
    BigNumDigit reduced[RsaBlockDigits];
    BigNumDigit result[RsaBlockDigits];
    std::size_t position = 0;
    for (std::size_t block = 0; block < blocks; ++block)
    {
        // The block's bytes, least significant first, zero-padded at the
        // end of the input, reversed for the big-endian decoder.
        const std::size_t offset = block * RsaBlockBytes;
        // With 300 bytes the third block starts at offset 256 and has 44 bytes; the rest of it
        // stays zero.
        const std::size_t available = std::min<std::size_t>(RsaBlockBytes, size - offset);
        std::memset(bigEndian, 0, sizeof bigEndian);
        for (std::size_t i = 0; i < available; ++i)
            bigEndian[RsaBlockBytes - 1 - i] = input[offset + i];
        BigNumDecode(number, RsaBlockDigits, bigEndian, RsaBlockBytes);

        BigNumAssignZero(reduced, RsaBlockDigits);
        BigNumAssignZero(result, RsaBlockDigits);
        // A 1024-bit block can be larger than the modulus, so it is reduced before the
        // exponentiation.
        if (!BigNumMod(reduced, number, RsaBlockDigits, key.modulus, key.modulusCount) ||
            !BigNumModExp(result, reduced, key.exponent, key.exponentCount, key.modulus, key.modulusCount))
        {
            out.clear();
            UpdaterLog("bad key to decrypt data");
            return false;
        }

        // 128 little-endian bytes at the position, which then moves on by
        // 127: the next block overwrites this one's most significant byte.
        std::uint8_t* target = out.data() + position;
        for (int digit = 0; digit < RsaBlockDigits; ++digit)
        {
            // Digits beyond the modulus's own count are written as zero, so a shorter modulus
            // still fills a whole 128-byte block.
            const BigNumDigit value = digit < key.modulusCount ? result[digit] : 0;
            target[4 * digit] = static_cast<std::uint8_t>(value);
            target[4 * digit + 1] = static_cast<std::uint8_t>(value >> 8);
            target[4 * digit + 2] = static_cast<std::uint8_t>(value >> 16);
            target[4 * digit + 3] = static_cast<std::uint8_t>(value >> 24);
        }
        position += RsaStrideBytes;
    }
    return true;
}

bool OpenStoredVersionFile(const void* data, std::size_t size, const UpdateKey& key, std::string& text,
                           std::string& error)
{
    text.clear();
    error.clear();
    std::vector<std::uint8_t> decrypted;
    if (!RsaPublicDecrypt(data, size, key, decrypted))
    {
        error = "no data decrypted";
        return false;
    }
    // The packed form carries its own length and the bzip2 stream its own
    // end: the bytes behind them do not matter. The stored form's length
    // never exceeds the decrypted buffer's.
    const std::size_t packedLength = std::min<std::size_t>(size, decrypted.size());
    ByteArray unpacked;
    // UnpackBytes takes its length as an int, so a larger size is refused before the cast could
    // change it.
    if (packedLength > static_cast<std::size_t>(INT_MAX) ||
        !UnpackBytes(unpacked, decrypted.data(), static_cast<int>(packedLength)))
    {
        error = "unzip error";
        return false;
    }
    text.assign(reinterpret_cast<const char*>(unpacked.GetArray()),
                static_cast<std::size_t>(unpacked.GetQuantity()));
    return true;
}

} // namespace Fm3
