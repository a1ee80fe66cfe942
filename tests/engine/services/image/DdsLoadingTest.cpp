/*
 * Tests how ImageLoader turns DDS files into an Image: which levels it leaves out, when it keeps
 * DXT blocks or expands them to plain pixels, and which files it refuses with which log line. The
 * tests build files in memory with WriteDds, damage some by overwriting or cutting bytes, add them
 * to the fixture's MemoryFileIO and load them by name. A LineCapture has to exist before the load
 * whose lines Mentions then searches. The loops reuse one file name, so adding a file must replace
 * the earlier one of that name.
 */
#include "engine/services/image/ImageTestSupport.h"

#include "engine/services/image/DxtDecoder.h"
#include "engine/services/image/ImageLoader.h"
#include "engine/scene/texture/FileImageDefinition.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Fm3;
using namespace ImageTesting;

namespace
{

class DdsLoadingTest : public ::testing::Test
{
protected:
    // Loads the named file at once and gives the loader's image.
    Pointer<Image> Load(const char* name, int omit, int maxSize, bool compression)
    {
        Pointer<FileImageDefinition> definition(new FileImageDefinition(String(name), String()));
        // omit counts the top levels to leave out, maxSize limits the larger side with 0 for no
        // limit, and compression tells whether DXT data may stay as it is.
        Pointer<ImageLoader> loader(new ImageLoader(files, definition, omit, maxSize, compression));
        loader->Load();
        EXPECT_TRUE(loader->IsFinished());
        // The failure flag and the missing image must agree, so tests that expect a refusal need
        // to look at the image alone.
        EXPECT_EQ(loader->HasFailed(), !loader->GetImage());
        return loader->GetImage();
    }

    Pointer<MemoryFileIO> files{new MemoryFileIO};
};

} // namespace

TEST_F(DdsLoadingTest, LeavesOutTopLevelsForQualityAndSizeLimit)
{
    struct Case
    {
        const char* what;
        int width, height, levels, omit, maxSize;
        int expectedWidth, expectedHeight, expectedLevels, firstFileLevel;
    };
    // In the first row 1024 must be halved twice to reach 256, so the limit overrides the omission
    // of 1: 512 becomes 128, 11 - 2 = 9 levels stay and the file's level 2 comes first. In the
    // last row an omission of 5 is cut to 3 - 1 = 2, which leaves the 4 x 4 level.
    const Case cases[] = {
        {"size limit raises the omission", 1024, 512, 11, 1, 256, 256, 128, 9, 2},
        {"quality alone", 1024, 512, 11, 1, 0, 512, 256, 10, 1},
        {"limit above the size", 64, 64, 7, 0, 256, 64, 64, 7, 0},
        {"one level is kept", 64, 64, 1, 2, 0, 64, 64, 1, 0},
        {"a count of 0 is one level", 16, 16, 0, 3, 0, 16, 16, 1, 0},
        {"omission lowered to count - 1", 16, 16, 3, 5, 0, 4, 4, 1, 2},
    };
    for (const Case& c : cases)
    {
        files->Add("t.dds", WriteDds("DXT1", c.width, c.height, c.levels));
        Pointer<Image> image = Load("t.dds", c.omit, c.maxSize, true);
        ASSERT_TRUE(image) << c.what;
        EXPECT_EQ(image->GetFormat(), Image::DXT1) << c.what;
        EXPECT_EQ(image->GetWidth(0), c.expectedWidth) << c.what;
        EXPECT_EQ(image->GetHeight(0), c.expectedHeight) << c.what;
        ASSERT_EQ(image->GetLevelCount(), c.expectedLevels) << c.what;
        for (int level = 0; level < image->GetLevelCount(); ++level)
        {
            ASSERT_NE(image->GetLevelData(level), nullptr) << c.what << " level " << level;
            // The file's level i holds the byte i + 1.
            EXPECT_EQ(image->GetLevelData(level)[0], c.firstFileLevel + level + 1) << c.what << " level " << level;
            // The last byte checks the length too: one that ran into the file's next level would
            // find a value higher by one.
            EXPECT_EQ(image->GetLevelData(level)[image->GetLevelLength(level) - 1], c.firstFileLevel + level + 1);
        }
    }
}

TEST_F(DdsLoadingTest, EndingIsRecognisedInAnyLetterCase)
{
    const Bytes dds = WriteDds("DXT1", 8, 8, 1);
    for (const char* name : {"a.dds", "b.DDS", "c.DdS"})
    {
        files->Add(name, dds);
        EXPECT_TRUE(Load(name, 0, 0, true)) << name;
    }
    // Followed by another ending, the name goes to the image library.
    files->Add("x.dds.png", WritePng(2, 2, 3, Bytes(12, 50)));
    Pointer<FileImageDefinition> definition(new FileImageDefinition(String("x.dds.png"), String()));
    ImageLoader loader(files, definition, 0, 0, true);
    // Starts as true so that the check below proves LoadDds itself cleared it. A null image alone
    // would not tell a name that is not DDS from a DDS file that failed.
    bool handled = true;
    EXPECT_FALSE(loader.LoadDds(*definition, handled));
    EXPECT_FALSE(handled);
    Pointer<Image> decoded = Load("x.dds.png", 0, 0, true);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->GetFormat(), Image::RGB8);
}

TEST_F(DdsLoadingTest, BadFilesFailWithTheirMessage)
{
    Bytes wrongFormat = WriteDds("DXT1", 8, 8, 1);
    // The four-character code lies 84 bytes into the file: 4 bytes of magic, 72 of header fields,
    // then 8 into the pixel format.
    std::memcpy(wrongFormat.data() + 84, "ATI2", 4);
    struct Case
    {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    // 127 bytes is one short of the magic and header together. The last message contains the file
    // name, so it must match the name used in the loop.
    const Case cases[] = {
        {"short", Bytes(127, 0), "DDS file smaller than header"},
        {"pixel format", wrongFormat, "invalid DDS pixelformat"},
        {"no size", WriteDds("DXT1", 0, 8, 1), "DDS image size 0x8 invalid in bad.dds"},
    };
    for (const Case& c : cases)
    {
        files->Add("bad.dds", c.bytes);
        // A new capture for each case, so that a line logged by an earlier case cannot satisfy
        // this one.
        LineCapture log;
        EXPECT_FALSE(Load("bad.dds", 0, 0, true)) << c.what;
        EXPECT_TRUE(Mentions(log, c.message)) << c.what;
    }
    LineCapture log;
    EXPECT_FALSE(Load("missing.dds", 0, 0, true));
    EXPECT_TRUE(Mentions(log, "can not read file 'missing.dds'"));
}

TEST_F(DdsLoadingTest, WrongMagicIsReportedAndReadingGoesOn)
{
    Bytes dds = WriteDds("DXT1", 8, 8, 1);
    std::memcpy(dds.data(), "XYZ ", 4);
    files->Add("m.dds", dds);
    LineCapture log;
    EXPECT_TRUE(Load("m.dds", 0, 0, true));
    EXPECT_TRUE(Mentions(log, "DDS header invalid"));
}

TEST_F(DdsLoadingTest, EveryTruncationFailsCleanly)
{
    // 8 x 8 with 4 levels: 32 + 8 + 8 + 8 bytes after the header; the 2 x 2
    // and 1 x 1 levels take a whole block each.
    const Bytes whole = WriteDds("DXT1", 8, 8, 4);
    // Fixes the size at 184, so the loop below cuts inside the header for lengths 0 to 127 and
    // inside the level data for 128 to 183.
    ASSERT_EQ(whole.size(), 128u + 32 + 8 + 8 + 8);
    for (std::size_t length = 0; length < whole.size(); ++length)
    {
        // A buffer of exactly that length, so that the sanitizers see any read past it.
        files->Add("cut.dds", Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
        LineCapture log;
        EXPECT_FALSE(Load("cut.dds", 0, 0, false)) << length;
        // Omitting the top level does not rescue a cut file, because any cut takes bytes from the
        // 1 x 1 level at the end.
        EXPECT_FALSE(Load("cut.dds", 1, 0, true)) << length;
        // Below 128 bytes the header itself is incomplete, so the message about truncation is
        // expected only from here on.
        if (length >= 128)
        {
            EXPECT_TRUE(Mentions(log, "DDS file cut.dds truncated")) << length;
        }
    }
    files->Add("cut.dds", whole);
    // The uncut file must load, which shows that the failures above came from the missing bytes.
    EXPECT_TRUE(Load("cut.dds", 0, 0, false));
}

TEST_F(DdsLoadingTest, Dxt3NeedsCompressionSupport)
{
    files->Add("t3.dds", WriteDds("DXT3", 16, 16, 5));
    {
        LineCapture log;
        EXPECT_FALSE(Load("t3.dds", 0, 0, false));
        EXPECT_TRUE(Mentions(log, "no expand strategy found"));
    }
    Pointer<Image> image = Load("t3.dds", 0, 0, true);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetFormat(), Image::DXT3);
    EXPECT_EQ(image->GetLevelCount(), 5);
}

TEST_F(DdsLoadingTest, ExpandsDxt1AndDxt5WithoutCompressionSupport)
{
    struct Case
    {
        const char* fourCc;
        int format;
        int bytesPerPixel;
    };
    for (const Case& c : {Case{"DXT1", Image::RGB8, 3}, Case{"DXT5", Image::RGBA8, 4}})
    {
        // 8 x 4 of two different blocks, then a 4 x 2 and a 2 x 1 level.
        const int blockBytes = DdsBlockBytes(c.fourCc);
        // Two blocks side by side. The values wrap at 256 but do not repeat within these 16 or 32
        // bytes, so swapped blocks would show.
        Bytes top(static_cast<std::size_t>(2 * blockBytes));
        for (std::size_t i = 0; i < top.size(); ++i)
            top[i] = static_cast<std::uint8_t>(i * 37 + 11);
        Bytes second(static_cast<std::size_t>(blockBytes), 0x5A);
        Bytes third(static_cast<std::size_t>(blockBytes), 0xC3);
        files->Add("e.dds", WriteDds(c.fourCc, 8, 4, 3, {top, second, third}));
        Pointer<Image> image = Load("e.dds", 0, 0, false);
        ASSERT_TRUE(image) << c.fourCc;
        EXPECT_EQ(image->GetFormat(), c.format);
        ASSERT_EQ(image->GetLevelCount(), 3);
        const std::vector<Bytes> levels = {top, second, third};
        for (int level = 0; level < 3; ++level)
        {
            const int width = image->GetWidth(level);
            const int height = image->GetHeight(level);
            // Rows are packed without padding: for DXT1 the three levels take 96, 24 and 6 bytes.
            ASSERT_EQ(image->GetLevelLength(level), width * height * c.bytesPerPixel);
            // No level is higher than 4 pixels, so one row of blocks is enough: two blocks at
            // width 8, one at widths 4 and 2.
            for (int block = 0; block * 4 < width || block == 0; ++block)
            {
                std::uint8_t decoded[16 * 4];
                const std::uint8_t* source = levels[level].data() + block * blockBytes;
                // The expected pixels come from decoding the block on its own, so this test checks
                // placement and cropping; DxtDecoderTest covers the colour values.
                if (c.bytesPerPixel == 3)
                    DxtDecoder::DecodeDxt1Block(source, decoded);
                else
                    DxtDecoder::DecodeDxt5Block(source, decoded);
                for (int y = 0; y < height; ++y)
                {
                    // Small levels use part of their block: the 2 x 1 level keeps two pixels of
                    // the first row and drops the other 14.
                    for (int x = 0; x < 4 && block * 4 + x < width; ++x)
                    {
                        const std::uint8_t* got =
                            image->GetLevelData(level) + (y * width + block * 4 + x) * c.bytesPerPixel;
                        // The image's rows are width pixels long, the decoded block's rows 4. In
                        // the top level, x 2 and y 1 of block 1 is pixel 8 + 4 + 2 = 14 of the
                        // image and pixel 6 of the block.
                        EXPECT_EQ(0, std::memcmp(got, decoded + (y * 4 + x) * c.bytesPerPixel,
                                                 static_cast<std::size_t>(c.bytesPerPixel)))
                            << c.fourCc << " level " << level << " at " << x << "," << y;
                    }
                }
            }
        }
    }
}
