// A textured mesh drawn through the scene graph's draw path on the headless
// targets and compared with its reference images: a base texture modulated
// by the vertex colours, a second one combined by interpolation with its
// alpha, and a sphere-mapped third.

#include "TestGlRenderer.h"

#include "RenderHarness.h"
#include "engine/scene/SceneTestSupport.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/texture/Image.h"
#include "engine/scene/texture/Texture.h"
#include "engine/scene/texture/TextureManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using namespace Fm3;
using FmTest::Rgba;
using FmTest::TestGlRenderer;
using FmTest::TestSurface;

namespace
{

constexpr int Width = 80;
constexpr int Height = 80;
constexpr int Cells = 8;
// Vertices along one edge, one more than the cells: 9, so the grid has 81 vertices.
constexpr int Side = Cells + 1;

// A one-level image of 16 x 16 texels of the given format, each texel from
// the function of its column and row.
Image* MakeImage(int format, const std::function<void(int, int, std::uint8_t*)>& texel)
{
    // Covers just the two formats used below; any format but RGBA8 is taken to have three bytes
    // per texel.
    const int channels = format == Image::RGBA8 ? 4 : 3;
    auto* image = new Image(format, 16, 16, 1, "picture.mif");
    // The block goes to the image through SetLevelData and is not freed here.
    auto* data = static_cast<std::uint8_t*>(SystemCalls::Allocate(static_cast<std::size_t>(16 * 16 * channels)));
    for (int y = 0; y < 16; ++y)
    {
        // Rows follow each other without padding: in an RGB8 image the texel in column 3 of row 2
        // starts at byte (2 * 16 + 3) * 3 = 105.
        for (int x = 0; x < 16; ++x)
            texel(x, y, data + (y * 16 + x) * channels);
    }
    image->SetLevelData(0, data);
    return image;
}

// Returns a bare pointer for the caller to put into a Pointer. Magnification filter 0 is
// GL_NEAREST, which keeps the edges of the squares and stripes hard.
Texture* MakeTexture(Image* image, int applyMode)
{
    auto* texture = new Texture(image);
    texture->SetApplyMode(applyMode);
    texture->SetMinificationFilter(0);
    texture->SetMagnificationFilter(0);
    texture->SetWrap(1, 1);
    return texture;
}

// A gently curved grid over (-1, -1) .. (1, 1) with its texture coordinates
// and its vertex colours.
TriMesh* MakeMesh(Effect* effect)
{
    // Writes the coordinate and colour arrays into the effect and only the points and indices into
    // the mesh. The caller still has to attach that same effect to the mesh.
    auto* points = static_cast<Vector3f*>(SystemCalls::Allocate(sizeof(Vector3f) * Side * Side));
    auto* uvs = static_cast<Vector2f*>(SystemCalls::Allocate(sizeof(Vector2f) * Side * Side));
    auto* uvs2 = static_cast<Vector2f*>(SystemCalls::Allocate(sizeof(Vector2f) * Side * Side));
    auto* colours = static_cast<ColorRGBA*>(SystemCalls::Allocate(sizeof(ColorRGBA) * Side * Side));
    for (int j = 0; j < Side; ++j)
    {
        for (int i = 0; i < Side; ++i)
        {
            const float u = static_cast<float>(i) / Cells;
            const float v = static_cast<float>(j) / Cells;
            const float x = 2.0f * u - 1.0f;
            const float y = 2.0f * v - 1.0f;
            // Depth falls from 0 in the centre to -0.4 in the middle of an edge and -0.8 in a
            // corner. The bend makes the surface direction vary, and a sphere map's coordinates
            // depend on that.
            points[j * Side + i] = Vector3f(x, y, -0.4f * (x * x + y * y));
            uvs[j * Side + i] = Vector2f(u, v);
            // u runs from 0 to 2 here, so the second texture spans the mesh twice.
            uvs2[j * Side + i] = Vector2f(2.0f * u, v);
            // Red stays at 1 while green and blue run from 0.5 to 1. The checker count in the test
            // relies on red being the stronger channel.
            colours[j * Side + i] = ColorRGBA(1.0f, 0.5f + 0.5f * u, 0.5f + 0.5f * v, 1.0f);
        }
    }
    const int count = Cells * Cells * 6;
    auto* indices = static_cast<std::int32_t*>(SystemCalls::Allocate(sizeof(std::int32_t) * count));
    int k = 0;
    for (int j = 0; j < Cells; ++j)
    {
        for (int i = 0; i < Cells; ++i)
        {
            const int a = j * Side + i;
            // Two triangles share the diagonal from a to a + Side + 1. Cell (0, 0) gives 0, 1, 10
            // and 0, 10, 9, counter-clockwise when seen from the camera on the +z side.
            const int quad[6] = {a, a + 1, a + Side + 1, a, a + Side + 1, a + Side};
            for (int q : quad)
                indices[k++] = q;
        }
    }
    // The order matches the textures: the first set belongs to the base, the second to the
    // stripes. The third texture generates its coordinates and has no set.
    effect->AppendTextureCoordinates(new Vector2fArray(Side * Side, uvs, 1));
    effect->AppendTextureCoordinates(new Vector2fArray(Side * Side, uvs2, 1));
    effect->SetColorRGBAs(new ColorRGBAArray(Side * Side, colours, 1));
    return new TriMesh(new Vector3fArray(Side * Side, points, 1), new IntArray(count, indices, 1), true, false);
}

// Empty, as it only carries the target parameter.
class TexturedMeshOnTarget : public ::testing::TestWithParam<GlTarget>
{
};

} // namespace

TEST_P(TexturedMeshOnTarget, ModulatedInterpolatedAndSphereMappedTextures)
{
    const GlTarget target = GetParam();
    SceneTesting::InstallSceneFactories();
    // The surface comes before LoadGlExtensions because GL entry points can be looked up reliably
    // only with a current context.
    auto surface = TestSurface::Create(target, Width, Height);
    ASSERT_TRUE(surface);
    LoadGlExtensions();
    // Declared outside the block so the pixels outlive the renderer and the scene, which are
    // destroyed at its end while the surface still exists.
    FmTest::Image image;
    {
        auto* manager = new TextureManager;
        TestGlRenderer renderer(Width, Height, manager);
        renderer.InitializeState();
        renderer.SetBackgroundColor(ColorRGB(0.0f, 0.0f, 0.0f));

        // A checker of white and grey squares, modulated by the colours.
        Pointer<Texture> base(MakeTexture(MakeImage(Image::RGB8,
                                                    [](int x, int y, std::uint8_t* t) {
                                                        // Squares of 4 x 4 texels: texel (0, 0) gives 0 and
                                                        // is grey, texel (4, 0) gives 1 and is white.
                                                        const std::uint8_t c = ((x / 4 + y / 4) % 2) ? 255 : 96;
                                                        t[0] = t[1] = t[2] = c;
                                                    }),
                                          2));
        // Blue stripes whose alpha selects them over what lies below.
        Pointer<Texture> stripes(MakeTexture(MakeImage(Image::RGBA8,
                                                       [](int x, int, std::uint8_t* t) {
                                                           t[0] = 0;
                                                           t[1] = 64;
                                                           t[2] = 255;
                                                           // Opaque in the first three of every eight columns,
                                                           // clear in the other five.
                                                           t[3] = (x % 8) < 3 ? 255 : 0;
                                                       }),
                                             5));
        // The colour is interpolated between this texture and the previous result by the texture's
        // alpha. Where alpha is 255 the stripe's (0, 64, 255) replaces the base, where it is 0 the
        // base stays.
        const int combine[Texture::CombineCount] = {4, 0, 0, 3, 0, 3, 3, 3, 0, 0, 2, 2, 2, 2, 0, 0};
        for (int i = 0; i < Texture::CombineCount; ++i)
            stripes->SetCombine(i, combine[i]);
        // A sphere map of horizontal bands darkening what it modulates.
        Pointer<Texture> sphere(MakeTexture(MakeImage(Image::RGB8,
                                                      [](int, int y, std::uint8_t* t) {
                                                          // Bands two texels high. The dark ones halve red and
                                                          // green, while blue stays at 255.
                                                          const std::uint8_t c = (y / 2) % 2 ? 255 : 128;
                                                          t[0] = c;
                                                          t[1] = c;
                                                          t[2] = 255;
                                                      }),
                                            2));
        sphere->SetCoordinateGeneration(1);

        Pointer<TextureEffect> effect(new TextureEffect);
        // The order of appending is the order of the units: the stripes blend over the base, and
        // the sphere map then modulates the result of both.
        effect->AppendTexture(base);
        effect->AppendTexture(stripes);
        effect->AppendTexture(sphere);
        Pointer<TriMesh> mesh(MakeMesh(effect));
        mesh->AttachEffect(effect);
        Pointer<Node> root(new Node(1, 1));
        root->AttachChild(mesh);
        root->UpdateRenderStateStacks(nullptr, nullptr);
        root->UpdateTransformsAndBounds(0.0, true);
        // Follows the attaching of the effect, since the effect it selects is the one the mesh is
        // checked to have active before drawing.
        root->SelectEffect(&renderer, 0);
        ASSERT_EQ(mesh->GetActiveEffect(), effect.Get());
        for (Texture* texture : {base.Get(), stripes.Get(), sphere.Get()})
            manager->Bind(texture);
        manager->LoadTexture();

        Pointer<PerspectiveCamera> camera(new PerspectiveCamera);
        // At distance 3 the view reaches 1.5 to each side. The edge at x = 1, y = 0 lies 3.4 away
        // and lands 40 / 1.7 = 23.5 pixels from the centre, so the mesh stays clear of the
        // picture's corners.
        camera->SetFrustum(-0.5f, 0.5f, -0.5f, 0.5f, 1.0f, 10.0f);
        camera->SetLocation(Vector3f(0.0f, 0.0f, 3.0f));
        camera->SetAxes(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, -1.0f));
        camera->UpdateTransformsAndBounds(0.0, true);

        renderer.ClearBuffers();
        ASSERT_TRUE(renderer.SetCamera(camera));
        renderer.DrawScene(root);
        renderer.EndScene();
        image = surface->ReadColourBuffer();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // The table already holds 2 for this operand, so setting up the unit has nothing to raise.
        EXPECT_EQ(stripes->GetCombine(Texture::CombineOperand2Alpha), 2);
    }

    // Background in the corner; inside the mesh, the stripes' blue shows in
    // places and the checker's red (the colours keep red at 1) in others.
    EXPECT_TRUE(FmTest::PixelIs(image, 0, 0, Rgba{0, 0, 0, 255}));
    int striped = 0;
    int checkered = 0;
    for (int y = 10; y < Height - 10; ++y)
    {
        for (int x = 10; x < Width - 10; ++x)
        {
            const std::uint8_t* p = image.At(x, y);
            // Each comparison adds 0 or 1. A stripe has red 0 and blue 255 and counts here; a
            // black background pixel counts in neither sum.
            striped += p[2] > 2 * p[0] + 20;
            // A white square near the lower edge has red 255 and blue about 128 under a bright
            // band and counts. Under a dark band red also drops to about 128, and it does not.
            checkered += p[0] > p[2] + 20;
        }
    }
    // The loops visit 60 x 60 = 3600 pixels. These loose bounds show that both patterns are
    // present, whatever the reference image holds.
    EXPECT_GT(striped, 100);
    EXPECT_GT(checkered, 100);
    EXPECT_TRUE(FmTest::MatchesReference(image, target, "opengl_textured_mesh", 2));
}

INSTANTIATE_TEST_SUITE_P(Headless, TexturedMeshOnTarget, ::testing::Values(GlTarget::Pbuffer, GlTarget::Framebuffer),
                         [](const ::testing::TestParamInfo<GlTarget>& info) {
                             return std::string(FmTest::TargetName(info.param));
                         });
