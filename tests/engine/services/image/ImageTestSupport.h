#pragma once

// Test support for the image loading: a file access over files held in
// memory, and small writers of PNG pictures (stored through zlib) and DDS
// files, so that the tests make their own data.

#include "engine/foundation/LineCapture.h"

#include "engine/foundation/core/String.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/services/files/FileIO.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ImageTesting
{

using Bytes = std::vector<std::uint8_t>;

class MemoryFileIO : public Fm3::FileIO
{
public:
    void Add(const std::string& name, const Bytes& bytes)
    {
        std::lock_guard<std::mutex> guard(mutex);
        files[name] = bytes;
    }

    bool Load(const Fm3::String& name, char*& data, int& length) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        auto found = files.find(name.GetText());
        if (found == files.end())
            return false;
        length = static_cast<int>(found->second.size());
        data = static_cast<char*>(Fm3::SystemCalls::Allocate(found->second.size() + 1));
        if (!found->second.empty())
            std::memcpy(data, found->second.data(), found->second.size());
        return true;
    }

private:
    std::mutex mutex;
    std::map<std::string, Bytes> files;
};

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

// Whether a captured line holds the text.
inline bool Mentions(LineCapture& log, const std::string& text)
{
    for (const std::string& line : log.Lines())
    {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace ImageTesting
