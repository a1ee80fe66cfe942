/*
 * Binds textures to a TextureManagerImpl, lets LoadTexture decode and upload them, and checks
 * slots, counts, statistics and release against a renderer that only records its calls. The
 * managers here have no task manager, so a file is decoded within the LoadTexture call that starts
 * it, and a second call shows whether anything is repeated. Uploads and releases are counted by
 * the names of the recorded calls. The last test covers textures that show the same picture and
 * share one upload.
 */
#include "engine/services/image/ImageTestSupport.h"
#include "engine/scene/RecordingRenderer.h"

#include "engine/foundation/log/StatisticsValue.h"
#include "engine/platform/loading/TextureManagerImpl.h"
#include "engine/services/image/ImageLoader.h"
#include "engine/scene/texture/FileImageDefinition.h"
#include "engine/scene/texture/ImageSource.h"
#include "engine/scene/texture/Texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace Fm3;
using namespace ImageTesting;

namespace
{

// Owns the renderer, the files and the manager under test; textures are created by the tests and
// are gone before TearDown runs.
class TextureManagerImplTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every upload gets these eight bytes as its id, so reading them back proves that a
        // texture has an upload, not which one.
        renderer.nextTexture.Set(8, "upload01");
        files->Add("snow.dds", WriteDds("DXT1", 8, 8, 4));
    }

    void TearDown() override
    {
        manager.reset();
        // The renderer was given a plain pointer to the manager, which must not stay behind after
        // the manager is deleted.
        renderer.SetTextureManager(nullptr);
    }

    // A manager without task manager: its loads finish at once. Textures
    // deleted while bound leave it through the renderer.
    TextureManagerImpl& Manager(int quality, bool compression)
    {
        // The new manager is built before reset deletes the old one. A reference returned earlier
        // is invalid after this call.
        manager.reset(new TextureManagerImpl(quality, compression, files, nullptr));
        manager->Initialize(&renderer);
        renderer.SetTextureManager(manager.get());
        return *manager;
    }

    // Each call creates its own definition, so two textures of one file have only the file name in
    // common.
    Pointer<Texture> FileTexture(const char* name, const char* file)
    {
        Pointer<FileImageDefinition> definition(new FileImageDefinition(String(file), String()));
        Pointer<Texture> texture(new Texture(definition));
        texture->SetName(String(name));
        return texture;
    }

    // Counts from the start of the test, since the list of calls is not cleared; later
    // expectations are therefore running totals.
    long Uploads() const
    {
        return std::count_if(renderer.calls.begin(), renderer.calls.end(),
                             [](const std::string& call) { return call.rfind("LoadTexture", 0) == 0; });
    }

    // Declared first and so destroyed last, after the manager that was initialised with its
    // address.
    RecordingRenderer renderer;
    Pointer<MemoryFileIO> files{new MemoryFileIO};
    std::unique_ptr<TextureManagerImpl> manager;
};

} // namespace

TEST_F(TextureManagerImplTest, BindingAndReleaseKeepTheIndices)
{
    TextureManagerImpl& textures = Manager(0, true);
    Pointer<Texture> a = FileTexture("a", "snow.dds");
    Pointer<Texture> b = FileTexture("b", "snow.dds");
    Pointer<Texture> c = FileTexture("c", "snow.dds");
    // Binding a twice takes one slot and one renderer binding, so a and b together fill two slots.
    textures.Bind(a);
    textures.Bind(a);
    textures.Bind(b);
    EXPECT_EQ(textures.GetEntrySlotCount(), 2);
    EXPECT_EQ(a->GetRendererBindings().GetQuantity(), 1);

    textures.LoadTexture();
    std::uint8_t id[8];
    textures.GetResourceId(b, 8, id);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(id), 8), "upload01");

    // The slot is emptied but not removed, so b keeps index 1. The next texture goes to slot 2 and
    // not into the gap at 0.
    textures.Release(a);
    EXPECT_EQ(textures.GetTexture(0), nullptr);
    EXPECT_EQ(a->GetRendererBindings().GetQuantity(), 0);
    textures.Bind(c);
    // Starts at a value no slot can have, so an index that was not written would show. The
    // four-byte id kept in the binding is the slot index.
    std::int32_t index = -1;
    c->GetRendererBindings().GetResourceId(&renderer, 4, &index);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(textures.GetTexture(2), c.Get());
    // Not bound here, or not uploaded yet: zeros.
    std::uint8_t zeros[4] = {1, 1, 1, 1};
    textures.GetResourceId(a, 4, zeros);
    EXPECT_EQ(zeros[0] | zeros[1] | zeros[2] | zeros[3], 0);

    LineCapture log;
    textures.Bind(nullptr);
    EXPECT_TRUE(log.Contains("TextureManagerImpl::Bind() pTexture == NULL"));
}

TEST_F(TextureManagerImplTest, OmittedLevelsFollowTheTextureQuality)
{
    struct Case
    {
        int quality;
        int omitted;
        bool logged;
    };
    // Every case uses the same two entries, 0 and 1. Qualities 0 and 1 leave out no level,
    // qualities 2 and 3 leave out one, and the line that names quality 3 as not specified appears
    // for 3 alone.
    for (const Case& c : {Case{3, 1, true}, Case{0, 0, false}, Case{2, 1, false}, Case{1, 0, false}})
    {
        TextureManagerImpl& textures = Manager(c.quality, true);
        Pointer<Texture> texture = FileTexture("slope", "snow.dds");
        // The cast is valid because FileTexture always puts in a FileImageDefinition.
        auto* definition = static_cast<FileImageDefinition*>(texture->GetImage().Get());
        definition->GetMipmapsToOmit().Append(0);
        definition->GetMipmapsToOmit().Append(1);
        LineCapture log;
        // Asks for the loader directly, so the texture needs no Bind.
        Pointer<Object> loader = textures.LoadImageOfTexture(texture);
        ASSERT_TRUE(loader);
        EXPECT_EQ(static_cast<ImageLoader*>(loader.Get())->GetMipmapsToOmit(), c.omitted) << c.quality;
        EXPECT_EQ(log.Contains("texture 'slope': number of mipmaps to omit not specified for texture quality 3"),
                  c.logged)
            << c.quality;
    }
}

TEST_F(TextureManagerImplTest, CountsBytesAndUploadsAgainAfterReleaseAll)
{
    // DXT1 stores 8 bytes for each 4 x 4 block. The 8 x 8 level has four blocks, 32 bytes, and the
    // 4 x 4, 2 x 2 and 1 x 1 levels each fill one whole block, 56 in all.
    Image dxt1(Image::DXT1, 8, 8, 4, "d");
    EXPECT_EQ(TextureManager::CountBytes(dxt1), 32 + 8 + 8 + 8);
    // Three bytes a pixel without padding: 4 x 2 gives 24, 2 x 1 gives 6 and 1 x 1 gives 3. A side
    // that has reached 1 stays there.
    Image rgb(Image::RGB8, 4, 2, 32, "r");
    EXPECT_EQ(TextureManager::CountBytes(rgb), 24 + 6 + 3);

    TextureManagerImpl& textures = Manager(0, true);
    Pointer<Texture> texture = FileTexture("snow", "snow.dds");
    textures.Bind(texture);
    renderer.canRender = false;
    textures.LoadTexture();
    EXPECT_EQ(Uploads(), 0); // decoded, but the renderer cannot take it yet
    EXPECT_FALSE(textures.AreAllLoaded());
    renderer.canRender = true;
    textures.LoadTexture();
    EXPECT_EQ(Uploads(), 1);
    EXPECT_TRUE(textures.AreAllLoaded());
    // The loader is dropped after the upload, so the decoded image is not kept by the entry.
    EXPECT_EQ(textures.GetEntry(0)->loader, nullptr);
    const StatisticsValue* memory = textures.GetStatistics()->memory;
    EXPECT_EQ(memory->GetMaximum(), 56);

    textures.ReleaseAll();
    EXPECT_EQ(std::count_if(renderer.calls.begin(), renderer.calls.end(),
                            [](const std::string& call) { return call.rfind("ReleaseTexture", 0) == 0; }),
              1);
    // The entry itself survives, so the next LoadTexture uploads again without a new Bind.
    EXPECT_FALSE(textures.GetEntry(0)->uploaded);
    // Clears the earlier values, so the minimum and maximum below come from the second upload
    // alone.
    textures.GetStatistics()->Reset();
    textures.LoadTexture();
    EXPECT_EQ(Uploads(), 2);
    EXPECT_EQ(memory->GetMinimum(), 56);
    EXPECT_EQ(memory->GetMaximum(), 56);
    EXPECT_EQ(textures.GetStatistics()->quantity->GetMaximum(), 1);
}

TEST_F(TextureManagerImplTest, FailedLoadCountsAsLoadedAndIsListed)
{
    TextureManagerImpl& textures = Manager(0, true);
    // A manager with no textures has nothing to wait for.
    EXPECT_TRUE(textures.AreAllLoaded());
    Pointer<Texture> missing = FileTexture("missing", "none.dds");
    textures.Bind(missing);
    EXPECT_FALSE(textures.AreAllLoaded());
    textures.LoadTexture();
    EXPECT_TRUE(textures.AreAllLoaded());
    textures.LoadTexture();
    EXPECT_EQ(Uploads(), 0); // never retried

    Pointer<Texture> snow = FileTexture("snow", "snow.dds");
    textures.Bind(snow);
    textures.LoadTexture();
    const std::string listing = textures.GetStatistics()->List().GetText();
    // The failed texture is listed with zero size and a remark and adds nothing to the total,
    // which is the 56 bytes of the other one. Names and sizes are aligned to the right.
    EXPECT_EQ(listing, std::string("                  missing mmbias=0 w=0 h=0 mem=       0 (loading failed)\n"
                                   "                     snow mmbias=0 w=8 h=8 mem=      56 \n"
                                   "Total texture memory used 56"));
    const std::string printed = textures.GetStatistics()->Print().GetText();
    EXPECT_NE(printed.find("texmem,"), std::string::npos);
    // Print must end with exactly the same listing, so the tail of that length is compared.
    EXPECT_EQ(printed.substr(printed.size() - listing.size()), listing);
}

TEST_F(TextureManagerImplTest, ImageSourcesAreAskedBesideLoadedFiles)
{
    // Makes a 2 x 2 image in memory, or none.
    class BakedImage : public ImageSource
    {
    public:
        explicit BakedImage(bool makes) : makes(makes) {}
        void CreateImage(Pointer<Image>& out) override
        {
            ++asked;
            // When it makes nothing, the pointer is left as it came, which is how a source says
            // that it has no image.
            if (makes)
                out = new Image(Image::RGB8, 2, 2, 1, "baked");
        }
        bool makes;
        int asked = 0;
    };
    TextureManagerImpl& textures = Manager(0, true);
    Pointer<BakedImage> baked(new BakedImage(true));
    Pointer<BakedImage> empty(new BakedImage(false));
    Pointer<Texture> suit(new Texture(baked));
    Pointer<Texture> gloves(new Texture(empty));
    textures.Bind(suit);
    textures.Bind(gloves);
    Pointer<Texture> snow = FileTexture("snow", "snow.dds");
    textures.Bind(snow);
    EXPECT_FALSE(textures.AreAllLoaded());
    // The second call would ask the sources again if an answer were not remembered, even the empty
    // one; both counters must stay at 1.
    textures.LoadTexture();
    textures.LoadTexture();
    EXPECT_EQ(baked->asked, 1);
    EXPECT_EQ(empty->asked, 1);
    EXPECT_EQ(Uploads(), 2); // the baked image and the file
    // Slots follow the order of binding: 0 is the baked image, 1 the source without one and 2 the
    // file.
    EXPECT_EQ(textures.GetEntry(0)->loader, nullptr);
    EXPECT_FALSE(textures.GetEntry(1)->uploaded);
    // The texture without an image keeps nobody waiting.
    EXPECT_TRUE(textures.AreAllLoaded());
}

// The copies of a scene (every GUI picture is one) carry textures of their
// own that show the same picture: it is decoded and uploaded once while any
// of them shows it. An upload keeps the texture's wrap and filters, so a
// texture that differs there has an upload of its own.
TEST_F(TextureManagerImplTest, TexturesOfOnePictureShareOneDecodeAndUpload)
{
    // Has the same format and size as snow.dds, so only the file name makes it another picture.
    files->Add("ice.dds", WriteDds("DXT1", 8, 8, 4));
    TextureManagerImpl& textures = Manager(0, true);
    // Counts releases from the start of the test, like Uploads does.
    auto releases = [this]
    {
        return std::count_if(renderer.calls.begin(), renderer.calls.end(),
                             [](const std::string& call) { return call.rfind("ReleaseTexture", 0) == 0; });
    };
    Pointer<Texture> first = FileTexture("first", "snow.dds");
    Pointer<Texture> copy = FileTexture("copy", "snow.dds");
    Pointer<Texture> clamped = FileTexture("clamped", "snow.dds");
    clamped->SetWrap(0, 0);
    Pointer<Texture> other = FileTexture("other", "ice.dds");
    for (Texture* texture : {first.Get(), copy.Get(), clamped.Get(), other.Get()})
        textures.Bind(texture);
    textures.LoadTexture();
    EXPECT_TRUE(textures.AreAllLoaded());
    // Four textures need three loads: first and copy share one, clamped has its own because of its
    // wrap, and other shows another file.
    EXPECT_EQ(textures.GetPictureLoadCount(), 3);
    EXPECT_EQ(Uploads(), 3);
    for (int i = 0; i < textures.GetEntrySlotCount(); ++i)
        EXPECT_TRUE(textures.GetEntry(i)->uploaded) << i;
    // The memory is counted once.
    EXPECT_EQ(textures.GetStatistics()->memory->GetMaximum(), 3 * 56);

    // One more copy while the picture is up takes its upload at once.
    Pointer<Texture> later = FileTexture("later", "snow.dds");
    textures.Bind(later);
    textures.LoadTexture();
    EXPECT_EQ(Uploads(), 3);
    EXPECT_EQ(textures.GetPictureLoadCount(), 3);
    // The new texture has an id although the number of uploads has not changed, so it uses the
    // existing one.
    std::uint8_t id[8] = {};
    textures.GetResourceId(later, 8, id);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(id), 8), "upload01");

    // The upload goes with the last texture that shows it.
    textures.Release(first);
    textures.Release(copy);
    EXPECT_EQ(releases(), 0);
    textures.Release(later);
    EXPECT_EQ(releases(), 1);
    // Shown again afterwards, the picture is loaded again.
    Pointer<Texture> again = FileTexture("again", "snow.dds");
    textures.Bind(again);
    textures.LoadTexture();
    // Nothing of the released picture was kept: both the load and the upload counts go from 3 to
    // 4.
    EXPECT_EQ(textures.GetPictureLoadCount(), 4);
    EXPECT_EQ(Uploads(), 4);

    // After the device's uploads are freed, each picture is uploaded once
    // again.
    textures.ReleaseAll();
    // Three uploads were still alive, those of clamped, other and again, which added to the
    // earlier release makes 4. Uploading the three once more takes the total from 4 to 7.
    EXPECT_EQ(releases(), 4);
    textures.LoadTexture();
    EXPECT_EQ(Uploads(), 7);
    EXPECT_TRUE(textures.AreAllLoaded());
}
