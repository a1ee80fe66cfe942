#include "engine/services/image/DevIL.h"

#include "engine/foundation/log/Log.h"

#include <IL/il.h>
#include <IL/ilu.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Fm3
{

namespace
{
std::mutex& Mutex()
{
    static std::mutex mutex;
    return mutex;
}

std::once_flag& InitializedFlag()
{
    static std::once_flag flag;
    return flag;
}
} // namespace

namespace
{
// The library's allocator: refuses a block beyond the limit, so that a
// header declaring a huge size fails before the memory is taken.
void* ILAPIENTRY AllocateBlock(const ILsizei size)
{
    if (static_cast<unsigned long long>(size) > DevIL::MaxBlockBytes)
    {
        Log::Error("image library: a block of %llu bytes refused, the limit is %llu (%lld pixels)",
                   static_cast<unsigned long long>(size), DevIL::MaxBlockBytes, DevIL::MaxPixels);
        return nullptr;
    }
    return std::malloc(size > 0 ? static_cast<std::size_t>(size) : 1);
}

void ILAPIENTRY FreeBlock(const void* block)
{
    std::free(const_cast<void*>(block));
}
} // namespace

void DevIL::Initialize()
{
    std::call_once(InitializedFlag(),
                   []
                   {
                       std::lock_guard<std::mutex> guard(Mutex());
                       ilSetMemory(&AllocateBlock, &FreeBlock);
                       ilInit();
                       iluInit();
                   });
}

std::unique_lock<std::mutex> DevIL::Lock()
{
    Initialize();
    return std::unique_lock<std::mutex>(Mutex());
}

namespace
{
ILenum DrainErrors()
{
    const ILenum first = ilGetError();
    ILenum error = first;
    for (int i = 0; i < 64 && error != IL_NO_ERROR; ++i)
        error = ilGetError();
    return first;
}
} // namespace

namespace
{
int ChannelsOf(ILint format)
{
    switch (format)
    {
    case IL_COLOUR_INDEX:
    case IL_ALPHA:
    case IL_LUMINANCE:
        return 1;
    case IL_LUMINANCE_ALPHA:
        return 2;
    case IL_RGB:
    case IL_BGR:
        return 3;
    case IL_RGBA:
    case IL_BGRA:
        return 4;
    default:
        return 0;
    }
}

int BytesOfType(ILint type)
{
    switch (type)
    {
    case IL_BYTE:
    case IL_UNSIGNED_BYTE:
        return 1;
    case IL_SHORT:
    case IL_UNSIGNED_SHORT:
    case IL_HALF:
        return 2;
    case IL_INT:
    case IL_UNSIGNED_INT:
    case IL_FLOAT:
        return 4;
    case IL_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

// Whether every chunk of a PNG lies within the file, up to its end chunk:
// the library reads on past the end of the bytes without noticing, for as
// long as a chunk claims, which may be 2 GiB.
bool PngChunksFit(const unsigned char* bytes, std::size_t length)
{
    std::size_t at = 8;
    while (at + 12 <= length)
    {
        const std::uint32_t size = (static_cast<std::uint32_t>(bytes[at]) << 24) |
                                   (static_cast<std::uint32_t>(bytes[at + 1]) << 16) |
                                   (static_cast<std::uint32_t>(bytes[at + 2]) << 8) | bytes[at + 3];
        if (size > length - at - 12)
            return false;
        if (std::memcmp(bytes + at + 4, "IEND", 4) == 0)
            return true;
        at += 12 + static_cast<std::size_t>(size);
    }
    return false;
}

// Whether every marker segment of a JPEG up to its first scan lies within
// the file: the library skips a segment by reading on past the end of the
// bytes, for as long as the segment claims.
bool JpegSegmentsFit(const unsigned char* bytes, std::size_t length)
{
    if (length < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return false;
    std::size_t at = 2;
    while (at + 4 <= length)
    {
        if (bytes[at] != 0xFF)
            return false;
        const unsigned marker = bytes[at + 1];
        if (marker == 0xFF)
        {
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
        {
            at += 2;
            continue;
        }
        if (marker == 0xD9)
            return false;
        const std::size_t size = (static_cast<std::size_t>(bytes[at + 2]) << 8) | bytes[at + 3];
        if (size < 2 || size > length - at - 2)
            return false;
        // The coded data of the scan follows; its end is found by the decoder.
        if (marker == 0xDA)
            return true;
        at += 2 + size;
    }
    return false;
}

std::uint32_t Little(const unsigned char* bytes, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

// Whether a BMP's pixels lie within the file: the library's reader seeks to
// the offset the header gives and reads the rows from there, past the end
// of the bytes when the header claims more than there is.
bool BmpFits(const unsigned char* bytes, std::size_t length)
{
    if (length < 26)
        return false;
    const std::uint64_t offset = Little(bytes + 10, 4);
    const std::uint64_t header = Little(bytes + 14, 4);
    if (header < 12 || 14 + header > length || offset < 14 + header || offset > length)
        return false;
    long long width = 0;
    long long height = 0;
    std::uint32_t bits = 0;
    std::uint32_t compression = 0;
    if (header == 12)
    {
        width = Little(bytes + 18, 2);
        height = static_cast<std::int16_t>(Little(bytes + 20, 2));
        bits = Little(bytes + 24, 2);
    }
    else
    {
        if (header < 40)
            return false;
        width = static_cast<std::int32_t>(Little(bytes + 18, 4));
        height = static_cast<std::int32_t>(Little(bytes + 22, 4));
        bits = Little(bytes + 28, 2);
        compression = Little(bytes + 30, 4);
    }
    if (width <= 0 || height == 0 || bits == 0 || bits > 32)
        return false;
    // Run-length coded rows are read as they come; plain and bit-field rows
    // are whole 32-bit words.
    if (compression == 1 || compression == 2)
        return true;
    if (compression != 0 && compression != 3)
        return false;
    const std::uint64_t rows = static_cast<std::uint64_t>(height < 0 ? -height : height);
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
    return stride * rows <= length - offset;
}

} // namespace

bool DevIL::IsConsistent()
{
    const long long width = ilGetInteger(IL_IMAGE_WIDTH);
    const long long height = ilGetInteger(IL_IMAGE_HEIGHT);
    const long long depth = ilGetInteger(IL_IMAGE_DEPTH);
    const int channels = ChannelsOf(ilGetInteger(IL_IMAGE_FORMAT));
    const int typeBytes = BytesOfType(ilGetInteger(IL_IMAGE_TYPE));
    const long long bytesPerPixel = ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL);
    const auto size = static_cast<long long>(static_cast<ILuint>(ilGetInteger(IL_IMAGE_SIZE_OF_DATA)));
    const bool parts = ilGetData() && width > 0 && height > 0 && depth > 0 && channels > 0 && typeBytes > 0 &&
                       bytesPerPixel == static_cast<long long>(channels) * typeBytes &&
                       ilGetInteger(IL_IMAGE_BPC) == typeBytes && width * height * depth * bytesPerPixel == size;
    if (!parts || ilGetInteger(IL_IMAGE_FORMAT) != IL_COLOUR_INDEX)
        return parts;
    // Colour indices: a palette of a known layout holding every index used
    // (the library's conversions and scaling read it without checking).
    const ILint paletteType = ilGetInteger(IL_PALETTE_TYPE);
    const long long entryBytes = paletteType == IL_PAL_RGB24 || paletteType == IL_PAL_BGR24 ? 3
                                 : paletteType == IL_PAL_RGB32 || paletteType == IL_PAL_RGBA32 ||
                                         paletteType == IL_PAL_BGR32 || paletteType == IL_PAL_BGRA32
                                     ? 4
                                     : 0;
    const long long colours = ilGetInteger(IL_PALETTE_NUM_COLS);
    if (bytesPerPixel != 1 || entryBytes == 0 || colours < 1 || !ilGetPalette() ||
        ilGetInteger(IL_PALETTE_BPP) != entryBytes)
        return false;
    const ILubyte* indices = ilGetData();
    for (long long i = 0; i < size; ++i)
    {
        if (indices[i] >= colours)
            return false;
    }
    return true;
}

unsigned int DevIL::Decode(const void* data, int length)
{
    DrainErrors();
    if (!data || length <= 0)
        return IL_INVALID_PARAM;
    // Only the file types the game's data come in reach the library's
    // decoders: those of the other types it knows are less tried, and a
    // damaged file makes some of them free a block twice.
    const ILenum type = ilDetermineTypeL(data, static_cast<ILuint>(length));
    if (type != IL_PNG && type != IL_JPG && type != IL_BMP && type != IL_TGA && type != IL_GIF)
    {
        DrainErrors();
        if (type != IL_TYPE_UNKNOWN)
            Log::Error("image library: file type %#x refused, only PNG, JPEG, BMP, TGA and GIF are read",
                       static_cast<unsigned>(type));
        return IL_FORMAT_NOT_SUPPORTED;
    }
    if (type == IL_PNG && !PngChunksFit(static_cast<const unsigned char*>(data), static_cast<std::size_t>(length)))
    {
        Log::Error("image library: PNG file of %i bytes refused, a chunk reaches past its end", length);
        return IL_ILLEGAL_FILE_VALUE;
    }
    if (type == IL_JPG && !JpegSegmentsFit(static_cast<const unsigned char*>(data), static_cast<std::size_t>(length)))
    {
        Log::Error("image library: JPEG file of %i bytes refused, a segment reaches past its end", length);
        return IL_ILLEGAL_FILE_VALUE;
    }
    if (type == IL_BMP && !BmpFits(static_cast<const unsigned char*>(data), static_cast<std::size_t>(length)))
    {
        Log::Error("image library: BMP file of %i bytes refused, its pixels reach past its end", length);
        return IL_ILLEGAL_FILE_VALUE;
    }
    const ILboolean decoded = ilLoadL(type, data, static_cast<ILuint>(length));
    const ILenum error = DrainErrors();
    if (!decoded)
        return error != IL_NO_ERROR ? error : IL_INVALID_FILE_HEADER;
    // A layout whose parts disagree (a 2-byte pixel called RGB) would be
    // converted or copied by the sizes it claims, past its real pixels.
    if (!IsConsistent())
    {
        Log::Error("image library: decoded image of %ix%ix%i refused, format %#x of type %#x with %i bytes a pixel "
                   "and %u bytes of pixels",
                   ilGetInteger(IL_IMAGE_WIDTH), ilGetInteger(IL_IMAGE_HEIGHT), ilGetInteger(IL_IMAGE_DEPTH),
                   static_cast<unsigned>(ilGetInteger(IL_IMAGE_FORMAT)),
                   static_cast<unsigned>(ilGetInteger(IL_IMAGE_TYPE)), ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL),
                   static_cast<unsigned>(ilGetInteger(IL_IMAGE_SIZE_OF_DATA)));
        return IL_ILLEGAL_FILE_VALUE;
    }
    // Converted or scaled, a larger picture would need blocks beyond the
    // limit, and the library does not check every block it asks for.
    const long long pixels = static_cast<long long>(ilGetInteger(IL_IMAGE_WIDTH)) * ilGetInteger(IL_IMAGE_HEIGHT) *
                             ilGetInteger(IL_IMAGE_DEPTH);
    if (pixels > MaxPixels)
    {
        Log::Error("image library: decoded image of %lld pixels refused, the limit is %lld", pixels, MaxPixels);
        return IL_ILLEGAL_FILE_VALUE;
    }
    // Each decoder keeps its format's own row order (bitmaps and some targa
    // files bottom row first); every picture leaves here top row first.
    if (ilGetInteger(IL_IMAGE_ORIGIN) == IL_ORIGIN_LOWER_LEFT)
    {
        iluFlipImage();
        ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT);
        DrainErrors();
    }
    return IL_NO_ERROR;
}

unsigned int DevIL::Convert(unsigned int format, unsigned int type)
{
    DrainErrors();
    const ILboolean converted = ilConvertImage(format, type);
    const ILenum error = DrainErrors();
    if (!converted)
        return error != IL_NO_ERROR ? error : IL_INVALID_CONVERSION;
    // What the conversion made must be what was asked for.
    if (!IsConsistent() || ilGetInteger(IL_IMAGE_FORMAT) != static_cast<ILint>(format) ||
        ilGetInteger(IL_IMAGE_TYPE) != static_cast<ILint>(type))
        return IL_INVALID_CONVERSION;
    return IL_NO_ERROR;
}

} // namespace Fm3
