#pragma once

#include "engine/foundation/codec/RandomGenerator.h"
#include "engine/foundation/core/String.h"

#include <cstddef>
#include <cstdint>

namespace Fm3
{

// Scrambles or unscrambles length bytes in place (the operation is its own
// inverse) with a keystream from the engine's random generator, seeded with a
// hash of the path: the path lower-cased (A-Z only) with '\' read as '/', so
// "Gui\Fonts\A.PNG" and "gui/fonts/a.png" share a key. Installed data files
// are stored this way, each under its own relative path. Not encryption.
void ScrambleData(const String& path, void* buffer, int length);

// ScrambleData over data that comes in pieces: the pieces, one after the
// other, are scrambled as their whole would be.
class FileScrambler
{
public:
    explicit FileScrambler(const String& path);

    // Scrambles or unscrambles the next length bytes in place.
    void Apply(void* buffer, std::size_t length);

private:
    RandomGenerator generator;
    std::uint32_t word = 0;
    // The bytes of word used so far: 0 to 3, 4 before the first.
    unsigned used = 4;
};

} // namespace Fm3
