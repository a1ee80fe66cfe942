// The OpenGL renderer's textures on Mesa's software rasteriser, headless:
// uploads with their levels, depth textures, release, and the set-up and
// tear-down of texture units, the shadow map's casting pass included.

#include "GlCallRecorder.h"
#include "TestGlRenderer.h"

#include "RenderHarness.h"

#include "engine/effects/ShadowMapEffect.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/effect/LockableEffect.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/texture/DepthTexture.h"
#include "engine/scene/texture/Image.h"
#include "engine/scene/texture/Texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

using namespace Fm3;
using FmTest::TestGlRenderer;
using FmTest::TestSurface;

namespace
{

// An image whose levels all hold zero bytes.
Image* MakeImage(int format, int width, int height, int levels)
{
    auto* image = new Image(format, width, height, levels, "test.mif");
    // Goes by the count the image reports, not by the one asked for.
    for (int level = 0; level < image->GetLevelCount(); ++level)
    {
        // The image gives the length of each level itself, so compressed formats with their block
        // sizes need no case of their own here.
        const int bytes = image->GetLevelLength(level);
        auto* data = static_cast<std::uint8_t*>(SystemCalls::Allocate(static_cast<std::size_t>(bytes)));
        std::memset(data, 0, static_cast<std::size_t>(bytes));
        image->SetLevelData(level, data);
    }
    return image;
}

// Reads from the texture bound on the active unit, so the tests bind the loaded name first. A
// level that was never uploaded reports width 0, which is how the tests find where the chain ends.
GLint LevelInteger(int level, GLenum name)
{
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
    return value;
}

// The environment belongs to the active texture unit, so the answer is for the unit the renderer
// selected last.
GLint EnvInteger(GLenum name)
{
    GLint value = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, name, &value);
    return value;
}

GLint Integer(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

GLuint NameOf(const RendererResourceId& identifier)
{
    // Starts at 0, the value the tests treat as no texture.
    GLuint name = 0;
    identifier.CopyTo(4, &name);
    return name;
}

// Every field of a texture the unit set-up reads.
struct TextureFields
{
    int applyMode, correction, generation;
    float blend[4];
    int combine[Texture::CombineCount];

    // Copies the values, so a snapshot taken before drawing does not follow later changes to the
    // texture.
    explicit TextureFields(const Texture& texture)
        : applyMode(texture.GetApplyMode()), correction(texture.GetCorrection()),
          generation(texture.GetCoordinateGeneration()),
          blend{texture.GetBlendColor().r, texture.GetBlendColor().g, texture.GetBlendColor().b,
                texture.GetBlendColor().a},
          combine{}
    {
        for (int i = 0; i < Texture::CombineCount; ++i)
            combine[i] = texture.GetCombine(i);
    }
    // Floats are compared exactly on purpose: the fields must not have been written at all, so no
    // tolerance is wanted.
    bool operator==(const TextureFields& other) const
    {
        return applyMode == other.applyMode && correction == other.correction && generation == other.generation &&
               std::equal(std::begin(blend), std::end(blend), std::begin(other.blend)) &&
               std::equal(std::begin(combine), std::end(combine), std::begin(other.combine));
    }
};

// Gives each test its own pbuffer, context and renderer. The extension table and the call recorder
// are shared by the whole process, so the fixture saves the one and resets the other.
class OpenGLTexturesOnMesa : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The surface must come first, as the extension loader and the renderer both work on its
        // GL context.
        surface = TestSurface::Create(GlTarget::Pbuffer, 32, 32);
        ASSERT_TRUE(surface);
        LoadGlExtensions();
        // Saved after loading and before the test body runs, so the copy holds what the driver
        // really offers.
        std::copy(std::begin(GlExtensionStatus), std::end(GlExtensionStatus), std::begin(savedStatus));
        renderer = std::make_unique<TestGlRenderer>(32, 32);
        renderer->InitializeState();
        // Last, so that the calls made by the set-up are not counted in a test.
        FmTest::RecordedGlCalls().Reset();
    }

    void TearDown() override
    {
        // A test may mark an extension as incomplete; without this the change would reach the
        // tests that run after it.
        std::copy(std::begin(savedStatus), std::end(savedStatus), std::begin(GlExtensionStatus));
        // The renderer goes before the surface, while its context still exists.
        renderer.reset();
        surface.reset();
    }

    // Asks about the active unit only, because coordinate generation is switched per unit.
    static bool Generates(GLenum coordinate) { return glIsEnabled(coordinate) == GL_TRUE; }

    std::unique_ptr<TestSurface> surface;
    std::unique_ptr<TestGlRenderer> renderer;
    std::int32_t savedStatus[GlExtensionCount] = {};
};

} // namespace

TEST_F(OpenGLTexturesOnMesa, CompressedImageUploadsItsLevelsFromTheSkippedOne)
{
    if (!renderer->IsExtensionSupported("GL_EXT_texture_compression_s3tc"))
        GTEST_SKIP() << "the driver has no DXT formats";
    Pointer<Texture> texture(new Texture);
    // Filter 5 samples mipmaps, so the whole chain is uploaded and not just one level.
    texture->SetMinificationFilter(5);
    Pointer<Image> image(MakeImage(Image::DXT5, 256, 256, 9));
    ASSERT_EQ(image->GetLevelCount(), 9);

    // The last argument is the number of levels to skip. From 256 texels, skipping two makes the
    // 64 texel level the new level 0, and 9 - 2 = 7 levels remain, numbered 0 to 6.
    RendererResourceId id = renderer->LoadTexture(texture, image, 2);
    ASSERT_NE(NameOf(id), 0u);
    glBindTexture(GL_TEXTURE_2D, NameOf(id));
    EXPECT_EQ(LevelInteger(0, GL_TEXTURE_WIDTH), 64);
    // 64 texels make 16 blocks per side, and a DXT5 block has 16 bytes: 16 * 16 * 16 = 4096.
    EXPECT_EQ(LevelInteger(0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE), 4096);
    EXPECT_EQ(LevelInteger(0, GL_TEXTURE_INTERNAL_FORMAT), GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
    EXPECT_EQ(LevelInteger(6, GL_TEXTURE_WIDTH), 1);
    // A single texel still takes one whole block.
    EXPECT_EQ(LevelInteger(6, GL_TEXTURE_COMPRESSED_IMAGE_SIZE), 16);
    EXPECT_EQ(LevelInteger(7, GL_TEXTURE_WIDTH), 0) << "7 levels only";
    // Here the level counts from the full image: level 8 of 256 x 256 is 1 x 1 and rounds up to
    // one block, 16 bytes in DXT5 and 8 in DXT1.
    EXPECT_EQ(OpenGLRenderer::GetLevelByteCount(Image::DXT5, 256, 256, 8), 16);
    EXPECT_EQ(OpenGLRenderer::GetLevelByteCount(Image::DXT1, 256, 256, 8), 8);
    renderer->ReleaseTexture(&id);
}

// A height that is no multiple of four at some level (288 rows: 9 at level
// 5) is uploaded by whole blocks; counted by texels the driver refuses the
// level and the texture cannot be sampled.
TEST_F(OpenGLTexturesOnMesa, CompressedLevelsOfAnyHeightUploadWhole)
{
    if (!renderer->IsExtensionSupported("GL_EXT_texture_compression_s3tc"))
        GTEST_SKIP() << "the driver has no DXT formats";
    Pointer<Texture> texture(new Texture);
    texture->SetMinificationFilter(5);
    Pointer<Image> image(MakeImage(Image::DXT5, 64, 36, 7));
    ASSERT_EQ(image->GetLevelCount(), 7);
    // GL keeps an error until it is asked for, so older ones are drained first and the check below
    // speaks for the upload alone.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    RendererResourceId id = renderer->LoadTexture(texture, image, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glBindTexture(GL_TEXTURE_2D, NameOf(id));
    // The size in bytes is blocks across times blocks down times 16, each count rounded up.
    struct Level
    {
        int level, width, height, bytes;
    };
    // Level 2 has 16 x 9 texels. Nine rows need three rows of blocks, so it takes 4 * 3 * 16 = 192
    // bytes, where counting one byte per texel would give only 144.
    for (const Level& l : {Level{0, 64, 36, 16 * 9 * 16}, Level{1, 32, 18, 8 * 5 * 16}, Level{2, 16, 9, 4 * 3 * 16},
                           Level{3, 8, 4, 2 * 1 * 16}, Level{4, 4, 2, 16}, Level{6, 1, 1, 16}})
    {
        EXPECT_EQ(LevelInteger(l.level, GL_TEXTURE_WIDTH), l.width) << l.level;
        EXPECT_EQ(LevelInteger(l.level, GL_TEXTURE_HEIGHT), l.height) << l.level;
        EXPECT_EQ(LevelInteger(l.level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE), l.bytes) << l.level;
        EXPECT_EQ(OpenGLRenderer::GetLevelByteCount(Image::DXT5, 64, 36, l.level), l.bytes) << l.level;
    }
    // The same 12 blocks at 8 bytes each, 96 in all.
    EXPECT_EQ(OpenGLRenderer::GetLevelByteCount(Image::DXT1, 64, 36, 2), 4 * 3 * 8);
    renderer->ReleaseTexture(&id);
}

TEST_F(OpenGLTexturesOnMesa, FilterWithoutMipmapsUploadsOneLevelAndTheFieldsReachTheTexture)
{
    Pointer<Texture> texture(new Texture);
    // Filter 1 is plain GL_LINEAR, which never looks at a second level.
    texture->SetMinificationFilter(1);
    texture->SetMagnificationFilter(0);
    texture->SetWrap(3, 2);
    Pointer<Image> image(MakeImage(Image::RGB8, 16, 8, 5));

    // The image has five levels and one is skipped, so 16 x 8 becomes 8 x 4. The rest of the chain
    // is left out because of the filter.
    RendererResourceId id = renderer->LoadTexture(texture, image, 1);
    glBindTexture(GL_TEXTURE_2D, NameOf(id));
    EXPECT_EQ(LevelInteger(0, GL_TEXTURE_WIDTH), 8) << "the first level not skipped";
    EXPECT_EQ(LevelInteger(0, GL_TEXTURE_HEIGHT), 4);
    // Width 0 means that level 1 was not uploaded.
    EXPECT_EQ(LevelInteger(1, GL_TEXTURE_WIDTH), 0);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
    EXPECT_EQ(value, GL_NEAREST);
    // Wrap takes S first and T second: 3 is clamping to the edge, 2 clamping to the border.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
    EXPECT_EQ(value, GL_CLAMP_TO_BORDER);
    renderer->ReleaseTexture(&id);
}

TEST_F(OpenGLTexturesOnMesa, BorderColourIsSetUnlessItIsTheNoColourValue)
{
    // Counts the calls that set a border colour during one load.
    struct Case
    {
        ColorRGBA border;
        int calls;
    };
    // Only -1 in all four channels means no colour. Transparent black is a real border colour, and
    // so is a value in which just the alpha differs from -1.
    const Case cases[] = {
        {ColorRGBA(-1.0f, -1.0f, -1.0f, -1.0f), 0},
        {ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f), 1},
        {ColorRGBA(-1.0f, -1.0f, -1.0f, 0.0f), 1},
    };
    for (const Case& c : cases)
    {
        Pointer<Texture> texture(new Texture);
        texture->SetBorderColor(c.border);
        Pointer<Image> image(MakeImage(Image::RGBA8, 4, 4, 1));
        // Reset right before the load, so the count covers this case alone.
        FmTest::RecordedGlCalls().Reset();
        RendererResourceId id = renderer->LoadTexture(texture, image, 0);
        EXPECT_EQ(FmTest::RecordedGlCalls().borderColours, c.calls) << c.border.a;
        renderer->ReleaseTexture(&id);
    }
}

TEST_F(OpenGLTexturesOnMesa, ReleaseDeletesTheNameAndZeroesTheIdentifier)
{
    Pointer<Texture> texture(new Texture);
    Pointer<Image> image(MakeImage(Image::Alpha8, 4, 4, 1));
    RendererResourceId id = renderer->LoadTexture(texture, image, 0);
    const GLuint name = NameOf(id);
    ASSERT_NE(name, 0u);
    // GL reports a name as a texture only once it has been bound, so this shows more than that a
    // name was generated.
    EXPECT_TRUE(glIsTexture(name));
    renderer->ReleaseTexture(&id);
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_TRUE(id.IsEmpty());
    // Releasing an identifier that is already empty has to be harmless and leave it empty.
    renderer->ReleaseTexture(&id);
    EXPECT_TRUE(id.IsEmpty());
}

TEST_F(OpenGLTexturesOnMesa, TextureWithoutImageAndDepthTexture)
{
    Pointer<Texture> target(new Texture);
    target->SetRenderTargetFormat(32, 16, 1, 1);
    // Without an image the size comes from the render target format, here 32 x 16, and level 0 is
    // created at that size.
    RendererResourceId id = renderer->LoadTexture(target, nullptr, 0);
    glBindTexture(GL_TEXTURE_2D, NameOf(id));
    EXPECT_EQ(LevelInteger(0, GL_TEXTURE_WIDTH), 32);
    EXPECT_EQ(LevelInteger(0, GL_TEXTURE_HEIGHT), 16);
    EXPECT_EQ(LevelInteger(0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
    renderer->ReleaseTexture(&id);

    Pointer<DepthTexture> depth(new DepthTexture);
    // One number sets both sides, as the two checks for 256 show.
    depth->SetSize(256);
    RendererResourceId depthId = renderer->LoadDepthTexture(depth);
    glBindTexture(GL_TEXTURE_2D, NameOf(depthId));
    EXPECT_EQ(LevelInteger(0, GL_TEXTURE_INTERNAL_FORMAT), GL_DEPTH_COMPONENT24);
    EXPECT_EQ(LevelInteger(0, GL_TEXTURE_WIDTH), 256);
    EXPECT_EQ(LevelInteger(0, GL_TEXTURE_HEIGHT), 256);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_NEAREST);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
    renderer->ReleaseTexture(&depthId);
}

TEST_F(OpenGLTexturesOnMesa, AddModeOnAnIncompleteExtensionFallsBackToReplaceForGood)
{
    // Written into the global table to make the renderer believe the add mode is not fully
    // available; TearDown puts the table back.
    GlExtensionStatus[static_cast<int>(GlExtension::ARB_texture_env_add)] = GlExtensionIncomplete;
    Pointer<Effect> effect(new Effect);
    Pointer<Texture> texture(new Texture);
    texture->SetApplyMode(4);
    effect->AppendTexture(texture);

    // The first argument is the unit, the second the index of the texture in the effect, so
    // texture 0 is set up on unit 1.
    renderer->EnableTexture(1, 0, effect);
    EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    EXPECT_EQ(Integer(GL_CLIENT_ACTIVE_TEXTURE), GL_TEXTURE1);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(EnvInteger(GL_TEXTURE_ENV_MODE), GL_REPLACE);
    // The fallback is stored in the texture itself, which is why it outlasts this call.
    EXPECT_EQ(texture->GetApplyMode(), 0);
    renderer->DisableTexture(1, 0, effect);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

    // With the extension complete again the mode would be allowed, but the texture now holds 0, so
    // replace stays in force.
    GlExtensionStatus[static_cast<int>(GlExtension::ARB_texture_env_add)] = GlExtensionComplete;
    renderer->EnableTexture(1, 0, effect);
    EXPECT_EQ(EnvInteger(GL_TEXTURE_ENV_MODE), GL_REPLACE) << "mode 0 is kept";
    renderer->DisableTexture(1, 0, effect);
}

TEST_F(OpenGLTexturesOnMesa, CombineModeSetsTheCombinerFromTheTables)
{
    Pointer<Effect> effect(new Effect);
    Pointer<Texture> texture(new Texture);
    texture->SetApplyMode(5);
    texture->SetBlendColor(ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f));
    // The order is the two combine functions, three colour sources, three alpha sources, three
    // colour operands, three alpha operands and the two scales. The entry 3 at index 3, for
    // example, makes GL_PREVIOUS the second colour source.
    const int values[Texture::CombineCount] = {4, 1, 0, 3, 2, 1, 2, 3, 1, 0, 2, 3, 2, 0, 1, 2};
    for (int i = 0; i < Texture::CombineCount; ++i)
        texture->SetCombine(i, values[i]);
    effect->AppendTexture(texture);

    renderer->EnableTexture(0, 0, effect);
    EXPECT_EQ(EnvInteger(GL_TEXTURE_ENV_MODE), GL_COMBINE);
    EXPECT_EQ(EnvInteger(GL_COMBINE_RGB), GL_INTERPOLATE);
    EXPECT_EQ(EnvInteger(GL_COMBINE_ALPHA), GL_MODULATE);
    EXPECT_EQ(EnvInteger(GL_SOURCE0_RGB), GL_TEXTURE);
    EXPECT_EQ(EnvInteger(GL_SOURCE1_RGB), GL_PREVIOUS);
    EXPECT_EQ(EnvInteger(GL_SOURCE2_RGB), GL_CONSTANT);
    EXPECT_EQ(EnvInteger(GL_SOURCE0_ALPHA), GL_PRIMARY_COLOR);
    EXPECT_EQ(EnvInteger(GL_SOURCE1_ALPHA), GL_CONSTANT);
    EXPECT_EQ(EnvInteger(GL_SOURCE2_ALPHA), GL_PREVIOUS);
    EXPECT_EQ(EnvInteger(GL_OPERAND0_RGB), GL_ONE_MINUS_SRC_COLOR);
    EXPECT_EQ(EnvInteger(GL_OPERAND1_RGB), GL_SRC_COLOR);
    EXPECT_EQ(EnvInteger(GL_OPERAND2_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(EnvInteger(GL_OPERAND0_ALPHA), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(EnvInteger(GL_OPERAND1_ALPHA), GL_SRC_ALPHA);
    EXPECT_EQ(EnvInteger(GL_OPERAND2_ALPHA), GL_SRC_ALPHA) << "the third alpha operand raised to 2";
    // The raised operand is written back to the texture, whose entry was 0 before the call.
    EXPECT_EQ(texture->GetCombine(Texture::CombineOperand2Alpha), 2);
    GLfloat scale = 0.0f;
    glGetTexEnvfv(GL_TEXTURE_ENV, GL_RGB_SCALE, &scale);
    // The scale entries are exponents of two: 1 gives 2 and 2 gives 4.
    EXPECT_EQ(scale, 2.0f);
    glGetTexEnvfv(GL_TEXTURE_ENV, GL_ALPHA_SCALE, &scale);
    EXPECT_EQ(scale, 4.0f);
    GLfloat colour[4] = {};
    glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[2], 0.75f);
    renderer->DisableTexture(0, 0, effect);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OpenGLTexturesOnMesa, GenerationModesAreSetUpAndUndone)
{
    // For each mode, the coordinates that must be generated and the depth of the unit's texture
    // matrix stack. Depth 1 is the untouched stack, 2 means the set-up pushed a matrix that the
    // tear-down has to pop.
    struct Case
    {
        int mode;
        bool s, t, r, q;
        int textureStack;
    };
    const Case cases[] = {
        {1, true, true, false, false, 1}, {2, true, true, true, true, 2}, {3, true, true, false, false, 2},
        {4, true, true, true, true, 1},   {5, true, true, false, false, 2},
    };
    // Modes are tried with a current shadow effect whose map is complete; mode 4 is the one the
    // shadow-map pass test gives its shadow texture.
    Pointer<ShadowMapEffect> shadow(new ShadowMapEffect);
    shadow->SetPassState(ShadowMapEffect::MapComplete);
    renderer->SetShadowMapEffect(shadow);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        Pointer<Effect> effect(new Effect);
        Pointer<Texture> texture(new Texture);
        texture->SetCoordinateGeneration(c.mode);
        effect->AppendTexture(texture);

        renderer->EnableTexture(2, 0, effect);
        EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
        EXPECT_EQ(Generates(GL_TEXTURE_GEN_S), c.s);
        EXPECT_EQ(Generates(GL_TEXTURE_GEN_T), c.t);
        EXPECT_EQ(Generates(GL_TEXTURE_GEN_R), c.r);
        EXPECT_EQ(Generates(GL_TEXTURE_GEN_Q), c.q);
        EXPECT_EQ(Integer(GL_TEXTURE_STACK_DEPTH), c.textureStack);
        // Work on the texture matrix must end back in model-view mode, otherwise the next matrix
        // calls would go to the wrong stack.
        EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_MODELVIEW);
        if (c.mode == 1)
        {
            GLint mode = 0;
            glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
            EXPECT_EQ(mode, GL_SPHERE_MAP);
        }
        if (c.mode == 5)
        {
            GLint mode = 0;
            glGetTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, &mode);
            EXPECT_EQ(mode, GL_OBJECT_LINEAR);
        }

        renderer->DisableTexture(2, 0, effect);
        // All four are checked for each mode, so a coordinate left on would be found in the mode
        // that caused it.
        EXPECT_FALSE(Generates(GL_TEXTURE_GEN_S));
        EXPECT_FALSE(Generates(GL_TEXTURE_GEN_T));
        EXPECT_FALSE(Generates(GL_TEXTURE_GEN_R));
        EXPECT_FALSE(Generates(GL_TEXTURE_GEN_Q));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        // A push without its pop would leave 2 here and add up over the five modes, as they all
        // use unit 2.
        EXPECT_EQ(Integer(GL_TEXTURE_STACK_DEPTH), 1);
        EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_MODELVIEW);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // The renderer lets go of the effect before the local pointer to it ends with the test.
    renderer->SetShadowMapEffect(nullptr);
}

TEST_F(OpenGLTexturesOnMesa, ShadowCastingPassDrawsTextureZeroInTheCasterColourAndChangesNoTexture)
{
    Pointer<ShadowMapEffect> shadow(new ShadowMapEffect);
    shadow->SetPassState(ShadowMapEffect::CastingPass);
    shadow->SetCasterColor(ColorRGB(0.2f, 0.4f, 0.6f));
    renderer->SetShadowMapEffect(shadow);

    Pointer<Effect> effect(new Effect);
    Pointer<Texture> first(new Texture);
    // Mode 3 is GL_BLEND, which differs from the combine mode the casting pass needs, so a pass
    // that kept the texture's own settings would show.
    first->SetApplyMode(3);
    first->SetBlendColor(ColorRGBA(0.9f, 0.8f, 0.7f, 0.5f));
    Pointer<Texture> second(new Texture);
    second->SetApplyMode(5);
    // Mode 2 generates all four coordinates when it is set up, so the check of Q below proves that
    // this texture was passed over.
    second->SetCoordinateGeneration(2);
    for (int i = 0; i < Texture::CombineCount; ++i)
        second->SetCombine(i, i % 3);
    effect->AppendTexture(first);
    effect->AppendTexture(second);
    // Taken after the last setting and before the first draw, so any difference at the end comes
    // from the renderer.
    const TextureFields firstBefore(*first);
    const TextureFields secondBefore(*second);

    // Two rounds, because a setting written into a texture by the first one could change what the
    // second one sets up.
    for (int frame = 0; frame < 2; ++frame)
    {
        renderer->EnableTexture(0, 0, effect);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_EQ(EnvInteger(GL_TEXTURE_ENV_MODE), GL_COMBINE);
        // The colour is the constant caster colour alone, while alpha still comes from the
        // texture, so its transparent parts remain known to the pass.
        EXPECT_EQ(EnvInteger(GL_COMBINE_RGB), GL_REPLACE);
        EXPECT_EQ(EnvInteger(GL_SOURCE0_RGB), GL_CONSTANT);
        EXPECT_EQ(EnvInteger(GL_SOURCE0_ALPHA), GL_TEXTURE);
        EXPECT_EQ(EnvInteger(GL_OPERAND0_ALPHA), GL_SRC_ALPHA);
        GLfloat colour[4] = {};
        glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
        EXPECT_FLOAT_EQ(colour[0], 0.2f);
        EXPECT_FLOAT_EQ(colour[1], 0.4f);
        EXPECT_FLOAT_EQ(colour[2], 0.6f);
        EXPECT_FLOAT_EQ(colour[3], 1.0f);

        // The call still selects unit 1, so the two checks below look at that unit and not at the
        // first one.
        renderer->EnableTexture(1, 1, effect);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "texture 1 is left out";
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_Q));
        // Disabling has to cope with a unit that was never switched on, and must not raise a GL
        // error for it.
        renderer->DisableTexture(1, 1, effect);
        renderer->DisableTexture(0, 0, effect);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    EXPECT_TRUE(TextureFields(*first) == firstBefore);
    EXPECT_TRUE(TextureFields(*second) == secondBefore);

    // Once the map is made, the texture draws with its own settings again.
    shadow->SetPassState(ShadowMapEffect::MapComplete);
    // Expects the blend mode given at the start, which shows that the casting settings were used
    // for that pass only.
    renderer->EnableTexture(0, 0, effect);
    EXPECT_EQ(EnvInteger(GL_TEXTURE_ENV_MODE), GL_BLEND);
    renderer->DisableTexture(0, 0, effect);
    renderer->SetShadowMapEffect(nullptr);
}

TEST_F(OpenGLTexturesOnMesa, LockableEffectUnitsAreSetUpAndUndoneWithoutCoordinateArrays)
{
    Pointer<LockableEffect> effect(new LockableEffect);
    // The two modes differ in what they generate: 2 uses all four coordinates, 3 only S and T.
    // Both push a texture matrix.
    Pointer<Texture> projected(new Texture);
    projected->SetCoordinateGeneration(2);
    projected->SetApplyMode(1);
    Pointer<Texture> planar(new Texture);
    planar->SetCoordinateGeneration(3);
    effect->AppendTexture(projected);
    effect->AppendTexture(planar);

    // Mode 1 is GL_DECAL. The checks after each call read the unit it has just selected.
    renderer->EnableTexture2(0, 0, effect);
    EXPECT_EQ(EnvInteger(GL_TEXTURE_ENV_MODE), GL_DECAL);
    EXPECT_TRUE(Generates(GL_TEXTURE_GEN_Q));
    EXPECT_EQ(Integer(GL_TEXTURE_STACK_DEPTH), 2);
    renderer->EnableTexture2(1, 1, effect);
    EXPECT_TRUE(Generates(GL_TEXTURE_GEN_T));
    // Unit 0 has R switched on at this point, so this also confirms that the query looks at unit
    // 1.
    EXPECT_FALSE(Generates(GL_TEXTURE_GEN_R));
    EXPECT_EQ(Integer(GL_TEXTURE_STACK_DEPTH), 2);
    // Both textures generate their coordinates, so no array may be enabled for them.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));

    // Undone in reverse order. Each unit has a matrix stack of its own, so the depth is checked
    // after each call while that unit is still active.
    renderer->DisableTexture2(1, 1, effect);
    EXPECT_EQ(Integer(GL_TEXTURE_STACK_DEPTH), 1);
    EXPECT_FALSE(Generates(GL_TEXTURE_GEN_T));
    renderer->DisableTexture2(0, 0, effect);
    // The last call leaves unit 0 active, the unit drawing starts from.
    EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(Integer(GL_TEXTURE_STACK_DEPTH), 1);
    EXPECT_FALSE(Generates(GL_TEXTURE_GEN_Q));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
