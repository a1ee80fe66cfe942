/*
 * Turns the Base64 text of a public-key blob into the digit arrays that the big-number code works
 * on, and keeps one such key for the updater. LoadUpdateKey decodes the text, then ReadField walks
 * the blob field by field through a shared offset. InitUpdateKey must run before GetUpdateKey is
 * of use; until then the key is empty, with digit counts of 0.
 */
#include "tools/updater/key/UpdateKey.h"

#include "engine/foundation/codec/Codecs.h"
#include "tools/updater/key/BuildSettings.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace Fm3
{

namespace
{

UpdateKey updaterKey;

// Reads one field (u32 big-endian length with its top bit clear, then that
// many bytes) at offset; false when it does not fit.
bool ReadField(const std::vector<std::uint8_t>& blob, std::size_t& offset, const std::uint8_t*& bytes,
               std::size_t& length)
{
    // offset moves only past bytes known to be there, so it never exceeds the size and this
    // unsigned subtraction cannot wrap.
    if (blob.size() - offset < 4)
        return false;
    const std::uint8_t* p = blob.data() + offset;
    const std::uint32_t value = (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
                                (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
    if ((value & 0x80000000u) != 0 || value > blob.size() - offset - 4)
        return false;
    bytes = p + 4;
    length = value;
    offset += 4 + value;
    return true;
}

// Rounds up to whole 32-bit digits: 3 bytes give 1, 128 bytes give 32, 0 bytes give 0.
int DigitCountOf(std::size_t bytes)
{
    return static_cast<int>((8 * bytes + 31) / 32);
}

} // namespace

int LoadUpdateKey(const char* base64Text, UpdateKey& key)
{
    key = UpdateKey();
    std::vector<std::uint8_t> blob;
    const std::size_t textLength = base64Text ? std::strlen(base64Text) : 0;
    for (std::size_t at = 0; at + 4 <= textLength; at += 4)
    {
        std::uint8_t group[3];
        const int count = Base64DecodeQuad(base64Text + at, group);
        blob.insert(blob.end(), group, group + count);
    }

    std::size_t offset = 0;
    const std::uint8_t* bytes = nullptr;
    std::size_t length = 0;
    if (!ReadField(blob, offset, bytes, length))
        return 1;
    if (!ReadField(blob, offset, bytes, length) || length > 4 * UpdateKey::ExponentDigits)
        return 2;
    // Filled apart from key, so that a bad modulus field, found after the exponent is read, still
    // leaves the caller's key empty.
    UpdateKey loaded;
    BigNumDecode(loaded.exponent, UpdateKey::ExponentDigits, bytes, static_cast<int>(length));
    loaded.exponentCount = DigitCountOf(length);
    if (!ReadField(blob, offset, bytes, length) || length > 4 * UpdateKey::ModulusDigits)
        return 3;
    BigNumDecode(loaded.modulus, UpdateKey::ModulusDigits, bytes, static_cast<int>(length));
    loaded.modulusCount = DigitCountOf(length);
    key = loaded;
    return 0;
}

int InitUpdateKey()
{
    return LoadUpdateKey(GetBuiltInUpdateKey(), updaterKey);
}

const UpdateKey& GetUpdateKey()
{
    return updaterKey;
}

} // namespace Fm3
