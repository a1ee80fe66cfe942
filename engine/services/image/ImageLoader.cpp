/*
 * Turns an image definition into an engine image with its mipmaps. Task runs Load, which picks the
 * path by the definition's type: a file definition is read either as DDS, whose levels are taken
 * from the file and expanded if compressed textures are not supported, or through the image
 * library, where it is decoded, given its alpha, scaled and copied out. A slice is cut from the
 * full picture of its source, which is loaded once and shared among the slices under the source's
 * lock. Failures are passed up as a null image, and the finished flag is set last in either case.
 */
#include "engine/services/image/ImageLoader.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/log/Log.h"
#include "engine/services/files/FileIO.h"
#include "engine/services/image/DevIL.h"
#include "engine/services/image/DxtDecoder.h"
#include "engine/services/image/SlicedFileImageDefinition.h"
#include "engine/services/image/SlicedImageDefinition.h"
#include "engine/scene/texture/FileImageDefinition.h"

#include <IL/il.h>
#include <IL/ilu.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(ImageLoader, "Fm3.ImageLoader", Object)

namespace
{
// The smooth scaling filter of the utility library used for every scale.
constexpr ILenum ScaleFilter = ILU_BILINEAR;

// Level data starts right after these bytes, and the fixed header offsets read in LoadDds all lie
// within them.
constexpr int DdsHeaderSize = 128;

// Put together byte by byte, lowest first, so neither alignment nor the machine's byte order
// matters: bytes 0, 1, 0, 0 give 256. The caller makes sure that four bytes exist at the offset.
std::uint32_t ReadWord(const char* data, int offset)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data) + offset;
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// Upper and lower case count as the same. Only the name decides, not the content; LoadDds relies
// on this to choose its path.
bool EndsInDds(const String& name)
{
    const int length = name.GetLength();
    if (length < 4)
        return false;
    const char* end = name.GetText() + length - 4;
    const char* wanted = ".DDS";
    for (int i = 0; i < 4; ++i)
    {
        if (std::toupper(static_cast<unsigned char>(end[i])) != wanted[i])
            return false;
    }
    return true;
}

// The rest of this file runs with the image library locked.

// A new bound image decoded from the file, or 0.
ILuint LoadIlImageFromFile(FileIO& fileIO, const String& path)
{
    ILuint name = 0;
    ilGenImages(1, &name);
    ilBindImage(name);
    Log::Debug("loadIlImageFromFile: %s", path.GetText());
    char* data = nullptr;
    int length = 0;
    if (!fileIO.Load(path, data, length))
    {
        // One line names the missing picture.
        Log::Error("can not read file '%s'", path.GetText());
        ilDeleteImages(1, &name);
        return 0;
    }
    Log::Debug("%i bytes read", length);
    const ILenum error = DevIL::Decode(data, length);
    Log::Debug("image loaded");
    // The bytes are no longer needed once Decode returns, whether it succeeded or not.
    SystemCalls::Deallocate(data);
    if (error != IL_NO_ERROR)
    {
        Log::Error("can not load image %s, il error: %s", path.GetText(), iluErrorString(error));
        ilDeleteImages(1, &name);
        return 0;
    }
    return name;
}

// For colour indices the answer comes from the palette of the bound image, so this has to be asked
// before that image is converted.
bool HasAlpha(ILint format)
{
    if (format == IL_RGBA || format == IL_BGRA || format == IL_LUMINANCE_ALPHA)
        return true;
    if (format == IL_COLOUR_INDEX)
    {
        const ILint palette = ilGetInteger(IL_PALETTE_TYPE);
        return palette == IL_PAL_RGBA32 || palette == IL_PAL_BGRA32;
    }
    return false;
}

// The colour image with the alpha image's luminance as its alpha, or the
// alpha image alone; the result is bound, or 0.
ILuint LoadWithAlpha(FileIO& fileIO, const FileImageDefinition& definition)
{
    const String& imageFile = definition.GetImageFile();
    const String& alphaFile = definition.GetAlphaFile();
    Log::Debug("loading image file='%s', alpha='%s'", imageFile.GetText(), alphaFile.GetText());
    if (imageFile.GetLength() > 0)
    {
        ILuint colour = LoadIlImageFromFile(fileIO, imageFile);
        if (!colour || alphaFile.GetLength() == 0)
            return colour;
        const ILint format = ilGetInteger(IL_IMAGE_FORMAT);
        if ((format != IL_RGB && format != IL_RGBA) || ilGetInteger(IL_IMAGE_TYPE) != IL_UNSIGNED_BYTE)
        {
            Log::Error("could not apply alpha channel to '%s', format not compatible", imageFile.GetText());
            ilDeleteImages(1, &colour);
            return 0;
        }
        // Kept now because loading the alpha file binds another image, and the queries then answer
        // for that one.
        const ILint width = ilGetInteger(IL_IMAGE_WIDTH);
        const ILint height = ilGetInteger(IL_IMAGE_HEIGHT);
        ILuint alpha = LoadIlImageFromFile(fileIO, alphaFile);
        if (!alpha)
        {
            ilDeleteImages(1, &colour);
            return 0;
        }
        if (ilGetInteger(IL_IMAGE_WIDTH) != width || ilGetInteger(IL_IMAGE_HEIGHT) != height)
        {
            Log::Error("could not apply alpha channel to '%s', image dimensions different", imageFile.GetText());
            ilDeleteImages(1, &alpha);
            ilDeleteImages(1, &colour);
            return 0;
        }
        const std::size_t count = static_cast<std::size_t>(width) * height;
        // Each buffer as large as the pixels need, whatever a conversion left.
        auto holds = [count](std::size_t bytesPerPixel)
        {
            // These queries answer for whichever image is bound, so the check is made for the
            // alpha image before the colour image is bound, and for the colour image after its
            // conversion.
            return ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL) == static_cast<ILint>(bytesPerPixel) &&
                   static_cast<std::size_t>(static_cast<ILuint>(ilGetInteger(IL_IMAGE_SIZE_OF_DATA))) >=
                       count * bytesPerPixel;
        };
        DevIL::Convert(IL_LUMINANCE, IL_UNSIGNED_BYTE);
        // The pointer outlives the change of bound image, since the alpha image is deleted only
        // after the copy.
        const ILubyte* luminance = holds(1) ? ilGetData() : nullptr;
        ilBindImage(colour);
        DevIL::Convert(IL_RGBA, IL_UNSIGNED_BYTE);
        ILubyte* pixels = holds(4) ? ilGetData() : nullptr;
        if (!luminance || !pixels)
        {
            Log::Error("could not apply alpha channel to '%s', pixels not converted", imageFile.GetText());
            ilDeleteImages(1, &alpha);
            ilDeleteImages(1, &colour);
            return 0;
        }
        // Overwrites any alpha the colour image had. The rows match because Decode leaves both
        // pictures top row first. The alpha of pixel 2, for example, is byte 11.
        for (std::size_t i = 0; i < count; ++i)
            pixels[i * 4 + 3] = luminance[i];
        ilDeleteImages(1, &alpha);
        ilBindImage(colour);
        return colour;
    }
    if (alphaFile.GetLength() > 0)
    {
        ILuint alpha = LoadIlImageFromFile(fileIO, alphaFile);
        if (alpha)
            DevIL::Convert(IL_LUMINANCE, IL_UNSIGNED_BYTE);
        return alpha;
    }
    Log::Error("bad FileImageDefinition! image file='%s', alpha='%s'", imageFile.GetText(), alphaFile.GetText());
    return 0;
}

// The bound image as an engine image. Layouts other than RGB, RGBA and
// luminance bytes become RGBA, or RGB when they have no alpha.
Pointer<Image> ToImage(bool withMipmaps)
{
    ILint format = ilGetInteger(IL_IMAGE_FORMAT);
    const bool plain = (format == IL_RGB || format == IL_RGBA || format == IL_LUMINANCE) &&
                       ilGetInteger(IL_IMAGE_TYPE) == IL_UNSIGNED_BYTE;
    if (!plain)
    {
        const ILenum target = HasAlpha(format) ? IL_RGBA : IL_RGB;
        if (DevIL::Convert(target, IL_UNSIGNED_BYTE) != IL_NO_ERROR)
            return Pointer<Image>();
        format = static_cast<ILint>(target);
    }
    // Luminance ends up as Alpha8, which is how a definition with an alpha file alone becomes a
    // pure alpha image.
    const int engineFormat = format == IL_RGB ? Image::RGB8 : (format == IL_RGBA ? Image::RGBA8 : Image::Alpha8);
    const int width = ilGetInteger(IL_IMAGE_WIDTH);
    const int height = ilGetInteger(IL_IMAGE_HEIGHT);
    const ILubyte* data = ilGetData();
    if (!data || width <= 0 || height <= 0 || Image::GetLevelLength(engineFormat, width, height) < 0)
        return Pointer<Image>();
    // What the library really holds: a conversion it could not do may leave
    // the pixels in their old, smaller layout under the new format's name.
    const long long length = Image::GetLevelLength(engineFormat, width, height);
    const int bytesPerPixel = engineFormat == Image::RGB8 ? 3 : (engineFormat == Image::RGBA8 ? 4 : 1);
    // The memcpy below trusts length, so the bound image must really hold that many bytes. The
    // size goes through ILuint because a value above the signed range would otherwise turn
    // negative and look too small.
    if (static_cast<long long>(width) * height > DevIL::MaxPixels ||
        ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL) != bytesPerPixel || ilGetInteger(IL_IMAGE_DEPTH) != 1 ||
        static_cast<long long>(static_cast<ILuint>(ilGetInteger(IL_IMAGE_SIZE_OF_DATA))) < length)
    {
        Log::Error("image of %ix%i refused: %i bytes a pixel, %u bytes of pixels, %lld needed (at most %lld pixels)",
                   width, height, ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL),
                   static_cast<unsigned>(ilGetInteger(IL_IMAGE_SIZE_OF_DATA)), length, DevIL::MaxPixels);
        return Pointer<Image>();
    }
    // 32 is more than the halvings an int side allows, so it asks for the full chain; MakeMipmaps
    // then goes by the count the image reports.
    Pointer<Image> image(new Image(engineFormat, width, height, withMipmaps ? 32 : 1, nullptr));
    auto* top = static_cast<std::uint8_t*>(SystemCalls::Allocate(static_cast<std::size_t>(length)));
    if (!top)
        return Pointer<Image>();
    // Copied out because the callers delete the library's image as soon as this returns.
    std::memcpy(top, data, static_cast<std::size_t>(length));
    image->SetLevelData(0, top);
    // Filling starts at level 1, so an image with a single level passes through unchanged.
    ImageLoader::MakeMipmaps(*image);
    return image;
}

// Scales the bound image with the smooth filter; false when it could not.
bool Scale(int width, int height)
{
    // The filter is state of the library, not of the image, so it is set again before each scale.
    iluImageParameter(ILU_FILTER, ScaleFilter);
    const ILboolean scaled = iluScale(static_cast<ILuint>(width), static_cast<ILuint>(height), 1);
    ilGetError();
    // The library's answer alone is not enough; the bound image must also have the size asked for.
    return scaled && ilGetInteger(IL_IMAGE_WIDTH) == width && ilGetInteger(IL_IMAGE_HEIGHT) == height;
}

// Block-compressed formats give 0, which MakeMipmaps takes as a sign to do nothing.
int BytesPerPixel(int format)
{
    return format == Image::RGB8 ? 3 : (format == Image::RGBA8 ? 4 : (format == Image::Alpha8 ? 1 : 0));
}
} // namespace

ImageLoader::ImageLoader(FileIO* files, SceneObject* imageDefinition, int omit, int maxSize, bool compression)
    : fileIO(files), definition(imageDefinition), mipmapsToOmit(omit), maxTextureSize(maxSize),
      compressionSupported(compression), finished(false)
{
}

ImageLoader::~ImageLoader() = default;

// The object must be an ImageLoader, as the cast is unchecked. The local pointer holds a reference
// for the length of the load. The result is true even when loading failed; a failure shows only as
// a null image.
bool ImageLoader::Task(Object* object)
{
    Pointer<ImageLoader> loader(static_cast<ImageLoader*>(object));
    loader->Load();
    return true;
}

void ImageLoader::Load()
{
    Pointer<Image> result;
    // The casts below rest on these type checks. The full picture of a slice, a
    // SlicedFileImageDefinition, is a kind of FileImageDefinition and would take the second
    // branch.
    if (definition && fileIO && definition->IsKindOf(SlicedImageDefinition::ClassType()))
        result = LoadImage(*static_cast<const SlicedImageDefinition*>(definition.Get()));
    else if (definition && fileIO && definition->IsKindOf(FileImageDefinition::ClassType()))
        result = LoadImage(*static_cast<const FileImageDefinition*>(definition.Get()));
    else
        Log::Error("could not load image, unknown image definition type");
    image = result;
    // Stored after the image and with release order, so a thread that reads true with acquire
    // order also sees the image. It is set after a failure too, so that a waiting thread does not
    // wait forever.
    finished.store(true, std::memory_order_release);
}

Pointer<Image> ImageLoader::LoadImage(const FileImageDefinition& fileDefinition)
{
    Log::Info("ImageLoader::LoadImage(FileImageDefinition) %s (%s)", fileDefinition.GetImageFile().GetText(),
              fileDefinition.GetAlphaFile().GetText());
    // DDS files do not go through the image library, so they are tried before its lock is taken.
    // Once handled is true, a null result is final and the library is not tried as well.
    bool handled = false;
    Pointer<Image> dds = LoadDds(fileDefinition, handled);
    if (handled)
        return dds;

    // Held until the function returns, since the bound image and every query on it are shared by
    // the whole process. Reading the file happens under it too.
    std::unique_lock<std::mutex> lock = DevIL::Lock();
    ILuint name = LoadWithAlpha(*fileIO, fileDefinition);
    if (!name)
        return Pointer<Image>();
    const int width = ilGetInteger(IL_IMAGE_WIDTH);
    const int height = ilGetInteger(IL_IMAGE_HEIGHT);
    if (fileDefinition.IsKindOf(SlicedFileImageDefinition::ClassType()))
    {
        // The whole picture at its target size; slices are cut from its top
        // level, so it gets no further levels. A target never set keeps the
        // decoded size.
        const auto& sliced = static_cast<const SlicedFileImageDefinition&>(fileDefinition);
        int targetWidth = sliced.GetTargetWidth();
        int targetHeight = sliced.GetTargetHeight();
        if (targetWidth <= 0 || targetHeight <= 0)
        {
            targetWidth = width;
            targetHeight = height;
        }
        Pointer<Image> result;
        // At the right size the picture keeps its own layout. One to be scaled becomes RGBA first,
        // so its slices are RGBA8 even if the file had no alpha.
        if (targetWidth == width && targetHeight == height)
            result = ToImage(false);
        else if (DevIL::Convert(IL_RGBA, IL_UNSIGNED_BYTE) == IL_NO_ERROR && Scale(targetWidth, targetHeight))
            result = ToImage(false);
        else
            Log::Error("could not scale image %s to %ix%i", fileDefinition.GetImageFile().GetText(), targetWidth,
                       targetHeight);
        ilDeleteImages(1, &name);
        return result;
    }
    // A shift by 32 or more is undefined for an int, hence the cap of 31. With 2 levels omitted,
    // 640 x 480 becomes 160 x 120, while a side of 3 would become 0 and is raised to 1.
    const int omit = std::clamp(mipmapsToOmit, 0, 31);
    const int scaledWidth = std::max(width >> omit, 1);
    const int scaledHeight = std::max(height >> omit, 1);
    if ((scaledWidth != width || scaledHeight != height) && !Scale(scaledWidth, scaledHeight))
    {
        Log::Error("could not scale image %s to %ix%i", fileDefinition.GetImageFile().GetText(), scaledWidth,
                   scaledHeight);
        ilDeleteImages(1, &name);
        return Pointer<Image>();
    }
    Pointer<Image> result = ToImage(true);
    ilDeleteImages(1, &name);
    return result;
}

Pointer<Image> ImageLoader::LoadImage(const SlicedImageDefinition& slice)
{
    SlicedFileImageDefinition* source = slice.GetSource();
    if (!source)
    {
        Log::Error("ImageLoader::LoadImage(SlicedImageDefinition) %s has no source", slice.GetName().GetText());
        return Pointer<Image>();
    }
    Log::Info("ImageLoader::LoadImage(SlicedImageDefinition) %s (%s)", source->GetImageFile().GetText(),
              source->GetAlphaFile().GetText());
    Pointer<Image> full;
    {
        // Slices of one source may load on several threads: the first loads the full picture while
        // the others wait and then reuse it. The library's lock is taken inside this one, so code
        // holding the library's lock must not ask for this one. A failed load stores null, and the
        // next slice tries again.
        std::lock_guard<std::mutex> guard(source->GetFullImageLock());
        full = source->GetFullImage();
        if (!full)
        {
            full = LoadImage(*source);
            source->SetFullImage(full);
        }
    }
    if (!full)
        return Pointer<Image>();
    // Cut outside the lock, since the full picture is only read here and the local pointer holds
    // on to it.
    return GetSlice(*full, slice.GetX(), slice.GetY(), slice.GetWidth(), slice.GetHeight());
}

Pointer<Image> ImageLoader::LoadDds(const FileImageDefinition& fileDefinition, bool& handled)
{
    const String& path = fileDefinition.GetImageFile();
    // Set from the name before anything can fail, so that an unreadable or damaged DDS file still
    // counts as handled.
    handled = EndsInDds(path);
    if (!handled)
        return Pointer<Image>();
    Log::Debug("loading dds image file='%s', alpha='%s'", path.GetText(), fileDefinition.GetAlphaFile().GetText());
    char* data = nullptr;
    int length = 0;
    if (!fileIO->Load(path, data, length))
    {
        Log::Error("can not read file '%s'", path.GetText());
        return Pointer<Image>();
    }
    // Frees the file's bytes on each return below, early or not. Everything kept has to be copied
    // out of data first.
    struct Release
    {
        char* data;
        ~Release() { SystemCalls::Deallocate(data); }
    } release{data};

    // Without this check the reads at fixed offsets, the last ending at byte 87, could run past a
    // short file.
    if (length < DdsHeaderSize)
    {
        Log::Error("DDS file smaller than header");
        return Pointer<Image>();
    }
    if (std::memcmp(data, "DDS ", 4) != 0)
        Log::Error("DDS header invalid");
    // The height comes before the width in the header.
    const std::uint32_t height = ReadWord(data, 12);
    const std::uint32_t width = ReadWord(data, 16);
    std::uint32_t count = ReadWord(data, 28);
    int format = 0;
    if (std::memcmp(&data[84], "DXT1", 4) == 0)
        format = Image::DXT1;
    else if (std::memcmp(&data[84], "DXT3", 4) == 0)
        format = Image::DXT3;
    else if (std::memcmp(&data[84], "DXT5", 4) == 0)
        format = Image::DXT5;
    else
    {
        Log::Error("invalid DDS pixelformat");
        return Pointer<Image>();
    }
    // Checked while still unsigned: a value above the int range would turn negative in the casts
    // below. The limit is 32768 a side.
    if (width == 0 || height == 0 || width > 0x8000 || height > 0x8000)
    {
        Log::Error("DDS image size %ux%u invalid in %s", width, height, path.GetText());
        return Pointer<Image>();
    }
    // Named by the definition; without a name the image takes its default one.
    const char* name = fileDefinition.GetName().GetLength() > 0 ? fileDefinition.GetName().GetText() : nullptr;
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    // More levels than the sizes allow cannot be held.
    count = std::clamp<std::uint32_t>(count, 1, static_cast<std::uint32_t>(Image::CountLevels(w, h)));
    // A header stating 0 levels was raised to 1 above, so levels - 1 is never negative when omit
    // is capped by it.
    const int levels = static_cast<int>(count);

    int omit = std::max(mipmapsToOmit, 0);
    if (maxTextureSize > 0 && (w > maxTextureSize || h > maxTextureSize))
    {
        // Counts the halvings that the larger side needs: 4096 against a limit of 1024 gives a
        // ratio of 4, two rounds of the loop, and so 2 levels to omit. The larger of this and the
        // configured number is used.
        int ratio = std::max(w, h) / maxTextureSize;
        int floorLog = 0;
        while (ratio > 1)
        {
            ratio >>= 1;
            ++floorLog;
        }
        omit = std::max(omit, floorLog);
    }
    // At least the smallest level in the file is kept; a file with one level is used whole,
    // whatever its size.
    omit = std::min(omit, levels - 1);

    // Sized as the first level that is kept: 1024 x 512 with 11 levels and 2 omitted becomes 256 x
    // 128 with 9 levels.
    Pointer<Image> compressed(
        new Image(format, std::max(w >> omit, 1), std::max(h >> omit, 1), levels - omit, name));
    long long offset = DdsHeaderSize;
    // Omitted levels are walked as well, because a level's offset is known only by adding up the
    // sizes before it.
    for (int level = 0; level < levels; ++level)
    {
        const long long size = Image::GetLevelLength(format, std::max(w >> level, 1), std::max(h >> level, 1));
        // Tested before the copy, in 64 bits so that the sum cannot overflow. A file cut short in
        // any of its levels is refused whole.
        if (size < 0 || offset + size > length)
        {
            Log::Error("DDS file %s truncated: level %i needs %lld bytes at %lld of %i", path.GetText(), level, size,
                       offset, length);
            return Pointer<Image>();
        }
        if (level >= omit)
        {
            auto* buffer = static_cast<std::uint8_t*>(SystemCalls::Allocate(static_cast<std::size_t>(size)));
            if (!buffer)
                return Pointer<Image>();
            std::memcpy(buffer, data + offset, static_cast<std::size_t>(size));
            // The first level kept becomes level 0 of the image. The buffer belongs to the image
            // from here on and is not freed in this function.
            compressed->SetLevelData(level - omit, buffer);
        }
        offset += size;
    }
    if (compressionSupported)
        return compressed;

    // DxtDecoder expands only DXT1 and DXT5, so DXT3 can be used only where compressed textures
    // are supported.
    if (format == Image::DXT3)
    {
        Log::Error("no expand strategy found");
        return Pointer<Image>();
    }
    const bool dxt5 = format == Image::DXT5;
    const int bytesPerPixel = dxt5 ? 4 : 3;
    // DXT1 expands to three bytes a pixel without alpha, DXT5 to four. Omitted levels are already
    // gone, so only what is kept gets expanded.
    Pointer<Image> expanded(new Image(dxt5 ? Image::RGBA8 : Image::RGB8, compressed->GetWidth(0),
                                      compressed->GetHeight(0), compressed->GetLevelCount(), name));
    for (int level = 0; level < compressed->GetLevelCount(); ++level)
    {
        const int levelWidth = compressed->GetWidth(level);
        const int levelHeight = compressed->GetHeight(level);
        std::uint8_t* pixels = DxtDecoder::ExpandLevel(compressed->GetLevelData(level), levelWidth, levelHeight, dxt5);
        if (!pixels)
            return Pointer<Image>();
        if (levelWidth < 4 || levelHeight < 4)
        {
            // The blocks cover at least 4 x 4 pixels; the level keeps its own size.
            auto* cropped = static_cast<std::uint8_t*>(
                SystemCalls::Allocate(static_cast<std::size_t>(levelWidth) * levelHeight * bytesPerPixel));
            if (cropped)
            {
                // ExpandLevel's rows are at least 4 pixels long. For a 2 x 2 level in RGB, rows
                // start 12 bytes apart and 6 bytes of each are kept.
                const int stride = std::max(levelWidth, 4) * bytesPerPixel;
                for (int row = 0; row < levelHeight; ++row)
                    std::memcpy(cropped + row * levelWidth * bytesPerPixel, pixels + row * stride,
                                static_cast<std::size_t>(levelWidth) * bytesPerPixel);
            }
            // Freed before the null check, so a failed allocation of the cropped buffer does not
            // leak the expanded one.
            SystemCalls::Deallocate(pixels);
            pixels = cropped;
            if (!pixels)
                return Pointer<Image>();
        }
        expanded->SetLevelData(level, pixels);
    }
    return expanded;
}

// Averages blocks of 2 x 2 pixels, channel by channel, into a new buffer that the caller owns, or
// gives null when there is no memory. The mean is truncated: 10, 11, 11, 11 give 10. With an odd
// side above 1 the last row or column is not sampled: width 5 becomes 2, made from columns 0 to 3.
std::uint8_t* ImageLoader::HalveLevel(const std::uint8_t* pixels, int width, int height, int bytesPerPixel)
{
    const int newWidth = std::max(width >> 1, 1);
    const int newHeight = std::max(height >> 1, 1);
    auto* out = static_cast<std::uint8_t*>(
        SystemCalls::Allocate(static_cast<std::size_t>(newWidth) * newHeight * bytesPerPixel));
    if (!out)
        return nullptr;
    for (int y = 0; y < newHeight; ++y)
    {
        const int sy = 2 * y;
        const bool below = sy + 1 < height;
        for (int x = 0; x < newWidth; ++x)
        {
            const int sx = 2 * x;
            // False only when the level is one pixel wide; the mean is then taken over fewer
            // samples instead of reading past the row. The same goes for below and the height.
            const bool right = sx + 1 < width;
            for (int c = 0; c < bytesPerPixel; ++c)
            {
                auto at = [&](int px, int py)
                { return static_cast<unsigned>(pixels[(static_cast<std::size_t>(py) * width + px) * bytesPerPixel + c]); };
                unsigned sum = at(sx, sy);
                unsigned samples = 1;
                if (right)
                {
                    sum += at(sx + 1, sy);
                    ++samples;
                }
                if (below)
                {
                    sum += at(sx, sy + 1);
                    ++samples;
                }
                if (right && below)
                {
                    sum += at(sx + 1, sy + 1);
                    ++samples;
                }
                out[(static_cast<std::size_t>(y) * newWidth + x) * bytesPerPixel + c] =
                    static_cast<std::uint8_t>(sum / samples);
            }
        }
    }
    return out;
}

// Each level is made from the one above it, so level 0 must be set first. If a level is missing,
// the chain stops there and the smaller levels are not filled.
void ImageLoader::MakeMipmaps(Image& target)
{
    const int bytesPerPixel = BytesPerPixel(target.GetFormat());
    for (int level = 1; level < target.GetLevelCount() && bytesPerPixel > 0; ++level)
    {
        const std::uint8_t* above = target.GetLevelData(level - 1);
        if (!above)
            return;
        target.SetLevelData(level, HalveLevel(above, target.GetWidth(level - 1), target.GetHeight(level - 1),
                                              bytesPerPixel));
    }
}

Pointer<Image> ImageLoader::GetSlice(const Image& full, int x, int y, int width, int height)
{
    const int format = full.GetFormat();
    // Pixels are copied one by one, so block-compressed pictures cannot be cut, and Alpha8 is
    // refused as well. The same log line also covers a picture without pixels and a slice of no
    // size.
    if ((format != Image::RGB8 && format != Image::RGBA8) || !full.GetLevelData(0) || width <= 0 || height <= 0 ||
        Image::GetLevelLength(format, width, height) < 0)
    {
        Log::Error("ImageLoader::GetSlice failed, image %s has unsupported format", full.GetName().GetText());
        return Pointer<Image>();
    }
    const int bytesPerPixel = BytesPerPixel(format);
    Pointer<Image> slice(new Image(format, width, height, 32, nullptr));
    auto* top = static_cast<std::uint8_t*>(SystemCalls::Allocate(static_cast<std::size_t>(slice->GetLevelLength(0))));
    if (!top)
        return Pointer<Image>();
    // Pixels outside the full picture are skipped below and keep this zero: black, and fully
    // transparent in RGBA8.
    std::memset(top, 0, static_cast<std::size_t>(slice->GetLevelLength(0)));
    const std::uint8_t* source = full.GetLevelData(0);
    const int fullWidth = full.GetWidth(0);
    const int fullHeight = full.GetHeight(0);
    for (int row = 0; row < height; ++row)
    {
        // Widened because a large offset plus the row could overflow an int.
        const long long sy = static_cast<long long>(y) + row;
        if (sy < 0 || sy >= fullHeight)
            continue;
        for (int column = 0; column < width; ++column)
        {
            const long long sx = static_cast<long long>(x) + column;
            // A slice may reach over the edge: at x 90 and width 20 in a picture 100 wide, columns
            // 0 to 9 are copied and 10 to 19 stay zero.
            if (sx < 0 || sx >= fullWidth)
                continue;
            std::memcpy(top + (static_cast<std::size_t>(row) * width + column) * bytesPerPixel,
                        source + (static_cast<std::size_t>(sy) * fullWidth + sx) * bytesPerPixel,
                        static_cast<std::size_t>(bytesPerPixel));
        }
    }
    slice->SetLevelData(0, top);
    // Made from the slice itself and not from the full picture, so neighbouring parts do not bleed
    // into the smaller levels.
    MakeMipmaps(*slice);
    return slice;
}

} // namespace Fm3
