// Shaders on the drawing device: the assembler's programs run as ARB
// programs with the constant registers as their local parameters; a quad
// drawn through a small vertex and pixel program matches its reference.

#include "RenderHarness.h"

#include "compat/d3d9/D3d9Layer.h"
#include "compat/d3d9/D3dx9Shader.h"
#include "compat/d3d9/D3dx9Surface.h"
#include "compat/d3d9/drawing/GlDirect3D.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Fm3;
using FmTest::Image;
using FmTest::Rgba;
using FmTest::TestSurface;

namespace
{

// With 32 pixels across, pixel x has its centre at (x + 0.5) / 16 - 1 in clip space, so a square
// from -0.5 to 0.5 covers about pixels 8 to 23.
constexpr int Size = 32;

// The members stand in the order the vertex format fixes: position, diffuse colour, then one pair
// of texture coordinates. That makes 12 + 4 + 8 = 24 bytes, which DrawSquare passes as the stride,
// so a change here needs the same change in VertexFormat.
struct Vertex
{
    float x, y, z;
    D3DCOLOR colour;
    float u, v;
};

constexpr DWORD VertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Positions through the matrix in c0..c3, the colour scaled by c4, the
// texture coordinates as they are.
const char* const VertexText = "vs_1_1\n"
                               "dcl_position v0\n"
                               "dcl_color v1\n"
                               "dcl_texcoord0 v2\n"
                               "dp4 oPos.x, v0, c0\n"
                               "dp4 oPos.y, v0, c1\n"
                               "dp4 oPos.z, v0, c2\n"
                               "dp4 oPos.w, v0, c3\n"
                               "mul oD0, v1, c4\n"
                               "mov oT0.xy, v2\n";
// The texture times the colour, with c0's blue added.
const char* const PixelText = "ps_2_0\n"
                              "dcl v0\n"
                              "dcl t0.xy\n"
                              "dcl_2d s0\n"
                              "texld r0, t0, s0\n"
                              "mul r0, r0, v0\n"
                              "add r0.z, r0.z, c0.z\n"
                              "mov oC0, r0\n";

// SetUp makes a framebuffer surface first and then a device with no window of its own. TearDown
// gives the device and its maker back before the surface, a member, is destroyed.
class GlShaderProgramsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        surface = TestSurface::Create(Fm3::GlTarget::Framebuffer, Size, Size);
        ASSERT_TRUE(surface);
        // SetFactory hands back the factory that was set before. It is kept so that TearDown can
        // restore it and later tests do not get this drawing device by accident.
        factory = D3d9Layer::SetFactory(&GlDirect3D::Make);
        direct3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(direct3d, nullptr);
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferWidth = Size;
        parameters.BackBufferHeight = Size;
        parameters.Windowed = 1;
        parameters.EnableAutoDepthStencil = 1;
        parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
        ASSERT_EQ(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &parameters, &device), D3D_OK);
        // Direct3D starts with lighting on and with counter-clockwise triangles culled. The square
        // has no normals and is wound counter-clockwise, so both are switched off for its vertex
        // colours and its triangles to show.
        device->SetRenderState(D3DRS_LIGHTING, 0);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown even after a fatal failure in SetUp, so either pointer may
        // still be null here.
        if (device)
            device->Release();
        if (direct3d)
            direct3d->Release();
        D3d9Layer::SetFactory(factory);
    }

    // The code of a text the layer assembles.
    std::vector<DWORD> Assemble(const char* text)
    {
        ID3DXBuffer* code = nullptr;
        ID3DXBuffer* errors = nullptr;
        EXPECT_EQ(D3DXAssembleShader(text, static_cast<UINT>(std::strlen(text)), nullptr, nullptr, 0, &code, &errors),
                  D3D_OK);
        // Messages from the assembler fail the test with their text, which tells more than the
        // result code alone.
        if (errors)
        {
            ADD_FAILURE() << static_cast<const char*>(errors->GetBufferPointer());
            errors->Release();
        }
        // An empty vector stands for a text that gave no code; its data() is then no program to
        // hand to the device.
        if (!code)
            return {};
        const auto* tokens = static_cast<const DWORD*>(code->GetBufferPointer());
        // GetBufferSize counts bytes and a token has four, hence the division. The tokens are
        // copied out before Release, since the pointer belongs to the buffer.
        std::vector<DWORD> out(tokens, tokens + code->GetBufferSize() / 4);
        code->Release();
        return out;
    }

    // The whole back buffer as a square of two triangles in white, its
    // texture coordinates (0, 0) at the top left.
    void DrawSquare()
    {
        // White leaves the result to the texture and the shader constants, as multiplying by it
        // changes nothing.
        const D3DCOLOR white = 0xFFFFFFFFu;
        const Vertex square[6] = {
            {-1, -1, 0.5f, white, 0, 1}, {1, -1, 0.5f, white, 1, 1}, {1, 1, 0.5f, white, 1, 0},
            {-1, -1, 0.5f, white, 0, 1}, {1, 1, 0.5f, white, 1, 0},  {-1, 1, 0.5f, white, 0, 0},
        };
        // Each draw starts from opaque black and the farthest depth, so that pixels the square
        // misses read 0, 0, 0 and nothing is left of an earlier draw.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        device->SetFVF(VertexFormat);
        device->BeginScene();
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, square, sizeof(Vertex)), D3D_OK);
        device->EndScene();
    }

    // Copies the locked back buffer row by row into the harness's image, with row 0 at the top.
    Image BackBuffer()
    {
        Image image;
        image.width = Size;
        image.height = Size;
        image.rgba.resize(static_cast<std::size_t>(Size * Size * 4));
        IDirect3DSurface9* backBuffer = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x)
            {
                // Rows are stepped by Pitch, which may be more than Size * 4 bytes. A pixel lies
                // in memory as blue, green, red, alpha, so bytes 0 and 2 change places for the
                // image's red, green, blue order.
                const auto* p = static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4;
                std::uint8_t* out = &image.rgba[(static_cast<std::size_t>(y) * Size + x) * 4];
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
                // Alpha is set rather than read, so comparisons with these images say nothing
                // about the alpha the device left.
                out[3] = 255;
            }
        backBuffer->UnlockRect();
        backBuffer->Release();
        return image;
    }

    // 8 x 8 texels: the left half white, the right half grey 128.
    IDirect3DTexture9* MakeHalvedTexture()
    {
        // The caller owns the texture returned and has to release it.
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(D3DXCreateTexture(device, 8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
        std::vector<D3DCOLOR> texels(64);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                texels[static_cast<std::size_t>(y * 8 + x)] = x < 4 ? 0xFFFFFFFFu : 0xFF808080u;
        IDirect3DSurface9* level = nullptr;
        texture->GetSurfaceLevel(0, &level);
        const RECT rect{0, 0, 8, 8};
        // The source pitch is 32 because a row has 8 texels of 4 bytes. No filter is needed, as
        // source and level have the same size.
        EXPECT_EQ(D3DXLoadSurfaceFromMemory(level, nullptr, nullptr, texels.data(), D3DFMT_A8R8G8B8, 32, nullptr,
                                            &rect, D3DX_FILTER_NONE, 0),
                  D3D_OK);
        level->Release();
        return texture;
    }

    // Holds the GL context the tests draw in, so it has to outlive the device.
    std::unique_ptr<TestSurface> surface;
    D3d9Layer::Factory factory = nullptr;
    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};

} // namespace

TEST_F(GlShaderProgramsTest, AQuadThroughSmallProgramsMatchesItsReference)
{
    D3DCAPS9 caps{};
    ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_EQ(caps.VertexShaderVersion, D3dVertexShaderVersion(2, 0));
    EXPECT_EQ(caps.PixelShaderVersion, D3dPixelShaderVersion(2, 0));

    const std::vector<DWORD> vertexCode = Assemble(VertexText);
    const std::vector<DWORD> pixelCode = Assemble(PixelText);
    IDirect3DVertexShader9* vertex = nullptr;
    IDirect3DPixelShader9* pixel = nullptr;
    ASSERT_EQ(device->CreateVertexShader(vertexCode.data(), &vertex), D3D_OK);
    ASSERT_EQ(device->CreatePixelShader(pixelCode.data(), &pixel), D3D_OK);
    IDirect3DTexture9* texture = MakeHalvedTexture();
    ASSERT_NE(texture, nullptr);
    device->SetTexture(0, texture);
    // Point sampling keeps the edge between white and grey sharp; blending near it would give
    // shades the checks below do not expect.
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);

    // Half the size, in the middle; the colour's green halved.
    const float rows[5][4] = {{0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {1, 0.5f, 0, 1}};
    // Registers c0 to c3 take the matrix rows and c4 the colour's scale. The position has no w,
    // which reads as 1, so a corner at x = 1 lands at 0.5 with w = 1. The scale's blue is 0, so
    // the vertex colour brings no blue.
    ASSERT_EQ(device->SetVertexShaderConstantF(0, &rows[0][0], 5), D3D_OK);
    // Only the z component is used by the pixel program: 0.25 * 255 gives the blue of 64 at every
    // pixel of the quad.
    const float blue[4] = {0, 0, 0.25f, 0};
    ASSERT_EQ(device->SetPixelShaderConstantF(0, blue, 1), D3D_OK);
    device->SetVertexShader(vertex);
    device->SetPixelShader(pixel);
    DrawSquare();

    const Image image = BackBuffer();
    // The first two points lie outside the halved square. At x = 10 the texel is white, giving
    // 255, 255 * 0.5 = 128 and 0 + 64; at x = 21 it is grey, giving 128, 128 * 0.5 = 64 and again
    // 64.
    EXPECT_TRUE(FmTest::PixelIs(image, 2, 2, Rgba{0, 0, 0, 255}));
    EXPECT_TRUE(FmTest::PixelIs(image, 29, 16, Rgba{0, 0, 0, 255}));
    EXPECT_TRUE(FmTest::PixelIs(image, 10, 16, Rgba{255, 128, 64, 255}, 2));
    EXPECT_TRUE(FmTest::PixelIs(image, 21, 16, Rgba{128, 64, 64, 255}, 2));
    EXPECT_TRUE(FmTest::MatchesReference(image, Fm3::GlTarget::Framebuffer, "d3d9_shader_quad", 2));

    // Without shaders the fixed stages draw again: the texture over the
    // whole square.
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    DrawSquare();
    const Image plain = BackBuffer();
    // Both points lay outside the shrunken quad and are covered now, and green and blue are no
    // longer altered, so neither program nor its constants still act.
    EXPECT_TRUE(FmTest::PixelIs(plain, 2, 2, Rgba{255, 255, 255, 255}, 2));
    EXPECT_TRUE(FmTest::PixelIs(plain, 29, 16, Rgba{128, 128, 128, 255}, 2));

    // The stage lets go of the texture before the test gives up its own reference.
    device->SetTexture(0, nullptr);
    texture->Release();
    vertex->Release();
    pixel->Release();
}

TEST_F(GlShaderProgramsTest, CodeWithoutAProgramOfTheKindMakesNoShader)
{
    const std::vector<DWORD> vertexCode = Assemble(VertexText);
    const std::vector<DWORD> pixelCode = Assemble(PixelText);
    IDirect3DVertexShader9* vertex = nullptr;
    IDirect3DPixelShader9* pixel = nullptr;
    // Each kind of code goes to the other kind's method, which must refuse it and leave the output
    // pointer null.
    EXPECT_EQ(device->CreateVertexShader(pixelCode.data(), &vertex), D3DERR_INVALIDCALL);
    EXPECT_EQ(vertex, nullptr);
    EXPECT_EQ(device->CreatePixelShader(vertexCode.data(), &pixel), D3DERR_INVALIDCALL);
    EXPECT_EQ(pixel, nullptr);
    // These tokens are written by hand instead of coming from Assemble, and they are refused even
    // by the vertex method.
    const DWORD foreign[] = {0xFFFE0101u, 0x00000001u, 0x0000FFFFu};
    EXPECT_EQ(device->CreateVertexShader(foreign, &vertex), D3DERR_INVALIDCALL);
    const float values[4] = {};
    // Register 31 is the last a pixel shader has here, so 32 is refused.
    EXPECT_EQ(device->SetPixelShaderConstantF(31, values, 1), D3D_OK);
    EXPECT_EQ(device->SetPixelShaderConstantF(32, values, 1), D3DERR_INVALIDCALL);
    // Registers 250 to 256 would run one past the last, 255. The array holds a single register's
    // values, so the range has to be refused before the values are read.
    EXPECT_EQ(device->SetVertexShaderConstantF(250, values, 7), D3DERR_INVALIDCALL);
}
