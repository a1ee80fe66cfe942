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
    FileScrambler(path).Apply(buffer, static_cast<std::size_t>(length));
}

FileScrambler::FileScrambler(const String& path) : generator(ScrambleSeed(path))
{
}

void FileScrambler::Apply(void* buffer, std::size_t length)
{
    std::uint8_t* bytes = static_cast<std::uint8_t*>(buffer);
    std::size_t i = 0;
    // The rest of a word a piece before began; then whole words; then the
    // start of the next.
    for (; i < length && used < 4; ++i, ++used)
        bytes[i] ^= static_cast<std::uint8_t>(word >> (8 * used));
    for (; i + 4 <= length; i += 4)
    {
        word = generator.NextUInt32();
        bytes[i] ^= static_cast<std::uint8_t>(word);
        bytes[i + 1] ^= static_cast<std::uint8_t>(word >> 8);
        bytes[i + 2] ^= static_cast<std::uint8_t>(word >> 16);
        bytes[i + 3] ^= static_cast<std::uint8_t>(word >> 24);
    }
    if (i < length)
    {
        word = generator.NextUInt32();
        for (used = 0; i < length; ++i, ++used)
            bytes[i] ^= static_cast<std::uint8_t>(word >> (8 * used));
    }
}

} // namespace Fm3
