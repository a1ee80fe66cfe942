// The Direct3D 9 renderer on the drawing device (OpenGL, headless on Mesa)
// against the OpenGL renderer: a lit mesh and a vertex-coloured one, each
// drawn through the array path and through the vertex-buffer path, give the
// OpenGL renderer's pictures within a small tolerance. (Lit vertex colours
// are left out: the Direct3D 9 back end takes them as the diffuse colour,
// the OpenGL one takes the material's.)

#include "Dx9TestSupport.h"

#include "../opengl/TestGlRenderer.h"
#include "RenderHarness.h"
#include "engine/scene/SceneTestSupport.h"

#include "compat/d3d9/drawing/GlDirect3D.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/buffers/IndexInterface.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/MemoryIndexBuffer.h"
#include "engine/scene/buffers/MemoryVertexBuffer.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/buffers/VertexDeclaration.h"
#include "engine/scene/buffers/VertexInterface.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/effect/VertexColorEffect.h"
#include "engine/scene/geometry/LockableGeometry.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/state/CullState.h"
#include "engine/scene/state/MaterialState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace Fm3;

namespace
{

// Four to three, the same ratio as the camera's frustum, so the picture is not stretched.
constexpr int Width = 96;
constexpr int Height = 72;
constexpr int Cells = 12;
// Twelve cells need thirteen points along each side: 169 vertices and 12 * 12 * 6 = 864 indices.
constexpr int Side = Cells + 1;

// A wavy sheet, x from -1.6 to 1.6, y from -1.2 to 1.2 and z between -0.9 and -0.1. It is a plain
// formula and accepts indices outside the grid, which NormalAt needs at the borders.
Vector3f PointAt(int i, int j)
{
    const float x = -1.6f + 3.2f * static_cast<float>(i) / Cells;
    const float y = -1.2f + 2.4f * static_cast<float>(j) / Cells;
    return Vector3f(x, y, -0.5f + 0.4f * std::sin(2.5f * x) * std::cos(2.5f * y));
}

// Red to green from left to right, blue growing upwards (red and blue equal
// on the vertex-buffer path, whose colour bytes the two back ends order
// differently).
ColorRGBA ColourAt(int i, int j, bool symmetric)
{
    const float s = static_cast<float>(i) / Cells;
    const float t = static_cast<float>(j) / Cells;
    return symmetric ? ColorRGBA(t, s, t, 1.0f) : ColorRGBA(1.0f - s, s, t, 1.0f);
}

// The normal of the surface at a grid point, from its neighbours.
Vector3f NormalAt(int i, int j)
{
    // Central differences: at i = 0 this takes the points at 1 and -1, so border normals are as
    // exact as inner ones. The cross product of the x step and the y step points towards the
    // camera at positive z.
    const Vector3f dx = PointAt(i + 1, j) - PointAt(i - 1, j);
    const Vector3f dy = PointAt(i, j + 1) - PointAt(i, j - 1);
    Vector3f n = dx.Cross(dy);
    n.Normalize();
    return n;
}

std::vector<std::int32_t> GridIndices()
{
    std::vector<std::int32_t> indices;
    for (int j = 0; j < Cells; ++j)
    {
        for (int i = 0; i < Cells; ++i)
        {
            const int a = j * Side + i;
            // Two triangles sharing a diagonal, both counter-clockwise seen from the camera. For
            // the first cell a is 0, which gives 0, 1, 14 and 0, 14, 13.
            const int quad[6] = {a, a + 1, a + Side + 1, a, a + Side + 1, a + Side};
            indices.insert(indices.end(), quad, quad + 6);
        }
    }
    return indices;
}

// Uninitialised memory from the engine's allocator, as the arrays built below are given such
// blocks. The caller must fill each element before it is read.
template <typename T>
T* Block(int count)
{
    return static_cast<T*>(SystemCalls::Allocate(sizeof(T) * static_cast<std::size_t>(count)));
}

// Lit: positions and normals; unlit: positions, normals and colours.
Pointer<Spatial> ArrayMesh(bool lit)
{
    auto* points = Block<Vector3f>(Side * Side);
    auto* normals = Block<Vector3f>(Side * Side);
    auto* colours = Block<ColorRGBA>(Side * Side);
    for (int j = 0; j < Side; ++j)
    {
        for (int i = 0; i < Side; ++i)
        {
            points[j * Side + i] = PointAt(i, j);
            normals[j * Side + i] = NormalAt(i, j);
            colours[j * Side + i] = ColourAt(i, j, false);
        }
    }
    const std::vector<std::int32_t> indices = GridIndices();
    // The vector frees its own storage when this function returns, so the index array gets a
    // separate block. The 4 in the copy is the size of one 32-bit index.
    auto* indexBlock = Block<std::int32_t>(static_cast<int>(indices.size()));
    std::memcpy(indexBlock, indices.data(), indices.size() * 4);
    Pointer<TriMesh> mesh(new TriMesh(new Vector3fArray(Side * Side, points, 2),
                                      new IntArray(static_cast<int>(indices.size()), indexBlock, 2), false, false));
    mesh->SetNormals(new Vector3fArray(Side * Side, normals, 2));
    // Only the unlit mesh hands the colours to an array. In the lit case nothing else takes the
    // block, so it is freed here.
    if (lit)
        SystemCalls::Deallocate(colours);
    else
        mesh->AttachEffect(new VertexColorEffect(new ColorRGBAArray(Side * Side, colours, 2)));
    return Pointer<Spatial>(mesh.Get());
}

// Lit: positions and normals; unlit: positions and colours.
Pointer<Spatial> LockableMesh(bool lit)
{
    Pointer<VertexDeclaration> declaration(new VertexDeclaration);
    // Each mesh declares positions and just one of normals or colours, so the buffer holds nothing
    // the case does not draw with.
    declaration->AppendElement(2, VertexDeclaration::Position, 0, 2);
    if (lit)
        declaration->AppendElement(2, VertexDeclaration::Normal, 0, 2);
    else
        declaration->AppendElement(4, VertexDeclaration::Color, 0, 2);
    Pointer<MemoryVertexBuffer> memory(new MemoryVertexBuffer(declaration, Side * Side));
    auto* points = static_cast<Vector3f*>(memory->GetElementPointer(VertexDeclaration::Position, 0, 0));
    // One of these two pointers is for an element that was not declared. The loop writes normals
    // only when lit and colours only when unlit, and must keep to that.
    auto* normals = static_cast<Vector3f*>(memory->GetElementPointer(VertexDeclaration::Normal, 0, 0));
    auto* colours = static_cast<std::uint8_t*>(memory->GetElementPointer(VertexDeclaration::Color, 0, 0));
    for (int j = 0; j < Side; ++j)
    {
        for (int i = 0; i < Side; ++i)
        {
            const int v = j * Side + i;
            // Indexing by vertex alone relies on the elements of one kind lying next to each
            // other, not interleaved with the other kind.
            points[v] = PointAt(i, j);
            if (lit)
            {
                normals[v] = NormalAt(i, j);
                continue;
            }
            // The symmetric colours have equal red and blue, so a back end that swaps those two
            // bytes still shows the same picture.
            const ColorRGBA c = ColourAt(i, j, true);
            // Blue, green, red, alpha, each cut down to a whole number: 0.5 becomes 127. Alpha is
            // full throughout.
            const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(c.b * 255.0f),
                                           static_cast<std::uint8_t>(c.g * 255.0f),
                                           static_cast<std::uint8_t>(c.r * 255.0f), 255};
            std::memcpy(colours + 4 * v, bytes, 4);
        }
    }
    const std::vector<std::int32_t> indices = GridIndices();
    auto* indexBlock = Block<std::int32_t>(static_cast<int>(indices.size()));
    std::memcpy(indexBlock, indices.data(), indices.size() * 4);
    Pointer<LockableGeometry> geometry(new LockableGeometry);
    geometry->SetVertexInterface(new VertexInterface(memory));
    geometry->SetIndexInterface(
        new IndexInterface(new MemoryIndexBuffer(2, new IntArray(static_cast<int>(indices.size()), indexBlock, 1))));
    return Pointer<Spatial>(geometry.Get());
}

struct Scene
{
    Scene(Pointer<Spatial> mesh, bool lit) : mesh(mesh)
    {
        SceneTesting::InstallSceneFactories();
        root = new Node(1, 1);
        // With culling off, the two back ends cannot differ over which winding counts as the
        // front.
        Pointer<CullState> cull(new CullState);
        cull->enabled = false;
        root->SetGlobalState(cull);
        Pointer<Light> light(new Light(Light::Directional));
        light->SetAxes(Vector3f(0.3f, -0.5f, -0.8f), Vector3f(0.0f, 0.85f, -0.53f), Vector3f(1.0f, 0.0f, 0.0f));
        light->SetDiffuse(ColorRGBA(1.0f, 0.95f, 0.8f, 1.0f));
        light->SetAmbient(ColorRGBA(0.25f, 0.25f, 0.3f, 1.0f));
        // The unlit scene has no light at all, so its picture comes from the vertex colours; the
        // material is set in both cases.
        if (lit)
            root->AttachLight(light);
        Pointer<MaterialState> material(new MaterialState);
        material->diffuse = ColorRGBA(0.8f, 0.8f, 0.8f, 1.0f);
        material->ambient = ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f);
        root->SetGlobalState(material);
        root->AttachChild(mesh);
        // Runs after the states, the light and the mesh are attached, because what was set on the
        // root has to reach the mesh before drawing.
        root->UpdateRenderStateStacks(nullptr, nullptr);
        root->UpdateTransformsAndBounds(0.0, true);

        camera = new PerspectiveCamera;
        // The view reaches half the distance to each side. The sheet's left corners lie about 3.8
        // in front of the camera, where the view is 1.9 wide to the left and the sheet ends at
        // 1.6, so pixel (0, 0) stays background.
        camera->SetFrustum(-0.5f, 0.5f, -0.375f, 0.375f, 1.0f, 20.0f);
        camera->SetLocation(Vector3f(0.0f, 0.0f, 3.0f));
        camera->SetAxes(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, -1.0f));
        camera->UpdateTransformsAndBounds(0.0, true);
    }

    void Draw(Renderer& renderer)
    {
        renderer.SetBackgroundColor(ColorRGB(0.1f, 0.1f, 0.1f));
        // Must come before the override below, which would otherwise be replaced by the renderer's
        // own choice. The lit mesh has no effect attached and skips the override.
        root->SelectEffect(&renderer, 0);
        // The vertex colours are the mesh's own effect whichever back end
        // draws (the effect choice of each back end is not what is compared).
        auto* geometry = dynamic_cast<Geometry*>(mesh.Get());
        if (geometry && geometry->GetEffect(0))
            geometry->SetActiveEffect(geometry->GetEffect(0));
        ASSERT_TRUE(renderer.SetCamera(camera));
        renderer.ClearBuffers();
        renderer.DrawScene(root);
        renderer.EndScene();
    }

    Pointer<Spatial> mesh;
    Pointer<Node> root;
    Pointer<PerspectiveCamera> camera;
};

// Pixels whose channels differ by more than the tolerance.
int Differences(const FmTest::Image& a, const FmTest::Image& b, int tolerance, int& largest)
{
    // A pixel counts once, by its worst colour channel; alpha is ignored. Differences of 2, 7 and
    // 1 at tolerance 6 add one to the count. The largest difference is recorded even when it is
    // within the tolerance, for the failure message.
    int count = 0;
    largest = 0;
    for (std::size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); i += 4)
    {
        int worst = 0;
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(static_cast<int>(a.rgba[i + c]) - static_cast<int>(b.rgba[i + c])));
        largest = std::max(largest, worst);
        if (worst > tolerance)
            ++count;
    }
    return count;
}

// The name serves as the test's suffix and as the file name of dumped pictures; the two flags
// choose the mesh builder and whether there is a light.
struct PictureCase
{
    const char* name;
    bool vertexBuffers;
    bool lit;
};

class Dx9DrawingDevicePicture : public ::testing::TestWithParam<PictureCase>
{
protected:
    void SetUp() override
    {
        GlDirect3D::Install();
        // The surface has to exist before the extensions are loaded, since that needs a current
        // OpenGL context. If the surface fails, the fatal assertion here also keeps the test body
        // from running.
        surface = FmTest::TestSurface::Create(GlTarget::Framebuffer, Width, Height);
        ASSERT_TRUE(surface);
        LoadGlExtensions();
    }

    FmTest::Image DrawWithOpenGL(Scene& scene)
    {
        FmTest::TestGlRenderer renderer(Width, Height);
        renderer.InitializeState();
        scene.Draw(renderer);
        return surface->ReadColourBuffer();
    }

    FmTest::Image DrawWithDirect3D(Scene& scene)
    {
        // Declared before the renderer, which keeps its address, so that it is destroyed after it.
        Dx9Testing::RecordingWindow window;
        RendererSettings settings;
        Dx9Renderer renderer(&window, settings, Width, Height, nullptr, false);
        EXPECT_TRUE(renderer.IsDeviceReady());
        scene.Draw(renderer);
        // Read while the renderer still exists; the image is a copy and outlives both.
        FmTest::Image image = surface->ReadColourBuffer();
        EXPECT_EQ(renderer.GetLastResult(), D3D_OK);
        return image;
    }

    std::unique_ptr<FmTest::TestSurface> surface;
};

} // namespace

TEST_P(Dx9DrawingDevicePicture, MatchesTheOpenGLRenderer)
{
    const PictureCase test = GetParam();
    const bool vertexBuffers = test.vertexBuffers;
    // Each renderer gets a mesh and a scene of its own, so nothing the first draw leaves on them
    // can affect the second.
    Scene openGl(vertexBuffers ? LockableMesh(test.lit) : ArrayMesh(test.lit), test.lit);
    const FmTest::Image expected = DrawWithOpenGL(openGl);
    Scene direct3d(vertexBuffers ? LockableMesh(test.lit) : ArrayMesh(test.lit), test.lit);
    const FmTest::Image image = DrawWithDirect3D(direct3d);
    ASSERT_EQ(image.width, expected.width);
    // Writes both pictures to the named directory for looking at a failure by eye. A failed write
    // does not fail the test.
    if (const char* dump = std::getenv("FM_DUMP_PICTURES"))
    {
        std::string error;
        const std::string name = test.name;
        FmTest::WritePng(std::string(dump) + "/" + name + "_dx9.png", image, error);
        FmTest::WritePng(std::string(dump) + "/" + name + "_gl.png", expected, error);
    }

    // The mesh covers the middle: neither background nor black.
    const std::uint8_t* middle = image.At(Width / 2, Height / 2);
    // The background sums to about 78 (three times 26), so a middle above 120 can only be the
    // mesh.
    EXPECT_GT(middle[0] + middle[1] + middle[2], 3 * 40);
    EXPECT_TRUE(FmTest::PixelIs(image, 0, 0, FmTest::Rgba{26, 26, 26, 255}, 2));
    // Unlit, the vertex colours show: more green on the right than on the
    // left (lit, both back ends take the material's colour).
    if (!test.lit)
    {
        // Green grows from left to right in both colourings, so this holds for the array path and
        // the vertex-buffer path alike, and would fail if the colours were dropped or mirrored.
        EXPECT_GT(image.At(Width - 20, Height / 2)[1], image.At(20, Height / 2)[1] + 30);
    }

    int largest = 0;
    // A channel may be off by 6 before its pixel counts, and one percent of the pixels may count:
    // 96 * 72 / 100 = 69.
    const int differing = Differences(image, expected, 6, largest);
    // Rasterisation may differ along the mesh's edges by a pixel or so.
    EXPECT_LE(differing, Width * Height / 100) << "largest difference " << largest;
}

INSTANTIATE_TEST_SUITE_P(Paths, Dx9DrawingDevicePicture,
                         ::testing::Values(PictureCase{"LitArrays", false, true},
                                           PictureCase{"ColouredArrays", false, false},
                                           PictureCase{"LitVertexBuffer", true, true},
                                           PictureCase{"ColouredVertexBuffer", true, false}),
                         [](const ::testing::TestParamInfo<PictureCase>& info) {
                             // Test name suffixes must be unique and made of letters, digits and
                             // underscores, which the names above keep to.
                             return std::string(info.param.name);
                         });
