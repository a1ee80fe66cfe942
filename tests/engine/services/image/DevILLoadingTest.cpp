#include "engine/services/image/ImageTestSupport.h"

#include "engine/services/image/ImageLoader.h"
#include "engine/services/image/Picture.h"
#include "engine/scene/texture/FileImageDefinition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace Fm3;
using namespace ImageTesting;

namespace
{

// A picture whose every channel tells its place: red x * 10, green y * 10,
// blue 100 + x + y.
Bytes Pattern(int width, int height, int channels)
{
    Bytes pixels;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const std::uint8_t values[4] = {static_cast<std::uint8_t>(x * 10), static_cast<std::uint8_t>(y * 10),
                                            static_cast<std::uint8_t>(100 + x + y), 77};
            for (int channel = 0; channel < channels; ++channel)
                pixels.push_back(values[channel]);
        }
    }
    return pixels;
}

class DevILLoadingTest : public ::testing::Test
{
protected:
    Pointer<Image> Load(const char* image, const char* alpha, int omit = 0)
    {
        Pointer<FileImageDefinition> definition(new FileImageDefinition(String(image), String(alpha)));
        Pointer<ImageLoader> loader(new ImageLoader(files, definition, omit, 0, false));
        loader->Load();
        return loader->GetImage();
    }

    Pointer<MemoryFileIO> files{new MemoryFileIO};
};

} // namespace

TEST_F(DevILLoadingTest, ColourWithLuminanceAlphaGivesRgba)
{
    files->Add("c.png", WritePng(4, 2, 3, Pattern(4, 2, 3)));
    Bytes grey;
    for (int i = 0; i < 8; ++i)
        grey.push_back(static_cast<std::uint8_t>(i * 30));
    files->Add("a.png", WritePng(4, 2, 1, grey));
    Pointer<Image> image = Load("c.png", "a.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetFormat(), Image::RGBA8);
    EXPECT_EQ(image->GetWidth(0), 4);
    EXPECT_EQ(image->GetHeight(0), 2);
    EXPECT_EQ(image->GetLevelCount(), 3);
    // The library keeps the rows in its own order; find each pixel by its colour.
    const std::uint8_t* pixels = image->GetLevelData(0);
    for (int i = 0; i < 8; ++i)
    {
        const int x = pixels[i * 4] / 10;
        const int y = pixels[i * 4 + 1] / 10;
        EXPECT_EQ(pixels[i * 4 + 2], 100 + x + y);
        EXPECT_EQ(pixels[i * 4 + 3], (y * 4 + x) * 30) << i;
    }
    ASSERT_NE(image->GetLevelData(2), nullptr);
}

TEST_F(DevILLoadingTest, AlphaOfOtherSizeOrFormatGivesNothing)
{
    files->Add("c.png", WritePng(4, 2, 3, Pattern(4, 2, 3)));
    files->Add("wide.png", WritePng(5, 2, 1, Bytes(10, 9)));
    files->Add("grey.png", WritePng(4, 2, 1, Bytes(8, 9)));
    struct Case
    {
        const char* image;
        const char* alpha;
        const char* message;
    };
    const Case cases[] = {
        {"c.png", "wide.png", "could not apply alpha channel to 'c.png', image dimensions different"},
        {"grey.png", "grey.png", "could not apply alpha channel to 'grey.png', format not compatible"},
        {"c.png", "missing.png", "can not read file 'missing.png'"},
        {"", "", "bad FileImageDefinition! image file='', alpha=''"},
    };
    for (const Case& c : cases)
    {
        LineCapture log;
        EXPECT_FALSE(Load(c.image, c.alpha)) << c.message;
        EXPECT_TRUE(Mentions(log, c.message)) << c.message;
    }
}

TEST_F(DevILLoadingTest, PlainFileAndAlphaOnly)
{
    files->Add("g.png", WritePng(2, 2, 1, Bytes{10, 20, 30, 40}));
    files->Add("rgba.png", WritePng(2, 2, 4, Pattern(2, 2, 4)));
    Pointer<Image> alphaOnly = Load("", "g.png");
    ASSERT_TRUE(alphaOnly);
    EXPECT_EQ(alphaOnly->GetFormat(), Image::Alpha8);
    EXPECT_EQ(alphaOnly->GetLevelData(1)[0], 25);
    Pointer<Image> rgba = Load("rgba.png", "");
    ASSERT_TRUE(rgba);
    EXPECT_EQ(rgba->GetFormat(), Image::RGBA8);
    EXPECT_EQ(rgba->GetLevelData(0)[3], 77);
}

TEST_F(DevILLoadingTest, OmittedLevelIsScaledBeforeTheLevelsAreMade)
{
    files->Add("big.png", WritePng(8, 4, 3, Pattern(8, 4, 3)));
    Pointer<Image> image = Load("big.png", "", 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetWidth(0), 4);
    EXPECT_EQ(image->GetHeight(0), 2);
    EXPECT_EQ(image->GetLevelCount(), 3);
    for (int level = 0; level < 3; ++level)
        EXPECT_NE(image->GetLevelData(level), nullptr);
}

TEST(HalveLevelTest, MeansOfTheExistingSamples)
{
    struct Case
    {
        const char* what;
        int width, height, bytesPerPixel;
        Bytes source;
        Bytes expected;
    };
    const Case cases[] = {
        {"3 x 1 gives the mean of the first two", 3, 1, 1, {10, 21, 200}, {15}},
        {"2 x 2 truncates", 2, 2, 1, {1, 2, 2, 2}, {1}},
        {"1 x 3 by channel", 1, 3, 2, {10, 100, 20, 201, 90, 90}, {15, 150}},
        {"4 x 2 RGB", 4, 2, 3, {0, 0, 0, 4, 4, 4, 8, 8, 8, 9, 9, 9, 4, 4, 4, 0, 0, 0, 9, 9, 9, 8, 8, 8},
         {2, 2, 2, 8, 8, 8}},
        {"1 x 1 stays", 1, 1, 1, {42}, {42}},
    };
    for (const Case& c : cases)
    {
        std::uint8_t* out = ImageLoader::HalveLevel(c.source.data(), c.width, c.height, c.bytesPerPixel);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(Bytes(out, out + c.expected.size()), c.expected) << c.what;
        SystemCalls::Deallocate(out);
    }
}

TEST(GetSliceTest, PartsOutsideTheSourceAreZero)
{
    Image full(Image::RGB8, 4, 2, 1, "full");
    auto* top = static_cast<std::uint8_t*>(SystemCalls::Allocate(24));
    for (int i = 0; i < 24; ++i)
        top[i] = static_cast<std::uint8_t>(i + 1);
    full.SetLevelData(0, top);
    // 4 x 4 from x 2: two columns and two rows inside, the rest outside.
    Pointer<Image> slice = ImageLoader::GetSlice(full, 2, 0, 4, 4);
    ASSERT_TRUE(slice);
    EXPECT_EQ(slice->GetFormat(), Image::RGB8);
    EXPECT_EQ(slice->GetLevelCount(), 3);
    const std::uint8_t* pixels = slice->GetLevelData(0);
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 4; ++x)
        {
            const bool inside = x < 2 && y < 2;
            const int expected = inside ? ((y * 4 + 2 + x) * 3 + 1) : 0;
            EXPECT_EQ(pixels[(y * 4 + x) * 3], expected) << x << "," << y;
        }
    }
    ASSERT_NE(slice->GetLevelData(2), nullptr);

    Image luminance(Image::Alpha8, 2, 2, 1, "lum");
    LineCapture log;
    EXPECT_FALSE(ImageLoader::GetSlice(luminance, 0, 0, 1, 1));
    EXPECT_TRUE(Mentions(log, "ImageLoader::GetSlice failed, image lum has unsupported format"));
}

TEST(LoadPictureTest, DecodesIntoTheAskedLayout)
{
    Pointer<MemoryFileIO> files(new MemoryFileIO);
    files->Add("p.png", WritePng(3, 2, 4, Pattern(3, 2, 4)));
    for (int bytesPerPixel : {1, 3, 4})
    {
        LineCapture log;
        std::unique_ptr<Picture> picture(LoadPicture("p.png", files, bytesPerPixel));
        ASSERT_TRUE(picture) << bytesPerPixel << " " << (log.Lines().empty() ? "" : log.Lines().back());
        EXPECT_EQ(picture->GetWidth(), 3);
        EXPECT_EQ(picture->GetHeight(), 2);
        EXPECT_EQ(picture->GetBytesPerPixel(), bytesPerPixel);
        ASSERT_NE(picture->GetData(), nullptr);
        if (bytesPerPixel == 4)
        {
            EXPECT_EQ(picture->GetData()[3], 77);
        }
    }
    EXPECT_EQ(LoadPicture("p.png", files, 2), nullptr);
    EXPECT_EQ(LoadPicture(nullptr, files, 3), nullptr);
    EXPECT_EQ(LoadPicture("p.png", nullptr, 3), nullptr);
    {
        LineCapture log;
        EXPECT_EQ(LoadPicture("none.png", files, 3), nullptr);
        EXPECT_TRUE(Mentions(log, "can not read file 'none.png'"));
    }
    files->Add("junk.png", Bytes(40, 0x33));
    LineCapture log;
    EXPECT_EQ(LoadPicture("junk.png", files, 3), nullptr);
    EXPECT_TRUE(Mentions(log, "can not load file 'junk.png': "));
}

namespace
{

// A TGA header of 300 x 500 pixels of that type and bit depth, with 5 bytes
// of pixels: 23 bytes.
Bytes ShortTga(std::uint8_t type, std::uint8_t bits)
{
    Bytes tga(23, 0);
    tga[2] = type;
    tga[12] = 300 & 0xFF;
    tga[13] = 300 >> 8;
    tga[14] = 500 & 0xFF;
    tga[15] = 500 >> 8;
    tga[16] = bits;
    return tga;
}

// A PNG of 2 x 2 pixels whose first chunk after the header claims 1 GiB.
Bytes PngWithALongChunk()
{
    Bytes png = WritePng(2, 2, 3, Bytes(12, 7));
    const Bytes chunk = {0x40, 0, 0, 0, 't', 'E', 'X', 't', 'a', 'b', 'c'};
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());
    return png;
}

// A PNG of 2 x 2 pixels cut off before its end chunk.
Bytes PngWithoutItsEnd()
{
    const Bytes png = WritePng(2, 2, 3, Bytes(12, 7));
    return png.size() > 12 ? Bytes(png.begin(), png.end() - 12) : Bytes();
}

// A BMP of 4 x 2 pixels of 24 bits (78 bytes) whose header puts its
// pixels at that offset (0x36 is right).
Bytes BmpWithPixelsAt(std::uint32_t offset)
{
    Bytes bmp = {'B', 'M'};
    auto put = [&bmp](std::uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            bmp.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    put(78, 4);
    put(0, 4);
    put(offset, 4);
    put(40, 4);
    put(4, 4);
    put(2, 4);
    put(1, 2);
    put(24, 2);
    put(0, 4);
    put(16, 4);
    for (int i = 0; i < 4; ++i)
        put(0, 4);
    bmp.resize(78, 0x55);
    return bmp;
}

// A GIF of 28 bytes that declares a picture of 65535 x 65535.
Bytes HugeGif()
{
    return Bytes{'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0,
                 0,   0,   0,   0,   0,   ',', 0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF};
}

} // namespace

// A decoded picture whose layout disagrees with itself (a 16-bit TGA is
// 2 bytes a pixel under the name BGR, which the library converts by the
// name, past its pixels) is neither converted nor copied; a picture
// declaring more than the limit is refused before its pixels are allocated.
// Under the address sanitizer every byte handed out is read.
TEST_F(DevILLoadingTest, DamagedOrHugePicturesAreRefused)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    const Case cases[] = {
        {"short15.tga", ShortTga(2, 15),
         "image library: decoded image of 300x500x1 refused, format 0x80e0 of type 0x1401 with 2 bytes a pixel and "
         "300000 bytes of pixels"},
        {"short16.tga", ShortTga(10, 16),
         "image library: decoded image of 300x500x1 refused, format 0x80e0 of type 0x1401 with 2 bytes a pixel and "
         "300000 bytes of pixels"},
        {"short32.tga", ShortTga(3, 32),
         "image library: decoded image of 300x500x1 refused, format 0x1909 of type 0x1401 with 4 bytes a pixel and "
         "600000 bytes of pixels"},
        {"huge.gif", HugeGif(), "image library: a block of 4294836225 bytes refused, the limit is 268435456"},
        // The library would read on past the end for as long as the chunk claims.
        {"long.png", PngWithALongChunk(), "image library: PNG file of "},
        {"cut.png", PngWithoutItsEnd(), "image library: PNG file of "},
        // The library would skip the segment by reading on past the end.
        {"long.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x10, 0x00, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0},
         "image library: JPEG file of 20 bytes refused, a segment reaches past its end"},
        // The library would seek to the pixels past the end and read them.
        {"far.bmp", BmpWithPixelsAt(0x7F000036), "image library: BMP file of 78 bytes refused"},
        {"short.bmp", BmpWithPixelsAt(0x3A), "image library: BMP file of 78 bytes refused"},
        // A type the game's data never come in: its decoder is not reached.
        {"tiny.ppm", Bytes{'P', '6', '\n', '1', ' ', '1', '\n', '2', '5', '5', '\n', 1, 2, 3},
         "image library: file type 0x42b refused, only PNG, JPEG, BMP, TGA and GIF are read"},
    };
    files->Add("right.bmp", BmpWithPixelsAt(0x36));
    EXPECT_TRUE(Load("right.bmp", ""));
    for (const Case& c : cases)
    {
        files->Add(c.name, c.bytes);
        LineCapture log;
        EXPECT_FALSE(Load(c.name, "")) << c.name;
        EXPECT_TRUE(Mentions(log, c.message)) << c.name << ": " << ::testing::PrintToString(log.Lines());
        for (int bytesPerPixel : {1, 3, 4})
        {
            std::unique_ptr<Picture> picture(LoadPicture(c.name, files, bytesPerPixel));
            if (picture && picture->GetWidth() > 0 && picture->GetHeight() > 0)
            {
                // Whatever is handed out holds all its pixels (read under the address sanitizer).
                const std::size_t bytes = static_cast<std::size_t>(picture->GetWidth()) * picture->GetHeight() *
                                          static_cast<std::size_t>(picture->GetBytesPerPixel());
                const volatile std::uint8_t last = picture->GetData()[bytes - 1];
                static_cast<void>(last);
            }
        }
    }
}
