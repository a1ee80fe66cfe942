/*
 * Draws small geometries through the Direct3D 9 renderer and reads back the recorded device calls
 * and the bytes left in the buffers. Arrays of usage 2 are treated as static and of usage 1 as
 * dynamic, and this decides whether a buffer is filled once, refilled, or thrown away after a
 * draw. A test calls Start, which also opens the first frame, then draws, then ends the frame;
 * later frames need BeginFrame first. Expected calls are matched as text, so the numbers in them
 * are the call's arguments in order. The later tests cover the vertex layout, index width and
 * growth, and the cases in which no primitive is drawn.
 */
#include "Dx9TestSupport.h"

#include "compat/d3d9/MemoryBuffer.h"
#include "compat/d3d9/MemoryDeclaration.h"
#include "engine/foundation/LineCapture.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/log/LogCategory.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/buffers/ColorRGBArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/geometry/Polyline.h"
#include "engine/scene/geometry/Polypoint.h"
#include "engine/scene/geometry/TriMesh.h"

#include <cstring>
#include <string>
#include <vector>

using namespace Fm3;

namespace
{

// Copies the values into a block from SystemCalls and hands that block to the new array; nothing
// here frees it afterwards. An empty list still allocates room for one element, so the array gets
// a real block with a quantity of 0.
template <typename A>
Pointer<A> MakeArray(const std::vector<typename A::Element>& values, int usage)
{
    using E = typename A::Element;
    auto* block = static_cast<E*>(SystemCalls::Allocate(sizeof(E) * (values.empty() ? 1 : values.size())));
    for (std::size_t i = 0; i < values.size(); ++i)
        block[i] = values[i];
    return Pointer<A>(new A(static_cast<int>(values.size()), block, usage));
}

// Vertex i is (i, 2i, 3i), so a float read back from a buffer shows which vertex and component it
// came from: 4 at the y of vertex 2.
std::vector<Vector3f> Points(int count)
{
    std::vector<Vector3f> points;
    for (int i = 0; i < count; ++i)
        points.emplace_back(static_cast<float>(i), static_cast<float>(2 * i), static_cast<float>(3 * i));
    return points;
}

// Index i names vertex i, so the values stay valid as long as the array is no longer than the
// vertices.
std::vector<std::int32_t> Counting(int count)
{
    std::vector<std::int32_t> values;
    for (int i = 0; i < count; ++i)
        values.push_back(i);
    return values;
}

// Copied with memcpy because the buffer is plain bytes and reading it through a float pointer
// would break the aliasing rules.
float FloatAt(const std::uint8_t* bytes, std::size_t offset)
{
    float value;
    std::memcpy(&value, bytes + offset, 4);
    return value;
}

// The same for a 32-bit word, used for packed colours and for indices.
std::uint32_t WordAt(const std::uint8_t* bytes, std::size_t offset)
{
    std::uint32_t value;
    std::memcpy(&value, bytes + offset, 4);
    return value;
}

// Holds the renderer and the log level for a test. The renderer is not made in SetUp, so that a
// test can install a recording of its own before calling Start.
class Dx9ArraysTest : public Dx9Testing::Dx9Test
{
protected:
    // Debug lines are logged (the refresh line is one).
    void SetUp() override
    {
        Dx9Test::SetUp();
        // The level belongs to a global category, so the old value is kept and put back in
        // TearDown for the tests that follow.
        level = DefaultLogCategory.GetLevel();
        DefaultLogCategory.SetLevel(3);
    }
    void TearDown() override
    {
        // Released while the base fixture still stands, and before the log level changes back.
        renderer.reset();
        DefaultLogCategory.SetLevel(level);
        Dx9Test::TearDown();
    }

    // Opens the first frame as well, so a test can draw right after it. A failed ASSERT here
    // leaves only this helper, not the calling test.
    void Start()
    {
        renderer = Make(Settings(false));
        ASSERT_TRUE(renderer->IsDeviceReady());
        BeginFrame();
    }
    // Setting the camera is what begins a frame, even with a null camera. Dynamic vertices are
    // refilled once per frame, so the tests mark frames with this and EndFrame.
    void BeginFrame() { ASSERT_TRUE(renderer->SetCamera(nullptr)); }
    void EndFrame() { renderer->EndScene(); }

    // A triangle mesh of `count` vertices with normals, all of one usage, and
    // indices of another.
    Pointer<TriMesh> Mesh(int count, int usage, int indexUsage, const std::string& name = "mesh")
    {
        // Positions and normals take 12 bytes each, which gives the stride of 24 that the tests
        // below count with. There are as many indices as vertices, so three vertices make one
        // triangle.
        Pointer<TriMesh> mesh(new TriMesh(MakeArray<Vector3fArray>(Points(count), usage),
                                          MakeArray<IntArray>(Counting(count), indexUsage), false, false));
        std::vector<Vector3f> normals(static_cast<std::size_t>(count), Vector3f(0.0f, 0.0f, 1.0f));
        mesh->SetNormals(MakeArray<Vector3fArray>(normals, usage));
        mesh->SetName(name.c_str());
        return mesh;
    }

    // The vertex buffer the device draws from.
    D3dMemoryVertexBuffer* Stream0()
    {
        // The recording device works with buffers in memory, so the cast gives access to their
        // bytes and lock counters. The result is null while no stream is set.
        return static_cast<D3dMemoryVertexBuffer*>(Device().StreamSource(0));
    }
    D3dMemoryIndexBuffer* Indices() { return static_cast<D3dMemoryIndexBuffer*>(Device().Indices()); }
    std::vector<D3DVERTEXELEMENT9> Elements()
    {
        // With no declaration set the list is empty, so a size check fails cleanly instead of
        // reading through null. The end marker counts as an element.
        auto* declaration = static_cast<MemoryDeclaration*>(Device().Declaration());
        return declaration ? declaration->GetElements() : std::vector<D3DVERTEXELEMENT9>{};
    }

    std::unique_ptr<Dx9Testing::TestDx9Renderer> renderer;
    int level = 0;
};

// --- Buffers kept on the positions array ------------------------------------------

TEST_F(Dx9ArraysTest, AStaticGeometryIsFilledInItsFirstFrameAndNeverAgain)
{
    Start();
    Pointer<TriMesh> mesh = Mesh(3, 2, 2);
    renderer->DrawGeometry(mesh);
    // 72 bytes are three vertices of 24.
    EXPECT_EQ(recording->Count("CreateVertexBuffer 72 0x8 0 1"), 1);
    D3dMemoryVertexBuffer* buffer = Stream0();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetLockCalls(), 1);
    EXPECT_EQ(buffer->GetLastLockFlags(), 0u);
    // Back at zero, so the lock taken for the fill was also released.
    EXPECT_EQ(buffer->GetLockCount(), 0);
    // Position then normal, vertex by vertex at the stride.
    EXPECT_EQ(FloatAt(buffer->GetBytes(), 24 * 2 + 4), 4.0f);
    // The normal starts 12 bytes into the vertex, so byte 20 is its z, which Mesh sets to 1.
    EXPECT_EQ(FloatAt(buffer->GetBytes(), 24 * 2 + 20), 1.0f);
    EXPECT_TRUE(recording->Find("SetStreamSource 0 buffer 0 24") >= 0);
    // The fourth number is the vertex count and the last the primitive count: three vertices, one
    // triangle.
    EXPECT_EQ(recording->Count("DrawIndexedPrimitive 4 0 0 3 0 1"), 1);
    EXPECT_EQ(renderer->GetVertexBufferCount(), 1);
    EXPECT_EQ(renderer->GetDeclarationCount(), 1);
    EXPECT_EQ(renderer->GetIndexBufferCount(), 1);
    EndFrame();

    for (int frame = 0; frame < 2; ++frame)
    {
        BeginFrame();
        renderer->DrawGeometry(mesh);
        EndFrame();
    }
    // Three frames have drawn by now, and still nothing was made or locked a second time.
    EXPECT_EQ(recording->Count("CreateVertexBuffer"), 1);
    EXPECT_EQ(recording->Count("CreateVertexDeclaration"), 1);
    EXPECT_EQ(recording->Count("CreateIndexBuffer"), 1);
    EXPECT_EQ(Stream0(), buffer);
    EXPECT_EQ(buffer->GetLockCalls(), 1);
    EXPECT_EQ(recording->Count("DrawIndexedPrimitive"), 3);

    // The declaration is kept together with the vertex buffer, so releasing the positions array
    // drops both. The index buffer hangs on its own array and needs its own release.
    renderer->ReleaseVector3fArray(mesh->GetVertices());
    renderer->ReleaseIntArray(mesh->GetIndices());
    EXPECT_EQ(renderer->GetVertexBufferCount(), 0);
    EXPECT_EQ(renderer->GetDeclarationCount(), 0);
    EXPECT_EQ(renderer->GetIndexBufferCount(), 0);
    EXPECT_EQ(mesh->GetVertices()->GetRendererBindings().Find(renderer.get()), nullptr);
    EXPECT_EQ(mesh->GetIndices()->GetRendererBindings().Find(renderer.get()), nullptr);
}

TEST_F(Dx9ArraysTest, ADynamicGeometryIsFilledOncePerFrameWithDiscard)
{
    Start();
    Pointer<TriMesh> mesh = Mesh(3, 1, 1);
    renderer->DrawGeometry(mesh);
    renderer->DrawGeometry(mesh);
    // The same 72 bytes as for the static mesh, but with the dynamic usage flag and in the default
    // pool, as a discarding lock requires.
    EXPECT_EQ(recording->Count("CreateVertexBuffer 72 0x208 0 0"), 1);
    D3dMemoryVertexBuffer* buffer = Stream0();
    ASSERT_NE(buffer, nullptr);
    // The second draw of the frame reuses what the first one filled.
    EXPECT_EQ(buffer->GetLockCalls(), 1);
    // Discarding lets the driver hand out fresh memory instead of waiting for draws that still
    // read the old contents.
    EXPECT_EQ(buffer->GetLastLockFlags(), D3DLOCK_DISCARD);
    // Dynamic indices keep one buffer, refilled at every draw.
    EXPECT_EQ(recording->Count("CreateIndexBuffer 12 0x8 102 1"), 1);
    EXPECT_EQ(renderer->GetIndexBufferCount(), 1);
    EndFrame();

    BeginFrame();
    // The array is changed in place and nobody is told; the refill at the first draw of the new
    // frame has to pick it up.
    mesh->GetVertices()->GetData()[1] = Vector3f(7.0f, 8.0f, 9.0f);
    renderer->DrawGeometry(mesh);
    renderer->DrawGeometry(mesh);
    EndFrame();
    EXPECT_EQ(recording->Count("CreateVertexBuffer"), 1);
    // Four draws in two frames make two fills.
    EXPECT_EQ(buffer->GetLockCalls(), 2);
    EXPECT_EQ(FloatAt(buffer->GetBytes(), 24 + 0), 7.0f);
    EXPECT_EQ(renderer->GetVertexBufferCount(), 1);
    EXPECT_EQ(renderer->GetDeclarationCount(), 1);
    EXPECT_EQ(recording->Count("CreateIndexBuffer"), 1);
}

TEST_F(Dx9ArraysTest, AMixedGeometryGetsANewBufferForEveryDrawReleasedAfterIt)
{
    Start();
    // Static positions and, two lines on, dynamic normals: the two usages differ, so the geometry
    // fits neither the static nor the dynamic way of keeping a buffer.
    Pointer<TriMesh> mesh = Mesh(3, 2, 2);
    std::vector<Vector3f> normals(3, Vector3f(1.0f, 0.0f, 0.0f));
    mesh->SetNormals(MakeArray<Vector3fArray>(normals, 1));
    renderer->DrawGeometry(mesh);
    IDirect3DVertexBuffer9* first = Stream0();
    ASSERT_NE(first, nullptr);
    // Only the device still holds it.
    first->AddRef();
    // Release returns the references that are left, so the pair reads the count without changing
    // it. After the next draw sets another stream, this pointer must not be used.
    EXPECT_EQ(first->Release(), 1u);
    renderer->DrawGeometry(mesh);
    EXPECT_EQ(recording->Count("CreateVertexBuffer 72 0x8 0 1"), 2);
    // The renderer keeps no buffer for a mixed geometry, but it does keep the declaration, since
    // the layout is the same at each draw.
    EXPECT_EQ(renderer->GetVertexBufferCount(), 0);
    EXPECT_EQ(renderer->GetDeclarationCount(), 1);
    EXPECT_EQ(recording->Count("CreateVertexDeclaration"), 1);
    EXPECT_EQ(Stream0()->GetLockCalls(), 1);
    EndFrame();
}

TEST_F(Dx9ArraysTest, AChangedVertexCountRefreshesBufferAndDeclarationOnce)
{
    Start();
    // Six vertices at 24 bytes need 144 bytes, and the three left after shrinking need 72.
    Pointer<TriMesh> mesh = Mesh(6, 1, 1, "skier");
    renderer->DrawGeometry(mesh);
    EXPECT_EQ(LoggedCount("Refreshing Buffers for"), 0);
    // All three arrays shrink together, so the remaining indices 0 to 2 still name existing
    // vertices.
    ASSERT_TRUE(mesh->GetVertices()->SetQuantity(3));
    ASSERT_TRUE(mesh->GetNormals()->SetQuantity(3));
    ASSERT_TRUE(mesh->GetIndices()->SetQuantity(3));
    // Still the same frame: the changed count is noticed at once, although the buffer was already
    // filled in this frame.
    renderer->DrawGeometry(mesh);
    EndFrame();
    BeginFrame();
    renderer->DrawGeometry(mesh);
    EndFrame();
    // The draw in the next frame finds the sizes matching and logs nothing more.
    EXPECT_EQ(LoggedCount("Refreshing Buffers for skier"), 1);
    EXPECT_EQ(recording->Count("CreateVertexBuffer 144 "), 1);
    EXPECT_EQ(recording->Count("CreateVertexBuffer 72 "), 1);
    // The declaration is replaced along with the buffer, so two were made and one is kept.
    EXPECT_EQ(recording->Count("CreateVertexDeclaration"), 2);
    EXPECT_EQ(renderer->GetVertexBufferCount(), 1);
    EXPECT_EQ(renderer->GetDeclarationCount(), 1);
}

TEST_F(Dx9ArraysTest, ALostDeviceDropsTheKeptBuffersAndTheNextDrawMakesThemAgain)
{
    Start();
    // Dynamic vertices with static indices: the two kinds of buffer fare differently when the
    // device is lost.
    Pointer<TriMesh> mesh = Mesh(3, 1, 2);
    renderer->DrawGeometry(mesh);
    EndFrame();
    // The device answers first that it is lost and then that it can be reset.
    recording->cooperativeResults = {D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET};
    // No frame begins, and the vertex buffers are already gone afterwards: Direct3D 9 refuses a
    // reset while resources in the default pool are still held.
    EXPECT_FALSE(renderer->SetCamera(nullptr));
    EXPECT_EQ(renderer->GetVertexBufferCount(), 0);
    EXPECT_EQ(renderer->GetDeclarationCount(), 0);
    // Managed index buffers survive the reset.
    EXPECT_EQ(renderer->GetIndexBufferCount(), 1);
    BeginFrame();
    renderer->DrawGeometry(mesh);
    EndFrame();
    EXPECT_EQ(recording->Count("CreateVertexBuffer"), 2);
    EXPECT_EQ(recording->Count("CreateVertexDeclaration"), 2);
    EXPECT_EQ(recording->Count("CreateIndexBuffer"), 1);
    // Making a dropped buffer again is not a refresh, since no kept buffer was found to be out of
    // date.
    EXPECT_EQ(LoggedCount("Refreshing Buffers for"), 0);
    EXPECT_EQ(renderer->GetVertexBufferCount(), 1);
    // The new buffer is filled at its first draw; its contents do not come from the lost one.
    EXPECT_EQ(Stream0()->GetLockCalls(), 1);
}

// --- Elements and the fill --------------------------------------------------------

TEST_F(Dx9ArraysTest, ColoursArePackedAfterPositionsAndNormalsAndSwitchVertexColourOn)
{
    Start();
    Pointer<TriMesh> mesh = Mesh(2, 2, 2);
    // Two indices make no whole triangle, but the buffer and the declaration are still made, and
    // these are what the test looks at.
    mesh->GetIndices()->SetQuantity(2);
    Pointer<Effect> effect(new Effect);
    effect->SetColorRGBs(MakeArray<ColorRGBArray>({ColorRGB(1.0f, 0.5f, 0.0f), ColorRGB(0.0f, 0.0f, 1.0f)}, 2));
    mesh->SetActiveEffect(effect);
    renderer->DrawGeometry(mesh);
    const std::vector<D3DVERTEXELEMENT9> elements = Elements();
    // Position, normal, colour and the end marker, which is recognised by stream 0xFF.
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(elements[2].Type, D3DDECLTYPE_D3DCOLOR);
    EXPECT_EQ(elements[2].Usage, D3DDECLUSAGE_COLOR);
    EXPECT_EQ(elements[2].Offset, 24);
    EXPECT_EQ(elements[3].Stream, 0xFF);
    ASSERT_NE(Stream0(), nullptr);
    // Packed as alpha, red, green, blue. A colour without alpha gets FF, and 0.5 becomes 127.5 and
    // is cut to 7F.
    EXPECT_EQ(WordAt(Stream0()->GetBytes(), 24), 0xFFFF7F00u);
    // The four bytes of colour raise the stride to 28, so the second vertex has its colour at 28 +
    // 24.
    EXPECT_EQ(WordAt(Stream0()->GetBytes(), 28 + 24), 0xFF0000FFu);
    EXPECT_GE(recording->Find("SetRenderState 141 1"), 0);
    // The state was set to 1 for the draw and is back at 0 after it, so a later draw without
    // colours is not affected.
    EXPECT_EQ(Device().RenderState(D3DRS_COLORVERTEX), 0u);
    EndFrame();
}

TEST_F(Dx9ArraysTest, ShortNormalsAndColoursAreReadUpToTheirLengthAndZeroFilled)
{
    Start();
    Pointer<TriMesh> mesh = Mesh(4, 1, 1);
    // One normal and one colour for four vertices: reading on for vertices 1 to 3 would run past
    // the end of both arrays.
    mesh->SetNormals(MakeArray<Vector3fArray>({Vector3f(0.0f, 1.0f, 0.0f)}, 1));
    Pointer<Effect> effect(new Effect);
    effect->SetColorRGBAs(MakeArray<ColorRGBAArray>({ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f)}, 1));
    mesh->SetActiveEffect(effect);
    renderer->DrawGeometry(mesh);
    ASSERT_NE(Stream0(), nullptr);
    const std::uint8_t* bytes = Stream0()->GetBytes();
    // Byte 16 is the y of the first normal, 12 for the position plus 4.
    EXPECT_EQ(FloatAt(bytes, 16), 1.0f);
    EXPECT_EQ(WordAt(bytes, 24), 0xFFFFFFFFu);
    for (int vertex = 1; vertex < 4; ++vertex)
    {
        const std::size_t at = static_cast<std::size_t>(vertex) * 28;
        // Positions are complete, so x still equals the vertex number while the rest of the vertex
        // is zero.
        EXPECT_EQ(FloatAt(bytes, at), static_cast<float>(vertex));
        EXPECT_EQ(FloatAt(bytes, at + 16), 0.0f);
        // The whole word is zero, alpha included, unlike a colour without alpha, which is packed
        // as opaque.
        EXPECT_EQ(WordAt(bytes, at + 24), 0u);
    }
    EndFrame();
}

// Indices set after the load that name no vertex: the geometry is skipped
// (with one error line, however often it is drawn) until they fit again.
TEST_F(Dx9ArraysTest, AGeometryWithAnIndexBeyondItsVerticesIsNotDrawn)
{
    Start();
    Pointer<TriMesh> mesh = Mesh(3, 2, 2);
    struct Case
    {
        std::vector<std::int32_t> indices;
        bool drawn;
    };
    // With three vertices, 3 is the first index out of range and -1 lies below it. The last case
    // shows that the geometry is drawn again once its indices fit.
    const Case cases[] = {{{0, 1, 3}, false}, {{0, -1, 2}, false}, {{2, 1, 0}, true}};
    for (const Case& c : cases)
    {
        mesh->SetIndices(MakeArray<IntArray>(c.indices, 2));
        // Made anew for each case, so it holds only the lines of the two draws below.
        LineCapture log;
        const int before = recording->Count("DrawIndexedPrimitive");
        renderer->DrawGeometry(mesh);
        renderer->DrawGeometry(mesh);
        EXPECT_EQ(recording->Count("DrawIndexedPrimitive") - before, c.drawn ? 2 : 0) << c.indices[1];
        // Two refused draws give one line between them, and two good ones give none.
        EXPECT_EQ(log.Lines().size(), c.drawn ? 0u : 1u) << ::testing::PrintToString(log.Lines());
    }
    EndFrame();
}

TEST_F(Dx9ArraysTest, AnOffUnitBetweenUsedOnesGetsUnitZerosCoordinatesAndNoTexture)
{
    Start();
    Pointer<TriMesh> mesh = Mesh(2, 2, 2);
    mesh->GetIndices()->SetQuantity(2);
    Pointer<Vector2fArray> uv0 = MakeArray<Vector2fArray>({Vector2f(0.25f, 0.5f), Vector2f(0.75f, 1.0f)}, 2);
    Pointer<Vector2fArray> uv2 = MakeArray<Vector2fArray>({Vector2f(9.0f, 8.0f)}, 2);
    // The steps of a draw are made by hand here, so that unit 1 can be left off between units 0
    // and 2. A unit is switched on and selected before EnableUVs, which works on the selected
    // unit.
    renderer->MakeCurrent(mesh.Get());
    renderer->EnableVertices();
    renderer->EnableNormals();
    renderer->SwitchUnit(0, true);
    renderer->SelectTextureUnit(0);
    renderer->EnableUVs(uv0);
    renderer->SwitchUnit(2, true);
    renderer->SelectTextureUnit(2);
    renderer->EnableUVs(uv2);
    // Searches start from here, so calls made before DrawElements are not mistaken for its own.
    const int before = static_cast<int>(recording->calls.size());
    renderer->DrawElements();

    const std::vector<D3DVERTEXELEMENT9> elements = Elements();
    // Position, normal, three sets of coordinates and the end marker. Unit 1 has its set although
    // it is off, so the usage indices run without a gap.
    ASSERT_EQ(elements.size(), 6u);
    for (int u = 0; u < 3; ++u)
    {
        EXPECT_EQ(elements[2 + u].Usage, D3DDECLUSAGE_TEXCOORD);
        EXPECT_EQ(elements[2 + u].UsageIndex, u);
        // Each set takes 8 bytes, which puts them at 24, 32 and 40.
        EXPECT_EQ(elements[2 + u].Offset, 24 + 8 * u);
    }
    // Unit 1 is off: its coordinates from unit 0, its stage harmless.
    EXPECT_GE(recording->Find("SetTextureStageState 1 11 1", before), 0);
    EXPECT_GE(recording->Find("SetTextureStageState 1 24 0", before), 0);
    EXPECT_GE(recording->Find("SetTexture 1 none", before), 0);
    // A negative result means no such call: only the unit that is off loses its texture, not unit
    // 0.
    EXPECT_LT(recording->Find("SetTexture 0 none", before), 0);
    // Unit 3 ends the chain.
    EXPECT_GE(recording->Find("SetTextureStageState 3 1 1", before), 0);
    EXPECT_GE(recording->Find("SetTexture 3 none", before), 0);

    ASSERT_NE(Stream0(), nullptr);
    const std::uint8_t* bytes = Stream0()->GetBytes();
    // 24 bytes of position and normal plus three sets of 8.
    const std::size_t stride = 48;
    EXPECT_EQ(FloatAt(bytes, stride + 24), 0.75f);
    // Unit 1 of vertex 1 repeats the 0.75 that unit 0 has 8 bytes earlier.
    EXPECT_EQ(FloatAt(bytes, stride + 32), 0.75f);
    EXPECT_EQ(FloatAt(bytes, 40), 9.0f);
    // Unit 2's array has one vertex: the second gets zeros.
    EXPECT_EQ(FloatAt(bytes, stride + 40), 0.0f);
    EXPECT_EQ(FloatAt(bytes, stride + 44), 0.0f);
    // Beginning a primitive leaves the array path.
    renderer->BeginPrimitive();
    EXPECT_FALSE(renderer->IsArrayPathActive());
    EndFrame();
}

// --- Indices and primitives -------------------------------------------------------

TEST_F(Dx9ArraysTest, IndicesAreSixteenBitsOnlyWhereTheDeviceAsksForThem)
{
    struct Case
    {
        DWORD maxVertexIndex;
        const char* create;
        std::uint32_t second;
    };
    // The largest vertex index in the device caps decides the width. Three indices take 6 bytes at
    // 16 bits and 12 at 32, and 70000 cut to 16 bits is 70000 - 65536 = 4464.
    const Case cases[] = {
        {65535, "CreateIndexBuffer 6 0x8 101 1", 70000u & 0xFFFFu},
        {0xFFFFFF, "CreateIndexBuffer 12 0x8 102 1", 70000u},
    };
    for (const Case& test : cases)
    {
        recording = std::make_shared<D3dRecording>();
        recording->caps.MaxVertexIndex = test.maxVertexIndex;
        // The recording with the changed caps has to be installed before Start, because the
        // renderer is made there.
        RecordingDirect3D::Install(recording);
        Start();
        // A vertex beyond 16 bits, named by the second of three indices.
        Pointer<TriMesh> mesh = Mesh(70001, 2, 1);
        // The mesh has 70001 vertices, so 70000 is its last valid index and the draw is not
        // skipped. Three indices are enough for one triangle.
        mesh->GetIndices()->SetQuantity(3);
        mesh->GetIndices()->GetData()[1] = 70000;
        renderer->DrawGeometry(mesh);
        EXPECT_EQ(recording->Count(test.create), 1) << test.maxVertexIndex;
        ASSERT_NE(Indices(), nullptr);
        const std::uint8_t* bytes = Indices()->GetBytes();
        if (test.maxVertexIndex == 65535)
        {
            std::uint16_t value;
            // The second index starts at byte 2 when indices are 16 bits wide, and at byte 4 when
            // they are 32.
            std::memcpy(&value, bytes + 2, 2);
            EXPECT_EQ(value, test.second);
        }
        else
        {
            EXPECT_EQ(WordAt(bytes, 4), test.second);
        }
        EndFrame();
        // Released before the next case replaces the recording it was made with.
        renderer.reset();
    }
}

TEST_F(Dx9ArraysTest, EachGeometryTypeDrawsItsPrimitiveCount)
{
    Start();
    struct Case
    {
        const char* name;
        Pointer<Geometry> geometry;
        const char* draw;
    };
    Pointer<Polypoint> points(new Polypoint);
    points->SetVertices(MakeArray<Vector3fArray>(Points(5), 1));
    points->SetIndices(MakeArray<IntArray>(Counting(5), 1));
    // Five vertices but four active ones, so four points are drawn.
    points->SetActiveQuantity(4);
    // The last argument chooses between separate segments and a connected strip: six vertices make
    // 6 / 2 = 3 segments, while a strip of four makes 4 - 1 = 3.
    Pointer<Polyline> segments(new Polyline(MakeArray<Vector3fArray>(Points(6), 1), false, false));
    Pointer<Polyline> strip(new Polyline(MakeArray<Vector3fArray>(Points(4), 1), false, true));
    Pointer<Polyline> closed(new Polyline(MakeArray<Vector3fArray>(Points(4), 1), true, true));
    Pointer<Polyline> shortened(new Polyline(MakeArray<Vector3fArray>(Points(5), 1), false, true));
    shortened->SetActiveQuantity(3);
    Pointer<TriMesh> triangles(new TriMesh(MakeArray<Vector3fArray>(Points(4), 1),
                                           MakeArray<IntArray>({0, 1, 2, 2, 1, 3, 0}, 1), false, false));
    // The fourth and last numbers are the vertices and the primitives. The closed line draws the
    // same three segments as the open strip, three active vertices make two segments, and seven
    // indices make two triangles with one index left over.
    const Case cases[] = {
        {"points", points, "DrawIndexedPrimitive 1 0 0 4 0 4"},
        {"segments", segments, "DrawIndexedPrimitive 2 0 0 6 0 3"},
        {"strip", strip, "DrawIndexedPrimitive 3 0 0 4 0 3"},
        {"closed", closed, "DrawIndexedPrimitive 3 0 0 4 0 3"},
        {"active", shortened, "DrawIndexedPrimitive 3 0 0 3 0 2"},
        {"triangles", triangles, "DrawIndexedPrimitive 4 0 0 4 0 2"},
    };
    for (const Case& test : cases)
    {
        // Taken before each draw, so that Find returns the call of this geometry and not an
        // earlier one.
        const int before = static_cast<int>(recording->calls.size());
        renderer->DrawGeometry(test.geometry);
        const int draw = recording->Find("DrawIndexedPrimitive", before);
        ASSERT_GE(draw, 0) << test.name;
        EXPECT_EQ(recording->calls[static_cast<std::size_t>(draw)], test.draw) << test.name;
    }
    EndFrame();
}

TEST_F(Dx9ArraysTest, NothingIsDrawnWhenACountIsZero)
{
    Start();
    // A strip of one vertex has no segment, and two indices have no triangle, so both counts come
    // out as zero.
    Pointer<Polyline> single(new Polyline(MakeArray<Vector3fArray>(Points(1), 1), false, true));
    Pointer<TriMesh> twoIndices(new TriMesh(MakeArray<Vector3fArray>(Points(3), 1),
                                            MakeArray<IntArray>({0, 1}, 1), false, false));
    Pointer<TriMesh> noIndices(new TriMesh(MakeArray<Vector3fArray>(Points(3), 1),
                                           MakeArray<IntArray>({}, 1), false, false));
    Pointer<TriMesh> noVertices(new TriMesh(MakeArray<Vector3fArray>({}, 1), MakeArray<IntArray>({0}, 1), false,
                                            false));
    renderer->DrawGeometry(single);
    renderer->DrawGeometry(twoIndices);
    EXPECT_EQ(recording->Count("DrawIndexedPrimitive"), 0);
    // Geometries with vertices and indices still get their vertex buffer; the primitive count
    // stops them only at the draw.
    EXPECT_EQ(recording->Count("CreateVertexBuffer"), 2);
    renderer->DrawGeometry(noIndices);
    renderer->DrawGeometry(noVertices);
    // Without indices or without vertices no buffer is made either, so the count stays at two.
    EXPECT_EQ(recording->Count("CreateVertexBuffer"), 2);
    EXPECT_EQ(recording->Count("DrawIndexedPrimitive"), 0);
    EndFrame();
}

TEST_F(Dx9ArraysTest, AStaticIndexArrayKeepsItsBufferOnItsBinding)
{
    Start();
    Pointer<TriMesh> first = Mesh(3, 1, 2);
    // Both meshes share one index array but have positions of their own, so the index buffer is
    // the only one that can be shared.
    Pointer<TriMesh> second(new TriMesh(MakeArray<Vector3fArray>(Points(3), 1), first->GetIndices(), false, false));
    renderer->DrawGeometry(first);
    IDirect3DIndexBuffer9* kept = Device().Indices();
    renderer->DrawGeometry(second);
    EXPECT_EQ(Device().Indices(), kept);
    EXPECT_EQ(recording->Count("CreateIndexBuffer"), 1);
    RendererBinding* binding = first->GetIndices()->GetRendererBindings().Find(renderer.get());
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(Dx9ObjectOf<IDirect3DIndexBuffer9>(binding->GetIdentifier()), kept);
    // The owner is the geometry that was current when the buffer was made; drawing the second mesh
    // does not change it.
    EXPECT_EQ(binding->GetOwner(), first.Get());
    EXPECT_EQ(renderer->GetIndexBufferCount(), 1);
    EndFrame();
}

// A dynamic index array keeps one buffer on its binding: refilled with the
// array's current indices at every draw, made anew only when the array grows
// beyond it (with room to grow on), and released with the array.
TEST_F(Dx9ArraysTest, ADynamicIndexArrayKeepsOneBufferThatGrowsWithIt)
{
    Start();
    Pointer<TriMesh> mesh = Mesh(12, 1, 1);
    IntArray* indices = mesh->GetIndices();
    // The array starts with the values 0 to 11 and is cut to three here. The later growth relies
    // on the values beyond still being there.
    indices->SetQuantity(3);
    auto drawFrames = [&](int frames) {
        for (int frame = 0; frame < frames; ++frame)
        {
            BeginFrame();
            renderer->DrawGeometry(mesh);
            renderer->DrawGeometry(mesh);
            EndFrame();
        }
    };
    drawFrames(5);
    EXPECT_EQ(recording->Count("CreateIndexBuffer"), 1);
    EXPECT_EQ(recording->Count("CreateIndexBuffer 12 0x8 102 1"), 1);
    D3dMemoryIndexBuffer* kept = Indices();
    ASSERT_NE(kept, nullptr);
    // Five frames of two draws: unlike vertices, dynamic indices are refilled at each draw and not
    // once per frame.
    EXPECT_EQ(kept->GetLockCalls(), 10);
    EXPECT_EQ(renderer->GetIndexBufferCount(), 1);

    // New values in the same room: the same buffer, filled with them.
    indices->GetData()[0] = 2;
    // Exchanging the first and third index leaves the length and the range as they were, so only
    // the contents of the buffer may change.
    indices->GetData()[2] = 0;
    drawFrames(1);
    EXPECT_EQ(Indices(), kept);
    EXPECT_EQ(WordAt(kept->GetBytes(), 0), 2u);
    EXPECT_EQ(WordAt(kept->GetBytes(), 8), 0u);
    // Ten draws from the first five frames and two from this one.
    EXPECT_EQ(recording->Count("DrawIndexedPrimitive 4 0 0 12 0 1"), 12);

    // Growing past twice the room: a buffer of what the array needs; then
    // shrinking and growing within it makes none.
    indices->SetQuantity(9);
    drawFrames(1);
    EXPECT_EQ(recording->Count("CreateIndexBuffer"), 2);
    ASSERT_NE(Indices(), nullptr);
    // Twice the old room of 3 is 6, which is less than the 9 needed, so the size is 9 indices of 4
    // bytes.
    EXPECT_EQ(Indices()->GetLength(), 36u);
    // Byte 32 is the ninth index, which still has its first value of 8.
    EXPECT_EQ(WordAt(Indices()->GetBytes(), 32), 8u);
    EXPECT_EQ(recording->Count("DrawIndexedPrimitive 4 0 0 12 0 3"), 2);
    indices->SetQuantity(6);
    drawFrames(1);
    indices->SetQuantity(9);
    drawFrames(1);
    // Six and then nine indices both fit the room for nine, so no buffer is made.
    EXPECT_EQ(recording->Count("CreateIndexBuffer"), 2);
    // Six indices make two triangles: the count comes from the array, not from the larger buffer.
    EXPECT_EQ(recording->Count("DrawIndexedPrimitive 4 0 0 12 0 2"), 2);
    EXPECT_EQ(renderer->GetIndexBufferCount(), 1);

    // A little past the room: twice the room.
    indices->SetQuantity(12);
    drawFrames(1);
    // Twelve is more than the room of 9 but less than twice that, so the new room is 18 indices,
    // or 72 bytes.
    EXPECT_EQ(recording->Count("CreateIndexBuffer 72 0x8 102 1"), 1);
    EXPECT_EQ(renderer->GetIndexBufferCount(), 1);

    // Turned static: a buffer of its own, filled once.
    indices->SetUsage(2);
    drawFrames(2);
    // One buffer each for 3, 9 and 18 indices and one for the static array. The old one is
    // replaced each time, so the renderer still holds one.
    EXPECT_EQ(recording->Count("CreateIndexBuffer"), 4);
    // Four draws in two frames, but a single fill.
    EXPECT_EQ(Indices()->GetLockCalls(), 1);
    EXPECT_EQ(renderer->GetIndexBufferCount(), 1);

    renderer->ReleaseIntArray(indices);
    EXPECT_EQ(renderer->GetIndexBufferCount(), 0);
    EXPECT_EQ(indices->GetRendererBindings().Find(renderer.get()), nullptr);
}

// Points and lines draw over their active vertices: never over indices a kept
// buffer holds beyond the array.
TEST_F(Dx9ArraysTest, LinesNeverDrawIndicesBeyondTheArray)
{
    Start();
    Pointer<Polyline> line(new Polyline(MakeArray<Vector3fArray>(Points(4), 1), false, true));
    // Made dynamic, so the line's index buffer is kept and refilled like the one above.
    line->GetIndices()->SetUsage(1);
    BeginFrame();
    renderer->DrawGeometry(line);
    EndFrame();
    EXPECT_EQ(recording->Count("DrawIndexedPrimitive 3 0 0 4 0 3"), 1);
    // Four vertices stay active but only two indices are left. Three segments would read four
    // indices, two of them leftovers from the earlier fill, so the line is not drawn at all.
    line->GetIndices()->SetQuantity(2);
    BeginFrame();
    renderer->DrawGeometry(line);
    EndFrame();
    EXPECT_EQ(recording->Count("DrawIndexedPrimitive"), 1);
}

} // namespace
