// The Direct3D 9 renderer's device twins of vertex and index buffers on the
// recording device: stream layouts, locks, placements, and the road of
// lockable geometry (upload, draw, sharing, a lost device).

#include "Dx9TestSupport.h"

#include "engine/scene/SceneTestSupport.h"

#include "compat/d3d9/MemoryBuffer.h"
#include "compat/d3d9/MemoryDeclaration.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/renderers/dx9/Dx9IndexBuffer.h"
#include "engine/renderers/dx9/Dx9VertexBuffer.h"
#include "engine/scene/buffers/IndexInterface.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/MemoryIndexBuffer.h"
#include "engine/scene/buffers/MemoryVertexBuffer.h"
#include "engine/scene/buffers/VertexDeclaration.h"
#include "engine/scene/buffers/VertexInterface.h"
#include "engine/scene/geometry/LockableGeometry.h"

#include <array>
#include <cstring>
#include <vector>

using namespace Fm3;

namespace
{

// These are the engine's own usage numbers, the second entry of each element below. They differ
// from the device's usages: texture coordinates are 6 here and are expected as
// D3DDECLUSAGE_TEXCOORD on the device.
constexpr int Position = 0;
constexpr int Normal = 3;
constexpr int Colour = 4;
constexpr int TextureCoordinates = 6;

// Elements as (type, usage, usage index, update class).
Pointer<VertexDeclaration> MakeDeclaration(const std::vector<std::array<int, 4>>& elements)
{
    Pointer<VertexDeclaration> declaration(new VertexDeclaration);
    // The order of the list matters, because the tests ask for streams and offsets by element
    // index.
    for (const auto& e : elements)
        declaration->AppendElement(e[0], e[1], e[2], e[3]);
    return declaration;
}

// Copies the indices into a block from the engine's allocator and hands that block to the array,
// so the caller's vector may go at once.
IntArray* MakeIndices(const std::vector<std::int32_t>& indices)
{
    // An empty list gives an array with a null block, which avoids a zero-byte allocation and
    // copy.
    if (indices.empty())
        return new IntArray(0, nullptr, 1);
    auto* block = static_cast<std::int32_t*>(SystemCalls::Allocate(indices.size() * sizeof(std::int32_t)));
    std::memcpy(block, indices.data(), indices.size() * sizeof(std::int32_t));
    return new IntArray(static_cast<int>(indices.size()), block, 1);
}

// Keeps the renderer as a member so that TearDown can end it at the right moment. Tests that need
// other device caps change the recording before they call Start.
class Dx9VertexBufferTest : public Dx9Testing::Dx9Test
{
protected:
    void TearDown() override
    {
        // The renderer still holds its device here, so it goes before the base class takes the
        // recording Direct3D object away.
        renderer.reset();
        Dx9Test::TearDown();
    }

    void Start()
    {
        renderer = Make(Settings(false));
        ASSERT_TRUE(renderer->IsDeviceReady());
    }

    // The device reference a constructor takes over.
    IDirect3DDevice9* DeviceReference()
    {
        // The buffer's constructor takes over one reference and the renderer keeps its own. Each
        // buffer therefore needs its own call; passing GetDevice() directly would leave one
        // release too many.
        renderer->GetDevice()->AddRef();
        return renderer->GetDevice();
    }

    // Four vertices of positions (class 2) and colours (class 0), two
    // triangles.
    Pointer<LockableGeometry> Quad(bool shared = false, Pointer<MemoryVertexBuffer> memory = nullptr)
    {
        // When the caller passes a memory buffer, only the geometry and its interfaces are new.
        // The contents stay as they are and the shared argument has no effect.
        if (!memory)
        {
            memory = new MemoryVertexBuffer(MakeDeclaration({{2, Position, 0, 2}, {4, Colour, 0, 0}}), 4);
            // Writes 4 x 3 floats in one run, which relies on the positions lying tightly packed.
            // Vertex v gets 3v, 3v + 1 and 3v + 2, so vertex 3 ends with 11.
            auto* positions = static_cast<float*>(memory->GetElementPointer(Position, 0, 0));
            for (int i = 0; i < 12; ++i)
                positions[i] = static_cast<float>(i);
            auto* colours = static_cast<std::uint32_t*>(memory->GetElementPointer(Colour, 0, 0));
            // The low byte carries the vertex number, so a colour read back shows which vertex it
            // came from: vertex 3 holds 0xFF000003.
            for (int i = 0; i < 4; ++i)
                colours[i] = 0xFF000000u + static_cast<std::uint32_t>(i);
            memory->SetShared(shared);
        }
        Pointer<LockableGeometry> geometry(new LockableGeometry);
        geometry->SetVertexInterface(new VertexInterface(memory));
        // The two triangles share the edge between vertices 1 and 2. The last index, 3, occurs
        // once, which makes it a good probe for a complete upload.
        geometry->SetIndexInterface(new IndexInterface(new MemoryIndexBuffer(2, MakeIndices({0, 1, 2, 2, 1, 3}))));
        return geometry;
    }

    std::unique_ptr<Dx9Testing::TestDx9Renderer> renderer;
};

// --- Stream layouts -----------------------------------------------------------------

TEST_F(Dx9VertexBufferTest, StreamsAreLaidOutByTheDevicesStreamCount)
{
    // The expected layouts shrink with the device's stream limit. Three streams give each element
    // its own, with strides 12, 12 and 8. Two streams give one per class, class 0 first, so
    // positions and coordinates share 12 + 8 = 20 bytes. One stream holds all 32 bytes under class
    // 2, with the coordinates at 12 + 12 = 24. With none, each element reports stream -1.
    struct Case
    {
        const char* name;
        DWORD maxStreams;
        int streams;
        std::vector<int> strides;
        std::vector<int> classes;
        // Per element: stream and offset.
        std::vector<std::array<int, 2>> placement;
    };
    // Positions (class 2), normals (class 0), coordinates (class 2).
    const Case cases[] = {
        {"one per element", 3, 3, {12, 12, 8}, {2, 0, 2}, {{0, 0}, {1, 0}, {2, 0}}},
        {"one per class", 2, 2, {12, 20}, {0, 2}, {{1, 0}, {0, 0}, {1, 12}}},
        {"one managed", 1, 1, {32}, {2}, {{0, 0}, {0, 12}, {0, 24}}},
        {"none", 0, 0, {}, {}, {{-1, 0}, {-1, 0}, {-1, 0}}},
    };
    for (const Case& test : cases)
    {
        // A new recording for each case gives the new device its own limit and starts the call
        // counts at zero, so the count of created buffers below belongs to this case alone.
        recording = std::make_shared<D3dRecording>();
        recording->caps.MaxStreams = test.maxStreams;
        RecordingDirect3D::Install(recording);
        Start();
        Pointer<Dx9VertexBuffer> buffer(new Dx9VertexBuffer(
            MakeDeclaration({{2, Position, 0, 2}, {2, Normal, 0, 0}, {1, TextureCoordinates, 1, 2}}), 10,
            DeviceReference()));
        ASSERT_EQ(buffer->GetStreamCount(), test.streams) << test.name;
        for (int s = 0; s < test.streams; ++s)
        {
            EXPECT_EQ(buffer->GetStreamStride(s), test.strides[static_cast<std::size_t>(s)]) << test.name;
            EXPECT_EQ(buffer->GetStreamClass(s), test.classes[static_cast<std::size_t>(s)]) << test.name;
            EXPECT_NE(buffer->GetStreamBuffer(s), nullptr) << test.name;
        }
        for (int e = 0; e < 3; ++e)
        {
            EXPECT_EQ(buffer->GetElementStream(e), test.placement[static_cast<std::size_t>(e)][0]) << test.name;
            EXPECT_EQ(buffer->GetElementOffset(e), test.placement[static_cast<std::size_t>(e)][1]) << test.name;
        }
        EXPECT_EQ(recording->Count("CreateVertexBuffer"), test.streams) << test.name;
        // The buffer holds a device reference, so it goes first, then the renderer, and both
        // before the next case installs another recording.
        buffer = nullptr;
        renderer.reset();
    }
}

// Five elements land in five streams, so the stream number equals the element index. Types and
// usages are translated to the device's values, while the usage index passes through unchanged.
TEST_F(Dx9VertexBufferTest, ElementsMapToDeviceTypesUsagesAndPlacements)
{
    Start();
    Pointer<Dx9VertexBuffer> buffer(new Dx9VertexBuffer(
        MakeDeclaration({{2, Position, 0, 0}, {9, 2, 0, 1}, {4, 5, 1, 2}, {1, TextureCoordinates, 3, 2}, {3, 8, 0, 2}}),
        7, DeviceReference()));
    auto* declaration = static_cast<MemoryDeclaration*>(buffer->GetDeviceDeclaration());
    ASSERT_NE(declaration, nullptr);
    const std::vector<D3DVERTEXELEMENT9>& elements = declaration->GetElements();
    // Five elements and the end marker, whose stream is 0xFF.
    ASSERT_EQ(elements.size(), 6u);
    const std::array<int, 3> expected[] = {
        {D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0}, {D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES, 0},
        {D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1},  {D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 3},
        {D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_TANGENT, 0},
    };
    for (int e = 0; e < 5; ++e)
    {
        EXPECT_EQ(elements[static_cast<std::size_t>(e)].Stream, e);
        EXPECT_EQ(elements[static_cast<std::size_t>(e)].Type, expected[e][0]) << e;
        EXPECT_EQ(elements[static_cast<std::size_t>(e)].Usage, expected[e][1]) << e;
        EXPECT_EQ(elements[static_cast<std::size_t>(e)].UsageIndex, expected[e][2]) << e;
    }
    EXPECT_EQ(elements[5].Stream, 0xFF);
    // Dynamic, written only, managed.
    EXPECT_EQ(recording->Count("CreateVertexBuffer 84 0x200 0 0"), 1);
    // Sizes are vertices times element size: 7 x 4 = 28 here and 7 x 12 = 84 above. The update
    // class picks the rest: class 0 gives usage 0x200, class 1 gives 0x8, and class 2 gives no
    // usage flags and pool 1, the managed one.
    EXPECT_EQ(recording->Count("CreateVertexBuffer 28 0x8 0 0"), 1);
    EXPECT_EQ(recording->Count("CreateVertexBuffer 28 0x0 0 1"), 1);
    // True for the whole buffer although its class 2 streams are not created as dynamic.
    EXPECT_TRUE(buffer->IsDynamic());
    EXPECT_TRUE(buffer->IsDeviceBuffer());
    EXPECT_TRUE(buffer->IsDeviceResource());
}

// --- Locks --------------------------------------------------------------------------

TEST_F(Dx9VertexBufferTest, NestedLocksAreCountedAndAnUnlockedStreamStaysUnlocked)
{
    // A single stream makes both elements share one device buffer, so a lock on either of them
    // counts for both. Its stride is 12 + 8 = 20.
    recording->caps.MaxStreams = 1;
    Start();
    Pointer<Dx9VertexBuffer> buffer(new Dx9VertexBuffer(
        MakeDeclaration({{2, Position, 0, 2}, {1, TextureCoordinates, 0, 2}}), 6, DeviceReference()));
    auto* stream = static_cast<D3dMemoryVertexBuffer*>(buffer->GetStreamBuffer(0));
    ASSERT_NE(stream, nullptr);

    // A range: vertices 2 to 4 of the 20-byte stream.
    ASSERT_TRUE(buffer->LockRange(TextureCoordinates, 0, 2, 3));
    // The second lock only raises the count. The device buffer is locked once, and the range of
    // the first lock stays in force.
    ASSERT_TRUE(buffer->Lock(Position, 0));
    EXPECT_EQ(buffer->GetLockCount(TextureCoordinates, 0), 2);
    EXPECT_EQ(stream->GetLockCalls(), 1);
    EXPECT_EQ(buffer->GetStride(TextureCoordinates, 0), 20);
    const float value = 5.5f;
    std::memcpy(buffer->GetElementPointer(TextureCoordinates, 0, 3), &value, 4);
    // Vertex 1 lies before the locked range, so there is no pointer for it even while the stream
    // is locked.
    EXPECT_EQ(buffer->GetElementPointer(TextureCoordinates, 0, 1), nullptr);
    buffer->Unlock(Position, 0);
    // The count went from 2 to 1, so the device lock must still be held; only the last unlock
    // releases it.
    EXPECT_EQ(stream->GetLockCount(), 1);
    buffer->Unlock(TextureCoordinates, 0);
    EXPECT_EQ(stream->GetLockCount(), 0);
    EXPECT_EQ(buffer->GetElementPointer(TextureCoordinates, 0, 3), nullptr);
    float written;
    // Byte 3 x 20 + 12 = 72: vertex 3, past its 12-byte position.
    std::memcpy(&written, stream->GetBytes() + 3 * 20 + 12, 4);
    EXPECT_EQ(written, 5.5f);

    // One unlock too many reaches no device buffer, and locks go on.
    buffer->Unlock(Position, 0);
    // The count stops at 0 instead of going to -1. A negative count would make the next lock miss
    // the device buffer.
    EXPECT_EQ(buffer->GetLockCount(Position, 0), 0);
    EXPECT_TRUE(buffer->Lock(Position, 0));
    EXPECT_EQ(stream->GetLockCount(), 1);
    buffer->Unlock(Position, 0);
    // Two refusals: the declaration has no normals, and vertices 4 to 6 run past the last vertex,
    // 5, because 4 + 3 = 7 is more than 6.
    EXPECT_FALSE(buffer->Lock(Normal, 0));
    EXPECT_FALSE(buffer->LockRange(Position, 0, 4, 3));
}

TEST_F(Dx9VertexBufferTest, IndexBuffersArePlacedByTypeAndLockRangesOfFourByteIndices)
{
    Start();
    // Six indices of four bytes give the 24 in each expected call. The type decides usage and
    // pool, and only type 1, created with 0x208, is not readable.
    struct Case
    {
        int type;
        const char* create;
        bool dynamic;
        bool readable;
    };
    const Case cases[] = {
        {0, "CreateIndexBuffer 24 0x200 102 0", true, true},
        {1, "CreateIndexBuffer 24 0x208 102 0", true, false},
        {2, "CreateIndexBuffer 24 0x0 102 1", false, true},
        {3, "CreateIndexBuffer 24 0x0 102 1", false, true},
    };
    for (const Case& test : cases)
    {
        // The recording is shared by all four cases, so the total is compared with its value
        // before the case. Types 2 and 3 make the same call, which is why its text is found twice
        // by the time type 3 runs.
        const int before = recording->Count("CreateIndexBuffer");
        Pointer<Dx9IndexBuffer> buffer(new Dx9IndexBuffer(test.type, 6, DeviceReference()));
        EXPECT_EQ(recording->Count(test.create), test.type == 3 ? 2 : 1) << test.type;
        EXPECT_EQ(recording->Count("CreateIndexBuffer"), before + 1);
        EXPECT_EQ(buffer->IsDynamic(), test.dynamic) << test.type;
        EXPECT_EQ(buffer->IsReadable(), test.readable) << test.type;
    }

    Pointer<Dx9IndexBuffer> buffer(new Dx9IndexBuffer(2, 6, DeviceReference()));
    auto* device = static_cast<D3dMemoryIndexBuffer*>(buffer->GetDeviceBuffer());
    // Locks indices 2 to 4. Unlike the streams of a vertex buffer, an index buffer does not nest
    // its locks, so the second one is refused while this one is held.
    ASSERT_TRUE(buffer->Lock(2, 3));
    EXPECT_FALSE(buffer->Lock(0, 1));
    const std::int32_t index = 41;
    std::memcpy(buffer->GetPointer(3), &index, 4);
    EXPECT_EQ(buffer->GetPointer(1), nullptr);
    buffer->Unlock();
    EXPECT_EQ(buffer->GetPointer(3), nullptr);
    std::int32_t stored;
    // Index 3 starts at byte 3 x 4 = 12.
    std::memcpy(&stored, device->GetBytes() + 12, 4);
    EXPECT_EQ(stored, 41);
    // Indices 4 to 6 would pass the end of the six.
    EXPECT_FALSE(buffer->Lock(4, 3));
    buffer->SetActiveQuantity(4);
    ASSERT_TRUE(buffer->LockAll());
    EXPECT_EQ(static_cast<std::uint8_t*>(buffer->GetPointer(0)), device->GetBytes());
    buffer->Unlock();
    // The refused locks left nothing behind, so the two unlocks are enough to bring the device
    // buffer back to zero.
    EXPECT_EQ(device->GetLockCount(), 0);
}

TEST_F(Dx9VertexBufferTest, BothBuffersAreRegisteredAndRoundTripAsTheirBases)
{
    // Registration comes first because the lookups by class name below depend on it.
    SceneTesting::InstallSceneFactories();
    VertexDeclaration::InitializeFactory();
    Dx9VertexBuffer::InitializeFactory();
    Dx9IndexBuffer::InitializeFactory();
    EXPECT_TRUE(Object::GetFactoryRegistry()->Find(String("Fm3.Dx9VertexBuffer")));
    EXPECT_TRUE(Object::GetFactoryRegistry()->Find(String("Fm3.Dx9IndexBuffer")));
    EXPECT_EQ(String(Dx9VertexBuffer::ClassType().GetName()), String("Fm3.Dx9VertexBuffer"));
    EXPECT_EQ(String(Dx9IndexBuffer::ClassType().GetName()), String("Fm3.Dx9IndexBuffer"));

    Start();
    Pointer<Dx9IndexBuffer> indices(new Dx9IndexBuffer(2, 5, DeviceReference()));
    // The active quantity differs from the full quantity of 5, so a mix-up of the two would show
    // after loading.
    indices->SetActiveQuantity(3);
    Pointer<Dx9IndexBuffer> loaded = SceneTesting::RoundTrip(indices.Get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetIndexQuantity(), 5);
    EXPECT_EQ(loaded->GetActiveQuantity(), 3);
    EXPECT_EQ(loaded->GetBufferType(), 2);
}

// --- The road of lockable geometry -----------------------------------------------------

TEST_F(Dx9VertexBufferTest, ALockableGeometryIsUploadedOnceAndDrawnFromItsStreams)
{
    Start();
    Pointer<LockableGeometry> geometry = Quad();
    // A draw needs a scene, and SetCamera tells by its result whether the device can be used.
    // EndScene closes it after the draws.
    ASSERT_TRUE(renderer->SetCamera(nullptr));
    renderer->DrawLockableGeometry(geometry);
    // The first draw creates the device buffers and leaves them on the geometry's interfaces,
    // where later draws find them.
    auto* vertices = dynamic_cast<Dx9VertexBuffer*>(geometry->GetVertexInterface()->GetHardwareBuffer());
    auto* indices = dynamic_cast<Dx9IndexBuffer*>(geometry->GetIndexInterface()->GetHardwareBuffer());
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(indices, nullptr);
    ASSERT_EQ(vertices->GetStreamCount(), 2);
    // Both elements copied over, the managed one too.
    auto* positions = static_cast<D3dMemoryVertexBuffer*>(vertices->GetStreamBuffer(0));
    auto* colours = static_cast<D3dMemoryVertexBuffer*>(vertices->GetStreamBuffer(1));
    float position;
    // Byte 3 x 12 + 8 = 44 is the last float of vertex 3, written by Quad as 11. Reading the last
    // value shows that the copy reached the end of the stream.
    std::memcpy(&position, positions->GetBytes() + 3 * 12 + 8, 4);
    EXPECT_EQ(position, 11.0f);
    std::uint32_t colour;
    std::memcpy(&colour, colours->GetBytes() + 12, 4);
    EXPECT_EQ(colour, 0xFF000003u);
    std::int32_t index;
    // Byte 20 is the sixth index, 5 x 4.
    std::memcpy(&index, static_cast<D3dMemoryIndexBuffer*>(indices->GetDeviceBuffer())->GetBytes() + 20, 4);
    EXPECT_EQ(index, 3);

    // A triangle list (4) of four vertices and two triangles. Its place in the recording is the
    // fixed point for the order checks below.
    const int draw = recording->Find("DrawIndexedPrimitive 4 0 0 4 0 2");
    ASSERT_GE(draw, 0);
    const int declaration = recording->Find("SetVertexDeclaration");
    const int stream0 = recording->Find("SetStreamSource 0 buffer 0 12");
    const int stream1 = recording->Find("SetStreamSource 1 buffer 0 4");
    const int setIndices = recording->Find("SetIndices");
    EXPECT_LT(declaration, stream0);
    EXPECT_LT(stream0, stream1);
    EXPECT_LT(stream1, setIndices);
    EXPECT_LT(setIndices, draw);
    // The search starts at the draw, so it finds the unbinding that follows it. No stream may stay
    // bound to a buffer after the draw.
    EXPECT_GT(recording->Find("SetStreamSource 0 none 0 0", draw), draw);
    EXPECT_GT(recording->Find("SetStreamSource 1 none 0 0", draw), draw);
    EXPECT_EQ(Device().StreamSource(0), nullptr);

    renderer->DrawLockableGeometry(geometry);
    // The second draw adds a draw call but no declaration or index buffer, so the device buffers
    // were reused.
    EXPECT_EQ(recording->Count("CreateVertexDeclaration"), 1);
    EXPECT_EQ(recording->Count("CreateIndexBuffer"), 1);
    EXPECT_EQ(recording->Count("DrawIndexedPrimitive"), 2);
    renderer->EndScene();
}

TEST_F(Dx9VertexBufferTest, SharedEngineBuffersShareTheirTwins)
{
    Start();
    Pointer<LockableGeometry> first = Quad(true);
    // The second quad is built around the first one's memory buffer, which already carries the
    // shared flag. The third has equal contents but a memory buffer of its own, not shared.
    Pointer<LockableGeometry> second = Quad(true, static_cast<MemoryVertexBuffer*>(
                                                      first->GetVertexInterface()->GetMemoryBuffer()));
    Pointer<LockableGeometry> own = Quad(false);
    ASSERT_TRUE(renderer->SetCamera(nullptr));
    renderer->DrawLockableGeometry(first);
    renderer->DrawLockableGeometry(second);
    renderer->DrawLockableGeometry(own);
    EXPECT_EQ(first->GetVertexInterface()->GetHardwareBuffer(), second->GetVertexInterface()->GetHardwareBuffer());
    EXPECT_NE(first->GetVertexInterface()->GetHardwareBuffer(), own->GetVertexInterface()->GetHardwareBuffer());
    // Three draws make two declarations: one for the shared pair and one for the separate quad.
    EXPECT_EQ(recording->Count("CreateVertexDeclaration"), 2);
    EXPECT_EQ(recording->Count("DrawIndexedPrimitive"), 3);
    renderer->EndScene();
}

TEST_F(Dx9VertexBufferTest, NothingIsDrawnWithoutIndices)
{
    Start();
    Pointer<LockableGeometry> geometry = Quad();
    // The vertices stay valid and only the index list becomes empty, so the missing draw comes
    // from the indices alone.
    geometry->SetIndexInterface(new IndexInterface(new MemoryIndexBuffer(2, MakeIndices({}))));
    ASSERT_TRUE(renderer->SetCamera(nullptr));
    renderer->DrawLockableGeometry(geometry);
    EXPECT_EQ(recording->Count("DrawIndexedPrimitive"), 0);
    renderer->EndScene();
}

TEST_F(Dx9VertexBufferTest, WhileTheDeviceIsLostTheDeviceBufferGoesAndIsMadeAgainAfterTheReset)
{
    Start();
    Pointer<LockableGeometry> geometry = Quad();
    ASSERT_TRUE(renderer->SetCamera(nullptr));
    renderer->DrawLockableGeometry(geometry);
    renderer->EndScene();
    ASSERT_NE(geometry->GetVertexInterface()->GetHardwareBuffer(), nullptr);

    // The device now reports itself lost. SetCamera fails, and the draw that follows issues no
    // draw call but drops the hardware vertex buffer from the interface. No scene was begun, so
    // there is no EndScene here.
    recording->cooperativeResults = {D3DERR_DEVICELOST};
    EXPECT_FALSE(renderer->SetCamera(nullptr));
    renderer->DrawLockableGeometry(geometry);
    EXPECT_EQ(geometry->GetVertexInterface()->GetHardwareBuffer(), nullptr);
    EXPECT_EQ(recording->Count("DrawIndexedPrimitive"), 1);

    // The device is back but needs a reset, which SetCamera has to bring about before it can
    // succeed. The next draw then builds a new vertex buffer.
    recording->cooperativeResults = {D3DERR_DEVICENOTRESET};
    ASSERT_TRUE(renderer->SetCamera(nullptr));
    renderer->DrawLockableGeometry(geometry);
    renderer->EndScene();
    auto* vertices = dynamic_cast<Dx9VertexBuffer*>(geometry->GetVertexInterface()->GetHardwareBuffer());
    ASSERT_NE(vertices, nullptr);
    float position;
    // Byte 4 is the second float of vertex 0, which Quad set to 1. The new buffer was filled again
    // from the memory buffer, which outlives the loss.
    std::memcpy(&position, static_cast<D3dMemoryVertexBuffer*>(vertices->GetStreamBuffer(0))->GetBytes() + 4, 4);
    EXPECT_EQ(position, 1.0f);
    // One declaration and one draw from before the loss, and one of each from after the reset.
    EXPECT_EQ(recording->Count("CreateVertexDeclaration"), 2);
    EXPECT_EQ(recording->Count("DrawIndexedPrimitive"), 2);
}

} // namespace
