// The drawing device's vertex and index buffers on a headless context:
// buffer objects for static data and memory for dynamic data, ranged and
// discarding locks, declarations over one or several streams, each list and
// strip type, 16- and 32-bit indices, and draws that would read past their
// buffers refused.

#include "RenderHarness.h"

#include "compat/d3d9/D3d9Layer.h"
#include "compat/d3d9/MemoryDeclaration.h"
#include "compat/d3d9/drawing/GlBufferProcs.h"
#include "compat/d3d9/drawing/GlDevice.h"
#include "compat/d3d9/drawing/GlDirect3D.h"
#include "compat/d3d9/drawing/GlIndexBuffer.h"
#include "compat/d3d9/drawing/GlVertexBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace Fm3;
using FmTest::TestSurface;

namespace
{

constexpr int Size = 32;

// Sixteen bytes with no padding: the position at 0 and the colour at 12. The offsets in
// Interleaved, the stream strides and the colour offset of 12 in the ranged lock test rest on this
// layout, so a change to a field must be carried to those places too.
struct Vertex
{
    float x, y, z;
    D3DCOLOR colour;
};

// Both elements read stream 0, the position at byte 0 and the colour at byte 12, after three
// floats of four bytes. The entry with stream 0xFF ends the list, which is passed to
// CreateVertexDeclaration without a length.
const D3DVERTEXELEMENT9 Interleaved[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0}};

class GlDeviceBuffersTest : public ::testing::Test
{
protected:
    // The surface comes first because the device draws on the context current at that moment.
    // Lighting and culling are switched off so that a vertex colour reaches the pixel unchanged
    // and the winding of the test triangles does not matter. A failed ASSERT returns from here at
    // once, leaving the later pointers null.
    void SetUp() override
    {
        surface = TestSurface::Create(Fm3::GlTarget::Framebuffer, Size, Size);
        ASSERT_TRUE(surface);
        // The drawing device, whatever an earlier test of the program left.
        GlDirect3D::Install();
        direct3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(direct3d, nullptr);
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferWidth = Size;
        parameters.BackBufferHeight = Size;
        parameters.Windowed = 1;
        parameters.EnableAutoDepthStencil = 1;
        parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
        ASSERT_EQ(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &parameters, &device), D3D_OK);
        device->SetRenderState(D3DRS_LIGHTING, 0);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        ASSERT_EQ(device->CreateVertexDeclaration(Interleaved, &declaration), D3D_OK);
    }

    // Runs even when SetUp stopped early, so the pointers are tested for null. The buffers go
    // before the device that made them and the device before the Direct3D object. The surface is a
    // member and is destroyed with the fixture, after all of these.
    void TearDown() override
    {
        for (D3dUnknown* object : made)
            object->Release();
        if (declaration)
            declaration->Release();
        if (device)
            device->Release();
        if (direct3d)
            direct3d->Release();
    }

    // Makes a buffer exactly as long as the data, fills it through one lock and hands the creation
    // reference to made, so a test uses the result without releasing it. The flags go to the lock
    // and not to the creation. The checks are EXPECTs because an ASSERT cannot be used in a
    // function that returns a value.
    template <typename T>
    IDirect3DVertexBuffer9* VertexBuffer(const std::vector<T>& data, DWORD usage, D3DPOOL pool,
                                         DWORD flags = 0)
    {
        IDirect3DVertexBuffer9* buffer = nullptr;
        const auto length = static_cast<UINT>(data.size() * sizeof(T));
        EXPECT_EQ(device->CreateVertexBuffer(length, usage, 0, pool, &buffer, nullptr), D3D_OK);
        void* bytes = nullptr;
        // An offset and a size of 0 lock the whole buffer, for a Square 4 * 16 = 64 bytes.
        EXPECT_EQ(buffer->Lock(0, 0, &bytes, flags), D3D_OK);
        std::memcpy(bytes, data.data(), length);
        EXPECT_EQ(buffer->Unlock(), D3D_OK);
        made.push_back(buffer);
        return buffer;
    }

    // Works as VertexBuffer does, with the index format taken from the element type: six indices
    // take 12 bytes as uint16_t and 24 bytes as uint32_t. Any T that is not two bytes wide is
    // declared as 32-bit, so T has to be one of those two sizes.
    template <typename T>
    IDirect3DIndexBuffer9* IndexBuffer(const std::vector<T>& data, DWORD usage, D3DPOOL pool)
    {
        IDirect3DIndexBuffer9* buffer = nullptr;
        const auto length = static_cast<UINT>(data.size() * sizeof(T));
        EXPECT_EQ(device->CreateIndexBuffer(length, usage, sizeof(T) == 2 ? D3DFMT_INDEX16 : D3DFMT_INDEX32, pool,
                                            &buffer, nullptr),
                  D3D_OK);
        void* bytes = nullptr;
        EXPECT_EQ(buffer->Lock(0, 0, &bytes, 0), D3D_OK);
        std::memcpy(bytes, data.data(), length);
        EXPECT_EQ(buffer->Unlock(), D3D_OK);
        made.push_back(buffer);
        return buffer;
    }

    // The whole back buffer as four vertices of one colour.
    static std::vector<Vertex> Square(D3DCOLOR colour)
    {
        // The order runs round the square from the lower left, so the indices 0, 1, 2 give the
        // lower right half and 0, 2, 3 the upper left half.
        return {{-1, -1, 0.5f, colour}, {1, -1, 0.5f, colour}, {1, 1, 0.5f, colour}, {-1, 1, 0.5f, colour}};
    }

    HRESULT Draw(D3DPRIMITIVETYPE type, UINT vertices, UINT primitives, std::int32_t baseVertex = 0,
                 UINT startIndex = 0)
    {
        // Clearing to black before the draw keeps an earlier draw's colour from passing for this
        // one's, and a depth of 1.0 lets vertices at 0.5 through.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        device->BeginScene();
        // The result is held until the scene is closed, so a refused draw leaves the device ready
        // for the next one. The index range is declared to start at 0 and to span the given number
        // of vertices.
        const HRESULT result = device->DrawIndexedPrimitive(type, baseVertex, 0, vertices, startIndex, primitives);
        device->EndScene();
        return result;
    }

    // Pixel (x, y) from the top as 0xRRGGBB.
    std::uint32_t Pixel(int x, int y)
    {
        // GetBackBuffer adds a reference, which the Release below gives back.
        IDirect3DSurface9* backBuffer = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Rows are found by the pitch, which need not equal 32 * 4. A pixel lies in memory as
        // blue, green, red and a fourth byte that is dropped: the bytes 40 C0 20 become 0x20C040.
        const auto* p = static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4;
        const std::uint32_t pixel = static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
        backBuffer->UnlockRect();
        backBuffer->Release();
        return pixel;
    }

    std::unique_ptr<TestSurface> surface;
    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    // Holds one reference for each object added, released in TearDown. An object put in here must
    // not be released by the test as well.
    std::vector<D3dUnknown*> made;
};

} // namespace

TEST_F(GlDeviceBuffersTest, StaticAndDynamicBuffersDrawWithEitherIndexSize)
{
    struct Case
    {
        const char* name;
        DWORD usage;
        D3DPOOL pool;
        DWORD lockFlags;
        bool sixteen;
        // Whether the vertex buffer should have a GL buffer name after its second draw; after the
        // first draw no case expects one.
        bool bufferObject;
    };
    // Between them the cases cover both index sizes and both kinds of storage. The dynamic case
    // sits in the default pool because Direct3D 9 does not allow dynamic buffers in the managed
    // pool.
    const Case cases[] = {
        {"managed, 32-bit", D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED, 0, false, true},
        {"managed, 16-bit", 0, D3DPOOL_MANAGED, 0, true, true},
        {"dynamic, discarded", D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, D3DLOCK_DISCARD, false, false},
    };
    for (const Case& test : cases)
    {
        IDirect3DVertexBuffer9* vertices = VertexBuffer(Square(0xFF20C040u), test.usage, test.pool, test.lockFlags);
        IDirect3DIndexBuffer9* indices =
            test.sixteen ? IndexBuffer(std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3}, test.usage, test.pool)
                         : IndexBuffer(std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}, test.usage, test.pool);
        device->SetVertexDeclaration(declaration);
        device->SetStreamSource(0, vertices, 0, sizeof(Vertex));
        device->SetIndices(indices);
        // From memory first; a static buffer drawn again unchanged moves
        // into a buffer object.
        for (int draw = 0; draw < 2; ++draw)
        {
            ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 4, 2), D3D_OK) << test.name;
            // The two pixels lie in different triangles: (3, 3) in the upper left one, from
            // indices 0, 2, 3, and (28, 28) in the lower right one, from 0, 1, 2. Wrongly read
            // indices in either half would show.
            EXPECT_EQ(Pixel(3, 3), 0x20C040u) << test.name;
            EXPECT_EQ(Pixel(28, 28), 0x20C040u) << test.name;
            // A name of 0 means that no buffer object exists yet. The comparison demands 0 after
            // the first draw in each case, and for the dynamic buffer after the second as well.
            EXPECT_EQ(static_cast<GlVertexBuffer*>(vertices)->GetStore().GetName() != 0,
                      draw == 1 && test.bufferObject)
                << test.name;
        }
    }
}

TEST_F(GlDeviceBuffersTest, ARangedLockReachesTheBufferObjectAndDiscardGivesItUp)
{
    IDirect3DVertexBuffer9* vertices = VertexBuffer(Square(0xFF0000FFu), D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED);
    device->SetVertexDeclaration(declaration);
    device->SetStreamSource(0, vertices, 0, sizeof(Vertex));
    device->SetIndices(IndexBuffer(std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}, 0, D3DPOOL_MANAGED));
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 4, 2), D3D_OK);
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 4, 2), D3D_OK);
    EXPECT_EQ(Pixel(16, 16), 0x0000FFu);
    // The upload counts below mean something only once the buffer object exists, hence the two
    // unchanged draws before this check.
    ASSERT_NE(static_cast<GlVertexBuffer*>(vertices)->GetStore().GetName(), 0u);

    // Nested locks of two ranges: the colours of all four vertices, sent at
    // the last unlock.
    void* first = nullptr;
    void* second = nullptr;
    // The later range is locked first: bytes 32 to 63, vertices 2 and 3. The second lock covers
    // bytes 0 to 31. Each pointer is to the start of its own range, so i counts from there.
    ASSERT_EQ(vertices->Lock(sizeof(Vertex) * 2, sizeof(Vertex) * 2, &first, 0), D3D_OK);
    ASSERT_EQ(vertices->Lock(0, sizeof(Vertex) * 2, &second, 0), D3D_OK);
    const D3DCOLOR red = 0xFFFF0000u;
    for (int i = 0; i < 2; ++i)
    {
        // Byte 12 of a vertex is its colour; for i = 1 the write lands at 32 + 16 + 12 = 60 in the
        // buffer. The positions stay as they were.
        std::memcpy(static_cast<std::uint8_t*>(first) + i * sizeof(Vertex) + 12, &red, 4);
        std::memcpy(static_cast<std::uint8_t*>(second) + i * sizeof(Vertex) + 12, &red, 4);
    }
    // Taken while both locks are open. The first Unlock must leave the count alone, the second
    // must raise it by one for both ranges together, and a third has no lock to close and is
    // refused.
    const int uploads = static_cast<GlVertexBuffer*>(vertices)->GetStore().GetUploadCount();
    EXPECT_EQ(vertices->Unlock(), D3D_OK);
    EXPECT_EQ(static_cast<GlVertexBuffer*>(vertices)->GetStore().GetUploadCount(), uploads);
    EXPECT_EQ(vertices->Unlock(), D3D_OK);
    EXPECT_EQ(static_cast<GlVertexBuffer*>(vertices)->GetStore().GetUploadCount(), uploads + 1);
    EXPECT_EQ(vertices->Unlock(), D3DERR_INVALIDCALL);
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 4, 2), D3D_OK);
    EXPECT_EQ(Pixel(16, 16), 0xFF0000u);

    // A discarding lock of the whole buffer: the new contents alone.
    void* whole = nullptr;
    ASSERT_EQ(vertices->Lock(0, 0, &whole, D3DLOCK_DISCARD), D3D_OK);
    const std::vector<Vertex> green = Square(0xFF00FF00u);
    // After a discard the old contents cannot be relied on, so the positions are written again
    // along with the colours.
    std::memcpy(whole, green.data(), sizeof(Vertex) * 4);
    ASSERT_EQ(vertices->Unlock(), D3D_OK);
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 4, 2), D3D_OK);
    EXPECT_EQ(Pixel(16, 16), 0x00FF00u);
}

TEST_F(GlDeviceBuffersTest, ADeclarationOverSeveralStreamsTakesEachStreamsStride)
{
    // Twelve floats make four positions with a stride of 12 bytes, and the colours stand in a
    // buffer of their own with a stride of 4. Were the positions' stride used for both, the colour
    // of vertex 3 would be sought at byte 36 of a 16-byte buffer.
    const std::vector<float> positions = {-1, -1, 0.5f, 1, -1, 0.5f, 1, 1, 0.5f, -1, 1, 0.5f};
    const std::vector<D3DCOLOR> colours(4, 0xFFFFFF00u);
    // An offset counts from the start of a vertex in its own stream, so the colour is at 0 of
    // stream 1 and not at 12.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {1, 0, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0}};
    IDirect3DVertexDeclaration9* split = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &split), D3D_OK);
    made.push_back(split);
    device->SetVertexDeclaration(split);
    // One stream is managed and the other dynamic, so a single draw has to combine buffers of both
    // kinds.
    device->SetStreamSource(0, VertexBuffer(positions, 0, D3DPOOL_MANAGED), 0, 12);
    device->SetStreamSource(1, VertexBuffer(colours, D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT), 0, 4);
    device->SetIndices(IndexBuffer(std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}, 0, D3DPOOL_MANAGED));
    ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 4, 2), D3D_OK);
    EXPECT_EQ(Pixel(16, 16), 0xFFFF00u);
}

TEST_F(GlDeviceBuffersTest, PointsLinesAndStripsCoverTheirPixels)
{
    // A horizontal row through the middle of pixel row 16.
    const float y = 1.0f - 2.0f * 16.5f / Size;
    // The added half puts a vertex on a pixel centre, away from rounding at pixel edges: column 4
    // gives -1 + 2 * 4.5 / 32 = -0.71875. The three vertices stand in columns 4, 16 and 27.
    const float x0 = -1.0f + 2.0f * 4.5f / Size;
    const float x1 = -1.0f + 2.0f * 27.5f / Size;
    const float xm = -1.0f + 2.0f * 16.5f / Size;
    const std::vector<Vertex> row = {{x0, y, 0.5f, 0xFFFFFFFFu}, {xm, y, 0.5f, 0xFFFFFFFFu}, {x1, y, 0.5f, 0xFFFFFFFFu}};
    device->SetVertexDeclaration(declaration);
    device->SetStreamSource(0, VertexBuffer(row, 0, D3DPOOL_MANAGED), 0, sizeof(Vertex));
    // As a list the four indices are two lines, 0 to 1 and 1 to 2. As a strip of two lines just
    // three are read, 0, 1, 1, so the second line has no length and the row is lit from column 4
    // to 16.
    device->SetIndices(IndexBuffer(std::vector<std::uint16_t>{0, 1, 1, 2}, 0, D3DPOOL_MANAGED));
    struct Case
    {
        const char* name;
        D3DPRIMITIVETYPE type;
        UINT primitives;
        int litX;
        int darkX;
    };
    // The dark column shows that no more was drawn than asked for: one line of the list ends at
    // column 16 and leaves 22 black, while two lines light 22 and end before 29.
    const Case cases[] = {
        {"points", D3DPT_POINTLIST, 1, 4, 10},
        {"line list", D3DPT_LINELIST, 1, 10, 22},
        {"line list of two", D3DPT_LINELIST, 2, 22, 29},
        {"line strip", D3DPT_LINESTRIP, 2, 12, 2},
    };
    for (const Case& test : cases)
    {
        ASSERT_EQ(Draw(test.type, 3, test.primitives), D3D_OK) << test.name;
        EXPECT_EQ(Pixel(test.litX, 16), 0xFFFFFFu) << test.name;
        EXPECT_EQ(Pixel(test.darkX, 16), 0x000000u) << test.name;
    }
}

TEST_F(GlDeviceBuffersTest, DrawsThatWouldReadPastTheirBuffersAreRefused)
{
    device->SetVertexDeclaration(declaration);
    device->SetStreamSource(0, VertexBuffer(Square(0xFFFFFFFFu), 0, D3DPOOL_MANAGED), 0, sizeof(Vertex));
    // The first triangle is good; the second names vertex 4 of a buffer that holds 0 to 3.
    device->SetIndices(IndexBuffer(std::vector<std::uint32_t>{0, 1, 2, 0, 2, 4}, 0, D3DPOOL_MANAGED));
    // One triangle reads the first three indices, so the 4 further on does not count against it.
    // In the refusals that follow, a base vertex of 2 turns 0, 1, 2 into 2, 3, 4, and a start at
    // index 4 needs indices up to 6 where the last is 5.
    EXPECT_EQ(Draw(D3DPT_TRIANGLELIST, 4, 1), D3D_OK);
    // Index 4 names a fifth vertex.
    EXPECT_EQ(Draw(D3DPT_TRIANGLELIST, 4, 2), D3DERR_INVALIDCALL);
    // A base vertex moves the same indices past the end.
    EXPECT_EQ(Draw(D3DPT_TRIANGLELIST, 4, 1, 2), D3DERR_INVALIDCALL);
    // More indices than the buffer holds.
    EXPECT_EQ(Draw(D3DPT_TRIANGLELIST, 4, 1, 0, 4), D3DERR_INVALIDCALL);
    // Outside a scene.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 1), D3DERR_INVALIDCALL);
    // A draw of no primitives is an error too, even inside a scene.
    EXPECT_EQ(Draw(D3DPT_TRIANGLELIST, 4, 0), D3DERR_INVALIDCALL);
}

TEST_F(GlDeviceBuffersTest, TheVertexIndexLimitIsAboveSixteenBitsUnlessSet)
{
    D3DCAPS9 caps{};
    ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
    // A limit above 65536 is what makes 32-bit indices worth using.
    EXPECT_GT(caps.MaxVertexIndex, 65536u);
    EXPECT_GE(caps.MaxStreams, 16u);
    // The limit belongs to GlBufferProcs and not to this device, so it would carry over into later
    // tests; it is kept here and put back at the end.
    const std::uint32_t before = GlBufferProcs::GetMaxVertexIndex();
    GlBufferProcs::SetMaxVertexIndex(65535);
    // Asked of the Direct3D object this time, where the first query went to the device. The new
    // limit shows without a new device being made.
    ASSERT_EQ(direct3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.MaxVertexIndex, 65535u);
    GlBufferProcs::SetMaxVertexIndex(before);
}
