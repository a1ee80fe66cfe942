// Fuzzes the image loader over an in-memory file access: the DDS reader and
// the image library's path (decoding, conversion, scaling, the levels made
// below), and the plain pictures decoded for code that reads pixels itself.
// The first byte chooses the path and the loader's settings; the rest is the
// file. Every level handed out is read whole.
//
// Seeds (FM_FUZZ_SEEDS): DDS files of each block format with their levels,
// and small pictures in the formats the image library writes.

#include "FuzzSeeds.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/object/Main.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/texture/FileImageDefinition.h"
#include "engine/scene/texture/Image.h"
#include "engine/services/files/FileIO.h"
#include "engine/services/image/DevIL.h"
#include "engine/services/image/ImageLoader.h"
#include "engine/services/image/Picture.h"
#include "engine/services/image/SlicedFileImageDefinition.h"

#include <IL/il.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Fm3;

namespace
{

class MemoryFileIO : public FileIO
{
public:
    std::string name;
    std::string bytes;

    bool Load(const String& wanted, char*& data, int& length) override
    {
        if (name != wanted.GetText())
            return false;
        length = static_cast<int>(bytes.size());
        data = static_cast<char*>(SystemCalls::Allocate(bytes.size() + 1));
        std::memcpy(data, bytes.data(), bytes.size());
        return true;
    }
};

// Sums every byte, so that a level shorter than it claims is read past.
unsigned Touch(const std::uint8_t* bytes, std::size_t length)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < length; ++i)
        sum += bytes[i];
    return sum;
}

void Put(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A DDS file of that block format and size with all its levels.
std::string Dds(const char* fourCc, int width, int height, int levels)
{
    std::string out("DDS ");
    Put(out, 124);
    Put(out, 0x1007);
    Put(out, static_cast<std::uint32_t>(height));
    Put(out, static_cast<std::uint32_t>(width));
    Put(out, 0);
    Put(out, 0);
    Put(out, static_cast<std::uint32_t>(levels));
    out.resize(84, '\0');
    out += fourCc;
    out.resize(128, '\0');
    const int blockBytes = std::strcmp(fourCc, "DXT1") == 0 ? 8 : 16;
    for (int level = 0; level < levels; ++level)
    {
        const int w = std::max(width >> level, 1);
        const int h = std::max(height >> level, 1);
        const int blocks = ((w + 3) / 4) * ((h + 3) / 4);
        for (int i = 0; i < blocks * blockBytes; ++i)
            out += static_cast<char>((i * 37 + level) & 0xFF);
    }
    return out;
}

// A small picture of that layout saved by the image library as that type.
std::string Saved(ILenum type, ILenum format, int channels)
{
    std::unique_lock<std::mutex> lock = DevIL::Lock();
    ILuint name = 0;
    ilGenImages(1, &name);
    ilBindImage(name);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(5 * 3 * channels));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 17);
    std::string out;
    if (ilTexImage(5, 3, 1, static_cast<ILubyte>(channels), format, IL_UNSIGNED_BYTE, pixels.data()))
    {
        const ILuint size = ilSaveL(type, nullptr, 0);
        if (size > 0)
        {
            out.resize(size);
            out.resize(ilSaveL(type, out.data(), size));
        }
    }
    while (ilGetError() != IL_NO_ERROR)
    {
    }
    ilDeleteImages(1, &name);
    return out;
}

} // namespace

// The image library leaks some of its blocks on the error paths of its
// decoders: not ours to mend, so not reported.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libIL.so\nleak:libILU.so\nleak:libpng\nleak:libjpeg\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Main::Initialize();
    DevIL::Initialize();
    struct Seed
    {
        std::uint8_t options;
        std::string file;
    };
    const Seed seeds[] = {
        {0x01, Dds("DXT1", 8, 8, 4)},       {0x03, Dds("DXT3", 16, 4, 5)},      {0x01, Dds("DXT5", 5, 3, 3)},
        {0x15, Dds("DXT1", 16, 16, 5)},     {0x00, Saved(IL_TGA, IL_RGB, 3)},   {0x40, Saved(IL_TGA, IL_RGBA, 4)},
        {0x04, Saved(IL_BMP, IL_RGB, 3)},   {0xC0, Saved(IL_PNG, IL_RGBA, 4)},  {0x20, Saved(IL_PNG, IL_LUMINANCE, 1)},
        {0x08, Saved(IL_JPG, IL_RGB, 3)},   {0x80, Saved(IL_PNM, IL_RGB, 3)},
    };
    int n = 0;
    for (const Seed& seed : seeds)
    {
        if (!seed.file.empty())
            FuzzSeeds::Write("image" + std::to_string(n++) + ".bin", std::string(1, static_cast<char>(seed.options)) + seed.file);
    }
    return 0;
}

// Options: bit 0 the DDS reader (else the image library), bit 1 compressed
// textures supported, bits 2-3 levels to omit, bits 4-5 the size limit
// (none, 4, 64, 1024), bit 6 a sliced file scaled to 7 x 5, bit 7 a
// plain picture as well (1, 3 and 4 bytes a pixel).
// What the reads of the last input summed to.
volatile unsigned keptSum = 0;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const std::uint8_t options = data[0];
    Pointer<MemoryFileIO> files(new MemoryFileIO);
    files->name = (options & 1) ? "f.dds" : "f.img";
    files->bytes.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    static const int limits[] = {0, 4, 64, 1024};
    Pointer<FileImageDefinition> definition;
    if (options & 0x40)
    {
        definition = new SlicedFileImageDefinition(String(files->name.c_str()), String(""), 7, 5);
    }
    else
        definition = new FileImageDefinition(String(files->name.c_str()), String(""));
    Pointer<ImageLoader> loader(
        new ImageLoader(files.Get(), definition.Get(), (options >> 2) & 3, limits[(options >> 4) & 3], (options & 2) != 0));
    loader->Load();
    unsigned sum = 0;
    if (Pointer<Image> image = loader->GetImage())
    {
        for (int level = 0; level < image->GetLevelCount(); ++level)
        {
            if (const std::uint8_t* pixels = image->GetLevelData(level))
                sum += Touch(pixels, static_cast<std::size_t>(image->GetLevelLength(level)));
        }
    }
    if (options & 0x80)
    {
        for (int bytesPerPixel : {1, 3, 4})
        {
            std::unique_ptr<Picture> picture(LoadPicture(files->name.c_str(), files.Get(), bytesPerPixel));
            if (picture && picture->GetData())
                sum += Touch(picture->GetData(), static_cast<std::size_t>(picture->GetWidth()) *
                                                     static_cast<std::size_t>(picture->GetHeight()) *
                                                     static_cast<std::size_t>(picture->GetBytesPerPixel()));
        }
    }
    // Kept, so that the reads are not left out.
    keptSum = sum;
    return 0;
}
