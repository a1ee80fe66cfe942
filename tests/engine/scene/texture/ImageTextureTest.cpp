/*
 * Tests images, the textures that use them, the managers that bind textures to renderers, and the
 * definition of an image file. The image tests cover level counts and lengths, ownership of level
 * buffers and damaged stream records. For textures, streams are saved and loaded, or written by
 * hand in an older layout by OldTextureStream. The renderer test follows one texture bound in two
 * managers until its last reference goes. Level buffers come from Filled and belong to the image
 * once SetLevelData has accepted them.
 */
#include "engine/foundation/core/SystemCalls.h"
#include "engine/scene/RecordingRenderer.h"
#include "engine/scene/SceneStreamSupport.h"
#include "engine/scene/SceneTestSupport.h"

#include "engine/foundation/log/Log.h"
#include "engine/scene/texture/DepthTexture.h"
#include "engine/scene/texture/FileImageDefinition.h"
#include "engine/scene/texture/Image.h"
#include "engine/scene/texture/Texture.h"
#include "engine/scene/texture/TextureManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

using namespace Fm3;
using namespace SceneTesting;

// Allocates with SystemCalls because an image takes over the buffer and frees it itself. A buffer
// that an image did not accept has to go back through SystemCalls::Deallocate.
std::uint8_t* Filled(int length, std::uint8_t value)
{
    auto* buffer = static_cast<std::uint8_t*>(SystemCalls::Allocate(static_cast<std::size_t>(length)));
    std::memset(buffer, value, static_cast<std::size_t>(length));
    return buffer;
}

// A texture record of the given stream version, written by hand: stream
// header, no external references, the texture as the top-level object.
std::string OldTextureStream(const char* version, bool withBias)
{
    // The version text decides how the loader reads the rest, so a caller can pair it with a
    // matching or a wrong layout.
    std::string bytes = std::string("Frost Magic Object File ") + version;
    // The terminating zero is part of the header and has to be added by hand, as joining strings
    // drops it.
    bytes.push_back('\0');
    auto put4 = [&bytes](std::int32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    // Text is stored as a four-byte length followed by the characters, without a terminator.
    auto putString = [&](const std::string& s)
    {
        put4(static_cast<std::int32_t>(s.size()));
        bytes += s;
    };
    put4(0); // external references
    putString("Top Level");
    putString("Fm3.Texture");
    put4(1); // id
    putString("");
    put4(0); // the word streams before 1.02 carry
    put4(0); // controllers
    // The 3 comes back as the minification filter in OldStreamsCarryNoBias. A new texture has 5
    // there, so the value must have come from the stream.
    for (int v : {0, 2, 1, 1, 0, 3, 0})
        put4(v);
    for (int i = 0; i < 8; ++i)
        put4(0);
    for (int i = 0; i < 16; ++i)
        put4(0);
    // The bias stands between the fixed words and the image link. If a reader expects it and it is
    // missing, the four bytes of the link are taken for the bias and nothing is left for the link.
    if (withBias)
    {
        const float bias = 1.5f;
        bytes.append(reinterpret_cast<const char*>(&bias), 4);
    }
    put4(0); // no image
    return bytes;
}

class ImageTextureTest : public ::testing::Test
{
protected:
    // The factories for images, textures, depth textures and file definitions are set up here on
    // top of the common scene ones.
    void SetUp() override
    {
        InstallSceneFactories();
        Image::InitializeFactory();
        Texture::InitializeFactory();
        DepthTexture::InitializeFactory();
        FileImageDefinition::InitializeFactory();
    }
};

TEST_F(ImageTextureTest, LevelCountGoesDownToOneByOneWithinTheMaximum)
{
    struct Case
    {
        int width, height, maximum, levels;
    };
    // Each level halves both sides, rounding down but not below 1, until both are 1. So 256 x 64
    // gives 9 levels, from 256 down to 1, and 3 x 5 gives three: 3 x 5, 1 x 2 and 1 x 1. A maximum
    // of zero or less leaves no levels.
    for (const Case& c : {Case{256, 64, 100, 9}, Case{256, 64, 3, 3}, Case{256, 64, 0, 0},
                          Case{256, 64, -2, 0}, Case{1, 1, 5, 1}, Case{3, 5, 10, 3}})
    {
        Pointer<Image> image(new Image(Image::RGBA8, c.width, c.height, c.maximum, "level.mif"));
        EXPECT_EQ(image->GetLevelCount(), c.levels) << c.width << "x" << c.height << " max " << c.maximum;
    }
    Pointer<Image> image(new Image(Image::RGB8, 256, 64, 100, nullptr));
    // The height reaches 1 at level 6 while the width needs two more levels, so the shorter side
    // stays at 1 for the rest.
    EXPECT_EQ(image->GetWidth(8), 1);
    EXPECT_EQ(image->GetHeight(6), 1);
    EXPECT_EQ(image->GetWidth(2), 64);
    EXPECT_TRUE(Image(Image::DXT5, 4, 4, 1, "c").IsCompressed());
    EXPECT_FALSE(Image(Image::Alpha8, 4, 4, 1, "a").IsCompressed());
}

TEST_F(ImageTextureTest, LevelLengthsAreEachLevelsOwnSizeInWholeBlocks)
{
    struct Case
    {
        int format, width, height;
        long long length;
    };
    // Plain formats take width x height x bytes per texel with no row padding: 5 x 3 x 3 = 45.
    // Compressed ones round each side up to whole 4 x 4 blocks, of 8 bytes for DXT1 and 16 for
    // DXT3 and DXT5, so DXT3 at 5 x 4 needs two blocks, 32 bytes. A length above 0x7FFFFFFF gives
    // -1, as does NoFormat; 65536 x 65536 x 4 is 2^34.
    for (const Case& c :
         {Case{Image::RGB8, 5, 3, 45}, Case{Image::RGBA8, 2, 2, 16}, Case{Image::Alpha8, 3, 1, 3},
          Case{Image::DXT1, 8, 8, 32}, Case{Image::DXT1, 2, 1, 8}, Case{Image::DXT3, 5, 4, 32},
          Case{Image::DXT5, 1, 1, 16}, Case{Image::NoFormat, 4, 4, -1}, Case{Image::RGBA8, 65536, 65536, -1},
          // Sizes whose bit count wraps 64 bits, and the last that fit.
          Case{Image::RGBA8, 1 << 30, 1 << 29, -1}, Case{Image::RGB8, 0x7FFFFFFF, 0x7FFFFFFF, -1},
          Case{Image::DXT5, 0x7FFFFFFF, 0x7FFFFFFF, -1}, Case{Image::Alpha8, 0x7FFFFFFF, 1, 0x7FFFFFFF},
          Case{Image::RGBA8, 0x1FFFFFFF, 1, 0x7FFFFFFC}, Case{Image::RGBA8, 0x20000000, 1, -1}})
        EXPECT_EQ(Image::GetLevelLength(c.format, c.width, c.height), c.length) << c.format << " " << c.width;

    Pointer<Image> image(new Image(Image::DXT1, 16, 4, 10, "blocks.mif"));
    // 16 x 4 texels are four blocks of 8 bytes.
    EXPECT_EQ(image->GetLevelLength(0), 32);
    EXPECT_EQ(image->GetLevelLength(2), 8); // 4 x 1 texels, one block
    EXPECT_EQ(image->GetLevelLength(4), 8);
}

TEST_F(ImageTextureTest, UnnamedImagesGetDistinctCountedNames)
{
    Pointer<Image> first(new Image(Image::RGB8, 4, 4, 1, nullptr));
    Pointer<Image> second(new Image(Image::RGB8, 4, 4, 1, nullptr));
    unsigned a = 0, b = 0;
    ASSERT_EQ(std::sscanf(first->GetName().GetText(), "image%u.mif", &a), 1);
    ASSERT_EQ(std::sscanf(second->GetName().GetText(), "image%u.mif", &b), 1);
    // The counter moves by one per unnamed image, so no other unnamed image may be created between
    // these two.
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(Image(Image::RGB8, 4, 4, 1, "named.mif").GetName(), String("named.mif"));
}

TEST_F(ImageTextureTest, LevelDataIsTakenOnlyForExistingLevels)
{
    // 4 x 4 halves to 2 x 2 and 1 x 1, so the valid levels are 0 to 2.
    Pointer<Image> image(new Image(Image::Alpha8, 4, 4, 3, "a.mif"));
    // The image refuses this buffer twice and so never owns it; that is why the same pointer can
    // be offered again and is freed by the test.
    std::uint8_t* outside = Filled(4, 1);
    image->SetLevelData(3, outside); // equal to the level count: ignored
    image->SetLevelData(-1, outside);
    EXPECT_EQ(image->GetLevelData(2), nullptr);
    SystemCalls::Deallocate(outside);
    // Level 1 is 2 x 2 texels of one byte, hence 4 bytes.
    image->SetLevelData(1, Filled(4, 2));
    image->SetLevelData(1, Filled(4, 3)); // frees the first buffer
    EXPECT_EQ(image->GetLevelData(1)[3], 3);
}

TEST_F(ImageTextureTest, AbsentLevelsStayAbsentThroughAStream)
{
    // The four levels are 8 x 8, 4 x 4, 2 x 2 and 1 x 1. The first takes 32 bytes and each of the
    // others one block of 8.
    Pointer<Image> image(new Image(Image::DXT1, 8, 8, 10, "stream.mif"));
    ASSERT_EQ(image->GetLevelCount(), 4);
    image->SetLevelData(0, Filled(32, 0xA0));
    image->SetLevelData(2, Filled(8, 0xA2));
    // The size depends on which levels are present, so comparing it after loading also shows that
    // no absent level gained data.
    const int size = image->GetStreamSize(StreamFormatVersion::Current());
    Pointer<Image> loaded = RoundTrip(image.Get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetFormat(), Image::DXT1);
    ASSERT_EQ(loaded->GetLevelCount(), 4);
    EXPECT_EQ(loaded->GetLevelData(1), nullptr);
    EXPECT_EQ(loaded->GetLevelData(3), nullptr);
    ASSERT_NE(loaded->GetLevelData(2), nullptr);
    EXPECT_EQ(std::memcmp(loaded->GetLevelData(0), image->GetLevelData(0), 32), 0);
    EXPECT_EQ(std::memcmp(loaded->GetLevelData(2), image->GetLevelData(2), 8), 0);
    EXPECT_EQ(loaded->GetStreamSize(StreamFormatVersion::Current()), size);
}

TEST_F(ImageTextureTest, ImageRecordsThatCannotBeHeldFailTheLoad)
{
    Pointer<Image> image(new Image(Image::RGBA8, 4, 4, 3, "bad.mif"));
    // The record now ends with four integers (16 bytes), one presence byte for each of the 3
    // levels, and the 64 bytes of level 0. Counting back 83 bytes from its end finds the format
    // field whatever the length of the SceneObject part.
    image->SetLevelData(0, Filled(64, 7));
    const std::string bytes = SaveRoots({image});
    const std::string record = RecordOf(image);
    const std::size_t at = bytes.find(record);
    ASSERT_NE(at, std::string::npos);
    // format, width, height, level count follow the SceneObject part.
    const std::size_t fields = at + record.size() - (16 + 3 + 64);
    // Finding the level count of 3 in the fourth integer proves the offset before anything is
    // overwritten.
    ASSERT_EQ(ReadAt<std::int32_t>(bytes, fields + 12), 3);
    struct Case
    {
        // Index of the integer to damage: 0 format, 1 width, 2 height, 3 level count.
        int field;
        std::int32_t value;
    };
    // A 4 x 4 image has at most 3 levels, so a count of 4 is already refused. The largest width
    // makes level 0 longer than a length can express.
    for (const Case& c : {Case{3, 4}, Case{3, -1}, Case{0, 9}, Case{0, -1}, Case{1, 0}, Case{1, -4},
                          Case{3, 100000}, Case{1, 0x7FFFFFFF}})
    {
        // Each case starts from the intact bytes, so a single field is wrong at a time.
        std::string damaged = bytes;
        WriteAt<std::int32_t>(damaged, fields + 4 * c.field, c.value);
        EXPECT_TRUE(LoadRoots(damaged).empty()) << c.field << " " << c.value;
    }
    // A level whose bytes are cut short.
    EXPECT_TRUE(LoadRoots(bytes.substr(0, bytes.size() - 10)).empty());
    // The intact stream still loads, so the refusals above come from the damage.
    EXPECT_EQ(LoadRoots(bytes).size(), 1u);

    // One absent level of a size whose length wraps 64 bits (2^30 x 2^29 x 32 bits).
    Pointer<Image> empty(new Image(Image::RGBA8, 4, 4, 1, "huge.mif"));
    // An absent level has no bytes that could run short, so the load can fail here on the
    // dimensions alone. Its record ends with the four integers and a single presence byte, 17
    // bytes in all.
    const std::string emptyBytes = SaveRoots({empty});
    const std::string emptyRecord = RecordOf(empty);
    const std::size_t emptyAt = emptyBytes.find(emptyRecord);
    ASSERT_NE(emptyAt, std::string::npos);
    const std::size_t emptyFields = emptyAt + emptyRecord.size() - (16 + 1);
    ASSERT_EQ(ReadAt<std::int32_t>(emptyBytes, emptyFields + 12), 1);
    std::string huge = emptyBytes;
    WriteAt<std::int32_t>(huge, emptyFields + 4, 1 << 30);
    WriteAt<std::int32_t>(huge, emptyFields + 8, 1 << 29);
    EXPECT_TRUE(LoadRoots(huge).empty());
    EXPECT_EQ(LoadRoots(emptyBytes).size(), 1u);
}

TEST_F(ImageTextureTest, TextureDefaultsAndRoundTrip)
{
    Pointer<Image> image(new Image(Image::RGB8, 2, 2, 1, "t.mif"));
    Pointer<Texture> texture(new Texture(image));
    EXPECT_EQ(texture->GetCorrection(), 1);
    EXPECT_EQ(texture->GetWrapS(), 3);
    EXPECT_EQ(texture->GetMinificationFilter(), 5);
    EXPECT_FALSE(texture->HasBorderColor());
    EXPECT_EQ(texture->GetRenderTargetIndex(), -1);
    // One reference is held by the test and one by the texture.
    EXPECT_EQ(image->GetReferences(), 2);

    // Opaque black is a border colour like any other and must not be mistaken for none.
    texture->SetBorderColor(ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(texture->HasBorderColor());
    texture->SetCombine(Texture::CombineScaleAlpha, 2);
    texture->SetLevelOfDetailBias(-0.5f);
    texture->SetApplyMode(5);
    // The round trip follows the link to the image too, which is then recognised by its name.
    Pointer<Texture> loaded = RoundTrip(texture.Get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetCombine(Texture::CombineScaleAlpha), 2);
    EXPECT_EQ(loaded->GetLevelOfDetailBias(), -0.5f);
    EXPECT_EQ(loaded->GetApplyMode(), 5);
    EXPECT_EQ(loaded->GetBorderColor().a, 1.0f);
    ASSERT_NE(loaded->GetImage(), nullptr);
    EXPECT_EQ(loaded->GetImage()->GetName(), String("t.mif"));

    Pointer<DepthTexture> depth(new DepthTexture);
    EXPECT_TRUE(depth->IsKindOf(Texture::ClassType()));
    EXPECT_EQ(depth->GetApplyMode(), 2);
    EXPECT_EQ(depth->GetSize(), 512);
    depth->SetSize(1024);
    depth->SetSecondValue(7);
    Pointer<DepthTexture> loadedDepth = RoundTrip(depth.Get());
    ASSERT_NE(loadedDepth, nullptr);
    EXPECT_EQ(loadedDepth->GetSize(), 1024);
    EXPECT_EQ(loadedDepth->GetSecondValue(), 7);
}

TEST_F(ImageTextureTest, OldStreamsCarryNoBias)
{
    struct Case
    {
        const char* version;
        bool withBias;
        float bias;
    };
    // 1.00 has no bias; 1.01 already does (neither has a schema, both the
    // extra word of the Object part).
    for (const Case& c : {Case{"1.00", false, 0.0f}, Case{"1.01", true, 1.5f}})
    {
        // Both versions go through the same writer; the version text and the bias are what differ.
        std::vector<Pointer<Object>> roots = LoadRoots(OldTextureStream(c.version, c.withBias));
        ASSERT_EQ(roots.size(), 1u) << c.version;
        auto* texture = static_cast<Texture*>(roots[0].Get());
        // Without a bias in the stream the texture has to end up with 0.
        EXPECT_EQ(texture->GetLevelOfDetailBias(), c.bias);
        EXPECT_EQ(texture->GetApplyMode(), 2);
        EXPECT_EQ(texture->GetMinificationFilter(), 3);
    }
    // A 1.00 stream read as if it had the bias runs short.
    EXPECT_TRUE(LoadRoots(OldTextureStream("1.01", false)).empty());
    EXPECT_FALSE(Texture::StreamsBias(StreamFormatVersion(0, 0)));
    EXPECT_TRUE(Texture::StreamsBias(StreamFormatVersion(2, 0)));
}

TEST_F(ImageTextureTest, TextureBoundToTwoRenderersIsReleasedOnBoth)
{
    RecordingRenderer first, second;
    TextureManager firstManager, secondManager;
    firstManager.Initialize(&first);
    secondManager.Initialize(&second);
    first.SetTextureManager(&firstManager);
    second.SetTextureManager(&secondManager);

    Pointer<Image> image(new Image(Image::RGB8, 2, 2, 1, "shared.mif"));
    Pointer<Texture> texture(new Texture(image));
    Pointer<Texture> other(new Texture);
    // Binding another texture first puts the shared one in slot 1 of the first manager but slot 0
    // of the second, so a mixed-up renderer would show.
    firstManager.Bind(other);
    firstManager.Bind(texture);
    firstManager.Bind(texture); // bound already
    secondManager.Bind(texture);
    // One binding per renderer: the repeated Bind above added none.
    ASSERT_EQ(texture->GetRendererBindings().GetQuantity(), 2);
    // Starts at -1, which is no slot, so an id that was not written would be noticed.
    std::int32_t slot = -1;
    texture->GetRendererBindings().GetResourceId(&first, 4, &slot);
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(firstManager.GetEntry(1)->texture, texture.Get());

    // The preparation step makes the device textures of images in memory.
    first.nextTexture.Set(4, "dev");
    second.nextTexture.Set(4, "dx9");
    firstManager.LoadTexture();
    secondManager.LoadTexture();
    EXPECT_FALSE(firstManager.GetEntry(1)->deviceTexture.IsEmpty());
    EXPECT_TRUE(firstManager.GetEntry(0)->uploaded); // no image: uploaded as a bare texture
    first.calls.clear();
    second.calls.clear();

    // Drops the last reference. The managers hold none of their own, so the texture goes away here
    // and its entries vanish from both.
    texture = nullptr;
    EXPECT_EQ(firstManager.GetEntry(1), nullptr);
    EXPECT_EQ(secondManager.GetEntry(0), nullptr);
    auto releases = [](const RecordingRenderer& renderer)
    {
        return std::count_if(renderer.calls.begin(), renderer.calls.end(),
                             [](const std::string& call) { return call.rfind("ReleaseTexture", 0) == 0; });
    };
    EXPECT_EQ(releases(first), 1);
    EXPECT_EQ(releases(second), 1);
    // The other texture is still referenced and keeps its slot.
    EXPECT_NE(firstManager.GetEntry(0), nullptr);

    // A freed slot stays null; the next texture is appended.
    Pointer<Texture> third(new Texture);
    firstManager.Bind(third);
    third->GetRendererBindings().GetResourceId(&first, 4, &slot);
    EXPECT_EQ(slot, 2);
    EXPECT_EQ(firstManager.GetTexture(1), nullptr);
    EXPECT_EQ(firstManager.GetTexture(2), third.Get());
    firstManager.Bind(nullptr); // refused with an error line
    // Locals are destroyed in reverse order, managers before renderers. Detaching first leaves no
    // renderer pointing at a manager that is gone.
    first.SetTextureManager(nullptr);
    second.SetTextureManager(nullptr);
    // These two textures are still bound, so they are released by hand while the manager exists.
    firstManager.Release(third);
    firstManager.Release(other);
}

TEST_F(ImageTextureTest, MipmapsToOmitFollowTheQuality)
{
    Pointer<FileImageDefinition> definition(new FileImageDefinition(String("snow.tga"), String("")));
    EXPECT_EQ(definition->GetMipmapsToOmit(1), 0); // empty list
    // The list now reads 0, 2. Quality 1 takes the first entry and 2 the second; higher values
    // stay on the last, so 5 also gives 2. Quality 0 gives 0.
    definition->GetMipmapsToOmit().Append(0);
    definition->GetMipmapsToOmit().Append(2);
    struct Case
    {
        int quality, omitted;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 2}, Case{3, 2}, Case{5, 2}})
        EXPECT_EQ(definition->GetMipmapsToOmit(c.quality), c.omitted) << c.quality;

    Pointer<FileImageDefinition> loaded = RoundTrip(definition.Get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetImageFile(), String("snow.tga"));
    // Quality 2 is asked because an empty list would answer 0, so a 2 shows that the list was
    // loaded.
    EXPECT_EQ(loaded->GetMipmapsToOmit(2), 2);
}

} // namespace
