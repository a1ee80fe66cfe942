// The OpenGL renderer's hardware vertex and index buffers on Mesa, headless:
// their streams and pointers, their creation for a lockable geometry with
// buffer objects for static data, the draw, and their stream form.

#include "GlCallRecorder.h"
#include "TestGlRenderer.h"

#include "RenderHarness.h"
#include "engine/scene/SceneTestSupport.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "engine/renderers/opengl/OpenGLIndexBuffer.h"
#include "engine/renderers/opengl/OpenGLVertexBuffer.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/buffers/IndexInterface.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/MemoryIndexBuffer.h"
#include "engine/scene/buffers/MemoryVertexBuffer.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/buffers/VertexDeclaration.h"
#include "engine/scene/buffers/VertexInterface.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/geometry/LockableGeometry.h"
#include "engine/scene/geometry/TriMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

using namespace Fm3;
using FmTest::TestGlRenderer;
using FmTest::TestSurface;

namespace
{

// These numbers are the usage codes in the second slot of each declaration element, and
// GetElementPointer looks elements up by the same codes.
constexpr int Position = 0;
constexpr int Normal = 3;
constexpr int Colour = 4;
constexpr int TextureCoordinates = 6;

// Each row holds type, usage, usage index and access mode, in the order AppendElement takes them.
// The tests below rely on type 2 taking 12 bytes per vertex, type 1 taking 8 and type 4 taking 4.
VertexDeclaration* MakeDeclaration(const std::vector<std::array<int, 4>>& elements)
{
    auto* declaration = new VertexDeclaration;
    for (const auto& e : elements)
        declaration->AppendElement(e[0], e[1], e[2], e[3]);
    return declaration;
}

// The indices are copied into a block from SystemCalls::Allocate that goes to the new IntArray, so
// the vector passed in need not outlive the array.
IntArray* MakeIndices(const std::vector<std::int32_t>& indices, int usage)
{
    auto* block = static_cast<std::int32_t*>(SystemCalls::Allocate(indices.size() * sizeof(std::int32_t)));
    std::memcpy(block, indices.data(), indices.size() * sizeof(std::int32_t));
    return new IntArray(static_cast<int>(indices.size()), block, usage);
}

// A grid of n x n quads over the square (-0.9, -0.9) .. (0.9, 0.9), each
// vertex coloured by where it lies (whole 0 or 255 channels).
struct Grid
{
    std::vector<Vector3f> positions;
    std::vector<std::uint8_t> colours;
    std::vector<std::int32_t> indices;

    // Needs n of at least 1, since the positions divide by n. It yields (n + 1) * (n + 1) vertices
    // and 6 * n * n indices, so n = 2 gives 9 and 24.
    explicit Grid(int n)
    {
        for (int j = 0; j <= n; ++j)
        {
            for (int i = 0; i <= n; ++i)
            {
                // The multiplication by 1.8f comes first, so the division by n is done in floating
                // point. With n = 2, i = 0, 1, 2 give about -0.9, 0 and 0.9.
                positions.emplace_back(-0.9f + 1.8f * i / n, -0.9f + 1.8f * j / n, 0.0f);
                // Neighbouring vertices differ in red along a row and in green along a column.
                // Vertex (1, 2) gets 255, 0, 0, because 1 + 2 is divisible by 3.
                const std::uint8_t c[4] = {static_cast<std::uint8_t>(i % 2 ? 255 : 0),
                                           static_cast<std::uint8_t>(j % 2 ? 255 : 0),
                                           static_cast<std::uint8_t>((i + j) % 3 ? 255 : 0), 255};
                colours.insert(colours.end(), c, c + 4);
            }
        }
        for (int j = 0; j < n; ++j)
        {
            for (int i = 0; i < n; ++i)
            {
                // A row holds n + 1 vertices, so a is the quad's lower left corner. For n = 2, i =
                // 1, j = 1, a is 4 and the triangles are 4, 5, 8 and 4, 8, 7, both
                // counter-clockwise with y upwards.
                const int a = j * (n + 1) + i;
                const int quad[6] = {a, a + 1, a + n + 2, a, a + n + 2, a + n + 1};
                indices.insert(indices.end(), quad, quad + 6);
            }
        }
    }
};

// A lockable geometry of the grid: positions (type 2) and colours (type 4)
// with the given access mode, indices of the given type.
Pointer<LockableGeometry> MakeLockable(const Grid& grid, int vertexAccess, int indexType)
{
    const int n = static_cast<int>(grid.positions.size());
    // Both elements share one access mode, so positions and colours are either both static or both
    // dynamic in a test.
    Pointer<VertexDeclaration> declaration(
        MakeDeclaration({{2, Position, 0, vertexAccess}, {4, Colour, 0, vertexAccess}}));
    Pointer<MemoryVertexBuffer> memory(new MemoryVertexBuffer(declaration, n));
    // One copy fills the whole element, which relies on the positions lying 12 bytes apart with
    // nothing between them. The colour copy below needs no factor because that vector already
    // counts bytes, four per vertex.
    std::memcpy(memory->GetElementPointer(Position, 0, 0), grid.positions.data(), grid.positions.size() * 12);
    std::memcpy(memory->GetElementPointer(Colour, 0, 0), grid.colours.data(), grid.colours.size());
    Pointer<LockableGeometry> geometry(new LockableGeometry);
    geometry->SetVertexInterface(new VertexInterface(memory));
    geometry->SetIndexInterface(new IndexInterface(new MemoryIndexBuffer(indexType, MakeIndices(grid.indices, 1))));
    return geometry;
}

// Gives each test a fresh 64 x 64 pbuffer and a renderer on it, with culling and depth testing off
// so that neither can remove grid pixels.
class OpenGLVertexBuffersOnMesa : public ::testing::Test
{
protected:
    static constexpr int Side = 64;

    void SetUp() override
    {
        SceneTesting::InstallSceneFactories();
        surface = TestSurface::Create(GlTarget::Pbuffer, Side, Side);
        // The surface comes before the extension loading and the renderer, whose state set-up
        // makes OpenGL calls. A failed assertion here ends SetUp, and googletest then skips the
        // test body.
        ASSERT_TRUE(surface);
        LoadGlExtensions();
        ASSERT_TRUE(Gl::glGenBuffersARB);
        renderer = std::make_unique<TestGlRenderer>(Side, Side);
        renderer->InitializeState();
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        // Resetting last keeps the calls made during set-up out of what the tests later read from
        // the recorder.
        FmTest::RecordedGlCalls().Reset();
    }

    void TearDown() override
    {
        // The renderer goes while its surface still exists, so any OpenGL clean-up it does still
        // has a context.
        renderer.reset();
        surface.reset();
    }

    std::unique_ptr<TestSurface> surface;
    std::unique_ptr<TestGlRenderer> renderer;
};

} // namespace

TEST(OpenGLVertexBuffer, StreamsAndPointers)
{
    // No fixture is used, so this test creates no OpenGL surface. Each element gets a stream of
    // its own: 100 vertices take 100 * 12 = 1200 bytes for positions and normals and 100 * 8 = 800
    // for texture coordinates.
    Pointer<VertexDeclaration> declaration(
        MakeDeclaration({{2, Position, 0, 0}, {2, Normal, 0, 0}, {1, TextureCoordinates, 1, 0}}));
    Pointer<OpenGLVertexBuffer> buffer(new OpenGLVertexBuffer(declaration, 100));
    ASSERT_EQ(buffer->GetElementCount(), 3);
    EXPECT_EQ(buffer->GetStreamLength(0), 1200);
    EXPECT_EQ(buffer->GetStreamLength(1), 1200);
    EXPECT_EQ(buffer->GetStreamLength(2), 800);
    EXPECT_EQ(buffer->GetStride(TextureCoordinates, 1), 8);
    EXPECT_TRUE(buffer->Lock(Normal, 0));
    // Usage and usage index must both match a declared element; normals were declared with index 0
    // alone, so index 1 cannot be locked.
    EXPECT_FALSE(buffer->Lock(Normal, 1));
    EXPECT_EQ(buffer->GetElementPointer(Colour, 0, 0), nullptr);
    // Vertex 10 starts 10 * 12 = 120 bytes into the position stream.
    EXPECT_EQ(static_cast<std::uint8_t*>(buffer->GetElementPointer(Position, 0, 10)), buffer->GetStream(0) + 120);
    EXPECT_TRUE(std::all_of(buffer->GetStream(2), buffer->GetStream(2) + 800, [](std::uint8_t b) { return b == 0; }));
    EXPECT_FALSE(buffer->IsDeviceBuffer());

    Pointer<OpenGLIndexBuffer> indices(new OpenGLIndexBuffer(9, 0));
    ASSERT_TRUE(indices->GetIndices());
    EXPECT_EQ(indices->GetIndices()->GetQuantity(), 9);
    // Index 3 lies 3 * 4 = 12 bytes into the data; the casts make the comparison in bytes rather
    // than in whole integers.
    EXPECT_EQ(static_cast<std::uint8_t*>(indices->GetPointer(3)),
              reinterpret_cast<std::uint8_t*>(indices->GetIndices()->GetData()) + 12);
    EXPECT_EQ(indices->GetStride(), 4);
}

TEST(OpenGLVertexBuffer, RegisteredAndRoundTripThroughAStream)
{
    // The classes are registered before any round trip, since loading has to find a factory for
    // each stored object by its class name.
    SceneTesting::InstallSceneFactories();
    VertexDeclaration::InitializeFactory();
    IntArray::InitializeFactory();
    OpenGLVertexBuffer::InitializeFactory();
    OpenGLIndexBuffer::InitializeFactory();
    EXPECT_TRUE(Object::GetFactoryRegistry()->Find(String("Fm3.OpenGLVertexBuffer")));
    EXPECT_TRUE(Object::GetFactoryRegistry()->Find(String("Fm3.OpenGLIndexBuffer")));

    Pointer<OpenGLVertexBuffer> buffer(
        new OpenGLVertexBuffer(MakeDeclaration({{2, Position, 0, 0}, {4, Colour, 0, 2}}), 5));
    // This is the very last byte of the colour stream, at 4 * 4 + 3 = 19 of 20, so a stream saved
    // or loaded short would lose the mark.
    static_cast<std::uint8_t*>(buffer->GetElementPointer(Colour, 0, 4))[3] = 77;
    Pointer<OpenGLVertexBuffer> loaded = SceneTesting::RoundTrip(buffer.Get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetVertexQuantity(), 5);
    ASSERT_TRUE(loaded->GetElementPointer(Colour, 0, 4));
    EXPECT_EQ(static_cast<std::uint8_t*>(loaded->GetElementPointer(Colour, 0, 4))[3], 77);

    // The second argument is the buffer type, given as 2 here so that its survival can be told
    // apart from a default of 0.
    Pointer<OpenGLIndexBuffer> indices(new OpenGLIndexBuffer(4, 2));
    indices->GetIndices()->GetData()[2] = 31;
    Pointer<OpenGLIndexBuffer> loadedIndices = SceneTesting::RoundTrip(indices.Get());
    ASSERT_TRUE(loadedIndices);
    EXPECT_EQ(loadedIndices->GetBufferType(), 2);
    ASSERT_TRUE(loadedIndices->GetIndices());
    EXPECT_EQ(loadedIndices->GetIndices()->GetData()[2], 31);
}

TEST_F(OpenGLVertexBuffersOnMesa, StaticDataGoesIntoBufferObjectsAndANewPairLeavesTheOldOnesToTheirBuffers)
{
    Grid grid(2);
    Pointer<LockableGeometry> geometry = MakeLockable(grid, 2, 2);
    // CreateHardwareBuffers works on the current lockable geometry, so the geometry is made
    // current first.
    renderer->MakeCurrentLockable(geometry, nullptr);
    renderer->CreateHardwareBuffers();
    // These pointers hold the first pair alive after the geometry has moved on to a new one. A
    // buffer of another class would turn into null and stop the test at the assertion.
    Pointer<OpenGLVertexBuffer> first(
        dynamic_cast<OpenGLVertexBuffer*>(geometry->GetVertexInterface()->GetHardwareBuffer()));
    Pointer<OpenGLIndexBuffer> firstIndices(
        dynamic_cast<OpenGLIndexBuffer*>(geometry->GetIndexInterface()->GetHardwareBuffer()));
    ASSERT_TRUE(first && firstIndices);
    // The names are copied as plain numbers so that they can still be queried once the buffer
    // objects' owners are gone.
    const GLuint names[3] = {first->GetBufferName(0), first->GetBufferName(1), firstIndices->GetBufferName()};
    for (GLuint name : names)
    {
        ASSERT_NE(name, 0u);
        EXPECT_TRUE(Gl::glIsBufferARB(name));
    }
    // The memory data reached the stream and the buffer object.
    EXPECT_EQ(std::memcmp(first->GetStream(0), grid.positions.data(), grid.positions.size() * 12), 0);
    // The indices are read back from OpenGL itself, which shows that the upload happened and not
    // just the copy into the stream.
    std::vector<std::int32_t> stored(grid.indices.size());
    Gl::glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, names[2]);
    Gl::glGetBufferSubDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0, static_cast<GLsizeiptrARB>(stored.size() * 4),
                              stored.data());
    // The binding is cleared because a bound element array buffer would make later index pointers
    // count as offsets into it.
    Gl::glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    EXPECT_EQ(stored, grid.indices);

    // A second call builds a new pair for the same geometry instead of reusing the first.
    renderer->CreateHardwareBuffers();
    EXPECT_NE(geometry->GetVertexInterface()->GetHardwareBuffer(), first.Get());
    for (GLuint name : names)
        EXPECT_TRUE(Gl::glIsBufferARB(name)) << "kept while the old pair lives";
    // Dropping these two references destroys the old buffers, and with them their OpenGL names.
    first = nullptr;
    firstIndices = nullptr;
    for (GLuint name : names)
        EXPECT_FALSE(Gl::glIsBufferARB(name)) << "gone with the old pair";
    // The renderer lets go of the geometry before the local pointers leave scope.
    renderer->MakeCurrentLockable(nullptr, nullptr);
}

TEST_F(OpenGLVertexBuffersOnMesa, DynamicIndicesDrawFromMemoryAndUnboundUsagesAreLeftOut)
{
    // One quad has four vertices, matching the count of 4 given to the replacement vertex buffer
    // below.
    Grid grid(1);
    Pointer<LockableGeometry> geometry = MakeLockable(grid, 0, 0);
    // Extra elements: blend weights (usage 1), blend indices (usage 2) and
    // texture coordinates on unit 1.
    Pointer<VertexDeclaration> declaration(MakeDeclaration(
        {{2, Position, 0, 0}, {1, 1, 0, 0}, {4, 2, 0, 0}, {1, TextureCoordinates, 1, 0}}));
    Pointer<MemoryVertexBuffer> memory(new MemoryVertexBuffer(declaration, 4));
    std::memcpy(memory->GetElementPointer(Position, 0, 0), grid.positions.data(), grid.positions.size() * 12);
    geometry->SetVertexInterface(new VertexInterface(memory));
    renderer->MakeCurrentLockable(geometry, nullptr);

    // Nothing has called CreateHardwareBuffers here; the draw itself has to create the pair that
    // is fetched next.
    renderer->DrawVertexBuffer();
    auto* indices = dynamic_cast<OpenGLIndexBuffer*>(geometry->GetIndexInterface()->GetHardwareBuffer());
    auto* vertices = dynamic_cast<OpenGLVertexBuffer*>(geometry->GetVertexInterface()->GetHardwareBuffer());
    ASSERT_TRUE(indices && vertices);
    EXPECT_EQ(indices->GetBufferName(), 0u) << "usage 0 draws from memory";
    EXPECT_EQ(vertices->GetBufferName(0), 0u);
    const auto& calls = FmTest::RecordedGlCalls();
    // The list has to match exactly, so an array enabled for the blend weights or blend indices
    // would fail it. The texture coordinates must go to unit 1, their usage index.
    EXPECT_EQ(calls.enabledArrays, (std::vector<GLenum>{GL_VERTEX_ARRAY, GL_TEXTURE_COORD_ARRAY}));
    EXPECT_EQ(calls.texCoordUnits, (std::vector<GLenum>{GL_TEXTURE1}));
    // The draw has to switch its arrays off again, or a later draw would read through stale
    // pointers.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    renderer->MakeCurrentLockable(nullptr, nullptr);
}

TEST_F(OpenGLVertexBuffersOnMesa, VertexBufferRoadAndClientArraysGiveTheSamePixels)
{
    Grid grid(6);
    auto read = [&] {
        std::vector<unsigned char> pixels(static_cast<std::size_t>(Side) * Side * 3);
        renderer->ReadBackBuffer(pixels.data(), 0, 0, Side, Side);
        return pixels;
    };
    // A blue of 0.3 is stored as 77, since 0.3 * 255 = 76.5 is rounded up; the coverage count at
    // the end depends on it.
    renderer->SetBackgroundColor(ColorRGB(0.0f, 0.0f, 0.3f));

    // Client arrays.
    const int n = static_cast<int>(grid.positions.size());
    auto* positions = static_cast<Vector3f*>(SystemCalls::Allocate(n * sizeof(Vector3f)));
    std::memcpy(positions, grid.positions.data(), n * sizeof(Vector3f));
    auto* colours = static_cast<ColorRGBA*>(SystemCalls::Allocate(n * sizeof(ColorRGBA)));
    for (int i = 0; i < n; ++i)
    {
        const std::uint8_t* c = &grid.colours[4 * static_cast<std::size_t>(i)];
        // The channels are 0 or 255 and become exactly 0 or 1, so this path starts from the same
        // colours as the byte stream.
        colours[i] = ColorRGBA(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
    }
    Pointer<TriMesh> mesh(new TriMesh(new Vector3fArray(n, positions, 1), MakeIndices(grid.indices, 1), false, false));
    Pointer<Effect> effect(new Effect);
    effect->SetColorRGBAs(new ColorRGBAArray(n, colours, 1));
    renderer->ClearBackBuffer();
    renderer->MakeCurrent(mesh, effect);
    renderer->EnableVertices();
    renderer->EnableColorRGBAs();
    renderer->DrawElements();
    renderer->DisableColorRGBAs();
    renderer->DisableVertices();
    renderer->MakeCurrent(nullptr, nullptr);
    // The reference picture is read before the loop clears the back buffer.
    const std::vector<unsigned char> client = read();

    // Access 0 draws from memory and access 2 from buffer objects; both must match the client
    // array picture byte for byte.
    for (int access : {0, 2})
    {
        SCOPED_TRACE(access);
        Pointer<LockableGeometry> geometry = MakeLockable(grid, access, access);
        renderer->ClearBackBuffer();
        renderer->MakeCurrentLockable(geometry, nullptr);
        renderer->DrawVertexBuffer();
        renderer->MakeCurrentLockable(nullptr, nullptr);
        EXPECT_TRUE(read() == client);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // The grid covers most of the picture, in more than one colour.
    int covered = 0;
    // Two blank pictures would also be equal, so this counts the pixels that differ from the
    // background 0, 0, 77. The grid spans 0.9 of each side, about 81 percent of the picture, well
    // above the required half.
    for (std::size_t p = 0; p < client.size(); p += 3)
        covered += client[p] != 0 || client[p + 1] != 0 || client[p + 2] != 77;
    EXPECT_GT(covered, Side * Side / 2);
}
