#pragma once

// Writers of small picture files made from pixels in memory: PNG (8-bit
// channels, stored through zlib) and DDS (compressed block levels). The demo
// data generator and the tests that make their own pictures share them.

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace DemoData
{

using Bytes = std::vector<std::uint8_t>;

inline void PutWord(Bytes& out, std::uint32_t value, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (bigEndian ? 24 - 8 * i : 8 * i)));
}

inline void PutChunk(Bytes& out, const char* type, const Bytes& body)
{
    PutWord(out, static_cast<std::uint32_t>(body.size()), true);
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutWord(out, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))), true);
}

// A PNG of 8-bit channels: 1 grey, 3 RGB, 4 RGBA; pixels row by row from the top.
inline Bytes WritePng(int width, int height, int channels, const Bytes& pixels)
{
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header;
    PutWord(header, static_cast<std::uint32_t>(width), true);
    PutWord(header, static_cast<std::uint32_t>(height), true);
    const std::uint8_t colourType = channels == 1 ? 0 : (channels == 3 ? 2 : 6);
    header.insert(header.end(), {8, colourType, 0, 0, 0});
    PutChunk(out, "IHDR", header);
    Bytes raw;
    raw.reserve(static_cast<std::size_t>(height) * (1 + static_cast<std::size_t>(width) * channels));
    for (int y = 0; y < height; ++y)
    {
        raw.push_back(0);
        raw.insert(raw.end(), pixels.begin() + static_cast<long>(y) * width * channels,
                   pixels.begin() + static_cast<long>(y + 1) * width * channels);
    }
    uLongf packedLength = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedLength);
    compress(packed.data(), &packedLength, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(packedLength);
    PutChunk(out, "IDAT", packed);
    PutChunk(out, "IEND", Bytes());
    return out;
}

inline int DdsBlockBytes(const char* fourCc)
{
    return std::strcmp(fourCc, "DXT1") == 0 ? 8 : 16;
}

// Bytes of one stored level: whole 4 x 4 blocks.
inline std::size_t DdsLevelBytes(const char* fourCc, int width, int height)
{
    return static_cast<std::size_t>((width + 3) / 4) * ((height + 3) / 4) * DdsBlockBytes(fourCc);
}

// A DDS file whose level i is filled with the byte (i + 1) unless the levels
// are given.
inline Bytes WriteDds(const char* fourCc, int width, int height, int levels, const std::vector<Bytes>& given = {})
{
    Bytes out(128, 0);
    std::memcpy(out.data(), "DDS ", 4);
    auto put = [&](int offset, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    put(4, 124);
    put(8, 0x000A1007);
    put(12, static_cast<std::uint32_t>(height));
    put(16, static_cast<std::uint32_t>(width));
    put(28, static_cast<std::uint32_t>(levels));
    put(76, 32);
    put(80, 4);
    std::memcpy(out.data() + 84, fourCc, 4);
    for (int i = 0; i < (levels > 0 ? levels : 1); ++i)
    {
        const int w = width >> i > 0 ? width >> i : 1;
        const int h = height >> i > 0 ? height >> i : 1;
        if (i < static_cast<int>(given.size()))
            out.insert(out.end(), given[i].begin(), given[i].end());
        else
            out.insert(out.end(), DdsLevelBytes(fourCc, w, h), static_cast<std::uint8_t>(i + 1));
    }
    return out;
}

// Writes a picture file's bytes at path (its folder must exist); false with
// a reason on failure.
inline bool SavePicture(const std::string& path, const Bytes& bytes, std::string& error)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace DemoData
