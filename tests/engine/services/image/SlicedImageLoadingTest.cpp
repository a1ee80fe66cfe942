// Slices of a picture through the image loader: the source picture scaled to
// its target size and kept in the source, each slice cut from its top level
// with the parts past the picture zero, and the two definitions' stream form.

#include "engine/services/image/ImageTestSupport.h"
#include "engine/scene/SceneTestSupport.h"

#include "engine/services/image/ImageLoader.h"
#include "engine/services/image/SlicedFileImageDefinition.h"
#include "engine/services/image/SlicedImageDefinition.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

using namespace Fm3;
using namespace ImageTesting;

namespace
{

// Red x * 10, green y * 10, blue 100 + x + y, alpha 200.
Bytes Pattern(int width, int height, int channels)
{
    // Pixels are appended row by row from the top, with no padding between rows, as many bytes a
    // pixel as there are channels.
    Bytes pixels;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            // The casts keep the low 8 bits; the pictures here are at most 10 pixels wide, so the
            // largest red is 90 and no value wraps.
            const std::uint8_t values[4] = {static_cast<std::uint8_t>(x * 10), static_cast<std::uint8_t>(y * 10),
                                            static_cast<std::uint8_t>(100 + x + y), 200};
            // Copies just the first values of the pixel: with 3 channels the alpha of 200 is left
            // out.
            pixels.insert(pixels.end(), values, values + channels);
        }
    }
    return pixels;
}

// Counts the reads of each file.
class CountingFileIO : public MemoryFileIO
{
public:
    bool Load(const String& name, char*& data, int& length) override
    {
        // Counted before the look-up, so a read of a file that was never added counts too.
        ++reads;
        return MemoryFileIO::Load(name, data, length);
    }
    // Atomic because the increment happens outside the lock that the base class takes around its
    // map.
    std::atomic<int> reads{0};
};

// gtest builds a new fixture for each test, so the files and the read count start empty every
// time.
class SlicedImageLoadingTest : public ::testing::Test
{
protected:
    // Runs one loader from start to end and hands back its image, null when the load failed. The
    // loader must report itself finished as soon as Load returns, which is checked here for the
    // failing loads as well.
    Pointer<Image> Load(SceneObject* definition, int omit = 0)
    {
        Pointer<ImageLoader> loader(new ImageLoader(files, definition, omit, 0, false));
        loader->Load();
        EXPECT_TRUE(loader->IsFinished());
        return loader->GetImage();
    }

    // A target of 0 by 0 stands for a size that was never set. The source is returned in a counted
    // pointer, so a test can still ask it for its full image after the slices are loaded.
    Pointer<SlicedFileImageDefinition> Source(const char* file, int targetWidth, int targetHeight)
    {
        Pointer<SlicedFileImageDefinition> source(
            new SlicedFileImageDefinition(String(file), String(), targetWidth, targetHeight));
        source->SetName(String("back"));
        return source;
    }

    Pointer<CountingFileIO> files{new CountingFileIO};
};

} // namespace

TEST_F(SlicedImageLoadingTest, SliceReachingPastTheEdgesIsZeroThere)
{
    // Both channel counts go through the same checks, since the slice takes its pixel size from
    // the picture and the offsets into its data change with it.
    for (int channels : {3, 4})
    {
        // The second pass replaces the file under the same name. It also makes a new source, so
        // the full image kept by the first one is not used again.
        files->Add("p.png", WritePng(10, 6, channels, Pattern(10, 6, channels)));
        Pointer<SlicedFileImageDefinition> source = Source("p.png", 10, 6);
        // Two columns and two rows of the picture, the rest past its right
        // and lower edges.
        Pointer<SlicedImageDefinition> slice(new SlicedImageDefinition(8, 4, 4, 4, source));
        Pointer<Image> image = Load(slice);
        ASSERT_TRUE(image) << channels;
        // The target equals the picture's size and the format stays as decoded. When the picture
        // has to be scaled, RGB becomes RGBA, as the next test shows.
        EXPECT_EQ(image->GetFormat(), channels == 4 ? Image::RGBA8 : Image::RGB8);
        EXPECT_EQ(image->GetWidth(0), 4);
        EXPECT_EQ(image->GetHeight(0), 4);
        // A slice gets its own chain of levels: 4x4, 2x2 and 1x1 make three.
        EXPECT_EQ(image->GetLevelCount(), 3);
        EXPECT_NE(image->GetLevelData(2), nullptr);
        const std::uint8_t* pixels = image->GetLevelData(0);
        for (int y = 0; y < 4; ++y)
        {
            for (int x = 0; x < 4; ++x)
            {
                const std::uint8_t* p = pixels + (y * 4 + x) * channels;
                // The slice starts at column 8, row 4 of a 10x6 picture, so 10 - 8 = 2 columns and
                // 6 - 4 = 2 rows are covered.
                const bool inside = x < 2 && y < 2;
                // Slice pixel (1,1) is picture pixel (9,5): red 90, green 50 and blue 100 + 12 + 1
                // + 1 = 114. The 12 is the slice's offset, 8 + 4. Outside the picture the alpha is
                // expected to be zero too, not opaque.
                const Bytes expected = inside ? Bytes{static_cast<std::uint8_t>((8 + x) * 10),
                                                      static_cast<std::uint8_t>((4 + y) * 10),
                                                      static_cast<std::uint8_t>(100 + 12 + x + y), 200}
                                              : Bytes{0, 0, 0, 0};
                EXPECT_EQ(Bytes(p, p + channels), Bytes(expected.begin(), expected.begin() + channels))
                    << channels << " channels at " << x << "," << y;
            }
        }
    }
}

TEST_F(SlicedImageLoadingTest, SourceIsScaledToItsTargetAndLoadedOnce)
{
    // The picture is twice the target in both directions, so it has to be scaled before anything
    // is cut from it.
    files->Add("p.png", WritePng(8, 4, 3, Pattern(8, 4, 3)));
    Pointer<SlicedFileImageDefinition> source = Source("p.png", 4, 2);
    // The rectangles are in pixels of the 4x2 target, not of the 8x4 file: the two slices lie side
    // by side and fill it.
    Pointer<SlicedImageDefinition> left(new SlicedImageDefinition(0, 0, 2, 2, source));
    Pointer<SlicedImageDefinition> right(new SlicedImageDefinition(2, 0, 2, 2, source));
    LineCapture log;
    Pointer<Image> first = Load(left);
    Pointer<Image> second = Load(right);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    // The first load leaves the scaled picture in the source, and the second cuts from that
    // without touching the file.
    EXPECT_EQ(files->reads, 1);
    EXPECT_TRUE(Mentions(log, "ImageLoader::LoadImage(SlicedImageDefinition) p.png ()"));

    // Scaled to the target as RGBA, one level; the slices keep that format.
    Pointer<Image> full = source->GetFullImage();
    ASSERT_TRUE(full);
    EXPECT_EQ(full->GetWidth(0), 4);
    EXPECT_EQ(full->GetHeight(0), 2);
    EXPECT_EQ(full->GetLevelCount(), 1);
    EXPECT_EQ(full->GetFormat(), Image::RGBA8);
    EXPECT_EQ(second->GetFormat(), Image::RGBA8);
    // Red grows to the right, so the right slice is redder.
    EXPECT_GT(second->GetLevelData(0)[0], first->GetLevelData(0)[0]);
}

TEST_F(SlicedImageLoadingTest, TargetNeverSetKeepsTheDecodedSize)
{
    files->Add("p.png", WritePng(6, 2, 3, Pattern(6, 2, 3)));
    Pointer<SlicedFileImageDefinition> source = Source("p.png", 0, 0);
    // Columns 4 and 5 of the 6 wide picture, so this slice ends exactly at the right edge.
    Pointer<Image> slice = Load(Pointer<SlicedImageDefinition>(new SlicedImageDefinition(4, 0, 2, 2, source)));
    ASSERT_TRUE(slice);
    ASSERT_TRUE(source->GetFullImage());
    EXPECT_EQ(source->GetFullImage()->GetWidth(0), 6);
    // Column 4 has red 4 * 10 = 40; the exact value shows that nothing was resampled.
    EXPECT_EQ(slice->GetLevelData(0)[0], 40);
}

TEST_F(SlicedImageLoadingTest, FailuresGiveNoImage)
{
    {
        // A source file that cannot be read: nothing is kept, each slice fails.
        Pointer<SlicedFileImageDefinition> source = Source("missing.png", 4, 4);
        // Each block has a capture of its own, so a message from one failure cannot satisfy the
        // check of another.
        LineCapture log;
        EXPECT_FALSE(Load(Pointer<SlicedImageDefinition>(new SlicedImageDefinition(0, 0, 2, 2, source))));
        EXPECT_FALSE(source->GetFullImage());
        EXPECT_TRUE(Mentions(log, "can not read file 'missing.png'"));
    }
    {
        LineCapture log;
        EXPECT_FALSE(Load(Pointer<SlicedImageDefinition>(new SlicedImageDefinition(0, 0, 2, 2, nullptr))));
        EXPECT_TRUE(Mentions(log, "has no source"));
    }
    {
        // A luminance picture at its target size cannot be sliced.
        files->Add("g.png", WritePng(2, 2, 1, Bytes{1, 2, 3, 4}));
        // At any other target size the picture would be scaled, which gives RGBA; with 2x2 for a
        // 2x2 file it reaches the cutting with one byte per pixel.
        LineCapture log;
        EXPECT_FALSE(
            Load(Pointer<SlicedImageDefinition>(new SlicedImageDefinition(0, 0, 2, 2, Source("g.png", 2, 2)))));
        EXPECT_TRUE(Mentions(log, "has unsupported format"));
    }
}

TEST(SlicedImageDefinitionTest, StreamsItsRectangleAndRoundTrips)
{
    // Loading creates objects through the factories registered for their types, so these calls
    // must come before the first round trip.
    SceneTesting::InstallSceneFactories();
    SlicedImageDefinition::InitializeFactory();
    SlicedFileImageDefinition::InitializeFactory();
    StaticImageDefinition::InitializeFactory();
    FileImageDefinition::InitializeFactory();
    const StreamFormatVersion version = StreamFormatVersion::Current();

    Pointer<SlicedImageDefinition> slice(new SlicedImageDefinition(256, 512, 128, 64, nullptr));
    slice->SetName(String("slice"));
    Pointer<StaticImageDefinition> plain(new StaticImageDefinition);
    plain->SetName(String("slice"));
    // Both type names are 25 characters long: the difference is the rectangle.
    ASSERT_EQ(std::strlen("Fm3.SlicedImageDefinition"), std::strlen("Fm3.StaticImageDefinition"));
    // The rectangle adds four values of 4 bytes: x, y, width and height.
    EXPECT_EQ(slice->GetStreamSize(version), plain->GetStreamSize(version) + 16);
    EXPECT_EQ(SceneTesting::SaveObject(slice).size(), SceneTesting::SaveObject(plain).size() + 16);
    Pointer<SlicedImageDefinition> loaded = SceneTesting::RoundTrip(slice.Get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetType(), &SlicedImageDefinition::ClassType());
    EXPECT_EQ(loaded->GetName(), String("slice"));
    EXPECT_EQ(loaded->GetX(), 256);
    EXPECT_EQ(loaded->GetY(), 512);
    EXPECT_EQ(loaded->GetWidth(), 128);
    EXPECT_EQ(loaded->GetHeight(), 64);
    // A definition without a source can be saved, and comes back without one.
    EXPECT_EQ(loaded->GetSource(), nullptr);
    EXPECT_EQ(loaded->GetStreamSize(version), slice->GetStreamSize(version));

    // The sliced file streams as a file definition; its target size is not streamed.
    Pointer<SlicedFileImageDefinition> file(new SlicedFileImageDefinition(String("b.jpg"), String("a.png"), 800, 600));
    file->GetMipmapsToOmit().Append(1);
    Pointer<FileImageDefinition> asFile(new FileImageDefinition(String("b.jpg"), String("a.png")));
    asFile->GetMipmapsToOmit().Append(1);
    // The type name is part of the stream, so the sizes differ by the 6 letters of "Sliced" and by
    // nothing else.
    const int longerName = static_cast<int>(std::strlen("Fm3.SlicedFileImageDefinition") -
                                            std::strlen("Fm3.FileImageDefinition"));
    EXPECT_EQ(file->GetStreamSize(version), asFile->GetStreamSize(version) + longerName);
    EXPECT_EQ(SceneTesting::SaveObject(file).size(), SceneTesting::SaveObject(asFile).size() + longerName);
    Pointer<SlicedFileImageDefinition> loadedFile = SceneTesting::RoundTrip(file.Get());
    ASSERT_TRUE(loadedFile);
    EXPECT_EQ(loadedFile->GetType(), &SlicedFileImageDefinition::ClassType());
    EXPECT_EQ(loadedFile->GetImageFile(), String("b.jpg"));
    EXPECT_EQ(loadedFile->GetAlphaFile(), String("a.png"));
    EXPECT_EQ(loadedFile->GetMipmapsToOmit(1), 1);
    // The 800 and 600 given above are gone after loading: the loaded definition is back at the
    // size that means not set.
    EXPECT_EQ(loadedFile->GetTargetWidth(), 0);
    EXPECT_EQ(loadedFile->GetTargetHeight(), 0);
}
