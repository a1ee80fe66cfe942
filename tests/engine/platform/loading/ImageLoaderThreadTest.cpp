/*
 * Decodes images on a TaskManager worker and on the main thread at the same time and compares
 * every result byte for byte with one made beforehand by a single thread. Both tests keep one
 * order: fill the in-memory files, compute the expected bytes with a null task manager, start the
 * worker, queue loaders, do similar work on the main thread, wait, stop the worker and compare.
 * The seeded noise makes pictures differ from each other but stay the same from run to run, so a
 * mix-up between threads shows as a mismatch.
 */
#include "engine/platform/LoaderTestSupport.h"
#include "GccStringWarnings.h"
#include "engine/services/image/ImageTestSupport.h"

#include "engine/platform/loading/ImageLoaderCreation.h"
#include "engine/services/image/Picture.h"
#include "engine/services/image/SlicedFileImageDefinition.h"
#include "engine/services/image/SlicedImageDefinition.h"
#include "engine/runtime/system/TaskManager.h"
#include "engine/scene/texture/FileImageDefinition.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Fm3;
using namespace ImageTesting;

namespace
{

// The same seed gives the same bytes on every platform, since unsigned overflow wraps. Bits 16 to
// 23 are taken because the lowest bits of such a generator repeat after a short period. The count
// must not be negative, as it is cast to an unsigned size.
Bytes Noise(int count, unsigned seed)
{
    Bytes bytes(static_cast<std::size_t>(count));
    for (std::uint8_t& b : bytes)
    {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    return bytes;
}

// Every level of the image as one byte string.
Bytes Flatten(const Image& image)
{
    // Mipmaps are included, so a fault in a smaller level fails the comparison too.
    Bytes all;
    for (int level = 0; level < image.GetLevelCount(); ++level)
    {
        const std::uint8_t* data = image.GetLevelData(level);
        all.insert(all.end(), data, data + image.GetLevelLength(level));
    }
    return all;
}

} // namespace

// The worker decodes image definitions while the main thread decodes
// pictures; the results match those of one thread alone.
TEST(ImageLoaderThreadTest, WorkerAndMainThreadDecodeAtOnce)
{
    Pointer<MemoryFileIO> files(new MemoryFileIO);
    constexpr int Kinds = 4;
    // The seeds i + 1, i + 7 and i + 13 cover 1 to 4, 7 to 10 and 13 to 16, so no two files are
    // built from the same noise.
    for (int i = 0; i < Kinds; ++i)
    {
        FM_STRING_CONCAT_BEGIN
        files->Add("c" + std::to_string(i) + ".png", WritePng(32, 16, 3, Noise(32 * 16 * 3, i + 1)));
        files->Add("a" + std::to_string(i) + ".png", WritePng(32, 16, 1, Noise(32 * 16, i + 7)));
        files->Add("p" + std::to_string(i) + ".png", WritePng(24, 24, 4, Noise(24 * 24 * 4, i + 13)));
        FM_STRING_CONCAT_END
    }
    // Six levels are the full chain from 32 x 32 down to 1 x 1.
    files->Add("t.dds", WriteDds("DXT5", 32, 32, 6));

    // Cycles through five definitions: remainders 0 to 3 pair a colour PNG with its one-channel
    // PNG, remainder 4 is the DDS. For example, 7 gives c2.png with a2.png and 9 gives t.dds.
    auto definition = [](int i)
    {
        if (i % (Kinds + 1) == Kinds)
            return Pointer<FileImageDefinition>(new FileImageDefinition(String("t.dds"), String()));
        const std::string n = std::to_string(i % (Kinds + 1));
        return Pointer<FileImageDefinition>(
            new FileImageDefinition(String(("c" + n + ".png").c_str()), String(("a" + n + ".png").c_str())));
    };
    // Copies the pixels out before the unique_ptr deletes the picture; a failed load becomes an
    // empty byte string.
    auto picture = [&](int i)
    {
        FM_STRING_CONCAT_BEGIN
        std::unique_ptr<Picture> p(LoadPicture(("p" + std::to_string(i % Kinds) + ".png").c_str(), files, 4));
        FM_STRING_CONCAT_END
        return p ? Bytes(p->GetData(), p->GetData() + p->GetWidth() * p->GetHeight() * 4) : Bytes();
    };

    // One thread alone.
    std::vector<Bytes> expectedImages;
    std::vector<Bytes> expectedPictures;
    for (int i = 0; i <= Kinds; ++i)
    {
        // With no task manager the load is done when the call returns, so the image can be read on
        // the next line.
        Pointer<ImageLoader> loader = CreateImageLoader(files, definition(i), i % 2, 0, false, nullptr);
        ASSERT_TRUE(loader->GetImage()) << i;
        expectedImages.push_back(Flatten(*loader->GetImage()));
    }
    for (int i = 0; i < Kinds; ++i)
        expectedPictures.push_back(picture(i));

    TaskManager tasks;
    ASSERT_TRUE(tasks.Start());
    constexpr int Loads = 60;
    std::vector<Pointer<ImageLoader>> loaders;
    // The third argument must match the one used for the expected image of the same definition.
    // Load 5 repeats definition 0 and needs 0, where a plain i % 2 would give 1.
    for (int i = 0; i < Loads; ++i)
        loaders.push_back(CreateImageLoader(files, definition(i), i % (Kinds + 1) % 2, 0, false, &tasks));
    for (int i = 0; i < Loads; ++i)
        EXPECT_EQ(picture(i), expectedPictures[i % Kinds]) << i;
    // Waits for the last queued loader only; the loop below checks each of them for itself.
    ASSERT_TRUE(LoaderTesting::WaitFor([&] { return loaders.back()->IsFinished(); }));
    tasks.Stop();
    for (int i = 0; i < Loads; ++i)
    {
        ASSERT_TRUE(loaders[i]->IsFinished()) << i;
        Pointer<Image> image = loaders[i]->GetImage();
        ASSERT_TRUE(image) << i;
        EXPECT_EQ(Flatten(*image), expectedImages[i % (Kinds + 1)]) << i;
    }
}

// Slices of one picture cut on the worker and on the main thread at once:
// the picture is loaded and scaled once, and every slice is the one a
// single thread cuts.
TEST(ImageLoaderThreadTest, SlicesOfOneSourceOnBothThreads)
{
    Pointer<MemoryFileIO> files(new MemoryFileIO);
    files->Add("back.png", WritePng(64, 32, 3, Noise(64 * 32 * 3, 5)));
    constexpr int Slices = 12;
    // Cuts a grid of four columns and three rows. Slice 11 starts at 48, 32 and so reaches past
    // the 60 x 40 size given to the source, which covers the edge as well.
    auto slice = [](SlicedFileImageDefinition* source, int i)
    { return Pointer<SlicedImageDefinition>(new SlicedImageDefinition((i % 4) * 16, (i / 4) * 16, 16, 16, source)); };
    // Each call makes a new source, so the threaded part cannot profit from a picture the
    // single-threaded part has already loaded.
    auto source = []
    { return Pointer<SlicedFileImageDefinition>(new SlicedFileImageDefinition(String("back.png"), String(), 60, 40)); };

    std::vector<Bytes> expected;
    Pointer<SlicedFileImageDefinition> alone = source();
    for (int i = 0; i < Slices; ++i)
    {
        Pointer<ImageLoader> loader = CreateImageLoader(files, slice(alone, i), 0, 0, false, nullptr);
        ASSERT_TRUE(loader->GetImage()) << i;
        expected.push_back(Flatten(*loader->GetImage()));
    }

    Pointer<SlicedFileImageDefinition> shared = source();
    TaskManager tasks;
    ASSERT_TRUE(tasks.Start());
    std::vector<Pointer<ImageLoader>> queued;
    for (int i = 0; i < Slices; ++i)
        queued.push_back(CreateImageLoader(files, slice(shared, i), 0, 0, false, &tasks));
    // Goes against the queueing order, so the two threads tend to ask the shared source for
    // different slices at the same moment.
    for (int i = Slices - 1; i >= 0; --i)
    {
        Pointer<ImageLoader> now = CreateImageLoader(files, slice(shared, i), 0, 0, false, nullptr);
        ASSERT_TRUE(now->GetImage()) << i;
        EXPECT_EQ(Flatten(*now->GetImage()), expected[i]) << i;
    }
    ASSERT_TRUE(LoaderTesting::WaitFor([&] { return queued.back()->IsFinished(); }));
    tasks.Stop();
    for (int i = 0; i < Slices; ++i)
    {
        ASSERT_TRUE(queued[i]->GetImage()) << i;
        EXPECT_EQ(Flatten(*queued[i]->GetImage()), expected[i]) << i;
    }
    // The file is 64 wide, so a width of 60 shows that the shared picture is the scaled one.
    ASSERT_TRUE(shared->GetFullImage());
    EXPECT_EQ(shared->GetFullImage()->GetWidth(0), 60);
}
