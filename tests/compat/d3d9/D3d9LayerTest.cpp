/*
 * Runs the in-memory Direct3D 9 layer through its public interfaces. Each fixture test shares one
 * recording with the layer: it scripts the results of calls and describes the adapters, and it
 * points to the live device. Direct3DCreate9 hands out an object only while a recording is
 * installed and the layer is switched present, so set-up has to come before any creation. The
 * remaining tests need no device and check pixel layouts and surface loads directly on memory
 * surfaces and textures.
 */
#include "compat/d3d9/D3d9Layer.h"
#include "compat/d3d9/D3dPixelFormat.h"
#include "compat/d3d9/D3dRecording.h"
#include "compat/d3d9/D3dx9Surface.h"
#include "compat/d3d9/MemorySurface.h"
#include "compat/d3d9/MemoryTexture.h"
#include "compat/d3d9/RecordingDevice.h"
#include "compat/d3d9/RecordingDirect3D.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using namespace Fm3;

namespace
{

// Installs a fresh recording for each test and undoes both global settings afterwards, so a test
// may switch the layer off or remove the recording without affecting the next one.
class D3d9LayerTest : public ::testing::Test
{
protected:
    void SetUp() override { RecordingDirect3D::Install(recording); }
    void TearDown() override
    {
        RecordingDirect3D::Install(nullptr);
        Fm3::D3d9Layer::SetPresent(true);
    }

    // Asks for an 8 x 4 back buffer. The result code is dropped: a refused creation shows as the
    // null that device started with.
    IDirect3DDevice9* MakeDevice(IDirect3D9* direct3d, BOOL windowed, D3DFORMAT format = D3DFMT_A8R8G8B8)
    {
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferWidth = 8;
        parameters.BackBufferHeight = 4;
        parameters.BackBufferFormat = format;
        parameters.Windowed = windowed;
        IDirect3DDevice9* device = nullptr;
        direct3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                               &device);
        return device;
    }

    std::shared_ptr<D3dRecording> recording = std::make_shared<D3dRecording>();
};

TEST_F(D3d9LayerTest, TheSwitchAndTheVersionDecideWhetherDirect3DExists)
{
    IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(direct3d, nullptr);
    // Release returns the remaining count, so zero means that the caller held the only reference.
    EXPECT_EQ(direct3d->Release(), 0u);
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION + 1), nullptr);
    Fm3::D3d9Layer::SetPresent(false);
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
    Fm3::D3d9Layer::SetPresent(true);
    RecordingDirect3D::Install(nullptr);
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
}

TEST_F(D3d9LayerTest, ScriptedAnswersAreTakenInTurn)
{
    // Each list is used up from the front, one entry per call, and an exhausted list means
    // success. The first creation below therefore fails and the second works.
    recording->createResults = {D3DERR_NOTAVAILABLE};
    recording->cooperativeResults = {D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET};
    recording->resetResults = {D3DERR_DEVICELOST};
    IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(direct3d, nullptr);
    EXPECT_EQ(MakeDevice(direct3d, 1), nullptr);
    IDirect3DDevice9* device = MakeDevice(direct3d, 1);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(recording->device, device);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);

    // A local copy, changed step by step for the resets below. The first Reset takes the scripted
    // device loss; the later ones are judged by their parameters.
    D3DPRESENT_PARAMETERS parameters = recording->device->GetParameters();
    EXPECT_EQ(device->Reset(&parameters), D3DERR_DEVICELOST);
    // A full-screen back buffer without a format is refused.
    parameters.Windowed = 0;
    parameters.BackBufferFormat = D3DFMT_UNKNOWN;
    EXPECT_EQ(device->Reset(&parameters), D3DERR_INVALIDCALL);
    parameters.BackBufferFormat = D3DFMT_R5G6B5;
    parameters.BackBufferWidth = 16;
    EXPECT_EQ(device->Reset(&parameters), D3D_OK);
    EXPECT_EQ(recording->device->GetBackBufferSurface()->GetFormat(), D3DFMT_R5G6B5);
    EXPECT_EQ(recording->device->GetBackBufferSurface()->GetWidth(), 16u);

    device->Release();
    // The last Release also clears the pointer in the recording, so the recording never keeps a
    // dead device.
    EXPECT_EQ(recording->device, nullptr);
    direct3d->Release();
}

TEST_F(D3d9LayerTest, AdaptersCapabilitiesAndMultisamplingAnswerAsConfigured)
{
    recording->adapters = {"First", "Second"};
    recording->caps.MaxTextureWidth = 1024;
    recording->multisampleTypes = {D3DMULTISAMPLE_4_SAMPLES};
    IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_EQ(direct3d->GetAdapterCount(), 2u);
    D3DADAPTER_IDENTIFIER9 identifier{};
    ASSERT_EQ(direct3d->GetAdapterIdentifier(1, 0, &identifier), D3D_OK);
    EXPECT_STREQ(identifier.Description, "Second");
    // Two adapters have the indices 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(direct3d->GetAdapterIdentifier(2, 0, &identifier), D3DERR_INVALIDCALL);
    D3DCAPS9 caps{};
    ASSERT_EQ(direct3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.MaxTextureWidth, 1024u);
    // Starts at a value other than zero so that the zero expected below proves it was written.
    DWORD quality = 7;
    EXPECT_EQ(direct3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 0,
                                                   D3DMULTISAMPLE_4_SAMPLES, &quality),
              D3D_OK);
    EXPECT_EQ(direct3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 0,
                                                   D3DMULTISAMPLE_2_SAMPLES, &quality),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(quality, 0u);
    // The sample type is the configured one, so this refusal has to come from the other arguments.
    // The quality pointer may be null.
    EXPECT_EQ(direct3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_UNKNOWN, 1,
                                                   D3DMULTISAMPLE_4_SAMPLES, nullptr),
              D3DERR_NOTAVAILABLE);
    direct3d->Release();
}

// Direct3D 9 is known to switch the x87 unit to single precision unless the FPU-preserve flag is
// given, and MakeDevice does not give it. This layer must leave the state as it was.
TEST_F(D3d9LayerTest, MakingADeviceLeavesTheFloatingPointStateAlone)
{
    const int rounding = std::fegetround();
    std::fenv_t before;
    std::fegetenv(&before);
    IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9* device = MakeDevice(direct3d, 0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(std::fegetround(), rounding);
    std::fenv_t after;
    std::fegetenv(&after);
    // The whole environment is compared because the rounding mode alone would not reveal a changed
    // precision or a newly raised exception flag.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    device->Release();
    direct3d->Release();
}

TEST_F(D3d9LayerTest, RenderTargetDataCopiesIntoAMatchingSystemSurfaceOnly)
{
    IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9* device = MakeDevice(direct3d, 0);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0), D3D_OK);
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &target), D3D_OK);
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr),
              D3D_OK);
    IDirect3DSurface9* wrong = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 4, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &wrong, nullptr),
              D3D_OK);
    // Size and pool match here; only the format differs, and that is enough for a refusal because
    // the copy does not convert.
    EXPECT_EQ(device->GetRenderTargetData(target, wrong), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->GetRenderTargetData(target, copy), D3D_OK);
    D3DLOCKED_RECT locked{};
    // Right and bottom are exclusive, so this rectangle is the single last pixel of the 8 x 4
    // surface and pBits points straight at it.
    const RECT last{7, 3, 8, 4};
    ASSERT_EQ(copy->LockRect(&locked, &last, D3DLOCK_READONLY), D3D_OK);
    const auto* pixel = static_cast<const std::uint8_t*>(locked.pBits);
    // The clear colour 0xFF102030 is alpha, red, green, blue from the top byte down, so memory
    // holds blue 0x30 first, then green 0x20 and red 0x10.
    EXPECT_EQ(pixel[0], 0x30);
    EXPECT_EQ(pixel[1], 0x20);
    EXPECT_EQ(pixel[2], 0x10);
    // The surface is still locked from above, and a second lock is refused until UnlockRect.
    EXPECT_EQ(copy->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    copy->UnlockRect();
    const RECT outside{7, 3, 9, 4};
    EXPECT_EQ(copy->LockRect(&locked, &outside, 0), D3DERR_INVALIDCALL);
    // The failed lock before this left the surface unlocked, so there is nothing to unlock.
    EXPECT_EQ(copy->UnlockRect(), D3DERR_INVALIDCALL);
    wrong->Release();
    copy->Release();
    target->Release();
    device->Release();
    direct3d->Release();
}

TEST(D3dPixelFormat, EachFormatKeepsItsChannelsInItsByteOrder)
{
    struct Case
    {
        D3DFORMAT format;
        std::vector<std::uint8_t> bytes;
    };
    // Four different values, so that any swapped channel shows. Formats with an unused X byte
    // store 0xFF there in place of the alpha 0x44.
    const std::uint8_t rgba[4] = {0x11, 0x22, 0x33, 0x44};
    const Case cases[] = {
        {D3DFMT_R8G8B8, {0x33, 0x22, 0x11}},         {D3DFMT_A8R8G8B8, {0x33, 0x22, 0x11, 0x44}},
        {D3DFMT_X8R8G8B8, {0x33, 0x22, 0x11, 0xFF}}, {D3DFMT_A8B8G8R8, {0x11, 0x22, 0x33, 0x44}},
        {D3DFMT_X8B8G8R8, {0x11, 0x22, 0x33, 0xFF}}, {D3DFMT_A8, {0x44}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<unsigned>(c.format));
        std::uint8_t pixel[4] = {};
        ASSERT_TRUE(D3dPixelFormat::Write(c.format, pixel, rgba));
        EXPECT_EQ(std::vector<std::uint8_t>(pixel, pixel + c.bytes.size()), c.bytes);
        EXPECT_EQ(D3dPixelFormat::BytesPerPixel(c.format), static_cast<int>(c.bytes.size()));
    }
    // 5-6-5 widens by repeating the high bits, so white stays white.
    const std::uint8_t white[4] = {255, 255, 255, 255};
    std::uint8_t packed[2];
    D3dPixelFormat::Write(D3DFMT_R5G6B5, packed, white);
    std::uint8_t back[4];
    D3dPixelFormat::Read(D3DFMT_R5G6B5, packed, back);
    EXPECT_EQ(back[0], 255);
    EXPECT_EQ(back[1], 255);
    EXPECT_EQ(back[2], 255);
    // Compressed sizes count blocks of 4 x 4 pixels, rounded up: width 5 needs two DXT1 blocks of
    // 8 bytes, which is 16, and height 5 needs two rows of blocks.
    EXPECT_EQ(D3dPixelFormat::RowPitch(D3DFMT_DXT1, 5), 16);
    EXPECT_EQ(D3dPixelFormat::RowCount(D3DFMT_DXT5, 5), 2);
    // Single pixels cannot be read from a compressed format, so Read reports failure.
    EXPECT_FALSE(D3dPixelFormat::Read(D3DFMT_DXT1, packed, back));
}

TEST(D3dx9Surface, LoadingExcludesTheRightAndBottomEdgesOfTheSourceRectangle)
{
    auto* surface = new MemorySurface(4, 2, D3DFMT_A8R8G8B8, 0, D3DPOOL_SYSTEMMEM);
    // Blue, green, red per pixel; 4 x 2.
    std::vector<std::uint8_t> source(4 * 2 * 3);
    // The values run from 1 to 24 and are never zero, so a copied byte cannot be mistaken for a
    // cleared one.
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<std::uint8_t>(i + 1);
    const RECT whole{0, 0, 4, 2};
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, source.data(), D3DFMT_R8G8B8, 12, nullptr,
                                        &whole, D3DX_FILTER_NONE, 0),
              D3D_OK);
    // Second row, fourth pixel. Its source offset is 12 + 3 * 3 = 21, and its alpha becomes 255
    // because the source has none.
    const std::uint8_t* last = surface->GetBytes() + surface->GetPitch() + 3 * 4;
    EXPECT_EQ(last[0], source[21]);
    EXPECT_EQ(last[1], source[22]);
    EXPECT_EQ(last[2], source[23]);
    EXPECT_EQ(last[3], 255);

    // A smaller source without filtering leaves the rest transparent black.
    const RECT part{0, 0, 3, 1};
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, source.data(), D3DFMT_R8G8B8, 12, nullptr,
                                        &part, D3DX_FILTER_NONE, 0),
              D3D_OK);
    // Pixel 2 is the last one copied, and its blue comes from source byte 6. Pixel 3 of that row
    // is cleared.
    EXPECT_EQ(surface->GetBytes()[2 * 4], source[6]);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(surface->GetBytes()[3 * 4 + i], 0);
    // The offsets -12 to 3 around the last pixel cover the whole second row.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(last[i - 12], 0);

    // Left equals right, so the rectangle is 0 pixels wide.
    const RECT empty{2, 0, 2, 1};
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, source.data(), D3DFMT_R8G8B8, 12, nullptr,
                                        &empty, D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL);
    // This one is the destination rectangle, five pixels wide on a surface of four.
    const RECT beyond{0, 0, 5, 2};
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(surface, nullptr, &beyond, source.data(), D3DFMT_R8G8B8, 12, nullptr,
                                        &whole, D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL);
    // No load, whether it succeeded or was refused, may leave the surface locked.
    EXPECT_FALSE(surface->IsLocked());
    surface->Release();
}

TEST(D3dx9Surface, CompressedLevelsAreCopiedBlockForBlock)
{
    // A level count of 0 asks for the full chain: 8 x 4, 4 x 2, 2 x 1 and 1 x 1, which makes four
    // levels.
    auto* texture = new MemoryTexture(8, 4, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED);
    EXPECT_EQ(texture->GetLevelCount(), 4u);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    // Level 0 is two blocks wide and one high, so 2 * 8 = 16 bytes. Equal bytes afterwards show
    // that the blocks were not decoded and encoded again.
    std::vector<std::uint8_t> blocks(16);
    for (std::size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = static_cast<std::uint8_t>(0xA0 + i);
    const RECT whole{0, 0, 8, 4};
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(level, nullptr, nullptr, blocks.data(), D3DFMT_DXT1, 16, nullptr,
                                        &whole, D3DX_DEFAULT, 0),
              D3D_OK);
    EXPECT_EQ(
        std::vector<std::uint8_t>(texture->GetLevel(0)->GetBytes(), texture->GetLevel(0)->GetBytes() + 16),
        blocks);
    // The formats differ, and this load between two compressed formats is refused.
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(level, nullptr, nullptr, blocks.data(), D3DFMT_DXT5, 32, nullptr,
                                        &whole, D3DX_DEFAULT, 0),
              D3DERR_INVALIDCALL);
    level->Release();
    EXPECT_EQ(texture->GetLevel(3)->GetWidth(), 1u);
    texture->Release();
}

} // namespace
