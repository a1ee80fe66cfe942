/*
 * Holds an image as a chain of mipmap level buffers and moves it to and from a stream. Format and
 * size, given at construction or read by Load, fix the bytes of each level; the buffers start as
 * null and are filled by SetLevelData or Load. Loading, saving and size reporting take a level's
 * length from the same calculation, so they agree on it. A buffer placed in the array belongs to
 * the image and is freed with it.
 */
#include "engine/scene/texture/Image.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/Stream.h"

#include <atomic>
#include <cstdio>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Image, "Fm3.Image", SceneObject)
FM3_IMPLEMENT_FACTORY(Image)

namespace
{

// Images are also made by the loading thread.
std::atomic<unsigned> imageCounter{0};

} // namespace

Image::Image() : format(NoFormat), width(0), height(0), levels(1, 1)
{
}

// Makes only null level slots, no pixels. For 8 x 8, CountLevels gives 4, so a maxLevels of 10
// makes 4 slots and a maxLevels of 2 makes 2.
Image::Image(int format, int width, int height, int maxLevels, const char* name)
    : format(format), width(width), height(height), levels(1, 1)
{
    const int count = maxLevels <= 0
                          ? 0
                          : (CountLevels(width, height) < maxLevels ? CountLevels(width, height) : maxLevels);
    for (int i = 0; i < count; ++i)
        levels.Append(nullptr);
    if (name)
    {
        SetName(String(name));
    }
    else
    {
        char text[32];
        // The atomic increment yields a distinct number even when two threads make images at once;
        // the first is 1.
        std::snprintf(text, sizeof(text), "image%u.mif", ++imageCounter);
        SetName(String(text));
    }
}

Image::~Image()
{
    FreeLevels();
}

void Image::FreeLevels()
{
    for (int i = 0; i < levels.GetQuantity(); ++i)
        SystemCalls::Deallocate(levels[i]);
    levels.RemoveAll();
}

// A 5 x 5 image has sizes 5, 2 and 1, so n ends at 3; the longer side decides, so 8 x 2 gives 4.
// The limit of 32 keeps the shift within the width of an int and ends the loop for negative sizes,
// which never shift down to 0.
int Image::CountLevels(int width, int height)
{
    int n = 1;
    while (n < 32 && ((width >> n) != 0 || (height >> n) != 0))
        ++n;
    return n;
}

int Image::GetBitsPerPixel(int format)
{
    // Indexed by Format, so the order must follow the enum. The compressed entries are averages: a
    // DXT1 block of 8 bytes covers 16 pixels, hence 4 bits.
    static constexpr int Bits[] = {24, 32, 8, 4, 8, 8};
    return format >= 0 && format < NoFormat ? Bits[format] : 0;
}

long long Image::GetLevelLength(int format, int width, int height)
{
    if (format < 0 || format >= NoFormat || width < 0 || height < 0)
        return -1;
    // In 64 bits without a wrap: the pixel or block count is below 2^62,
    // and it is checked against the 32-bit room before it is multiplied.
    constexpr long long Room = 0x7FFFFFFFLL;
    if (IsCompressedFormat(format))
    {
        // Rounds each side up to whole blocks: 5 x 5 takes 2 x 2 blocks, 32 bytes in DXT1 and 64
        // in DXT5.
        const long long blocks = ((width + 3LL) / 4) * ((height + 3LL) / 4);
        const long long blockBytes = format == DXT1 ? 8 : 16;
        return blocks > Room / blockBytes ? -1 : blocks * blockBytes;
    }
    const long long pixels = static_cast<long long>(width) * height;
    const long long bits = GetBitsPerPixel(format);
    if (bits <= 0 || pixels > (Room * 8) / bits)
        return -1;
    const long long length = (bits * pixels + 7) / 8;
    return length > Room ? -1 : length;
}

// Halves per level but never goes below 1, so an 8 x 2 image is 1 wide and 1 high at level 3. A
// level outside 0 to 31 also gives 1, without an undefined shift.
int Image::GetWidth(int level) const
{
    const int w = level >= 0 && level < 32 ? width >> level : 0;
    return w > 1 ? w : 1;
}

int Image::GetHeight(int level) const
{
    const int h = level >= 0 && level < 32 ? height >> level : 0;
    return h > 1 ? h : 1;
}

int Image::GetLevelLength(int level) const
{
    // The clamped sides make small compressed levels cost a whole block: 2 x 2 in DXT1 is 8 bytes.
    // A length that cannot be held becomes 0.
    const long long length = GetLevelLength(format, GetWidth(level), GetHeight(level));
    return length < 0 ? 0 : static_cast<int>(length);
}

std::uint8_t* Image::GetLevelData(int level) const
{
    return level >= 0 && level < levels.GetQuantity() ? levels[level] : nullptr;
}

// The old buffer is freed first, so the new one must not be the buffer the level already holds.
// Null leaves the level without data.
void Image::SetLevelData(int level, std::uint8_t* buffer)
{
    if (level < 0 || level >= levels.GetQuantity())
        return;
    SystemCalls::Deallocate(levels[level]);
    levels[level] = buffer;
}

void Image::Load(Stream& stream, StreamLink* record)
{
    SceneObject::Load(stream, record);
    if (stream.HasError())
        return;
    // Read into locals, so a bad header leaves the image's format, size and levels as they were.
    std::int32_t values[4] = {};
    if (!stream.ReadValues4(4, values))
        return;
    const int loadedFormat = values[0];
    const int loadedWidth = values[1];
    const int loadedHeight = values[2];
    const int count = values[3];
    // Only an image with pixels may have levels, and no more than its size
    // allows down to 1 x 1.
    const bool sizeFits =
        loadedWidth >= 0 && loadedHeight >= 0 && count >= 0 &&
        (count == 0 || (loadedFormat >= 0 && loadedFormat < NoFormat && loadedWidth > 0 && loadedHeight > 0 &&
                        count <= CountLevels(loadedWidth, loadedHeight) &&
                        GetLevelLength(loadedFormat, loadedWidth, loadedHeight) >= 0));
    // Every level has at least its presence flag in the stream, so a count above the bytes left
    // cannot be true and is refused before the slots are made.
    if (!sizeFits || count > stream.GetBytesLeft())
    {
        Log::Error("Image::Load %s: format %d, %d x %d with %d levels cannot be held", GetName().GetText(),
                   loadedFormat, loadedWidth, loadedHeight, count);
        stream.Fail();
        return;
    }
    FreeLevels();
    // Must be set before the level loop, where GetLevelLength(i) works from these members.
    format = loadedFormat;
    width = loadedWidth;
    height = loadedHeight;
    for (int i = 0; i < count; ++i)
        levels.Append(nullptr);
    for (int i = 0; i < count; ++i)
    {
        bool present = false;
        if (!stream.ReadBool(present))
            return;
        if (!present)
            continue;
        const int length = GetLevelLength(i);
        if (length > stream.GetBytesLeft())
        {
            Log::Error("Image::Load %s: level %d needs %d bytes, %d left", GetName().GetText(), i, length,
                       stream.GetBytesLeft());
            stream.Fail();
            return;
        }
        auto* buffer = static_cast<std::uint8_t*>(SystemCalls::Allocate(static_cast<std::size_t>(length)));
        if (!buffer)
        {
            stream.Fail();
            return;
        }
        // Stored before reading, so the image owns the buffer and frees it even when the read
        // fails.
        levels[i] = buffer;
        if (!stream.ReadBytes(length, buffer))
            return;
    }
}

void Image::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WriteValue4(static_cast<std::int32_t>(format));
    stream.WriteValue4(static_cast<std::int32_t>(width));
    stream.WriteValue4(static_cast<std::int32_t>(height));
    stream.WriteValue4(static_cast<std::int32_t>(levels.GetQuantity()));
    for (int i = 0; i < levels.GetQuantity(); ++i)
    {
        stream.WriteBool(levels[i] != nullptr);
        if (levels[i])
            stream.WriteBytes(GetLevelLength(i), levels[i]);
    }
}

int Image::PresentLevelBytes() const
{
    int bytes = 0;
    for (int i = 0; i < levels.GetQuantity(); ++i)
    {
        if (levels[i])
            bytes += GetLevelLength(i);
    }
    return bytes;
}

int Image::GetMemorySize() const
{
    return SceneObject::GetMemorySize() + static_cast<int>(sizeof(Image) - sizeof(SceneObject)) +
           levels.GetMaxQuantity() * static_cast<int>(sizeof(std::uint8_t*)) + PresentLevelBytes();
}

int Image::GetStreamSize(const StreamFormatVersion& version) const
{
    // 16 bytes for the four header integers, then one per presence flag. A 4 x 4 RGBA8 image with
    // three filled levels adds 16 + 3 + (64 + 16 + 4) = 103.
    return SceneObject::GetStreamSize(version) + 16 + levels.GetQuantity() + PresentLevelBytes();
}

} // namespace Fm3
