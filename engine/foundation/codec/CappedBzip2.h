#pragma once

#include <cstddef>
#include <cstdint>

namespace Fm3
{

// The decompression of a bzip2 stream that states its length beforehand (a
// length that comes from outside): what it costs is bounded by that length,
// not by what the stream holds. Before any block is decoded, the blocks'
// symbols are counted from their coding tables (a pass over the stream's
// bits that decodes no block): a stream whose blocks hold more than the
// stated length can come from is refused. The output then stops at the
// stated length; one byte more tells a stream that holds more.
class CappedBzip2
{
public:
    // The most symbols a block may hold for every 4 bytes it gives: the
    // shortest run the format writes in 5 symbols yields 4 bytes.
    static constexpr int SymbolsPerFourBytes = 5;

    // Decompresses the stream into out, which holds length bytes: true
    // when the stream holds exactly that many. Bytes after the stream's end
    // are ignored.
    static bool Decompress(const std::uint8_t* stream, std::size_t streamLength, char* out,
                           std::uint32_t length);
    // Whether the stream's blocks hold at most as many symbols as length
    // bytes can come from; false for a stream that is cut short or damaged
    // in its headers or coding tables. Decodes no block.
    static bool FitsLength(const std::uint8_t* stream, std::size_t streamLength, std::uint32_t length);
};

} // namespace Fm3
