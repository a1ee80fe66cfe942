#include "game/physics/record/RaceDataText.h"

#include "engine/foundation/codec/CappedBzip2.h"
#include "engine/foundation/codec/Codecs.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/stream/Stream.h"

#include <bzlib.h>

#include <cstring>
#include <string>
#include <vector>

using Fm3::Pointer;
using Fm3::String;

namespace
{

void PutWord(char* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t GetWord(const std::uint8_t* at)
{
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

// The bzip2 settings of the text: block size 9, quiet, work factor 30.
const int BlockSize = 9;
const int WorkFactor = 30;

} // namespace

bool RaceDataText::Encode(String& text, RaceData* raceData)
{
    if (!raceData)
        return false;
    Fm3::Stream stream;
    stream.Insert(raceData);
    stream.RegisterObjects();
    char* saved = nullptr;
    int savedLength = 0;
    if (!stream.Save(saved, savedLength))
        return false;

    // Room for bzip2's worst case: 1 % more plus 600 bytes.
    const unsigned int n = static_cast<unsigned int>(savedLength);
    unsigned int capacity = n + n / 100 + 600;
    std::vector<char> block(static_cast<std::size_t>(capacity) + HeadLength);
    PutWord(block.data(), n);
    PutWord(block.data() + 4, FormatWord);
    const int result =
        BZ2_bzBuffToBuffCompress(block.data() + HeadLength, &capacity, saved, n, BlockSize, 0, WorkFactor);
    Fm3::SystemCalls::Deallocate(saved);
    if (result != BZ_OK)
        return false;
    Fm3::Base64EncodeBytes(text, block.data(), static_cast<int>(capacity) + HeadLength);
    return true;
}

Pointer<RaceData> RaceDataText::Decode(const String& text)
{
    Fm3::ByteArray block;
    Fm3::Base64Decode(block, text);
    const int blockLength = block.GetQuantity();
    if (blockLength < HeadLength + 4)
        return Pointer<RaceData>();
    const std::uint8_t* bytes = block.GetArray();
    if (GetWord(bytes + 4) != FormatWord || std::memcmp(bytes + HeadLength, "BZh", 3) != 0)
        return Pointer<RaceData>();

    // The stated length comes from outside (servers, the profile file): it
    // is checked before anything is allocated for it, and the stream must
    // fill it exactly, neither more nor less.
    const std::uint32_t n = GetWord(bytes);
    if (n > MaxStreamLength)
        return Pointer<RaceData>();
    // The decompression costs no more than the stated length: a stream
    // whose blocks hold more is refused before they are decoded.
    std::vector<char> data(n > 0 ? n : 1);
    if (!Fm3::CappedBzip2::Decompress(block.GetArray() + HeadLength,
                                      static_cast<std::size_t>(blockLength - HeadLength), data.data(), n))
        return Pointer<RaceData>();

    Fm3::Stream stream;
    if (!stream.Load(data.data(), static_cast<int>(n)) || !stream.Link() || stream.GetObjectCount() < 1)
        return Pointer<RaceData>();
    Fm3::Object* first = stream.GetObjectAt(0);
    if (!first || !first->IsKindOf(RaceData::ClassType()))
        return Pointer<RaceData>();
    return Pointer<RaceData>(static_cast<RaceData*>(first));
}

bool RaceDataText::StatedLength(const String& text, std::uint32_t& length)
{
    // 16 Base64 characters are the head and the first 4 bytes after it.
    const int headCharacters = (HeadLength + 4) / 3 * 4;
    if (text.GetLength() < headCharacters)
        return false;
    Fm3::ByteArray block;
    Fm3::Base64Decode(block, String(std::string(text.GetText(), headCharacters).c_str()));
    if (block.GetQuantity() < HeadLength + 4)
        return false;
    const std::uint8_t* bytes = block.GetArray();
    if (GetWord(bytes + 4) != FormatWord || std::memcmp(bytes + HeadLength, "BZh", 3) != 0)
        return false;
    length = GetWord(bytes);
    return true;
}
