#include "engine/platform/LoaderTestSupport.h"
#include "engine/platform/services/image/ImageTestSupport.h"

#include "engine/platform/loading/ImageLoaderCreation.h"
#include "engine/platform/services/image/Picture.h"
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
    for (int i = 0; i < Kinds; ++i)
    {
        files->Add("c" + std::to_string(i) + ".png", WritePng(32, 16, 3, Noise(32 * 16 * 3, i + 1)));
        files->Add("a" + std::to_string(i) + ".png", WritePng(32, 16, 1, Noise(32 * 16, i + 7)));
        files->Add("p" + std::to_string(i) + ".png", WritePng(24, 24, 4, Noise(24 * 24 * 4, i + 13)));
    }
    files->Add("t.dds", WriteDds("DXT5", 32, 32, 6));

    auto definition = [](int i)
    {
        if (i % (Kinds + 1) == Kinds)
            return Pointer<FileImageDefinition>(new FileImageDefinition(String("t.dds"), String()));
        const std::string n = std::to_string(i % (Kinds + 1));
        return Pointer<FileImageDefinition>(
            new FileImageDefinition(String(("c" + n + ".png").c_str()), String(("a" + n + ".png").c_str())));
    };
    auto picture = [&](int i)
    {
        std::unique_ptr<Picture> p(LoadPicture(("p" + std::to_string(i % Kinds) + ".png").c_str(), files, 4));
        return p ? Bytes(p->GetData(), p->GetData() + p->GetWidth() * p->GetHeight() * 4) : Bytes();
    };

    // One thread alone.
    std::vector<Bytes> expectedImages;
    std::vector<Bytes> expectedPictures;
    for (int i = 0; i <= Kinds; ++i)
    {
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
    for (int i = 0; i < Loads; ++i)
        loaders.push_back(CreateImageLoader(files, definition(i), i % (Kinds + 1) % 2, 0, false, &tasks));
    for (int i = 0; i < Loads; ++i)
        EXPECT_EQ(picture(i), expectedPictures[i % Kinds]) << i;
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
