#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/scene/graph/SceneObject.h"

#include <cstdint>

namespace Fm3
{

// Pixel data in memory: a format, the size of level 0 and one buffer per
// mipmap level, level 0 first. A level without data yet holds null. The image
// owns its level buffers; they come from SystemCalls::Allocate.
class Image : public SceneObject
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    enum Format
    {
        RGB8 = 0,
        RGBA8,
        Alpha8,
        DXT1,
        DXT3,
        DXT5,
        // No format: an image that is only a target for Load.
        NoFormat
    };

    // An image without format, size or levels.
    Image();
    // maxLevels limits the number of levels down to 1 x 1 (0 or less: none).
    // Without a name the image is called "image%u.mif" with a number no
    // other image of this run has had.
    Image(int format, int width, int height, int maxLevels, const char* name);
    ~Image() override;

    // The smallest n >= 1 for which width >> n and height >> n are both 0.
    static int CountLevels(int width, int height);
    static int GetBitsPerPixel(int format);
    static bool IsCompressedFormat(int format) { return format == DXT1 || format == DXT3 || format == DXT5; }
    // Bytes of one level of that format and size: whole bytes for the plain
    // formats, whole 4 x 4 blocks (8 bytes DXT1, 16 bytes DXT3 and DXT5) for
    // the compressed ones. -1 for a format without pixels or a size whose
    // length does not fit in 32 bits.
    static long long GetLevelLength(int format, int width, int height);

    int GetFormat() const { return format; }
    bool IsCompressed() const { return IsCompressedFormat(format); }
    int GetWidth(int level = 0) const;
    int GetHeight(int level = 0) const;
    int GetLevelCount() const { return levels.GetQuantity(); }
    // Bytes of that level's buffer (by its own size).
    int GetLevelLength(int level) const;
    std::uint8_t* GetLevelData(int level) const;
    // Frees the level's old buffer and takes the new one (from
    // SystemCalls::Allocate, GetLevelLength(level) bytes); a level outside the
    // image is ignored and the buffer is not taken.
    void SetLevelData(int level, std::uint8_t* buffer);

    // Stream form after the SceneObject part: format, width, height and
    // level count n (int32 each), then per level a bool (present) and, when
    // present, the level's bytes. Counts and sizes that cannot be held fail
    // the load.
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    void FreeLevels();
    int PresentLevelBytes() const;

    int format;
    int width;
    int height;
    Array<std::uint8_t*> levels;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Image)
