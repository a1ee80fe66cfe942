// A textured, lit quad in each apply mode, drawn by the Direct3D 9 renderer
// on the drawing device of our Direct3D 9 layer (headless), compared with
// the OpenGL renderer's picture of the same scene and with its own
// reference image.

#include "RenderHarness.h"

#include "../opengl/TestGlRenderer.h"
#include "engine/scene/SceneTestSupport.h"

#include "compat/d3d9/D3d9Layer.h"
#include "compat/d3d9/DeviceWindow.h"
#include "compat/d3d9/drawing/GlDirect3D.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/renderers/dx9/Dx9Renderer.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/state/MaterialState.h"
#include "engine/scene/texture/Image.h"
#include "engine/scene/texture/Texture.h"
#include "engine/scene/texture/TextureManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Fm3;
using FmTest::Rgba;
using FmTest::TestSurface;

namespace
{

// Square like the camera's frustum, so the quad is not stretched.
constexpr int Width = 80;
constexpr int Height = 80;
constexpr int Cells = 4;
// Four cells need five points along each side: 25 vertices in all.
constexpr int Side = Cells + 1;

// A window of no screen: the device draws into the current context.
class HeadlessWindow : public DeviceWindow
{
public:
    void Show() override {}
    void Activate() override {}
    // Reports the same size that the renderer is created with.
    bool GetRect(RECT& rect) override
    {
        rect = RECT{0, 0, Width, Height};
        return true;
    }
    void Place(const RECT&) override {}
};

// The Direct3D 9 renderer with the draw of a geometry's arrays: the arrays
// the draw path enabled go to the device as vertices from memory, one
// triangle list over the geometry's indices.
class DrawingDx9Renderer : public Dx9Renderer
{
public:
    using Dx9Renderer::Dx9Renderer;

    // Counts only draws the device accepted; the test expects exactly one.
    int draws = 0;

    void DrawElements() override
    {
        IntArray* indexArray = currentGeometry ? currentGeometry->GetIndices() : nullptr;
        // Returning without counting makes a missing device, position array or index array show up
        // as a wrong number of draws.
        if (!device || !positions || !indexArray)
            return;
        // The highest enabled unit plus one, not the number of enabled units, because the vertex
        // format counts sets from zero upwards. With units 0 and 2 enabled this is 3, and the
        // unused set between them is still written.
        int sets = 0;
        for (std::size_t i = 0; i < units.size(); ++i)
        {
            if (units[i].enabled)
                sets = static_cast<int>(i) + 1;
        }
        // The number of texture sets sits in its own bits, from bit 8 up, so one set adds 0x100.
        // With normals as well the format is 0x112.
        DWORD format = D3DFVF_XYZ | static_cast<DWORD>(sets) << D3DFVF_TEXCOUNT_SHIFT;
        if (normals)
            format |= D3DFVF_NORMAL;
        if (colorRGBAs)
            format |= D3DFVF_DIFFUSE;
        // The fields of each vertex must follow the order Direct3D fixes for these formats,
        // whatever order the flags were set in: position, normal, diffuse colour, texture
        // coordinates.
        std::vector<float> vertices;
        const std::int32_t* index = indexArray->GetData();
        const int count = indexArray->GetQuantity();
        for (int k = 0; k < count; ++k)
        {
            // Each index is expanded into a full vertex, so shared points are repeated and the
            // device needs no index buffer.
            const int i = index[k];
            const Vector3f& p = positions->GetData()[i];
            vertices.insert(vertices.end(), {p.x, p.y, p.z});
            if (normals)
            {
                const Vector3f& n = normals->GetData()[i];
                vertices.insert(vertices.end(), {n.x, n.y, n.z});
            }
            if (colorRGBAs)
            {
                const DWORD packed = PackColour(colorRGBAs->GetData()[i]);
                float bits;
                // Copies the bits and does not convert the number, so the device finds the packed
                // colour unchanged in the float's place.
                std::memcpy(&bits, &packed, sizeof bits);
                vertices.push_back(bits);
            }
            for (int s = 0; s < sets; ++s)
            {
                Vector2fArray* uvs = units[static_cast<std::size_t>(s)].uvs;
                // A unit without coordinates, or with too few, gets zeros. The vertex must keep
                // its size, or the fields after it would shift.
                const Vector2f uv = uvs && i < uvs->GetQuantity() ? uvs->GetData()[i] : Vector2f(0.0f, 0.0f);
                vertices.insert(vertices.end(), {uv.x, uv.y});
            }
        }
        // Taken from what was actually written. With normals and one texture set a vertex is 3 + 3
        // + 2 = 8 floats, so 96 vertices of 32 bytes give a stride of 32.
        const auto stride = static_cast<UINT>(vertices.size() * sizeof(float) / static_cast<std::size_t>(count));
        lastResult = device->SetFVF(format);
        // The device takes the vertices from memory during the call, so the local vector may go
        // afterwards. 96 indices make 32 triangles.
        lastResult = device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(count / 3), vertices.data(),
                                             stride);
        if (D3dSucceeded(lastResult))
            ++draws;
    }
};

// A checker of warm and cool squares whose alpha falls from left to right.
Image* MakeImage()
{
    auto* image = new Image(Image::RGBA8, 16, 16, 1, "quad.mif");
    // One block of 1024 bytes from the engine's allocator, handed to the image below and not freed
    // here.
    auto* data = static_cast<std::uint8_t*>(SystemCalls::Allocate(16 * 16 * 4));
    for (int y = 0; y < 16; ++y)
    {
        for (int x = 0; x < 16; ++x)
        {
            std::uint8_t* t = data + (y * 16 + x) * 4;
            // Squares of four by four pixels. The one at the origin is cool, and its neighbours to
            // the right and below in memory are warm.
            const bool warm = (x / 4 + y / 4) % 2 != 0;
            t[0] = warm ? 240 : 40;
            t[1] = warm ? 160 : 120;
            t[2] = warm ? 40 : 220;
            // Runs from 255 at x = 0 to 15 at x = 15, so it never wraps round and is never quite
            // transparent.
            t[3] = static_cast<std::uint8_t>(255 - x * 16);
        }
    }
    image->SetLevelData(0, data);
    return image;
}

// A gently curved quad over (-1, -1) .. (1, 1) with its normals and
// texture coordinates, lit by one directional light through a material.
struct QuadScene
{
    explicit QuadScene(int applyMode)
    {
        SceneTesting::InstallSceneFactories();
        texture = new Texture(MakeImage());
        texture->SetApplyMode(applyMode);
        texture->SetMinificationFilter(1);
        texture->SetMagnificationFilter(1);
        texture->SetWrap(1, 1);
        texture->SetBlendColor(ColorRGBA(0.2f, 0.9f, 0.3f, 1.0f));
        // Mode 5: the colour twice the texture times the lit colour, the
        // alpha the texture's.
        const int combine[Texture::CombineCount] = {1, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 1, 0};
        // Filled in whatever the apply mode is, so that all modes run through the same setup.
        for (int i = 0; i < Texture::CombineCount; ++i)
            texture->SetCombine(i, combine[i]);

        auto* points = static_cast<Vector3f*>(SystemCalls::Allocate(sizeof(Vector3f) * Side * Side));
        auto* uvs = static_cast<Vector2f*>(SystemCalls::Allocate(sizeof(Vector2f) * Side * Side));
        for (int j = 0; j < Side; ++j)
        {
            for (int i = 0; i < Side; ++i)
            {
                const float u = static_cast<float>(i) / Cells;
                const float v = static_cast<float>(j) / Cells;
                const float x = 2.0f * u - 1.0f;
                const float y = 2.0f * v - 1.0f;
                // The middle is at z = 0, the middle of each side at -0.3 and the corners at -0.6.
                // The bend turns the normals, so the light falls unevenly and a wrong normal
                // changes the picture.
                points[j * Side + i] = Vector3f(x, y, -0.3f * (x * x + y * y));
                uvs[j * Side + i] = Vector2f(u, v);
            }
        }
        // 4 * 4 cells with two triangles each make 96 indices, which must match what the loops
        // below write.
        const int count = Cells * Cells * 6;
        auto* indices = static_cast<std::int32_t*>(SystemCalls::Allocate(sizeof(std::int32_t) * count));
        int k = 0;
        for (int j = 0; j < Cells; ++j)
        {
            for (int i = 0; i < Cells; ++i)
            {
                const int a = j * Side + i;
                // Two counter-clockwise triangles sharing a diagonal. For the first cell that is
                // 0, 1, 6 and 0, 6, 5.
                for (int q : {a, a + 1, a + Side + 1, a, a + Side + 1, a + Side})
                    indices[k++] = q;
            }
        }
        effect = new TextureEffect;
        effect->AppendTexture(texture);
        effect->AppendTextureCoordinates(new Vector2fArray(Side * Side, uvs, 1));
        mesh = new TriMesh(new Vector3fArray(Side * Side, points, 1), new IntArray(count, indices, 1), true, false);
        mesh->AttachEffect(effect);

        root = new Node(1, 1);
        Pointer<Light> light(new Light(Light::Directional));
        light->SetAxes(Vector3f(0.3f, -0.4f, -0.866f), Vector3f(0.0f, 0.9080f, -0.4193f),
                       Vector3f(0.9539f, 0.1258f, 0.2727f));
        light->SetDiffuse(ColorRGBA(1.0f, 0.95f, 0.85f, 1.0f));
        light->SetAmbient(ColorRGBA(0.25f, 0.25f, 0.3f, 1.0f));
        // Black here and in the material, so no highlight enters the comparison.
        light->SetSpecular(ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
        root->AttachLight(light);
        Pointer<MaterialState> material(new MaterialState);
        material->diffuse = ColorRGBA(0.9f, 0.8f, 0.7f, 1.0f);
        material->ambient = ColorRGBA(0.6f, 0.6f, 0.6f, 1.0f);
        material->specular = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
        root->SetGlobalState(material);
        root->AttachChild(mesh);
        // Needs the finished tree: the light and the material sit on the root and have to reach
        // the mesh before it is drawn.
        root->UpdateRenderStateStacks(nullptr, nullptr);
        root->UpdateTransformsAndBounds(0.0, true);

        camera = new PerspectiveCamera;
        // The view reaches half the distance to each side. The quad's corners are 3.6 away, where
        // that is 1.8 against the quad's 1, so a border of background stays around it.
        camera->SetFrustum(-0.5f, 0.5f, -0.5f, 0.5f, 1.0f, 10.0f);
        camera->SetLocation(Vector3f(0.0f, 0.0f, 3.0f));
        camera->SetAxes(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, -1.0f));
        camera->UpdateTransformsAndBounds(0.0, true);
    }

    // Selects the effect, loads the texture and draws one frame.
    void Draw(Renderer& renderer, TextureManager& manager)
    {
        renderer.SetBackgroundColor(ColorRGB(0.05f, 0.05f, 0.1f));
        root->SelectEffect(&renderer, 0);
        // Makes sure the renderer chose the texture effect; a picture drawn with another effect
        // would say nothing about the apply mode.
        ASSERT_EQ(mesh->GetActiveEffect(), effect.Get());
        // LoadTexture takes no argument and works on the texture bound just before, so these two
        // belong together in this order.
        manager.Bind(texture);
        manager.LoadTexture();
        renderer.ClearBuffers();
        ASSERT_TRUE(renderer.SetCamera(camera));
        renderer.DrawScene(root);
        renderer.EndScene();
    }

    Pointer<Texture> texture;
    Pointer<TextureEffect> effect;
    Pointer<TriMesh> mesh;
    Pointer<Node> root;
    Pointer<PerspectiveCamera> camera;
};

// Pixels whose channels differ from the other picture's by more than the
// tolerance.
int DifferingPixels(const FmTest::Image& a, const FmTest::Image& b, int tolerance)
{
    // Alpha is ignored, and the break counts a pixel once however many channels differ. The second
    // picture is indexed by the size of the first, so both must have the same size, as two
    // surfaces of Width by Height give.
    int differing = 0;
    for (std::size_t i = 0; i < a.rgba.size(); i += 4)
    {
        for (std::size_t c = 0; c < 3; ++c)
        {
            if (std::abs(static_cast<int>(a.rgba[i + c]) - static_cast<int>(b.rgba[i + c])) > tolerance)
            {
                ++differing;
                break;
            }
        }
    }
    return differing;
}

struct Case
{
    GlTarget target;
    int applyMode;
};

class Dx9QuadPicture : public ::testing::TestWithParam<Case>
{
protected:
    void TearDown() override { GlDirect3D::Install(); }
};

} // namespace

TEST_P(Dx9QuadPicture, MatchesTheOpenGLRenderersPicture)
{
    const Case c = GetParam();
    // Has to be in place before the renderer below is created, since that is when its device is
    // made.
    GlDirect3D::Install();
    FmTest::Image direct3d;
    {
        // Each renderer gets its own surface in its own block. Locals are destroyed in reverse
        // order, so the scene goes first, then the renderer, and the surface last, while the
        // picture declared outside survives.
        auto surface = TestSurface::Create(c.target, Width, Height);
        ASSERT_TRUE(surface);
        HeadlessWindow window;
        auto* manager = new TextureManager;
        RendererSettings settings;
        DrawingDx9Renderer renderer(&window, settings, Width, Height, manager, false);
        ASSERT_NE(renderer.GetDevice(), nullptr);
        QuadScene scene(c.applyMode);
        scene.Draw(renderer, *manager);
        EXPECT_EQ(renderer.draws, 1);
        // The scene has one texture, so this shows that it was loaded into this renderer, and only
        // once.
        EXPECT_EQ(renderer.GetTextureCount(), 1);
        direct3d = surface->ReadColourBuffer();
        // Asked last, so that an OpenGL error left by the setup, the draw or the read-back would
        // be seen here.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    FmTest::Image opengl;
    {
        // The same kind of target as in the first block, so a difference in the pictures cannot
        // come from the target.
        auto surface = TestSurface::Create(c.target, Width, Height);
        ASSERT_TRUE(surface);
        LoadGlExtensions();
        auto* manager = new TextureManager;
        FmTest::TestGlRenderer renderer(Width, Height, manager);
        renderer.InitializeState();
        QuadScene scene(c.applyMode);
        scene.Draw(renderer, *manager);
        opengl = surface->ReadColourBuffer();
    }

    // The background in the corner, the quad in the middle.
    EXPECT_TRUE(FmTest::PixelIs(direct3d, 0, 0, Rgba{12, 12, 25, 255}));
    const std::uint8_t* middle = direct3d.At(Width / 2, Height / 2);
    // The background adds up to 12 + 12 + 25 = 49, so anything above 60 means the quad was drawn
    // there.
    EXPECT_GT(middle[0] + middle[1] + middle[2], 60);
    // The same picture as the OpenGL renderer's, but for a few pixels along
    // the edges.
    EXPECT_LE(DifferingPixels(direct3d, opengl, 3), Width * Height / 100);
    // The comparison above only shows that both renderers agree, to within 64 of the 6400 pixels.
    // The stored image, one name per mode, also catches a change that affects both in the same
    // way.
    EXPECT_TRUE(FmTest::MatchesReference(direct3d, c.target,
                                         "dx9_textured_lit_quad_mode" + std::to_string(c.applyMode), 2));
}

// Each of the six apply modes on both kinds of target, twelve runs in all.
INSTANTIATE_TEST_SUITE_P(Headless, Dx9QuadPicture,
                         ::testing::Values(Case{GlTarget::Pbuffer, 0}, Case{GlTarget::Pbuffer, 1},
                                           Case{GlTarget::Pbuffer, 2}, Case{GlTarget::Pbuffer, 3},
                                           Case{GlTarget::Pbuffer, 4}, Case{GlTarget::Pbuffer, 5},
                                           Case{GlTarget::Framebuffer, 0}, Case{GlTarget::Framebuffer, 1},
                                           Case{GlTarget::Framebuffer, 2}, Case{GlTarget::Framebuffer, 3},
                                           Case{GlTarget::Framebuffer, 4}, Case{GlTarget::Framebuffer, 5}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // Target and mode together make each name unique, as the test library
                             // demands.
                             return std::string(FmTest::TargetName(info.param.target)) + "_mode" +
                                    std::to_string(info.param.applyMode);
                         });
