// The drawing device on a headless context: clears, the back buffer read
// and written, vertices from memory, textures of each format the renderer
// uploads (DXT blocks as they are), the stage combiner, the texture factor,
// lights and coordinate generation.

#include "RenderHarness.h"

#include "compat/d3d9/D3d9Layer.h"
#include "compat/d3d9/D3dx9Surface.h"
#include "compat/d3d9/drawing/GlDevice.h"
#include "compat/d3d9/drawing/GlDirect3D.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace Fm3;
using FmTest::Rgba;
using FmTest::TestSurface;

namespace
{

constexpr int Size = 32;

// Thirty-six bytes: position at 0, normal at 12, colour at 24, texture coordinates at 28. A vertex
// format code fixes this order, so the fields cannot be moved about, and sizeof(Vertex) serves as
// the stride of the draws.
struct Vertex
{
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR colour;
    float u, v;
};

// Must name exactly the parts that Vertex holds. A flag added or dropped here shifts the offsets
// at which the later parts are read.
constexpr DWORD VertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

class GlDeviceTest : public ::testing::Test
{
protected:
    // The surface has to exist before the device that draws on it. With lighting and culling off,
    // a test starts from plain vertex colours and either winding; the tests of those features
    // switch them on themselves. A failed ASSERT ends SetUp and leaves the later pointers null.
    void SetUp() override
    {
        surface = TestSurface::Create(Fm3::GlTarget::Framebuffer, Size, Size);
        ASSERT_TRUE(surface);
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
        ASSERT_NE(device, nullptr);
        device->SetRenderState(D3DRS_LIGHTING, 0);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }

    // Also runs after a SetUp that failed, hence the null checks. The surface is a member and
    // outlives both objects released here.
    void TearDown() override
    {
        if (device)
            device->Release();
        if (direct3d)
            direct3d->Release();
    }

    // The whole back buffer as a square (-1, -1) .. (1, 1) of two triangles
    // under identity matrices, in one colour.
    HRESULT DrawSquare(D3DCOLOR colour = 0xFFFFFFFFu, float nz = 1.0f)
    {
        // v is 1 at the bottom and 0 at the top, so the first row of a texture appears at the top
        // of the screen. The normal's z is a parameter because a light in front of the square and
        // one behind it need opposite signs.
        const Vertex square[6] = {
            {-1, -1, 0.5f, 0, 0, nz, colour, 0, 1}, {1, -1, 0.5f, 0, 0, nz, colour, 1, 1},
            {1, 1, 0.5f, 0, 0, nz, colour, 1, 0},   {-1, -1, 0.5f, 0, 0, nz, colour, 0, 1},
            {1, 1, 0.5f, 0, 0, nz, colour, 1, 0},   {-1, 1, 0.5f, 0, 0, nz, colour, 0, 0},
        };
        // Set on each call, so a test that chose another format beforehand still gets the right
        // one. There is no clear here: the caller clears, which lets the stencil test lay one draw
        // over another.
        device->SetFVF(VertexFormat);
        device->BeginScene();
        const HRESULT result = device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, square, sizeof(Vertex));
        device->EndScene();
        return result;
    }

    // The back buffer as the device hands it out, pixel (x, y) from the top.
    Rgba BackBufferPixel(int x, int y)
    {
        // The reference that GetBackBuffer adds is given back below, after the unlock.
        IDirect3DSurface9* backBuffer = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const auto* p = static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4;
        // Memory holds blue, green, red, so the bytes are swapped into Rgba order. The alpha is
        // set to 255 and not read, which is why the tests compare colours alone.
        const Rgba pixel{p[2], p[1], p[0], 255};
        backBuffer->UnlockRect();
        backBuffer->Release();
        return pixel;
    }

    // A one-level texture of a colour in the format, loaded through D3DX
    // from A8R8G8B8 texels.
    IDirect3DTexture9* MakeTexture(D3DFORMAT format, D3DCOLOR texel, int side = 8)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(D3DXCreateTexture(device, static_cast<UINT>(side), static_cast<UINT>(side), 1, 0, format,
                                    D3DPOOL_MANAGED, &texture),
                  D3D_OK);
        // Callers check for null. On success they own the returned reference and release the
        // texture when they are done.
        if (!texture)
            return nullptr;
        std::vector<D3DCOLOR> texels(static_cast<std::size_t>(side * side), texel);
        IDirect3DSurface9* level = nullptr;
        texture->GetSurfaceLevel(0, &level);
        const RECT rect{0, 0, side, side};
        // The source rows are side * 4 bytes apart, 32 for the usual 8 texels. The load converts
        // from A8R8G8B8 to the texture's format, so for a DXT format it also does the encoding.
        EXPECT_EQ(D3DXLoadSurfaceFromMemory(level, nullptr, nullptr, texels.data(), D3DFMT_A8R8G8B8,
                                            static_cast<UINT>(side * 4), nullptr, &rect, D3DX_FILTER_NONE, 0),
                  D3D_OK);
        level->Release();
        return texture;
    }

    // Sets the whole colour operation of a stage, so nothing is left over from an earlier case.
    // The alpha operation passes the current alpha on. arg0 matters to operations of three
    // arguments such as the lerp.
    void UseStage(DWORD stage, IDirect3DTexture9* texture, DWORD colourOp, DWORD arg1, DWORD arg2,
                  DWORD arg0 = D3DTA_CURRENT)
    {
        device->SetTexture(stage, texture);
        device->SetTextureStageState(stage, D3DTSS_COLOROP, colourOp);
        device->SetTextureStageState(stage, D3DTSS_COLORARG1, arg1);
        device->SetTextureStageState(stage, D3DTSS_COLORARG2, arg2);
        device->SetTextureStageState(stage, D3DTSS_COLORARG0, arg0);
        device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    }

    std::unique_ptr<TestSurface> surface;
    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};

} // namespace

TEST_F(GlDeviceTest, CapabilitiesComeFromTheContext)
{
    D3DCAPS9 caps{};
    ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
    // Two stages are what the stage operation test needs for its second texture stage.
    EXPECT_GE(caps.MaxSimultaneousTextures, 2u);
    EXPECT_GE(caps.MaxActiveLights, 8u);
    EXPECT_GE(caps.MaxTextureWidth, 1024u);
    // The device offers no multisampling, so even two samples have to be reported as not
    // available.
    EXPECT_EQ(direct3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 1,
                                                   D3DMULTISAMPLE_2_SAMPLES, nullptr),
              D3DERR_NOTAVAILABLE);
}

TEST_F(GlDeviceTest, ClearsTheViewportsRectanglesWhateverTheWriteMasks)
{
    // OpenGL's own clear obeys the colour mask while a Direct3D clear does not. With all colour
    // writes off, both clears below must still change the pixels.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030u, 1.0f, 0), D3D_OK);
    // Given as left, top, right, bottom: columns 4 to 11 and rows 2 to 5 are filled.
    const D3DRECT rect{4, 2, 12, 6};
    ASSERT_EQ(device->Clear(1, &rect, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), D3D_OK);
    // A count of 1 without a rectangle is refused. It must not clear either: its colour is black,
    // and the pixel read next still has to be 0x102030.
    EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    const Rgba outside = BackBufferPixel(0, 0);
    EXPECT_EQ(outside.r, 0x10);
    EXPECT_EQ(outside.g, 0x20);
    EXPECT_EQ(outside.b, 0x30);
    // The rectangle's top-left corner is inside it, its right and bottom
    // edges outside.
    EXPECT_EQ(BackBufferPixel(4, 2).r, 255);
    // The last pixel inside the rectangle; the two checks after it step one column right and one
    // row down and must find the first clear's colour.
    EXPECT_EQ(BackBufferPixel(11, 5).r, 255);
    EXPECT_EQ(BackBufferPixel(12, 5).r, 0x10);
    EXPECT_EQ(BackBufferPixel(11, 6).r, 0x10);
}

TEST_F(GlDeviceTest, BackBufferWrittenThroughALockReadsBack)
{
    // A known black surround, so that the pixel one row below the written one can be shown to be
    // untouched.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    D3DLOCKED_RECT locked{};
    // Without the read-only flag, what is written into the locked memory has to reach the back
    // buffer at the unlock.
    ASSERT_EQ(backBuffer->LockRect(&locked, nullptr, 0), D3D_OK);
    // Row 3 from the top; pixel 5 begins at byte 20 of it. Three different channel values are used
    // so that a swap of red and blue would show.
    auto* row = static_cast<std::uint8_t*>(locked.pBits) + 3 * locked.Pitch;
    row[5 * 4 + 0] = 0x40; // blue
    row[5 * 4 + 1] = 0x80; // green
    row[5 * 4 + 2] = 0xC0; // red
    ASSERT_EQ(backBuffer->UnlockRect(), D3D_OK);
    backBuffer->Release();
    const Rgba pixel = BackBufferPixel(5, 3);
    EXPECT_EQ(pixel.r, 0xC0);
    EXPECT_EQ(pixel.g, 0x80);
    EXPECT_EQ(pixel.b, 0x40);
    EXPECT_EQ(BackBufferPixel(5, 4).r, 0);

    // The read-back path of the renderer: the render target into a plain
    // surface of system memory.
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &target), D3D_OK);
    // GetRenderTargetData wants a destination in system memory with the size and format of the
    // target, hence the same Size and X8R8G8B8.
    ASSERT_EQ(device->CreateOffscreenPlainSurface(Size, Size, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr),
              D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(target, copy), D3D_OK);
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // The red byte of pixel (5, 3), at 3 * Pitch + 22. locked was filled anew by the lock of the
    // copy, so this is the copy's pitch and not the back buffer's.
    EXPECT_EQ(static_cast<const std::uint8_t*>(locked.pBits)[3 * locked.Pitch + 5 * 4 + 2], 0xC0);
    copy->UnlockRect();
    copy->Release();
    target->Release();
}

TEST_F(GlDeviceTest, DrawsVerticesFromMemoryOnlyInsideAScene)
{
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(DrawSquare(0xFF00FF00u), D3D_OK);
    const Rgba pixel = BackBufferPixel(Size / 2, Size / 2);
    EXPECT_EQ(pixel.r, 0);
    EXPECT_EQ(pixel.g, 255);
    EXPECT_EQ(pixel.b, 0);

    // One vertex stands where a triangle needs three, so both draws have to be refused before the
    // vertices are read. The first is refused for being outside a scene.
    const Vertex one{0, 0, 0, 0, 0, 1, 0, 0, 0};
    device->SetFVF(VertexFormat);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, &one, sizeof one), D3DERR_INVALIDCALL);
    // A format without a position: inside a scene, this is what is left for the second draw to
    // fail on.
    device->SetFVF(D3DFVF_NORMAL);
    device->BeginScene();
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, &one, sizeof one), D3DERR_INVALIDCALL);
    device->EndScene();
}

TEST_F(GlDeviceTest, CullingFollowsTheWindingOnTheScreen)
{
    // Clockwise on the screen (y up in clip space).
    const Vertex clockwise[3] = {{-1, -1, 0.5f, 0, 0, 1, 0xFFFFFFFFu, 0, 0},
                                 {-1, 1, 0.5f, 0, 0, 1, 0xFFFFFFFFu, 0, 0},
                                 {1, -1, 0.5f, 0, 0, 1, 0xFFFFFFFFu, 0, 0}};
    // Culling names the winding that is thrown away, so for a clockwise triangle CW hides it and
    // CCW keeps it.
    const struct
    {
        DWORD cull;
        bool drawn;
    } cases[] = {{D3DCULL_NONE, true}, {D3DCULL_CW, false}, {D3DCULL_CCW, true}};
    for (const auto& c : cases)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        device->SetRenderState(D3DRS_CULLMODE, c.cull);
        device->SetFVF(VertexFormat);
        device->BeginScene();
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise, sizeof(Vertex));
        device->EndScene();
        // Pixel (4, 27) lies near the lower left corner, at about (-0.72, -0.72), well inside the
        // half of the screen that the triangle covers.
        EXPECT_EQ(BackBufferPixel(4, Size - 5).r, c.drawn ? 255 : 0) << c.cull;
    }
}

TEST_F(GlDeviceTest, TexturesOfEachFormatReachTheStage)
{
    // Texel 0x80 C0 40 20 (alpha, red, green, blue); of an alpha-only
    // texture the alpha, spread over the colour.
    const struct
    {
        D3DFORMAT format;
        // Replicating the alpha over the colour channels makes it visible, since the reading
        // helper does not return the stored alpha.
        DWORD argument;
        Rgba expected;
        // How far a channel may lie from the exact value. Five bits of red hold 0xC0 as 24 of 31,
        // which widens to 197 in place of 192, so the 16-bit and DXT colours get 8. The alpha of
        // DXT3 has four bits: 0x80 becomes 8 and widens to exactly 0x88.
        int tolerance;
    } cases[] = {
        {D3DFMT_A8R8G8B8, D3DTA_TEXTURE, {0xC0, 0x40, 0x20, 255}, 1},
        {D3DFMT_A8R8G8B8, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, {0x80, 0x80, 0x80, 255}, 1},
        {D3DFMT_R8G8B8, D3DTA_TEXTURE, {0xC0, 0x40, 0x20, 255}, 1},
        {D3DFMT_X8R8G8B8, D3DTA_TEXTURE, {0xC0, 0x40, 0x20, 255}, 1},
        {D3DFMT_R5G6B5, D3DTA_TEXTURE, {0xC0, 0x40, 0x20, 255}, 8},
        {D3DFMT_A8, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, {0x80, 0x80, 0x80, 255}, 1},
        // Encoded by the load, uploaded as blocks.
        {D3DFMT_DXT1, D3DTA_TEXTURE, {0xC0, 0x40, 0x20, 255}, 8},
        {D3DFMT_DXT3, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, {0x88, 0x88, 0x88, 255}, 1},
        {D3DFMT_DXT5, D3DTA_TEXTURE, {0xC0, 0x40, 0x20, 255}, 8},
        {D3DFMT_DXT5, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, {0x80, 0x80, 0x80, 255}, 1},
    };
    for (const auto& c : cases)
    {
        // The format's number is added to failure messages, as the cases have no names.
        SCOPED_TRACE(static_cast<unsigned>(c.format));
        IDirect3DTexture9* texture = MakeTexture(c.format, 0x80C04020u);
        ASSERT_NE(texture, nullptr);
        // The operation selects its first argument alone, so the white of the square has no part
        // in the result.
        UseStage(0, texture, D3DTOP_SELECTARG1, c.argument, D3DTA_CURRENT);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        ASSERT_EQ(DrawSquare(), D3D_OK);
        const Rgba pixel = BackBufferPixel(Size / 2, Size / 2);
        EXPECT_NEAR(pixel.r, c.expected.r, c.tolerance);
        EXPECT_NEAR(pixel.g, c.expected.g, c.tolerance);
        EXPECT_NEAR(pixel.b, c.expected.b, c.tolerance);
        // Unbound before the release, so the stage does not go on using a texture that the test
        // has given up.
        device->SetTexture(0, nullptr);
        texture->Release();
    }
}

TEST_F(GlDeviceTest, DxtBlocksAreUploadedInTheirOwnByteOrder)
{
    // One DXT1 block: colour 0 pure red (0xF800), colour 1 pure blue
    // (0x001F), the top row from colour 1, the rest from colour 0.
    IDirect3DTexture9* texture = nullptr;
    // Four by four texels are exactly one DXT1 block of eight bytes, written directly through the
    // lock and not encoded by D3DX.
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    IDirect3DSurface9* level = nullptr;
    texture->GetSurfaceLevel(0, &level);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(level->LockRect(&locked, nullptr, 0), D3D_OK);
    // The two colours are stored low byte first: 00 F8 is 0xF800 and 1F 00 is 0x001F. Then comes
    // one byte of two-bit indices for each row: 0x55 is 01 four times, colour 1 along the top row,
    // and the zeros choose colour 0 below. Bytes swapped in pairs would spoil both the colours and
    // the rows.
    const std::uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x55, 0x00, 0x00, 0x00};
    std::memcpy(locked.pBits, block, sizeof block);
    level->UnlockRect();
    level->Release();
    UseStage(0, texture, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(DrawSquare(), D3D_OK);
    // A texel covers 8 pixels each way, so row 1 of the screen falls into the top texel row and
    // row 30 into the bottom one.
    const Rgba top = BackBufferPixel(Size / 2, 1);
    const Rgba below = BackBufferPixel(Size / 2, Size - 2);
    EXPECT_EQ(top.b, 255);
    EXPECT_EQ(top.r, 0);
    EXPECT_EQ(below.r, 255);
    EXPECT_EQ(below.b, 0);
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(GlDeviceTest, StageOperationsGiveTheirColours)
{
    // Texture 0x80 C0 40 20, vertex colour 0x40 80 80 80, factor 0xFF 20 40 60.
    const struct
    {
        // The sums in short: modulate gives 0xC0 * 0x80 / 0xFF = 0x60 for red, and the 4x form
        // 0x180, held at 0xFF. Add likewise stops at 0xFF, and subtract at 0, since green would be
        // 0x40 - 0x80. The complement of 0xC0 is 0xFF - 0xC0 = 0x3F.
        const char* name;
        DWORD op;
        DWORD arg1;
        DWORD arg2;
        // Read by the lerp alone, which weighs arg1 by arg0 and arg2 by the rest; the other cases
        // leave it at 0.
        DWORD arg0;
        Rgba expected;
    } cases[] = {
        {"select texture", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, 0, {0xC0, 0x40, 0x20, 255}},
        {"select diffuse", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, {0x80, 0x80, 0x80, 255}},
        {"modulate", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, {0x60, 0x20, 0x10, 255}},
        {"modulate 2x", D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, {0xC0, 0x40, 0x20, 255}},
        {"modulate 4x", D3DTOP_MODULATE4X, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, {0xFF, 0x80, 0x40, 255}},
        {"add", D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, {0xFF, 0xC0, 0xA0, 255}},
        {"subtract", D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, {0x40, 0x00, 0x00, 255}},
        {"factor", D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_DIFFUSE, 0, {0x20, 0x40, 0x60, 255}},
        {"complement", D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE, 0,
         {0x3F, 0xBF, 0xDF, 255}},
        {"alpha replicate", D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, D3DTA_DIFFUSE, 0,
         {0x80, 0x80, 0x80, 255}},
        // Texture alpha 0x80: half texture, half diffuse.
        {"blend texture alpha", D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, {0xA0, 0x60, 0x50, 255}},
        // arg0 (the factor's red 0x20 ... per channel) between texture and diffuse.
        {"lerp", D3DTOP_LERP, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_TFACTOR | D3DTA_ALPHAREPLICATE,
         {0xC0, 0x40, 0x20, 255}},
    };
    IDirect3DTexture9* texture = MakeTexture(D3DFMT_A8R8G8B8, 0x80C04020u);
    ASSERT_NE(texture, nullptr);
    // Its alpha of 0xFF is what the lerp case replicates into arg0: a weight of 1, so the result
    // is the texture unmixed. Its colour serves the factor case and the second stage below.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF204060u);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        UseStage(0, texture, c.op, c.arg1, c.arg2, c.arg0);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        // The vertex alpha 0x40 differs from the texture's 0x80 on purpose. Blending by the wrong
        // one would give a red of about 0x90 in place of 0xA0.
        ASSERT_EQ(DrawSquare(0x40808080u), D3D_OK);
        const Rgba pixel = BackBufferPixel(Size / 2, Size / 2);
        EXPECT_NEAR(pixel.r, c.expected.r, 2);
        EXPECT_NEAR(pixel.g, c.expected.g, 2);
        EXPECT_NEAR(pixel.b, c.expected.b, 2);
    }
    // A second stage adds the factor; a disabled first stage switches off
    // the second too.
    UseStage(0, texture, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
    // The second stage takes the first one's result as its current colour: 0xC0 + 0x20 = 0xE0,
    // 0x40 + 0x40 = 0x80 and 0x20 + 0x60 = 0x80.
    UseStage(1, texture, D3DTOP_ADD, D3DTA_TFACTOR, D3DTA_CURRENT);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(DrawSquare(0x40808080u), D3D_OK);
    Rgba pixel = BackBufferPixel(Size / 2, Size / 2);
    EXPECT_NEAR(pixel.r, 0xE0, 2);
    EXPECT_NEAR(pixel.g, 0x80, 2);
    EXPECT_NEAR(pixel.b, 0x80, 2);
    // Stage 1 keeps its settings, yet the vertex colour must come through alone: red 0x80, where a
    // second stage still at work would give 0xA0.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(DrawSquare(0x40808080u), D3D_OK);
    pixel = BackBufferPixel(Size / 2, Size / 2);
    EXPECT_NEAR(pixel.r, 0x80, 2);
    device->SetTexture(0, nullptr);
    // The same texture was bound to both stages, so both are cleared before it is released.
    device->SetTexture(1, nullptr);
    texture->Release();
}

TEST_F(GlDeviceTest, LightsAndMaterialLightTheSquare)
{
    // Zeroed first, so the material has no emissive or specular part to add to the sums below.
    D3DMATERIAL9 material{};
    material.Diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
    material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    device->SetMaterial(&material);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    // Along -z, onto the square whose normal is +z.
    light.Direction = {0.0f, 0.0f, -1.0f};
    // Slot 3 is used with 0 to 2 left unset, so lights need not be numbered from 0 without gaps.
    device->SetLight(3, &light);
    device->LightEnable(3, 1);
    device->SetRenderState(D3DRS_LIGHTING, 1);
    // With vertex colours left out of the lighting, the material's own diffuse colour is used and
    // the white of the square is ignored.
    device->SetRenderState(D3DRS_COLORVERTEX, 0);
    // Times the material's white ambient colour, this adds 0x20 to each channel.
    device->SetRenderState(D3DRS_AMBIENT, 0xFF202020u);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(DrawSquare(), D3D_OK);
    Rgba pixel = BackBufferPixel(Size / 2, Size / 2);
    // The light falls straight on, so the diffuse part is the material's full colour. Red would be
    // 255 + 32 and is held at 255, green is 0x80 + 0x20 and blue 0x40 + 0x20.
    EXPECT_NEAR(pixel.r, 255, 2);
    EXPECT_NEAR(pixel.g, 0x80 + 0x20, 2);
    EXPECT_NEAR(pixel.b, 0x40 + 0x20, 2);

    // The vertex colour stands for the diffuse colour when asked.
    device->SetRenderState(D3DRS_COLORVERTEX, 1);
    // The diffuse part now comes from the vertex colour 0x008000, so red and blue fall back to the
    // ambient 0x20 while green stays at 0x80 + 0x20.
    device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(DrawSquare(0xFF008000u), D3D_OK);
    pixel = BackBufferPixel(Size / 2, Size / 2);
    EXPECT_NEAR(pixel.r, 0x20, 2);
    EXPECT_NEAR(pixel.g, 0x80 + 0x20, 2);
    EXPECT_NEAR(pixel.b, 0x20, 2);

    // Switched off, only the ambient part is left.
    device->LightEnable(3, 0);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(DrawSquare(0xFF008000u), D3D_OK);
    pixel = BackBufferPixel(Size / 2, Size / 2);
    // Green is the telling channel here: it drops from 0xA0 to 0x20 when the light goes, while red
    // was at 0x20 before.
    EXPECT_NEAR(pixel.r, 0x20, 2);
    EXPECT_NEAR(pixel.g, 0x20, 2);
}

TEST_F(GlDeviceTest, CameraSpaceGenerationGoesThroughTheTextureMatrix)
{
    // A texture whose left half is red and right half green, read at
    // coordinates generated from the camera-space normal (0, 0, 1) or the
    // position: the matrix picks x and moves it by an offset.
    IDirect3DTexture9* texture = nullptr;
    // Two texels in one row: a u below 0.5 reads red and one above it green, so the pixel's colour
    // tells on which side the generated coordinate fell.
    ASSERT_EQ(device->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    IDirect3DSurface9* level = nullptr;
    texture->GetSurfaceLevel(0, &level);
    D3DLOCKED_RECT locked{};
    level->LockRect(&locked, nullptr, 0);
    auto* texels = static_cast<D3DCOLOR*>(locked.pBits);
    texels[0] = 0xFFFF0000u;
    texels[1] = 0xFF00FF00u;
    level->UnlockRect();
    level->Release();
    UseStage(0, texture, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
    // Keeps a u at the edge of the range from wrapping round to the texel of the other colour.
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);

    const struct
    {
        DWORD generation;
        float row2;     // weight of the camera-space z
        float offset;   // added to u
        int x;          // where the pixel is read
        bool green;
    } cases[] = {
        // Normal (0, 0, 1): u = 0.5 * 1 + 0.3 = 0.8 everywhere.
        {D3DTSS_TCI_CAMERASPACENORMAL, 0.5f, 0.3f, 2, true},
        // u = 0.5 - 0.4 = 0.1.
        {D3DTSS_TCI_CAMERASPACENORMAL, 0.5f, -0.4f, 2, false},
        // Position: u = 0.5 * x + 0.5, so the left of the screen is red and
        // the right green.
        {D3DTSS_TCI_CAMERASPACEPOSITION, 0.0f, 0.5f, 2, false},
        {D3DTSS_TCI_CAMERASPACEPOSITION, 0.0f, 0.5f, Size - 3, true},
    };
    for (const auto& c : cases)
    {
        D3DMATRIX matrix{};
        // Vectors are rows here, so u = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0]. The
        // normal cases take their u from the z weight, the position cases from x.
        matrix.m[0][0] = c.generation == D3DTSS_TCI_CAMERASPACEPOSITION ? 0.5f : 0.0f;
        matrix.m[2][0] = c.row2;
        matrix.m[3][0] = c.offset;
        // A constant v of 0.5, the middle of the single texture row.
        matrix.m[3][1] = 0.5f;
        matrix.m[3][3] = 1.0f;
        device->SetTransform(D3DTS_TEXTURE0, &matrix);
        device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, c.generation);
        // Two coordinates come out of the matrix, u and v. Without this flag the matrix would not
        // be applied at all.
        device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        ASSERT_EQ(DrawSquare(), D3D_OK);
        // In the position cases column 2 lies at x = -0.84, giving u = 0.08, and column 29 at x =
        // 0.84, giving u = 0.92.
        const Rgba pixel = BackBufferPixel(c.x, Size / 2);
        EXPECT_EQ(pixel.g, c.green ? 255 : 0) << c.generation << " " << c.offset << " at " << c.x;
        EXPECT_EQ(pixel.r, c.green ? 0 : 255) << c.generation << " " << c.offset << " at " << c.x;
    }
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(GlDeviceTest, StencilKeepsWhatTheFirstDrawMarked)
{
    // The first draw marks the left half (its triangle) with 1; the second,
    // over the whole square, passes only where the mark is.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
    // Both draws lie at the same depth, so the depth test is made to pass and the stencil alone
    // decides.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_STENCILENABLE, 1);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    // Serves twice: as the value that the first draw writes and as the one that the second draw
    // compares with.
    device->SetRenderState(D3DRS_STENCILREF, 1);
    device->SetRenderState(D3DRS_STENCILWRITEMASK, 1);
    // Blue, while the second draw is green, so a green value of 255 can come from the second draw
    // alone. The triangle covers the lower left, from x = -1 to 0 along the bottom edge.
    const Vertex left[3] = {{-1, -1, 0.5f, 0, 0, 1, 0xFF0000FFu, 0, 0},
                            {0, -1, 0.5f, 0, 0, 1, 0xFF0000FFu, 0, 0},
                            {-1, 1, 0.5f, 0, 0, 1, 0xFF0000FFu, 0, 0}};
    device->SetFVF(VertexFormat);
    device->BeginScene();
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, left, sizeof(Vertex)), D3D_OK);
    device->EndScene();
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    // The second draw leaves the marks as they are; with REPLACE still set it would go on writing
    // to the stencil.
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    ASSERT_EQ(DrawSquare(0xFF00FF00u), D3D_OK);
    // The one checked pixel inside the triangle. The other two, at the lower and the upper right,
    // carry the cleared stencil value 0 and stay black.
    EXPECT_EQ(BackBufferPixel(2, Size - 3).g, 255);
    EXPECT_EQ(BackBufferPixel(Size - 3, Size - 3).g, 0);
    EXPECT_EQ(BackBufferPixel(Size - 3, 2).g, 0);
}

TEST_F(GlDeviceTest, LinearFogBlendsTowardsItsColourWithDepth)
{
    // Under identity matrices the square lies at depth 0.5: half way from a
    // fog start of 0 to an end of 1. Table and vertex fog alike.
    const DWORD zero = 0x00000000u;
    // The bits of the float 1.0. Render states are passed as DWORDs, so a fog distance goes in as
    // its bit pattern and not as the integer 1.
    const DWORD one = 0x3F800000u;
    for (const D3DRENDERSTATETYPE mode : {D3DRS_FOGTABLEMODE, D3DRS_FOGVERTEXMODE})
    {
        // Clears the table mode left by the first round, so the second round tests vertex fog by
        // itself. In the first round the next line sets it again at once.
        device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
        device->SetRenderState(mode, D3DFOG_LINEAR);
        device->SetRenderState(D3DRS_FOGENABLE, 1);
        device->SetRenderState(D3DRS_FOGCOLOR, 0xFFFF0000u);
        device->SetRenderState(D3DRS_FOGSTART, zero);
        device->SetRenderState(D3DRS_FOGEND, one);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        ASSERT_EQ(DrawSquare(0xFF0000FFu), D3D_OK);
        const Rgba pixel = BackBufferPixel(Size / 2, Size / 2);
        // The share of the square's own colour is (1 - 0.5) / (1 - 0) = 0.5, so the red of the fog
        // and the blue of the square both come out near 128.
        EXPECT_NEAR(pixel.r, 128, 3) << mode;
        EXPECT_NEAR(pixel.b, 128, 3) << mode;
    }
    // Switching the enable flag off must be enough: the mode, colour and range are still set, and
    // no red may be left.
    device->SetRenderState(D3DRS_FOGENABLE, 0);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(DrawSquare(0xFF0000FFu), D3D_OK);
    EXPECT_EQ(BackBufferPixel(Size / 2, Size / 2).r, 0);
}

TEST_F(GlDeviceTest, SpotLightsLightTheirConeAndClipPlanesCutInWorldSpace)
{
    D3DMATERIAL9 material{};
    // White like the vertex colour of the square, so the result is the same whichever of the two
    // supplies the diffuse colour.
    material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    device->SetMaterial(&material);
    // From (0, 0, -1) along +z onto the square at z 0.5, whose normal faces
    // the light. Lighting is per vertex: the corners lie 43.3 degrees off
    // the axis, inside a cone whose whole angle phi is 1.6 rad (45.8 degrees
    // each side) and outside one of 1.4 rad (40.1 degrees).
    D3DLIGHT9 spot{};
    spot.Type = D3DLIGHT_SPOT;
    spot.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    spot.Position = {0.0f, 0.0f, -1.0f};
    spot.Direction = {0.0f, 0.0f, 1.0f};
    // A constant attenuation of 1 takes the distance out of the sum, and the range of 100 is far
    // beyond the corners, which lie 2.06 away.
    spot.Attenuation0 = 1.0f;
    // The inner cone is narrow and the corners lie outside it. The falloff is left at 0, and as an
    // exponent that makes the light equally strong out to phi, so the angle of the normal alone
    // dims it.
    spot.Theta = 0.2f;
    spot.Range = 100.0f;
    device->SetRenderState(D3DRS_LIGHTING, 1);
    for (const float phi : {1.6f, 1.4f})
    {
        spot.Phi = phi;
        device->SetLight(0, &spot);
        device->LightEnable(0, 1);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        // A normal along -z faces the light at z = -1. The pixel read next is on the axis, yet it
        // goes dark at 1.4 rad: its colour is interpolated from the corners, and they are unlit.
        // When they are lit it is 255 * 1.5 / 2.06, about 186.
        ASSERT_EQ(DrawSquare(0xFFFFFFFFu, -1.0f), D3D_OK);
        // Lit, each corner gets N.L = 1.5 / 2.06 of the light.
        EXPECT_NEAR(BackBufferPixel(Size / 2, Size / 2).r, phi > 1.5f ? 186 : 0, 2) << phi;
    }

    // Unlit, a plane keeping x >= 0.25 in world space; the world matrix
    // moves the square 0.5 to the right, so the kept part starts at -0.25 of
    // the square.
    device->SetRenderState(D3DRS_LIGHTING, 0);
    // A point is kept where 1 * x + 0 * y + 0 * z - 0.25 is not negative.
    const float plane[4] = {1.0f, 0.0f, 0.0f, -0.25f};
    ASSERT_EQ(device->SetClipPlane(0, plane), D3D_OK);
    // The state is a bit mask, in which 1 is the bit of plane 0.
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    D3DMATRIX world{};
    for (int i = 0; i < 4; ++i)
        world.m[i][i] = 1.0f;
    // The translation stands in the last row, as vectors are rows. The square now runs from -0.5
    // to 1.5, so on the screen it begins at pixel 8.
    world.m[3][0] = 0.5f;
    device->SetTransform(D3DTS_WORLD, &world);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(DrawSquare(0xFF00FF00u), D3D_OK);
    // Screen x: world -1 .. 1 across; kept from world 0.25 (pixel 20).
    EXPECT_EQ(BackBufferPixel(18, Size / 2).g, 0);
    // Pixel 22 is at world x = 0.41 and kept, while pixel 18, at 0.16, is cut. A plane applied
    // before the world matrix would cut at 0.75, pixel 28, and leave this pixel black.
    EXPECT_EQ(BackBufferPixel(22, Size / 2).g, 255);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(DrawSquare(0xFF00FF00u), D3D_OK);
    // The pixel that the plane cut away is drawn once the plane is off. Pixel 4, at -0.72, stays
    // black because the moved square does not reach it, which shows that the world matrix is still
    // in force.
    EXPECT_EQ(BackBufferPixel(18, Size / 2).g, 255);
    EXPECT_EQ(BackBufferPixel(4, Size / 2).g, 0);
}
