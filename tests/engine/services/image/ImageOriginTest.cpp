// One picture stored in each file format the image library reads, in the row
// order each format keeps (bitmaps bottom row first, targa files either way),
// comes out of the image loader and of LoadPicture top row first.

#include "engine/services/image/ImageTestSupport.h"

#include "engine/services/image/DevIL.h"
#include "engine/services/image/ImageLoader.h"
#include "engine/services/image/Picture.h"
#include "engine/scene/texture/FileImageDefinition.h"

#include <IL/il.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace Fm3;
using namespace ImageTesting;

namespace
{

constexpr int Width = 32;
constexpr int Height = 16;

// Four quarters of distinct colours, so that a picture upside down or
// mirrored differs everywhere; RGB rows from the top.
Bytes Quarters()
{
    const std::uint8_t colours[4][3] = {{220, 30, 30}, {30, 200, 40}, {40, 40, 210}, {230, 230, 90}};
    Bytes pixels;
    for (int y = 0; y < Height; ++y)
    {
        for (int x = 0; x < Width; ++x)
        {
            const std::uint8_t* colour = colours[(y >= Height / 2 ? 2 : 0) + (x >= Width / 2 ? 1 : 0)];
            pixels.insert(pixels.end(), colour, colour + 3);
        }
    }
    return pixels;
}

void PutLittle(Bytes& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The rows of the picture in file order, each pixel blue, green, red.
Bytes BgrRows(const Bytes& rgb, bool bottomFirst, int rowPadding)
{
    Bytes out;
    for (int i = 0; i < Height; ++i)
    {
        const int y = bottomFirst ? Height - 1 - i : i;
        for (int x = 0; x < Width; ++x)
        {
            const std::uint8_t* pixel = &rgb[(static_cast<std::size_t>(y) * Width + x) * 3];
            out.insert(out.end(), {pixel[2], pixel[1], pixel[0]});
        }
        out.insert(out.end(), static_cast<std::size_t>(rowPadding), 0);
    }
    return out;
}

// A 24-bit bitmap; a negative height in the header marks rows from the top.
Bytes WriteBmp(const Bytes& rgb, bool bottomFirst)
{
    const int rowBytes = Width * 3;
    const int padding = (4 - rowBytes % 4) % 4;
    const Bytes rows = BgrRows(rgb, bottomFirst, padding);
    Bytes out = {'B', 'M'};
    PutLittle(out, static_cast<std::uint32_t>(54 + rows.size()), 4);
    PutLittle(out, 0, 4);
    PutLittle(out, 54, 4);
    PutLittle(out, 40, 4);
    PutLittle(out, Width, 4);
    PutLittle(out, static_cast<std::uint32_t>(bottomFirst ? Height : -Height), 4);
    PutLittle(out, 1, 2);
    PutLittle(out, 24, 2);
    PutLittle(out, 0, 4);
    PutLittle(out, static_cast<std::uint32_t>(rows.size()), 4);
    PutLittle(out, 2835, 4);
    PutLittle(out, 2835, 4);
    PutLittle(out, 0, 4);
    PutLittle(out, 0, 4);
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

// An uncompressed 24-bit targa file; bit 5 of the descriptor marks rows
// from the top.
Bytes WriteTga(const Bytes& rgb, bool bottomFirst)
{
    Bytes out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    PutLittle(out, Width, 2);
    PutLittle(out, Height, 2);
    out.push_back(24);
    out.push_back(bottomFirst ? 0x00 : 0x20);
    const Bytes rows = BgrRows(rgb, bottomFirst, 0);
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

// A JPEG written by the image library from rows given top row first.
Bytes WriteJpeg(const Bytes& rgb)
{
    std::unique_lock<std::mutex> lock = DevIL::Lock();
    ILuint name = 0;
    ilGenImages(1, &name);
    ilBindImage(name);
    Bytes copy = rgb;
    Bytes out;
    if (ilTexImage(Width, Height, 1, 3, IL_RGB, IL_UNSIGNED_BYTE, copy.data()))
    {
        ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT);
        ilSetInteger(IL_JPG_QUALITY, 99);
        out.resize(64 * 1024);
        const ILuint written = ilSaveL(IL_JPG, out.data(), static_cast<ILuint>(out.size()));
        out.resize(written);
    }
    ilDeleteImages(1, &name);
    while (ilGetError() != IL_NO_ERROR)
    {
    }
    return out;
}

struct Stored
{
    const char* what;
    const char* file;
    Bytes bytes;
    int tolerance; // lossy formats differ a little from the picture,
    int margin;    // and more near the edges of the quarters, which are left out
};

class ImageOriginTest : public ::testing::Test
{
protected:
    std::vector<Stored> Files()
    {
        const Bytes rgb = Quarters();
        return {
            {"bitmap, bottom row first", "p.bmp", WriteBmp(rgb, true), 0, 0},
            {"bitmap, top row first", "t.bmp", WriteBmp(rgb, false), 0, 0},
            {"PNG", "p.png", WritePng(Width, Height, 3, rgb), 0, 0},
            {"targa, bottom row first", "p.tga", WriteTga(rgb, true), 0, 0},
            {"targa, top row first", "t.tga", WriteTga(rgb, false), 0, 0},
            {"JPEG", "p.jpg", WriteJpeg(rgb), 24, 2},
        };
    }

    // The first pixel that differs from the picture by more than the
    // tolerance, as "x,y"; empty when none does.
    static std::string FirstDifference(const std::uint8_t* pixels, const Stored& stored)
    {
        const Bytes expected = Quarters();
        const int tolerance = stored.tolerance;
        auto nearEdge = [&](int at, int size)
        { return std::abs(2 * at + 1 - size) < 2 * stored.margin || at < stored.margin || at >= size - stored.margin; };
        for (int y = 0; y < Height; ++y)
        {
            for (int x = 0; x < Width; ++x)
            {
                if (nearEdge(x, Width) || nearEdge(y, Height))
                    continue;
                for (int c = 0; c < 3; ++c)
                {
                    const std::size_t at = (static_cast<std::size_t>(y) * Width + x) * 3 + c;
                    if (std::abs(static_cast<int>(pixels[at]) - static_cast<int>(expected[at])) > tolerance)
                        return std::to_string(x) + "," + std::to_string(y);
                }
            }
        }
        return std::string();
    }

    Pointer<MemoryFileIO> files{new MemoryFileIO};
};

} // namespace

TEST_F(ImageOriginTest, EveryFormatDecodesTopRowFirst)
{
    for (const Stored& stored : Files())
    {
        ASSERT_GT(stored.bytes.size(), 0u) << stored.what;
        files->Add(stored.file, stored.bytes);

        Pointer<FileImageDefinition> definition(new FileImageDefinition(String(stored.file), String()));
        Pointer<ImageLoader> loader(new ImageLoader(files, definition, 0, 0, false));
        loader->Load();
        Pointer<Image> image = loader->GetImage();
        ASSERT_TRUE(image) << stored.what;
        ASSERT_EQ(image->GetFormat(), Image::RGB8) << stored.what;
        ASSERT_EQ(image->GetWidth(0), Width) << stored.what;
        ASSERT_EQ(image->GetHeight(0), Height) << stored.what;
        EXPECT_EQ(FirstDifference(image->GetLevelData(0), stored), "") << "image loader, " << stored.what;

        std::unique_ptr<Picture> picture(LoadPicture(stored.file, files, 3));
        ASSERT_TRUE(picture) << stored.what;
        ASSERT_EQ(picture->GetWidth(), Width) << stored.what;
        ASSERT_EQ(picture->GetHeight(), Height) << stored.what;
        EXPECT_EQ(FirstDifference(picture->GetData(), stored), "") << "LoadPicture, " << stored.what;
    }
}
