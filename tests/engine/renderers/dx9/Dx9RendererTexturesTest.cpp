/*
 * Checks how the Direct3D 9 renderer turns engine images into device textures and sets the texture
 * stages that draw with them. The fixture builds a renderer on a recording device; a test loads an
 * image through it and files the returned id with a mapped texture manager, so that enabling the
 * texture can find it. The outcome is read back from stage states, surface bytes, log lines or
 * recorded calls. Tests that need smaller device limits set them first and then build a renderer
 * of their own. The stage record tests use no device and compare the translated combine settings
 * directly.
 */
#include "Dx9TestSupport.h"

#include "compat/d3d9/D3dDxtBlocks.h"
#include "compat/d3d9/MemorySurface.h"
#include "compat/d3d9/MemoryTexture.h"
#include "engine/effects/texturemap/AlphaSpotEffect.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/renderers/dx9/Dx9TextureStage.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/render/RenderTarget.h"
#include "engine/scene/texture/Image.h"
#include "engine/scene/texture/Texture.h"

#include <cstring>
#include <map>
#include <vector>

using namespace Fm3;

namespace
{

// A texture manager that answers the device texture a test gave it.
class MappedTextureManager : public TextureManager
{
public:
    // Filled by Upload. A texture that was not uploaded has no entry, and GetResourceId then
    // answers zeros.
    std::map<Texture*, RendererResourceId> ids;

    void GetResourceId(Texture* texture, int size, void* out) override
    {
        // Clearing the whole buffer first gives an unknown texture a zero id, and leaves no stale
        // bytes behind the id when the caller's buffer is longer than 8 bytes.
        std::memset(out, 0, static_cast<std::size_t>(size));
        const auto found = ids.find(texture);
        // The copy is capped at 8 bytes and at the caller's size: a size of 4 copies 4 bytes, a
        // size of 16 copies 8 and leaves the rest zero.
        if (found != ids.end())
            found->second.CopyTo(size < 8 ? size : 8, out);
    }
};

// Owns the renderer and keeps a list of what was loaded through it, so a test that goes through
// Upload need not release its textures itself.
class Dx9TexturesTest : public Dx9Testing::Dx9Test
{
protected:
    void SetUp() override
    {
        Dx9Test::SetUp();
        // The limits are written before the renderer is built, so 2048 x 2048 holds from its first
        // use of the device.
        recording->caps.MaxTextureWidth = 2048;
        recording->caps.MaxTextureHeight = 2048;
        manager = new MappedTextureManager;
        renderer = std::make_unique<Dx9Testing::TestDx9Renderer>(&window, Settings(false), 800, 600, manager, true);
        ASSERT_TRUE(renderer->IsDeviceReady());
    }
    void TearDown() override
    {
        // The ids are released while the renderer still exists, since the release goes through it.
        // The binding is a reference, so ReleaseTexture works on the stored id and not on a copy.
        for (auto& [texture, id] : loaded)
            renderer->ReleaseTexture(&id);
        // The renderer was built on the window and the recording device of the base fixture, so it
        // has to go before the base tears down.
        renderer.reset();
        Dx9Test::TearDown();
    }

    // An image whose every level holds bytes counting up from the seed.
    static Pointer<Image> Counting(int format, int width, int height, int levels, int seed = 0)
    {
        // The bytes wrap at 256. Steps of 7 give 0, 7, 14, 21 for the first texel with seed 0, so
        // its channels differ and a swapped channel shows up. The count starts again from the seed
        // at each level.
        Pointer<Image> image(new Image(format, width, height, levels, "counting"));
        for (int level = 0; level < image->GetLevelCount(); ++level)
        {
            // A level gets a buffer of exactly GetLevelLength bytes, which must be set before
            // GetLevelData can be filled. The test does not free it after handing it over.
            image->SetLevelData(level, static_cast<std::uint8_t*>(SystemCalls::Allocate(
                                           static_cast<std::size_t>(image->GetLevelLength(level)))));
            std::uint8_t* data = image->GetLevelData(level);
            for (int i = 0; i < image->GetLevelLength(level); ++i)
                data[i] = static_cast<std::uint8_t>(seed + i * 7);
        }
        return image;
    }

    // Loads the image and files the id twice: in the manager, where a later EnableTexture gets it,
    // and in the list that TearDown releases. Uploading one texture twice replaces the manager's
    // entry, while the list keeps both ids, so both are released. Returns the device texture
    // behind the id for inspection.
    MemoryTexture* Upload(Texture* texture, Image* image)
    {
        RendererResourceId id = renderer->LoadTexture(texture, image, 0);
        manager->ids[texture] = id;
        loaded.emplace_back(texture, id);
        return Dx9ObjectOf<MemoryTexture>(id);
    }

    // An effect of the textures, each uploaded from a small RGBA image (or
    // the image given).
    Pointer<Effect> EffectOf(const std::vector<Texture*>& textures, Image* image = nullptr)
    {
        // The position of a texture in the vector becomes its index in the effect, which is the
        // second argument the tests pass to EnableTexture.
        Pointer<Effect> effect(new Effect);
        for (Texture* texture : textures)
        {
            // Made even when an image was passed in; it is then simply dropped at the end of the
            // pass.
            Pointer<Image> own = Counting(Image::RGBA8, 8, 4, 1);
            Upload(texture, image ? image : own.Get());
            effect->AppendTexture(texture);
        }
        return effect;
    }

    DWORD Stage(DWORD unit, D3DTEXTURESTAGESTATETYPE type) { return Device().TextureStageState(unit, type); }

    // A plain pointer kept for adding ids. The fixture does not delete it and does not use it
    // after the renderer is reset.
    MappedTextureManager* manager = nullptr;
    std::unique_ptr<Dx9Testing::TestDx9Renderer> renderer;
    // One entry per Upload. Textures loaded by calling LoadTexture directly are not in here and
    // must be released by their test.
    std::vector<std::pair<Texture*, RendererResourceId>> loaded;
};

// The width of 4096 is over the limit of 2048, so one level is skipped: 4096 x 1024 becomes 2048 x
// 512, and two of the three levels remain. The height of 1024 fits by itself, which is why no
// height warning may appear.
TEST_F(Dx9TexturesTest, ImageLargerThanTheDeviceIsShrunkAndTheWarningNamesTheCount)
{
    Pointer<Image> image = Counting(Image::RGB8, 4096, 1024, 3);
    ASSERT_EQ(image->GetLevelCount(), 3);
    Pointer<Texture> texture(new Texture(image));
    MemoryTexture* made = Upload(texture, image);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetLevelCount(), 2u);
    EXPECT_EQ(made->GetLevel(0)->GetWidth(), 2048u);
    EXPECT_EQ(made->GetLevel(0)->GetHeight(), 512u);
    EXPECT_EQ(made->GetLevel(0)->GetFormat(), D3DFMT_R8G8B8);
    EXPECT_TRUE(Logged("Warning: texture width > graphics card capabilities, shrinking by 1 miplevels"));
    EXPECT_FALSE(Logged("Warning: texture height"));
    EXPECT_EQ(renderer->GetTextureCount(), 1);
    // Level 0 of the texture is level 1 of the image, blue and red swapped.
    const std::uint8_t* source = image->GetLevelData(1);
    const std::uint8_t* target = made->GetLevel(0)->GetBytes();
    EXPECT_EQ(target[0], source[2]);
    EXPECT_EQ(target[1], source[1]);
    EXPECT_EQ(target[2], source[0]);
}

// Here the image has no second level to fall back on, so the level of 2048 x 512 has to be
// computed by averaging blocks of 2 x 2 texels.
TEST_F(Dx9TexturesTest, OneLevelImageLargerThanTheDeviceGivesAHalvedTexture)
{
    Pointer<Image> image(new Image(Image::RGBA8, 4096, 1024, 1, "one level"));
    ASSERT_EQ(image->GetLevelCount(), 1);
    image->SetLevelData(
        0, static_cast<std::uint8_t*>(SystemCalls::Allocate(static_cast<std::size_t>(image->GetLevelLength(0)))));
    std::uint8_t* data = image->GetLevelData(0);
    std::memset(data, 0, static_cast<std::size_t>(image->GetLevelLength(0)));
    // The 2 x 2 block of the first texel: red 10, 20, 30, 40 -> mean 25.
    const std::uint8_t reds[4] = {10, 20, 30, 40};
    // Texel indices of the block in an image 4096 wide: 0 and 1 lie in the first row, 4096 and
    // 4097 directly below them. Times 4 they become byte offsets.
    const int at[4] = {0, 1, 4096, 4097};
    for (int i = 0; i < 4; ++i)
    {
        data[at[i] * 4 + 0] = reds[i];
        data[at[i] * 4 + 3] = 200;
    }
    Pointer<Texture> texture(new Texture(image));
    MemoryTexture* made = Upload(texture, image);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetLevelCount(), 1u);
    MemorySurface* level = made->GetLevel(0);
    EXPECT_EQ(level->GetWidth(), 2048u);
    EXPECT_EQ(level->GetHeight(), 512u);
    const std::uint8_t* texel = level->GetBytes();
    // The device keeps the bytes as blue, green, red, alpha, so the red written at byte 0 of the
    // image is found at byte 2.
    EXPECT_EQ(texel[2], 25); // red
    EXPECT_EQ(texel[0], 0);  // blue
    // The four alphas are equal, so their mean is 200 again.
    EXPECT_EQ(texel[3], 200);
    // The first texel still has its own red of 10, which shows that the halving did not write over
    // the source image.
    EXPECT_EQ(data[0], 10);
}

// A width of 8 against a limit of 2 takes two halvings. The second must start from the 4 x 1
// result of the first, because the image itself has one level.
TEST_F(Dx9TexturesTest, MissingLevelIsHalvedAgainFromTheLastMadeOne)
{
    recording->caps.MaxTextureWidth = 2;
    recording->caps.MaxTextureHeight = 2;
    // The fixture's renderer was built while the limits were 2048, so the test builds another one
    // after lowering them to 2.
    auto small = std::make_unique<Dx9Testing::TestDx9Renderer>(&window, Settings(false), 800, 600,
                                                               new MappedTextureManager, true);
    Pointer<Image> image(new Image(Image::RGBA8, 8, 2, 1, "small"));
    // 64 bytes are 8 x 2 texels of 4 bytes.
    image->SetLevelData(0, static_cast<std::uint8_t*>(SystemCalls::Allocate(64)));
    std::uint8_t* data = image->GetLevelData(0);
    std::memset(data, 0, 64);
    for (int x = 0; x < 8; ++x)
    {
        // Upper row 0, 4, 8, 12 and so on, lower row 2, 6, 10, 14. The first block is 0, 4, 2, 6
        // with mean 3, the second 8, 12, 10, 14 with mean 11. The next halving has a single row
        // left and averages pairs: (3 + 11) / 2 = 7 and (19 + 27) / 2 = 23.
        data[x * 4] = static_cast<std::uint8_t>(4 * x);
        data[(8 + x) * 4] = static_cast<std::uint8_t>(4 * x + 2);
    }
    Pointer<Texture> texture(new Texture(image));
    RendererResourceId id = small->LoadTexture(texture, image, 0);
    auto* made = Dx9ObjectOf<MemoryTexture>(id);
    ASSERT_NE(made, nullptr);
    MemorySurface* level = made->GetLevel(0);
    ASSERT_EQ(level->GetWidth(), 2u);
    ASSERT_EQ(level->GetHeight(), 1u);
    // 8 x 2 -> 4 x 1 (3, 11, 19, 27) -> 2 x 1 (7, 23).
    EXPECT_EQ(level->GetBytes()[2], 7);
    // Byte 6 is the red of the second texel: 4 bytes on, plus 2.
    EXPECT_EQ(level->GetBytes()[6], 23);
    // The second source texel keeps its red of 4 x 1, so neither halving touched the image.
    EXPECT_EQ(data[4], 4);
    // This id belongs to the local renderer and is unknown to TearDown, so it is released here,
    // before that renderer goes out of scope.
    small->ReleaseTexture(&id);
}

TEST_F(Dx9TexturesTest, MissingLevelOfACompressedImageIsHalvedToo)
{
    // One level of 8 x 4 DXT1 (two blocks): the left block red, the right
    // one blue, on a device of 4 x 4 texels. The level the texture gets is
    // the halved image: red on its left half, blue on its right.
    recording->caps.MaxTextureWidth = 4;
    recording->caps.MaxTextureHeight = 4;
    auto small = std::make_unique<Dx9Testing::TestDx9Renderer>(&window, Settings(false), 800, 600,
                                                               new MappedTextureManager, true);
    Pointer<Image> image(new Image(Image::DXT1, 8, 4, 1, "compressed"));
    // Two blocks of 4 x 4 texels at 8 bytes each.
    ASSERT_EQ(image->GetLevelLength(0), 16);
    image->SetLevelData(0, static_cast<std::uint8_t*>(SystemCalls::Allocate(16)));
    const std::uint8_t blocks[16] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0, 0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0};
    std::memcpy(image->GetLevelData(0), blocks, sizeof blocks);
    Pointer<Texture> texture(new Texture(image));
    RendererResourceId id = small->LoadTexture(texture, image, 0);
    auto* made = Dx9ObjectOf<MemoryTexture>(id);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->GetLevelCount(), 1u);
    MemorySurface* level = made->GetLevel(0);
    ASSERT_EQ(level->GetWidth(), 4u);
    // Half of 8 x 4 is 4 x 2. The level is lower than a block but still takes up one whole block
    // of 8 bytes.
    ASSERT_EQ(level->GetHeight(), 2u);
    ASSERT_EQ(level->GetFormat(), D3DFMT_DXT1);
    std::uint8_t pixels[64];
    // Decoding gives the full block, 16 texels of 4 bytes, hence the 64 bytes. Just the first two
    // rows belong to the level, so the loop below stops there.
    D3dDxtBlocks::Decode(D3DFMT_DXT1, level->GetBytes(), pixels);
    for (int row = 0; row < 2; ++row)
    {
        for (int x = 0; x < 4; ++x)
        {
            const std::uint8_t* p = pixels + (row * 4 + x) * 4;
            EXPECT_EQ(p[0], x < 2 ? 255 : 0) << x;
            EXPECT_EQ(p[2], x < 2 ? 0 : 255) << x;
            EXPECT_EQ(p[3], 255);
        }
    }
    // The image keeps its blocks.
    EXPECT_EQ(std::memcmp(image->GetLevelData(0), blocks, sizeof blocks), 0);
    small->ReleaseTexture(&id);
}

TEST_F(Dx9TexturesTest, CompressedLevelNarrowerThanABlockIsReadByBlockRows)
{
    // 2 x 8 texels of DXT1: two rows of one block each, 8 bytes apart.
    Pointer<Image> image(new Image(Image::DXT1, 2, 8, 1, "narrow"));
    // The width of 2 rounds up to one block and the height of 8 makes two block rows, so 2 x 8 =
    // 16 bytes.
    ASSERT_EQ(image->GetLevelLength(0), 16);
    image->SetLevelData(0, static_cast<std::uint8_t*>(SystemCalls::Allocate(16)));
    // Sixteen different values, so a block row that is read twice or from the wrong offset changes
    // the comparison.
    for (int i = 0; i < 16; ++i)
        image->GetLevelData(0)[i] = static_cast<std::uint8_t>(0x30 + i);
    Pointer<Texture> texture(new Texture(image));
    MemoryTexture* made = Upload(texture, image);
    ASSERT_NE(made, nullptr);
    MemorySurface* level = made->GetLevel(0);
    // The pitch counts bytes per row of blocks. Dividing the width of 2 by 4 without rounding up
    // would give 0 and no step from one block row to the next.
    ASSERT_EQ(level->GetPitch(), 8);
    EXPECT_EQ(std::memcmp(level->GetBytes(), image->GetLevelData(0), 16), 0);
}

// Loading swaps red and blue for the device, and this must not happen inside the image's own
// buffer. The bytes are therefore copied before the load and compared afterwards, level by level.
TEST_F(Dx9TexturesTest, PlainImagesKeepTheirBytesAndReleaseCountsDown)
{
    for (int format : {static_cast<int>(Image::RGB8), static_cast<int>(Image::RGBA8)})
    {
        SCOPED_TRACE(format);
        Pointer<Image> image = Counting(format, 16, 8, 2, 3);
        std::vector<std::vector<std::uint8_t>> before;
        for (int level = 0; level < image->GetLevelCount(); ++level)
            before.emplace_back(image->GetLevelData(level), image->GetLevelData(level) + image->GetLevelLength(level));
        Pointer<Texture> texture(new Texture(image));
        // Loaded directly and not through Upload, because the test releases the texture itself and
        // TearDown would otherwise release it a second time.
        RendererResourceId id = renderer->LoadTexture(texture, image, 0);
        for (int level = 0; level < image->GetLevelCount(); ++level)
            EXPECT_EQ(std::memcmp(before[static_cast<std::size_t>(level)].data(), image->GetLevelData(level),
                                  before[static_cast<std::size_t>(level)].size()),
                      0);
        // The count is 1 in the second pass as well, since the first pass brought it back to 0.
        EXPECT_EQ(renderer->GetTextureCount(), 1);
        renderer->ReleaseTexture(&id);
        // The release clears the id through the pointer it was given, so the id no longer leads to
        // a device texture.
        EXPECT_EQ(Dx9ObjectOf<IDirect3DTexture9>(id), nullptr);
        EXPECT_EQ(renderer->GetTextureCount(), 0);
    }
}

// An image with alpha alone has no colour to multiply by. The colour channel therefore selects the
// current value unchanged, while alpha is still the product of texture and current.
TEST_F(Dx9TexturesTest, AlphaOnlyTextureInModulateModePassesTheColourThrough)
{
    Pointer<Image> image = Counting(Image::Alpha8, 8, 8, 1);
    Pointer<Texture> texture(new Texture(image));
    texture->SetApplyMode(2);
    Pointer<Effect> effect = EffectOf({texture}, image);
    renderer->EnableTexture(0, 0, effect);
    EXPECT_EQ(Stage(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_SELECTARG1));
    EXPECT_EQ(Stage(0, D3DTSS_COLORARG1), D3DTA_CURRENT);
    EXPECT_EQ(Stage(0, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(Stage(0, D3DTSS_ALPHAARG1), D3DTA_TEXTURE);
    EXPECT_EQ(Stage(0, D3DTSS_ALPHAARG2), D3DTA_CURRENT);
    EXPECT_NE(Device().Texture(0), nullptr);
    // Disabling has to undo both halves of the enabling: the stage operation and the texture bound
    // to the unit.
    renderer->DisableTexture(0, 0, effect);
    EXPECT_EQ(Stage(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
    EXPECT_EQ(Device().Texture(0), nullptr);
}

// The device has one texture factor for all its stages, so two blend colours cannot hold at once.
// Red from the first texture stays (0xFFFF0000 as alpha, red, green, blue), and the second stage
// blends with it too, although its own texture asks for blue.
TEST_F(Dx9TexturesTest, TextureFactorHoldsTheFirstBlendColourOfADraw)
{
    Pointer<Texture> first(new Texture);
    Pointer<Texture> second(new Texture);
    first->SetApplyMode(3);
    second->SetApplyMode(3);
    first->SetBlendColor(ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f));
    second->SetBlendColor(ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f));
    Pointer<Effect> effect = EffectOf({first, second});
    renderer->EnableTexture(0, 0, effect);
    renderer->EnableTexture(1, 1, effect);
    EXPECT_EQ(Device().RenderState(D3DRS_TEXTUREFACTOR), 0xFFFF0000u);
    EXPECT_EQ(Stage(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_LERP));
    // In a lerp, argument 0 is the weight: the texture decides how much of the factor in argument
    // 1 replaces argument 2.
    EXPECT_EQ(Stage(1, D3DTSS_COLORARG0), D3DTA_TEXTURE);
    EXPECT_EQ(Stage(1, D3DTSS_COLORARG1), D3DTA_TFACTOR);
}

TEST_F(Dx9TexturesTest, BorderColourOnlyForTheBorderWrap)
{
    struct Case
    {
        int s;
        int t;
        bool border;
    };
    // Wrap value 2 is the border. It counts in either direction: the second case has it in t alone
    // and still needs the colour.
    const Case cases[] = {{2, 0, true}, {1, 2, true}, {0, 1, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.s * 10 + c.t);
        Pointer<Texture> texture(new Texture);
        texture->SetWrap(c.s, c.t);
        texture->SetBorderColor(ColorRGBA(0.0f, 1.0f, 0.0f, 0.0f));
        Pointer<Effect> effect = EffectOf({texture});
        // Clears the calls made by the upload and by earlier cases, so that the count below covers
        // this one EnableTexture.
        recording->calls.clear();
        renderer->EnableTexture(0, 0, effect);
        // Sampler 0, state 4, which is D3DSAMP_BORDERCOLOR. The space at the end keeps the 4 from
        // matching the start of a longer number.
        EXPECT_EQ(recording->Count("SetSamplerState 0 4 "), c.border ? 1 : 0);
        if (c.border)
        {
            // Full green with an alpha of 0, packed as alpha, red, green, blue.
            EXPECT_EQ(Device().SamplerState(0, D3DSAMP_BORDERCOLOR), 0x0000FF00u);
        }
        EXPECT_EQ(Device().SamplerState(0, D3DSAMP_ADDRESSU),
                  static_cast<DWORD>(c.s == 2 ? D3DTADDRESS_BORDER : (c.s == 1 ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP)));
    }
}

// Checks the translation of a combine function, scale, sources and operands into one device
// operation with up to three arguments. The three sources do not keep their order: the first goes
// to argument 1, the second to argument 2 and the third to argument 0, where the device's lerp
// expects its weight.
TEST(Dx9StageRecordTest, CombineTableGivesItsRecords)
{
    const int sources[3] = {0, 3, 2};
    const int operands[3] = {1, 2, 3};
    struct Case
    {
        int function;
        int scale;
        bool expressed;
        int count;
        DWORD operation;
    };
    // Scale 1 doubles and scale 2 quadruples. The device has both for modulate but just the
    // doubled form for the signed add, and neither for the plain add, so {2, 1} and {3, 2} cannot
    // be expressed. Function 8 is outside the table. Functions 6 and 7 share one operation.
    const Case cases[] = {
        {0, 0, true, 1, D3DTOP_SELECTARG1},  {1, 0, true, 2, D3DTOP_MODULATE},
        {2, 0, true, 2, D3DTOP_ADD},         {3, 0, true, 2, D3DTOP_ADDSIGNED},
        {4, 0, true, 2, D3DTOP_SUBTRACT},    {5, 0, true, 3, D3DTOP_LERP},
        {6, 0, true, 2, D3DTOP_DOTPRODUCT3}, {7, 0, true, 2, D3DTOP_DOTPRODUCT3},
        {1, 1, true, 2, D3DTOP_MODULATE2X},  {3, 1, true, 2, D3DTOP_ADDSIGNED2X},
        {1, 2, true, 2, D3DTOP_MODULATE4X},  {2, 1, false, 0, 0},
        {3, 2, false, 0, 0},                 {8, 0, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.function * 10 + c.scale);
        Dx9StageRecord record;
        EXPECT_EQ(Dx9StageRecord::FromCombine(c.function, c.scale, sources, operands, record), c.expressed);
        if (!c.expressed)
        {
            // A count of 0 marks a record that holds no operation, so its other fields are not
            // looked at.
            EXPECT_EQ(record.count, 0);
            continue;
        }
        EXPECT_EQ(record.count, c.count);
        EXPECT_EQ(record.operation, c.operation);
        // Operand 1 complements, operand 2 replicates alpha and operand 3 does both, as the three
        // argument checks show in turn. Arguments beyond the count are left unchecked.
        EXPECT_EQ(record.argument[1], D3DTA_TEXTURE | D3DTA_COMPLEMENT);
        if (c.count > 1)
        {
            EXPECT_EQ(record.argument[2], D3DTA_CURRENT | D3DTA_ALPHAREPLICATE);
        }
        if (c.count > 2)
        {
            EXPECT_EQ(record.argument[0], D3DTA_TFACTOR | D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE);
        }
    }
}

// Apply mode 5 takes its settings from the combine array. If one channel cannot be expressed, it
// selects the current value and the other channel keeps its operation. If neither can, both
// records come back with a count of 0.
TEST(Dx9StageRecordTest, ACombinationItCannotExpressPassesThatChannelThrough)
{
    int combine[Texture::CombineCount] = {};
    combine[Texture::CombineFunctionRGB] = 2;
    combine[Texture::CombineScaleRGB] = 2; // add x4: none
    combine[Texture::CombineFunctionAlpha] = 1;
    Dx9StageRecord colour;
    Dx9StageRecord alpha;
    Dx9StageRecord::FromApplyMode(5, combine, colour, alpha);
    EXPECT_EQ(colour.operation, static_cast<DWORD>(D3DTOP_SELECTARG1));
    EXPECT_EQ(colour.argument[1], D3DTA_CURRENT);
    EXPECT_EQ(alpha.operation, static_cast<DWORD>(D3DTOP_MODULATE));

    // The colour settings from above stay in place, so now an add x4 meets a subtract x4. The
    // records are reused as well, so the call has to reset the counts left by the first one.
    combine[Texture::CombineScaleAlpha] = 2;
    combine[Texture::CombineFunctionAlpha] = 4;
    Dx9StageRecord::FromApplyMode(5, combine, colour, alpha);
    EXPECT_EQ(colour.count, 0);
    EXPECT_EQ(alpha.count, 0);
}

TEST_F(Dx9TexturesTest, CoordinateGenerationSetsTheMatrixWithItsHalfTexelOffset)
{
    struct Case
    {
        int mode;
        DWORD index;
        DWORD flags;
    };
    // The low bits of the index name the coordinate set, here 1, and the high bits say what the
    // device generates the coordinates from. Modes 2 and 3 both start from the position; just mode
    // 2 has four components and the projective division.
    const Case cases[] = {
        {0, 1, D3DTTFF_DISABLE},
        {1, 1 | D3DTSS_TCI_CAMERASPACENORMAL, D3DTTFF_COUNT2},
        {2, 1 | D3DTSS_TCI_CAMERASPACEPOSITION, D3DTTFF_COUNT4 | D3DTTFF_PROJECTED},
        {3, 1 | D3DTSS_TCI_CAMERASPACEPOSITION, D3DTTFF_COUNT2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        Pointer<Texture> texture(new Texture);
        texture->SetCoordinateGeneration(c.mode);
        Pointer<Effect> effect(new Effect);
        Pointer<Image> image = Counting(Image::RGBA8, 8, 4, 1);
        Upload(texture, image);
        effect->AppendTexture(texture);
        // Appended a second time so that the effect has a texture at index 1, which is enabled
        // below.
        effect->AppendTexture(texture);
        renderer->EnableTexture(1, 1, effect);
        EXPECT_EQ(Stage(1, D3DTSS_TEXCOORDINDEX), c.index);
        EXPECT_EQ(Stage(1, D3DTSS_TEXTURETRANSFORMFLAGS), c.flags);
        const D3DMATRIX matrix = Device().Transform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + 1));
        if (c.mode == 1)
        {
            // Normals run from -1 to 1, so half of them plus 0.5 runs from 0 to 1. The half texel
            // comes on top: 0.5 / 8 + 0.5 = 0.5625 across and 0.5 / 4 + 0.5 = 0.625 down. The
            // offsets sit in row 3 because the device multiplies row vectors.
            EXPECT_EQ(matrix.m[0][0], 0.5f);
            EXPECT_EQ(matrix.m[1][1], 0.5f);
            EXPECT_EQ(matrix.m[3][0], 0.5f / 8.0f + 0.5f);
            EXPECT_EQ(matrix.m[3][1], 0.5f / 4.0f + 0.5f);
        }
    }
}

// The alpha spot's coordinates come from the world x and z round the
// camera, scaled by the spot: what the texture matrix makes of a place's
// camera-space position, whichever way the camera looks.
TEST_F(Dx9TexturesTest, TheAlphaSpotMapsTheWorldRoundTheCameraWithItsScale)
{
    Pointer<Image> image = Counting(Image::RGBA8, 8, 4, 1);
    Pointer<AlphaSpotEffect> spot(new AlphaSpotEffect(image, 0.01f, 0.02f, 0.03f));
    // The effect brings its own texture, so the upload has to use that one for the manager to find
    // it.
    Upload(spot->GetTexture(0), image);
    const Vector3f eye(30.0f, 5.0f, -40.0f);
    struct View
    {
        Vector3f right, up, direction;
    };
    // Looking down the slope, and turned aside and tilted down.
    Vector3f direction(0.5f, -0.5f, 0.7f);
    direction.Normalize();
    // The cross product of two unit vectors that are not perpendicular is shorter than 1, hence
    // the normalising. The up axis made from direction and right below needs none, since those two
    // are perpendicular.
    Vector3f right = Vector3f(0.0f, 1.0f, 0.0f).Cross(direction);
    right.Normalize();
    const View views[] = {{Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)},
                          {right, direction.Cross(right), direction}};
    for (const View& v : views)
    {
        Pointer<PerspectiveCamera> camera(new PerspectiveCamera);
        camera->SetFrustum(-0.5f, 0.5f, -0.4f, 0.4f, 1.0f, 500.0f);
        camera->SetLocation(eye);
        camera->SetAxes(v.right, v.up, v.direction);
        ASSERT_TRUE(renderer->SetCamera(camera));
        // The view is applied before the texture is enabled, because the texture matrix has to
        // undo this very view to get back to world axes.
        renderer->ApplyView();
        renderer->EnableTexture(1, 0, spot);
        EXPECT_EQ(Stage(1, D3DTSS_TEXCOORDINDEX), 1 | D3DTSS_TCI_CAMERASPACEPOSITION);
        EXPECT_EQ(Stage(1, D3DTSS_TEXTURETRANSFORMFLAGS), static_cast<DWORD>(D3DTTFF_COUNT2));
        const D3DMATRIX viewMatrix = Device().Transform(D3DTS_VIEW);
        const D3DMATRIX matrix = Device().Transform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + 1));
        for (const Vector3f& place : {Vector3f(30.0f, 0.0f, 10.0f), Vector3f(-20.0f, -15.0f, 0.0f)})
        {
            // Takes the place through the device's view matrix, as the generated camera-space
            // position would be. The last component stays 1, so that row 3 of the texture matrix
            // adds its offset.
            float position[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            const float world[4] = {place.x, place.y, place.z, 1.0f};
            for (int j = 0; j < 3; ++j)
            {
                for (int i = 0; i < 4; ++i)
                    position[j] += world[i] * viewMatrix.m[i][j];
            }
            float uv[2] = {0.0f, 0.0f};
            for (int j = 0; j < 2; ++j)
            {
                for (int i = 0; i < 4; ++i)
                    uv[j] += position[i] * matrix.m[i][j];
            }
            // The height of the place does not enter. For (30, 0, 10) the distances from the eye
            // are 0 and 50: u = 0.5 + 0.0625 = 0.5625 and v = 0.5 + 0.125 + 0.02 x 50 = 1.625. The
            // third scale, 0.03, plays no part in either.
            EXPECT_NEAR(uv[0], 0.5f + 0.5f / 8.0f + 0.01f * (place.x - eye.x), 1e-4f);
            EXPECT_NEAR(uv[1], 0.5f + 0.5f / 4.0f + 0.02f * (place.z - eye.z), 1e-4f);
        }
    }
}

TEST_F(Dx9TexturesTest, RenderTargetHooksCreateNothing)
{
    ASSERT_NE(RenderTargetCreateHook, nullptr);
    ASSERT_NE(RenderTargetDestroyHook, nullptr);
    // A usable size and a width of 0 both give null.
    EXPECT_EQ(RenderTargetCreateHook(RendererSettings(), 64, 64, renderer.get()), nullptr);
    EXPECT_EQ(RenderTargetCreateHook(RendererSettings(), 0, 64, renderer.get()), nullptr);
    RenderTargetDestroyHook(nullptr);
    // A static call, so the hooks are cleared while the fixture's renderer is still alive.
    Dx9Renderer::ClearRenderTargetHooks();
    EXPECT_EQ(RenderTargetCreateHook, nullptr);
    EXPECT_EQ(RenderTargetDestroyHook, nullptr);
}

} // namespace
