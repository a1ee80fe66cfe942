/*
 * Decompresses a bzip2 stream into a buffer of stated size, but refuses beforehand a stream whose
 * blocks carry more symbols than that size can account for. FitsLength checks the stream header
 * and walks from block to block; for each one CountBlock reads the header, selectors and code
 * lengths, builds the CodeTables and counts the decoded symbols. All of them draw on one BitReader
 * that only moves forward, so each field must be read in stream order, even one whose value is not
 * used. Decompress hands the same bytes to the library only after that count has passed.
 */
#include "engine/foundation/codec/CappedBzip2.h"

#include <bzlib.h>

#include <array>
#include <cstring>
#include <vector>

namespace Fm3
{

namespace
{

// The format's limits, as the library holds them.
constexpr int MaxGroups = 6;
// Up to 256 byte values in use plus 2, as CountBlock adds them up.
constexpr int MaxAlphabet = 258;
constexpr int MaxCodeLength = 20;
// Build writes base at a code length plus one, so index 21 is the highest it touches.
constexpr int TableLength = 23;
constexpr int GroupSize = 50;
// The largest block, 900000 symbols in groups of 50, needs 18000 selectors; the library keeps room
// for two more.
constexpr int MaxSelectors = 18002;
constexpr std::uint64_t BlockMagic = 0x314159265359ull;
constexpr std::uint64_t EndMagic = 0x177245385090ull;

// The stream's bits, highest first.
class BitReader
{
public:
    BitReader(const std::uint8_t* bytes, std::size_t length) : bytes(bytes), length(length) {}

    // Count bits (at most 48) as a number; false past the end.
    bool Get(int count, std::uint64_t& value)
    {
        value = 0;
        // position never passes length * 8, so the unsigned subtraction cannot wrap. A count of 0
        // succeeds with value 0.
        if (count > 0 && (length * 8 - position) < static_cast<std::size_t>(count))
            return false;
        // Three bits from a byte 0xA0 give 1, 0, 1 and so the value 5.
        for (int i = 0; i < count; ++i, ++position)
            value = (value << 1) | ((bytes[position / 8] >> (7 - position % 8)) & 1u);
        return true;
    }

    bool Bit(int& bit)
    {
        std::uint64_t value = 0;
        if (!Get(1, value))
            return false;
        bit = static_cast<int>(value);
        return true;
    }

private:
    const std::uint8_t* bytes;
    std::size_t length;
    // Counted in bits, because fields and whole blocks start at any bit of a byte.
    std::size_t position = 0;
};

// One group's decoding table, built as the library builds it.
struct CodeTable
{
    // limit[n] is the highest code of n bits, base[n] is what to subtract from such a code to get
    // its index in perm, and perm lists the symbols by code length, then by value.
    std::array<std::int32_t, TableLength> limit{};
    std::array<std::int32_t, TableLength> base{};
    std::array<std::int32_t, MaxAlphabet> perm{};
    int minLength = 0;

    // Every length must be 1 to 20, or the indexing of base leaves the array. Lengths 1, 2, 2 give
    // perm 0, 1, 2, limit[1] = 0, limit[2] = 3 and base[2] = 1; the two-bit code 10 is 2, and 2 -
    // 1 leads to perm[1], symbol 1.
    void Build(const std::array<std::uint8_t, MaxAlphabet>& lengths, int alphabet)
    {
        int shortest = 32;
        int longest = 0;
        for (int i = 0; i < alphabet; ++i)
        {
            shortest = lengths[i] < shortest ? lengths[i] : shortest;
            longest = lengths[i] > longest ? lengths[i] : longest;
        }
        minLength = shortest;
        int next = 0;
        for (int length = shortest; length <= longest; ++length)
        {
            for (int symbol = 0; symbol < alphabet; ++symbol)
            {
                if (lengths[symbol] == length)
                    perm[next++] = symbol;
            }
        }
        // Counting one place higher makes base[n], once summed, the number of codes shorter than
        // n; the difference of two neighbours is then the number of codes of one length.
        base.fill(0);
        for (int i = 0; i < alphabet; ++i)
            ++base[lengths[i] + 1];
        for (int i = 1; i < TableLength; ++i)
            base[i] += base[i - 1];
        limit.fill(0);
        // Lengths that claim too many codes still fit 32 bits: 258 codes shifted by 20 places stay
        // near 270 million.
        std::int32_t code = 0;
        for (int length = shortest; length <= longest; ++length)
        {
            code += base[length + 1] - base[length];
            limit[length] = code - 1;
            code <<= 1;
        }
        // Replaces the counts by the offsets Decode subtracts, so it has to follow the loop above,
        // which still reads the counts.
        for (int length = shortest + 1; length <= longest; ++length)
            base[length] = ((limit[length - 1] + 1) << 1) - base[length];
    }

    // The next symbol; false for a code the table does not hold.
    bool Decode(BitReader& bits, int& symbol) const
    {
        // No code is shorter than minLength, so that many bits are read at once and the rest
        // singly, until the value lies within the limit of its length.
        int length = minLength;
        std::uint64_t value = 0;
        if (!bits.Get(length, value))
            return false;
        std::int64_t code = static_cast<std::int64_t>(value);
        for (;;)
        {
            // Above the longest length in use limit is 0, and a code that got that far is larger;
            // an unknown code therefore runs on to 21 bits and ends here, before limit is read out
            // of range.
            if (length > MaxCodeLength)
                return false;
            if (code <= limit[length])
                break;
            int bit = 0;
            if (!bits.Bit(bit))
                return false;
            ++length;
            code = (code << 1) | bit;
        }
        const std::int64_t index = code - base[length];
        if (index < 0 || index >= MaxAlphabet)
            return false;
        symbol = perm[static_cast<std::size_t>(index)];
        return true;
    }
};

// Counts the symbols of one block (its magic read), adding them to total;
// false for a damaged block, or as soon as total passes the allowed count.
bool CountBlock(BitReader& bits, std::uint64_t blockMaximum, std::uint64_t allowed, std::uint64_t& total)
{
    std::uint64_t value = 0;
    // The block's CRC, the randomised flag and the original pointer.
    if (!bits.Get(32, value) || !bits.Get(1, value) || !bits.Get(24, value))
        return false;
    const std::uint64_t origin = value;

    // A map in two levels: each set bit of used16 announces another 16 bits, one per byte value. A
    // block of only 'A' and 'B' has one bit set here, then one map with two bits, and used becomes
    // 2.
    std::uint64_t used16 = 0;
    if (!bits.Get(16, used16))
        return false;
    int used = 0;
    for (int i = 0; i < 16; ++i)
    {
        if (!(used16 & (0x8000u >> i)))
            continue;
        if (!bits.Get(16, value))
            return false;
        for (int j = 0; j < 16; ++j)
            used += (value >> j) & 1u ? 1 : 0;
    }
    if (used == 0)
        return false;
    // Two run symbols, used - 1 move-to-front positions and the end symbol. With used 2 the
    // symbols are 0 and 1 for runs, 2 for a value and 3 for the end.
    const int alphabet = used + 2;

    std::uint64_t groups = 0;
    std::uint64_t selectorCount = 0;
    if (!bits.Get(3, groups) || groups < 2 || groups > MaxGroups || !bits.Get(15, selectorCount) ||
        selectorCount < 1)
        return false;
    std::vector<std::uint8_t> selectors;
    // The count has 15 bits and can reach 32767; no more than MaxSelectors are stored.
    selectors.reserve(static_cast<std::size_t>(selectorCount < MaxSelectors ? selectorCount : MaxSelectors));
    std::array<std::uint8_t, MaxGroups> order{0, 1, 2, 3, 4, 5};
    for (std::uint64_t i = 0; i < selectorCount; ++i)
    {
        int position = 0;
        for (;;)
        {
            int bit = 0;
            if (!bits.Bit(bit))
                return false;
            if (bit == 0)
                break;
            // The position is written as a row of ones closed by a zero, and must name one of the
            // block's groups.
            if (++position >= static_cast<int>(groups))
                return false;
        }
        // Surplus selectors are still read, since the coding tables follow them in the bits, but
        // they are dropped.
        if (i >= MaxSelectors)
            continue;
        // The selectors are move-to-front coded.
        const std::uint8_t group = order[static_cast<std::size_t>(position)];
        // Position 2 in the order 0, 1, 2 selects group 2 and leaves 2, 0, 1.
        for (int k = position; k > 0; --k)
            order[static_cast<std::size_t>(k)] = order[static_cast<std::size_t>(k - 1)];
        order[0] = group;
        selectors.push_back(group);
    }

    std::array<CodeTable, MaxGroups> tables;
    for (std::uint64_t group = 0; group < groups; ++group)
    {
        std::array<std::uint8_t, MaxAlphabet> lengths{};
        std::uint64_t current = 0;
        if (!bits.Get(5, current))
            return false;
        for (int symbol = 0; symbol < alphabet; ++symbol)
        {
            for (;;)
            {
                // Tested for the starting value and again after every step, which gives Build the
                // range it relies on.
                if (current < 1 || current > MaxCodeLength)
                    return false;
                int bit = 0;
                if (!bits.Bit(bit))
                    return false;
                if (bit == 0)
                    break;
                // A 0 ends the symbol's length; 10 raises it by one and 11 lowers it. The next
                // symbol starts from the length reached here.
                if (!bits.Bit(bit))
                    return false;
                current = bit == 0 ? current + 1 : current - 1;
            }
            lengths[static_cast<std::size_t>(symbol)] = static_cast<std::uint8_t>(current);
        }
        tables[static_cast<std::size_t>(group)].Build(lengths, alphabet);
    }

    // The symbols: runs of the first value (coded in base two by the first
    // two symbols) and single values, up to the end of the block.
    const int endOfBlock = used + 1;
    std::uint64_t count = 0;
    std::size_t selector = 0;
    int left = 0;
    const CodeTable* table = nullptr;
    // Each selector picks the table for the next 50 symbols. left starts at 0, so the first call
    // sets table before it is used; a block that outlasts its selectors fails.
    auto next = [&](int& symbol)
    {
        if (left == 0)
        {
            if (selector >= selectors.size())
                return false;
            table = &tables[selectors[selector++]];
            left = GroupSize;
        }
        --left;
        return table->Decode(bits, symbol);
    };
    auto add = [&](std::uint64_t symbols)
    {
        count += symbols;
        total += symbols;
        return count <= blockMaximum && total <= allowed;
    };
    int symbol = 0;
    if (!next(symbol))
        return false;
    while (symbol != endOfBlock)
    {
        if (symbol <= 1)
        {
            // The digits are 1 and 2 instead of 0 and 1, lowest first: symbols 0, 1 mean 1 * 1 + 2
            // * 2 = 5.
            std::uint64_t run = 0;
            std::uint64_t weight = 1;
            while (symbol <= 1)
            {
                // Stops a run after 21 digits, so that weight and run stay small however many run
                // symbols follow.
                if (weight >= 2u * 1024u * 1024u)
                    return false;
                run += weight * static_cast<std::uint64_t>(symbol + 1);
                weight *= 2;
                if (!next(symbol))
                    return false;
            }
            if (!add(run))
                return false;
            // The symbol that ended the run is already read; reading another here would lose it.
            continue;
        }
        if (!add(1) || !next(symbol))
            return false;
    }
    // The original pointer must lie inside the block, which also refuses a block without symbols.
    return origin < count;
}

} // namespace

bool CappedBzip2::FitsLength(const std::uint8_t* stream, std::size_t streamLength, std::uint32_t length)
{
    if (!stream || streamLength < 4 || std::memcmp(stream, "BZh", 3) != 0 || stream[3] < '1' || stream[3] > '9')
        return false;
    const std::uint64_t blockMaximum = static_cast<std::uint64_t>(stream[3] - '0') * 100000u;
    // Each block may end in a run cut short: one symbol more per block.
    const std::uint64_t bytes = length;
    // Five quarters of the length, rounded up: 10 bytes allow 13 symbols, and 14 once the first
    // block is met.
    std::uint64_t allowed = (bytes * SymbolsPerFourBytes + 3) / 4;
    std::uint64_t total = 0;
    BitReader bits(stream + 4, streamLength - 4);
    for (;;)
    {
        std::uint64_t magic = 0;
        if (!bits.Get(48, magic))
            return false;
        // The stream's own checksum must be present but is not compared here; the library does
        // that while decompressing.
        if (magic == EndMagic)
            return bits.Get(32, magic);
        if (magic != BlockMagic)
            return false;
        ++allowed;
        if (!CountBlock(bits, blockMaximum, allowed, total))
            return false;
    }
}

bool CappedBzip2::Decompress(const std::uint8_t* stream, std::size_t streamLength, char* out,
                             std::uint32_t length)
{
    // avail_in is an unsigned int, so a longer stream could not be handed over whole.
    if (!stream || !out || streamLength > 0xFFFFFFFFu)
        return false;
    bz_stream state;
    std::memset(&state, 0, sizeof state);
    if (BZ2_bzDecompressInit(&state, 0, 0) != BZ_OK)
        return false;
    // Declared once the initialisation has succeeded, so every return below releases the library's
    // state.
    struct End
    {
        bz_stream& state;
        ~End() { BZ2_bzDecompressEnd(&state); }
    } end{state};
    if (!FitsLength(stream, streamLength, length))
        return false;

    state.next_in = const_cast<char*>(reinterpret_cast<const char*>(stream));
    state.avail_in = static_cast<unsigned int>(streamLength);
    state.next_out = out;
    state.avail_out = length;
    char extra = 0;
    bool full = false;
    for (;;)
    {
        const unsigned int inBefore = state.avail_in;
        const unsigned int outBefore = state.avail_out;
        const int result = BZ2_bzDecompress(&state);
        if (result == BZ_STREAM_END)
            break;
        if (result != BZ_OK)
            return false;
        // The library may need another call to reach the end mark after the last byte is out, and
        // that call gets a spare byte to write to.
        if (state.avail_out == 0)
        {
            // Full: one byte more than stated means the stream is longer.
            if (full)
                return false;
            full = true;
            state.next_out = &extra;
            state.avail_out = 1;
            continue;
        }
        if (state.avail_in == 0 || (state.avail_in == inBefore && state.avail_out == outBefore))
            return false; // cut short, or no way on
    }
    // The total includes the spare byte, so a stream that ends one byte too long is refused here,
    // as is one that ends too early.
    return state.total_out_hi32 == 0 && state.total_out_lo32 == length;
}

} // namespace Fm3
