#include "engine/crypto/FileScrambler.h"

#include "engine/foundation/codec/RandomGenerator.h"

#include <cstdint>

namespace Fm3
{

namespace
{

// The keystream's seed: a DJB2 hash of the normalised path.
std::uint32_t ScrambleSeed(const String& path)
{
    const String key = path.ToLower();
    const char* text = key.GetText();
    std::uint32_t hash = 5381;
    for (int i = 0; i < key.GetLength(); ++i)
    {
        char c = text[i];
        if (c == '\\')
            c = '/';
        // Bytes above 0x7F count as negative values.
        const std::int32_t value = static_cast<std::int8_t>(c);
        hash = hash * 33u + static_cast<std::uint32_t>(value);
    }
    return hash;
}

} // namespace

void ScrambleData(const String& path, void* buffer, int length)
{
    if (!buffer || length <= 0)
        return;
    RandomGenerator generator(ScrambleSeed(path));
    std::uint8_t* bytes = static_cast<std::uint8_t*>(buffer);
    const int whole = length & ~3;
    int i = 0;
    for (; i < whole; i += 4)
    {
        const std::uint32_t word = generator.NextUInt32();
        bytes[i] ^= static_cast<std::uint8_t>(word);
        bytes[i + 1] ^= static_cast<std::uint8_t>(word >> 8);
        bytes[i + 2] ^= static_cast<std::uint8_t>(word >> 16);
        bytes[i + 3] ^= static_cast<std::uint8_t>(word >> 24);
    }
    if (i < length)
    {
        const std::uint32_t word = generator.NextUInt32();
        for (int k = 0; i < length; ++i, ++k)
            bytes[i] ^= static_cast<std::uint8_t>(word >> (8 * k));
    }
}

} // namespace Fm3
