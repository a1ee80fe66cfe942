#include "Dx9TestSupport.h"

#include "compat/d3d9/D3dPixelFormat.h"
#include "compat/d3d9/MemorySurface.h"
#include "engine/foundation/math/ColorRGB.h"
#include "engine/scene/camera/PerspectiveCamera.h"

#include <cstdint>
#include <vector>

using namespace Fm3;
using Dx9Testing::Dx9Test;

namespace
{

// --- Creation -----------------------------------------------------------------------

TEST_F(Dx9Test, LastAdapterOfThePerformanceToolGetsAReferenceDevice)
{
    // The tool has to be the last entry: the search asks for the name of the last adapter, here
    // index 1, and on a match asks for a reference device there.
    recording->adapters = {"Primary", "NVPerfHUD"};
    auto renderer = Make(Settings(false));
    ASSERT_TRUE(renderer->IsDeviceReady());
    // Both searches give the index of the first match, so equal indices mean that no other
    // creation came before the reference one. The count below also rules out that both searches
    // simply found nothing.
    EXPECT_EQ(recording->Find("CreateDevice"), recording->Find("CreateDevice 1 REF 0x42"));
    EXPECT_EQ(recording->Count("CreateDevice"), 1);
    EXPECT_EQ(Device().GetDeviceType(), D3DDEVTYPE_REF);
    EXPECT_EQ(Device().GetAdapter(), 1u);
    EXPECT_TRUE(Logged("Using HW Vertex processing"));
}

TEST_F(Dx9Test, FailedReferenceDeviceFallsBackToTheNormalSequence)
{
    // The adapter's name only contains the tool's name here, and that is enough for a match.
    recording->adapters = {"Primary", "Tool NVPerfHUD 5"};
    // Queued results are used up one per creation and later creations succeed. The single failure
    // therefore hits the reference device, and the normal sequence starts at adapter 0 with
    // hardware vertex processing.
    recording->createResults = {D3DERR_NOTAVAILABLE};
    auto renderer = Make(Settings(false));
    ASSERT_TRUE(renderer->IsDeviceReady());
    const int reference = recording->Find("CreateDevice 1 REF 0x42");
    ASSERT_GE(reference, 0);
    EXPECT_GT(recording->Find("CreateDevice 0 HAL 0x42"), reference);
    EXPECT_EQ(Device().GetDeviceType(), D3DDEVTYPE_HAL);
}

TEST_F(Dx9Test, WithoutTheSearchTheLastAdapterIsNotAsked)
{
    recording->adapters = {"Primary", "NVPerfHUD"};
    // The last argument switches the search off, so even an adapter with the matching name is
    // never asked for its identifier.
    auto renderer = Make(Settings(false), 800, 600, false);
    EXPECT_EQ(recording->Count("GetAdapterIdentifier"), 0);
    EXPECT_EQ(Device().GetDeviceType(), D3DDEVTYPE_HAL);
}

TEST_F(Dx9Test, VertexProcessingFallsBackFromHardwareToMixedToSoftware)
{
    // One row per step of the fallback: how many creations fail first, then the call and the log
    // line of the one that succeeds.
    struct Case
    {
        int failures;
        const char* expectedCall;
        const char* expectedLine;
    };
    // The flag words share 0x02 and differ in one bit for the vertex processing: 0x40 hardware,
    // 0x80 mixed, 0x20 software.
    const Case cases[] = {
        {0, "CreateDevice 0 HAL 0x42", "Using HW Vertex processing"},
        {1, "CreateDevice 0 HAL 0x82", "No HW Shader available, using mixed vertex processing"},
        {2, "CreateDevice 0 HAL 0x22", "No HW T/L/Shader available, using software vertex processing"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.failures);
        // Each row gets its own recording, installed before the renderer is made, so that calls of
        // an earlier row can't be counted or found.
        auto record = std::make_shared<D3dRecording>();
        record->createResults.assign(static_cast<std::size_t>(c.failures), D3DERR_NOTAVAILABLE);
        RecordingDirect3D::Install(record);
        // Declared outside the inner block, since the deletion is counted while the renderer is
        // being destroyed and read after that.
        Dx9Testing::ManagerCounts managerCounts;
        {
            Dx9Testing::TestDx9Renderer renderer(&window, Settings(false), 640, 480,
                                                 new Dx9Testing::CountingTextureManager(managerCounts), true);
            EXPECT_TRUE(renderer.IsDeviceReady());
            EXPECT_EQ(record->Count("CreateDevice"), c.failures + 1);
            // The attempts are recorded one after another, so the first index plus the number of
            // failures is the successful one: with two failures, the third call must be the 0x22
            // one.
            EXPECT_EQ(record->calls[static_cast<std::size_t>(record->Find("CreateDevice", 0)) +
                                    static_cast<std::size_t>(c.failures)],
                      c.expectedCall);
            EXPECT_TRUE(Logged(c.expectedLine));
            EXPECT_EQ(managerCounts.initialized, 1);
            // The manager has to know its renderer once the device stands, as it was built before
            // the renderer existed.
            EXPECT_EQ(renderer.GetTextureManager()->GetRenderer(), &renderer);
        }
        // The renderer owns the manager passed to it and deletes it exactly once.
        EXPECT_EQ(managerCounts.deleted, 1);
    }
}

TEST_F(Dx9Test, NoDeviceLeavesTheRendererNotReadyAndTheManagerUninitialised)
{
    // Three failures use up hardware, mixed and software processing. The default adapters don't
    // match the tool, so no reference attempt comes on top and the count below is exactly 3.
    recording->createResults = {D3DERR_NOTAVAILABLE, D3DERR_NOTAVAILABLE, D3DERR_NOTAVAILABLE};
    {
        auto renderer = Make(Settings(false));
        EXPECT_FALSE(renderer->IsDeviceReady());
        EXPECT_EQ(renderer->GetDevice(), nullptr);
        EXPECT_EQ(recording->Count("CreateDevice"), 3);
        EXPECT_TRUE(Logged("No D3D9 Device could be created"));
        EXPECT_EQ(counts.initialized, 0);
        // The manager isn't handed out without a device, yet the renderer still owns it: the
        // deletion count after the block is 1.
        EXPECT_EQ(renderer->GetTextureManager(), nullptr);
        // A frame on no device is refused, not crashed.
        EXPECT_FALSE(renderer->SetCamera(nullptr));
        renderer->ClearBuffers();
    }
    EXPECT_EQ(counts.deleted, 1);
}

TEST_F(Dx9Test, WithoutTheLayerNoDirect3DObjectIsMade)
{
    // With the layer absent the renderer stops before any Direct3D call, hence the empty
    // recording, but it has still made itself the current renderer kind.
    D3d9Layer::SetPresent(false);
    auto renderer = Make(Settings(false));
    EXPECT_FALSE(renderer->IsDeviceReady());
    EXPECT_TRUE(Logged("Direct3DCreate9 failed"));
    EXPECT_TRUE(recording->calls.empty());
    EXPECT_EQ(CurrentRendererKind, 1);
}

TEST_F(Dx9Test, CapabilitiesSetTheRendererLimits)
{
    // Capabilities are read while the renderer is made, so they must be changed before Make; the
    // getters below answer from that reading.
    recording->caps.MaxSimultaneousTextures = 4;
    recording->caps.MaxTextureWidth = 2048;
    recording->caps.MaxActiveLights = 6;
    recording->caps.MaxVertexIndex = 0xFFFF;
    auto renderer = Make(Settings(false));
    EXPECT_EQ(renderer->GetMaxTextureUnits(), 4);
    EXPECT_EQ(renderer->GetMaxTextureSize(), 2048);
    EXPECT_EQ(renderer->GetMaxLights(), 6);
    EXPECT_EQ(renderer->GetStencilRange(), 8);
    EXPECT_EQ(renderer->GetCapabilities()->MaxSimultaneousTextures, 4u);
    EXPECT_EQ(renderer->GetCapabilityLevel(), 0);
    EXPECT_EQ(Device().RenderState(D3DRS_ZENABLE), 1u);
    // Checked apart from the value, so that the 0 below is one the renderer has set and not a
    // state that was never touched.
    EXPECT_TRUE(Device().HasRenderState(D3DRS_LIGHTING));
    EXPECT_EQ(Device().RenderState(D3DRS_LIGHTING), 0u);

    // Starts at a value that is not an expected answer, so the 12 shows that the first query wrote
    // its result.
    int value = -7;
    renderer->GetProgramCapability(0, 2, &value);
    EXPECT_EQ(value, 12);
    renderer->GetProgramCapability(0, 5, &value);
    EXPECT_EQ(value, 1);
    renderer->GetProgramCapability(0, 9, &value);
    EXPECT_EQ(value, 1);
    renderer->GetProgramCapability(1, 3, &value);
    EXPECT_EQ(value, 1);
}

TEST_F(Dx9Test, PresentParametersFollowTheColourDepthAndTheWindow)
{
    {
        // Colour depth 1 gives a 16-bit back buffer with a D16 depth buffer, which has no stencil
        // bits. The block also ends this renderer, and with it the parameters referred to by p,
        // before the second one is made.
        auto renderer = Make(Settings(true, 1));
        const D3DPRESENT_PARAMETERS& p = renderer->GetPresentParameters();
        EXPECT_FALSE(p.Windowed);
        EXPECT_EQ(p.BackBufferFormat, D3DFMT_R5G6B5);
        EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D16);
        EXPECT_EQ(p.FullScreen_RefreshRateInHz, 75u);
        EXPECT_EQ(p.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
        EXPECT_FALSE(renderer->IsStencilAvailable());
    }
    auto renderer = Make(Settings(false, 0));
    const D3DPRESENT_PARAMETERS& p = renderer->GetPresentParameters();
    EXPECT_TRUE(p.Windowed);
    // In a window Direct3D takes D3DFMT_UNKNOWN as the format of the current display mode, and it
    // requires a refresh rate of 0.
    EXPECT_EQ(p.BackBufferFormat, D3DFMT_UNKNOWN);
    EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(p.FullScreen_RefreshRateInHz, 0u);
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_FLIP);
    EXPECT_TRUE(renderer->IsStencilAvailable());
}

// --- Multisampling -------------------------------------------------------------------

TEST_F(Dx9Test, FourSamplesWithoutSupportKeepFlipAndDoNotTryTwo)
{
    // Only two samples are supported while the setting 2 asks for four. The renderer doesn't step
    // down to two: there is a single check, and its last number is 4.
    recording->multisampleTypes = {D3DMULTISAMPLE_2_SAMPLES};
    auto renderer = Make(Settings(true, 0, 2));
    const D3DPRESENT_PARAMETERS& p = renderer->GetPresentParameters();
    EXPECT_EQ(p.MultiSampleType, D3DMULTISAMPLE_NONE);
    // Direct3D allows multisampling only with the discard swap effect, so the switch away from
    // flip must happen only once the samples are granted.
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_FLIP);
    EXPECT_EQ(recording->Count("CheckDeviceMultiSampleType"), 1);
    EXPECT_EQ(recording->Count("CheckDeviceMultiSampleType 0 HAL 21 0 4"), 1);
    EXPECT_TRUE(Logged("4x Multisampling could not be initialized"));
    EXPECT_TRUE(renderer->IsDeviceReady());
}

TEST_F(Dx9Test, SupportedSamplesSwitchToDiscard)
{
    // Multisample setting 1 means two samples. As the check succeeds, the swap effect has to
    // change together with the sample type.
    auto renderer = Make(Settings(true, 0, 1));
    EXPECT_EQ(renderer->GetPresentParameters().MultiSampleType, D3DMULTISAMPLE_2_SAMPLES);
    EXPECT_EQ(renderer->GetPresentParameters().SwapEffect, D3DSWAPEFFECT_DISCARD);
}

TEST_F(Dx9Test, InAWindowTheCheckIsMadeWithoutAFormat)
{
    // The window's back buffer format is unknown, so the check passes format 0. The recording
    // refuses it, and the renderer goes on without samples.
    auto renderer = Make(Settings(false, 0, 1));
    EXPECT_EQ(recording->Count("CheckDeviceMultiSampleType 0 HAL 0 0 2"), 1);
    EXPECT_EQ(renderer->GetPresentParameters().MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_TRUE(Logged("2x Multisampling could not be initialized"));
}

// --- Frame and clears -------------------------------------------------------------------

TEST_F(Dx9Test, AFrameBeginsEndsAndIsPresented)
{
    auto renderer = Make(Settings(false));
    // SetCamera is what opens a frame: it begins the scene and returns whether it did. A null
    // camera is accepted, so the frame logic can be tested without a scene.
    ASSERT_TRUE(renderer->SetCamera(nullptr));
    EXPECT_TRUE(Device().IsInScene());
    renderer->EndScene();
    renderer->DisplayBackBuffer();
    EXPECT_FALSE(Device().IsInScene());
    EXPECT_EQ(renderer->GetFrameCount(), 1u);
    EXPECT_EQ(Device().GetPresentCount(), 1);
}

TEST_F(Dx9Test, ClearsPackTheColourWithFullAlphaAndTakeTheirFlags)
{
    // One clear method run at one colour depth, with the flags expected at the device. Flags of 0
    // mean that the device must not be called at all.
    struct Case
    {
        int colour;
        void (Dx9Renderer::*clear)();
        DWORD flags;
    };
    // Colour depth 1 has no stencil buffer, so the stencil flag must drop out: ClearBuffers goes
    // from 0x7 to 0x3, and ClearStencilBuffer has nothing left to clear.
    const Case cases[] = {
        {0, &Dx9Renderer::ClearBackBuffer, D3DCLEAR_TARGET},
        {0, &Dx9Renderer::ClearZBuffer, D3DCLEAR_ZBUFFER},
        {0, &Dx9Renderer::ClearStencilBuffer, D3DCLEAR_STENCIL},
        {0, &Dx9Renderer::ClearBuffers, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL},
        {1, &Dx9Renderer::ClearStencilBuffer, 0},
        {1, &Dx9Renderer::ClearBuffers, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        auto record = std::make_shared<D3dRecording>();
        RecordingDirect3D::Install(record);
        Dx9Testing::TestDx9Renderer renderer(&window, Settings(false, c.colour), 64, 32, nullptr, false);
        renderer.SetBackgroundColor(ColorRGB(1.0f, 0.5f, 0.25f));
        (renderer.*c.clear)();
        const auto& clears = record->device->Clears();
        if (c.flags == 0)
        {
            EXPECT_TRUE(clears.empty());
            continue;
        }
        ASSERT_EQ(clears.size(), 1u);
        EXPECT_EQ(clears[0].flags, c.flags);
        // Channels are scaled by 255 and truncated: 1.0 gives 0xFF, 0.5 gives 127.5 and so 0x7F,
        // 0.25 gives 63.75 and so 0x3F. The top byte is full alpha.
        EXPECT_EQ(clears[0].color, 0xFFFF7F3Fu);
        EXPECT_EQ(clears[0].z, 1.0f);
        EXPECT_EQ(clears[0].stencil, 0u);
        EXPECT_TRUE(clears[0].rects.empty());
        // A clear that includes the stencil first opens the stencil mask fully, so that a mask
        // left by an earlier state can't matter. Other clears leave that state unset.
        if (c.flags & D3DCLEAR_STENCIL)
            EXPECT_EQ(clears[0].stencilMask, 0xFFFFFFFFu);
        else
            EXPECT_FALSE(record->device->HasRenderState(D3DRS_STENCILMASK));
    }
}

TEST_F(Dx9Test, AColourBeyondOneStaysInItsChannel)
{
    auto renderer = Make(Settings(false), 16, 16);
    // Channels are clamped before packing. Unclamped, 2.0 would give 510, which needs nine bits
    // and would spill into the next channel. Clamped, the three become 0xFF, 0x00 and 0x7F.
    renderer->SetBackgroundColor(ColorRGB(2.0f, -1.0f, 0.5f));
    renderer->ClearBackBuffer();
    ASSERT_EQ(Device().Clears().size(), 1u);
    EXPECT_EQ(Device().Clears()[0].color, 0xFFFF007Fu);
}

TEST_F(Dx9Test, ARectangleReachesTheDeviceWithItsLastColumnAndRow)
{
    auto renderer = Make(Settings(false), 64, 64);
    renderer->SetBackgroundColor(ColorRGB(1.0f, 1.0f, 1.0f));
    // The arguments are left, top, width and height, whereas a D3DRECT holds exclusive end
    // coordinates: 10 + 30 = 40 and 20 + 40 = 60.
    renderer->ClearBackBuffer(10, 20, 30, 40);
    ASSERT_EQ(Device().Clears().size(), 1u);
    ASSERT_EQ(Device().Clears()[0].rects.size(), 1u);
    const D3DRECT& rect = Device().Clears()[0].rects[0];
    EXPECT_EQ(rect.x1, 10);
    EXPECT_EQ(rect.y1, 20);
    EXPECT_EQ(rect.x2, 40);
    EXPECT_EQ(rect.y2, 60);

    // The pixels: (39, 59) is the rectangle's last one, (40, 60) outside.
    MemorySurface* back = Device().GetBackBufferSurface();
    // Reads one pixel straight from the surface, without going through the renderer's read-back.
    // The step of 4 bytes holds only for a 32-bit format. Alpha is left out, so white compares as
    // 0xFFFFFF.
    auto pixel = [back](int x, int y)
    {
        std::uint8_t rgba[4];
        D3dPixelFormat::Read(back->GetFormat(), back->GetBytes() + y * back->GetPitch() + x * 4, rgba);
        return rgba[0] | rgba[1] << 8 | rgba[2] << 16;
    };
    EXPECT_EQ(pixel(10, 20), 0xFFFFFF);
    EXPECT_EQ(pixel(39, 59), 0xFFFFFF);
    // One column to the right, one row below and one column to the left: each neighbour must have
    // kept its old black.
    EXPECT_EQ(pixel(40, 59), 0);
    EXPECT_EQ(pixel(39, 60), 0);
    EXPECT_EQ(pixel(9, 20), 0);
}

// --- Back buffer --------------------------------------------------------------------

// A pixel of the test picture; each channel a multiple of 8 (and green of 4)
// so that 5-6-5 keeps it whole.
void PixelColour(int x, int y, std::uint8_t rgb[3])
{
    // For the 6 by 5 picture no channel leaves the byte range. The corner (5, 4) gives red 232,
    // green 212 and blue 135, which the mask lowers to 128.
    rgb[0] = static_cast<std::uint8_t>((x * 40 + y * 8) & 0xF8);
    rgb[1] = static_cast<std::uint8_t>((y * 52 + 4) & 0xFC);
    rgb[2] = static_cast<std::uint8_t>((255 - x * 24) & 0xF8);
}

TEST_F(Dx9Test, ReadBackTakesEachFormatBottomRowFirst)
{
    // Between them the formats cover three, four and two bytes per pixel and both orders of red
    // and blue.
    const D3DFORMAT formats[] = {D3DFMT_R8G8B8,   D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8,
                                 D3DFMT_A8B8G8R8, D3DFMT_X8B8G8R8, D3DFMT_R5G6B5};
    constexpr int W = 6;
    constexpr int H = 5;
    for (const D3DFORMAT format : formats)
    {
        SCOPED_TRACE(static_cast<unsigned>(format));
        auto record = std::make_shared<D3dRecording>();
        // A windowed back buffer takes the format of the display mode, so this chooses the format
        // under test. The assertion after the renderer is made makes sure that it did.
        record->displayMode.Format = format;
        RecordingDirect3D::Install(record);
        Dx9Testing::TestDx9Renderer renderer(&window, Settings(false), W, H, nullptr, false);
        MemorySurface* back = record->device->GetBackBufferSurface();
        ASSERT_EQ(back->GetFormat(), format);
        const int bytes = D3dPixelFormat::BytesPerPixel(format);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
            {
                // Only the first three bytes are filled by PixelColour; alpha stays at 255.
                std::uint8_t rgba[4] = {0, 0, 0, 255};
                PixelColour(x, y, rgba);
                D3dPixelFormat::Write(format, back->GetBytes() + y * back->GetPitch() + x * bytes, rgba);
            }

        // The rectangle (1, 1) to (5, 4), with guard bytes after it.
        std::vector<unsigned char> pixels(4 * 3 * 3 + 8, 0xAB);
        // Four by three pixels of three bytes fill exactly 36 bytes, with no padding between the
        // rows. The last 8 bytes of the vector must stay 0xAB.
        renderer.ReadBackBuffer(pixels.data(), 1, 1, 4, 3);
        for (int row = 0; row < 3; ++row)
            for (int i = 0; i < 4; ++i)
            {
                // The result starts with the bottom row: row 0 is y = 3 of the picture and row 2
                // is y = 1.
                std::uint8_t expected[3];
                PixelColour(1 + i, 1 + 2 - row, expected);
                const unsigned char* got = &pixels[static_cast<std::size_t>((row * 4 + i) * 3)];
                EXPECT_EQ(got[0], expected[0]) << row << "," << i;
                EXPECT_EQ(got[1], expected[1]) << row << "," << i;
                EXPECT_EQ(got[2], expected[2]) << row << "," << i;
            }
        for (std::size_t i = 36; i < pixels.size(); ++i)
            EXPECT_EQ(pixels[i], 0xAB);
    }
}

TEST_F(Dx9Test, SixteenBitsAreWidenedByShiftingAlone)
{
    auto renderer = Make(Settings(true, 1), 2, 1);
    MemorySurface* back = Device().GetBackBufferSurface();
    ASSERT_EQ(back->GetFormat(), D3DFMT_R5G6B5);
    // Both bytes are set, so the pixel is 0xFFFF in either byte order.
    back->GetBytes()[0] = 0xFF;
    back->GetBytes()[1] = 0xFF;
    unsigned char pixel[3] = {};
    renderer->ReadBackBuffer(pixel, 0, 0, 1, 1);
    // Five bits give 31 << 3 = 248 and six give 63 << 2 = 252. The high bits aren't copied into
    // the low ones, which would have given 255.
    EXPECT_EQ(pixel[0], 248);
    EXPECT_EQ(pixel[1], 252);
    EXPECT_EQ(pixel[2], 248);
}

TEST_F(Dx9Test, ReadBackDoesNothingWhileLostOrOutsideTheBuffer)
{
    auto renderer = Make(Settings(false), 8, 8);
    std::vector<unsigned char> pixels(3 * 4 * 4, 0xAB);
    // The rectangle would end at 10 in a buffer of 8. It is refused as a whole and not clipped, so
    // even the four pixels inside the buffer aren't written.
    renderer->ReadBackBuffer(pixels.data(), 6, 6, 4, 4);
    for (const unsigned char byte : pixels)
        EXPECT_EQ(byte, 0xAB);

    // SetCamera takes this result and marks the device lost. The next read-back lies inside the
    // buffer, so only the loss can stop it.
    recording->cooperativeResults = {D3DERR_DEVICELOST};
    EXPECT_FALSE(renderer->SetCamera(nullptr));
    renderer->ReadBackBuffer(pixels.data(), 0, 0, 4, 4);
    for (const unsigned char byte : pixels)
        EXPECT_EQ(byte, 0xAB);
}

TEST_F(Dx9Test, DrawImageFillsTheWholeBackBufferAndReadsBackFlipped)
{
    constexpr int W = 5;
    constexpr int H = 3;
    // The buffer has exactly the size of the image, so no scaling comes in and each pixel can be
    // compared by value.
    auto renderer = Make(Settings(false), W, H);
    std::vector<unsigned char> image(W * H * 3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
        {
            unsigned char* p = &image[static_cast<std::size_t>((y * W + x) * 3)];
            p[0] = static_cast<unsigned char>(10 + x);      // blue
            p[1] = static_cast<unsigned char>(100 + y);     // green
            p[2] = static_cast<unsigned char>(200 + x + y); // red
        }
    renderer->DrawImage(image.data());
    // A null image is ignored; the read-back below still finds the picture drawn before.
    renderer->DrawImage(nullptr);

    std::vector<unsigned char> back(W * H * 3);
    renderer->ReadBackBuffer(back.data(), 0, 0, W, H);
    for (int row = 0; row < H; ++row)
        for (int x = 0; x < W; ++x)
        {
            // The image goes in top row first as blue, green, red and comes back bottom row first
            // as red, green, blue. The first pixel read is therefore (0, 2): 202, 102, 10.
            const int y = H - 1 - row;
            const unsigned char* got = &back[static_cast<std::size_t>((row * W + x) * 3)];
            EXPECT_EQ(got[0], 200 + x + y);
            EXPECT_EQ(got[1], 100 + y);
            EXPECT_EQ(got[2], 10 + x);
        }
}

// --- Device loss and reset ---------------------------------------------------------------

TEST_F(Dx9Test, ALostDeviceSkipsFramesAndReleasesOnce)
{
    auto renderer = Make(Settings(false));
    Pointer<Vector3fArray> array(new Vector3fArray(0, nullptr, 2));
    renderer->KeepBuffersFor(array);
    ASSERT_EQ(renderer->GetVertexBufferCount(), 1);

    // One result for each SetCamera below. Only the change from ready to lost may release the
    // resources, so the log line and the manager's release are counted once over three frames.
    recording->cooperativeResults = {D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICELOST};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FALSE(renderer->SetCamera(nullptr));
        EXPECT_FALSE(renderer->CanRender());
    }
    EXPECT_EQ(LoggedCount("Dx9Renderer: Device lost, releasing resources"), 1);
    EXPECT_EQ(counts.releasedAll, 1);
    EXPECT_EQ(recording->Count("BeginScene"), 0);
    EXPECT_EQ(renderer->GetVertexBufferCount(), 0);
    EXPECT_EQ(renderer->GetDeclarationCount(), 0);
    // The record stays for the next draw.
    RendererBinding* binding = array->GetRendererBindings().Find(renderer.get());
    ASSERT_NE(binding, nullptr);
    // The identifier held by the array's binding leads to the renderer's own record. The record
    // survives the loss with its buffer and declaration emptied, so they can be made again.
    auto* kept = Dx9ObjectOf<Dx9ArrayBinding>(binding->GetIdentifier());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->vertexBuffer, nullptr);
    EXPECT_EQ(kept->declaration, nullptr);

    // Ready for reset: reset, first state, camera, clear, and the frame goes on.
    recording->cooperativeResults = {D3DERR_DEVICENOTRESET};
    // Searches start from here, so that the same calls made when the device was created aren't
    // taken for those after the reset.
    const int before = static_cast<int>(recording->calls.size());
    EXPECT_TRUE(renderer->SetCamera(nullptr));
    EXPECT_TRUE(renderer->CanRender());
    EXPECT_TRUE(Logged("Dx9Renderer: Device reset succeeded"));
    const int reset = recording->Find("Reset", before);
    ASSERT_GE(reset, 0);
    const int zenable = recording->Find("SetRenderState 7 1", reset);
    const int projection = recording->Find("SetTransform 3", reset);
    const int viewport = recording->Find("SetViewport", reset);
    const int viewMatrix = recording->Find("SetTransform 2", reset);
    const int clear = recording->Find("Clear 0 0x7", reset);
    const int begin = recording->Find("BeginScene", reset);
    // Reset wipes the device's state, so it must be set again before the scene begins. The chain
    // also catches an absent call, whose index would be below the one before it.
    EXPECT_LT(reset, zenable);
    EXPECT_LT(zenable, projection);
    EXPECT_LT(projection, viewport);
    EXPECT_LT(viewport, viewMatrix);
    EXPECT_LT(viewMatrix, clear);
    EXPECT_LT(clear, begin);
    EXPECT_EQ(window.calls[0], "show");
    EXPECT_EQ(window.calls[1], "activate");
    renderer->EndScene();
}

TEST_F(Dx9Test, AFailedResetKeepsTheDeviceLostButFramesBegin)
{
    auto renderer = Make(Settings(false));
    // The two queues run together. The first frame finds the device lost, the second is allowed a
    // reset that fails, and the third a reset that succeeds.
    recording->cooperativeResults = {D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET, D3DERR_DEVICENOTRESET};
    recording->resetResults = {D3DERR_DEVICELOST, D3D_OK};
    EXPECT_FALSE(renderer->SetCamera(nullptr));

    // The return value only tells that a frame has begun. Whether the device can be used is told
    // by CanRender, so the two may differ, and EndScene is still due.
    EXPECT_TRUE(renderer->SetCamera(nullptr));
    EXPECT_FALSE(renderer->CanRender());
    EXPECT_TRUE(Logged("Dx9Renderer: Device reset did not succeed"));
    EXPECT_TRUE(Device().IsInScene());
    renderer->EndScene();

    // Tried again at the next frame the device allows it.
    EXPECT_TRUE(renderer->SetCamera(nullptr));
    EXPECT_TRUE(renderer->CanRender());
    renderer->EndScene();
    EXPECT_EQ(recording->Count("Reset"), 2);
}

TEST_F(Dx9Test, ALostFrameForgetsItsCamera)
{
    auto renderer = Make(Settings(false));
    Pointer<PerspectiveCamera> camera(new PerspectiveCamera);
    recording->cooperativeResults = {D3DERR_DEVICELOST};
    EXPECT_FALSE(renderer->SetCamera(camera));
    // The test still holds the camera, so the null comes from the renderer dropping it and not
    // from the camera's end.
    EXPECT_EQ(renderer->GetCamera(), nullptr);
}

TEST_F(Dx9Test, FullScreenAndBackPassThroughLossAndReset)
{
    auto renderer = Make(Settings(false));
    renderer->SetBackgroundColor(ColorRGB(0.2f, 0.4f, 0.6f));
    // The place the window reports before the switch, 800 by 600 at (30, 40). The renderer has to
    // remember it for the way back.
    window.rect = RECT{30, 40, 830, 640};

    EXPECT_TRUE(renderer->ToggleFullscreen());
    // The recorded numbers are the windowed flag, the back buffer format and the flags: here full
    // screen with format 21, and below windowed with format 0.
    EXPECT_EQ(recording->Count("Reset 0 21 0x00000000"), 1);
    EXPECT_FALSE(Device().GetParameters().Windowed);
    EXPECT_EQ(Device().GetParameters().FullScreen_RefreshRateInHz, 0u);
    EXPECT_EQ(LoggedCount("Dx9Renderer: Device lost, releasing resources"), 1);
    EXPECT_EQ(counts.releasedAll, 1);
    EXPECT_TRUE(renderer->CanRender());

    // Full screen has moved the window. The later checks prove that it is put back to the
    // remembered rectangle and not to this one.
    window.rect = RECT{0, 0, 800, 600};
    EXPECT_FALSE(renderer->ToggleFullscreen());
    EXPECT_EQ(recording->Count("Reset 1 0 0x00000000"), 1);
    EXPECT_TRUE(Device().GetParameters().Windowed);
    EXPECT_EQ(window.placedAt.left, 30);
    EXPECT_EQ(window.placedAt.top, 40);
    EXPECT_EQ(window.placedAt.right, 830);
    EXPECT_EQ(window.placedAt.bottom, 640);
    EXPECT_EQ(LoggedCount("Dx9Renderer: Device lost, releasing resources"), 2);

    // The reset cleared the new back buffer, and the read-back takes the
    // window's format again.
    unsigned char pixel[3] = {1, 2, 3};
    // The background scaled by 255 gives 51, 102 and 153. The pixel began as 1, 2, 3, so the
    // read-back must have written it.
    renderer->ReadBackBuffer(pixel, 0, 0, 1, 1);
    EXPECT_EQ(pixel[0], 51);
    EXPECT_EQ(pixel[1], 102);
    EXPECT_EQ(pixel[2], 153);
}

TEST_F(Dx9Test, AFullScreenDeviceGoesToTheWindowAndBackWithItsColourDepth)
{
    auto renderer = Make(Settings(true, 1));
    renderer->ToggleFullscreen();
    EXPECT_EQ(recording->Count("Reset 1 0 0x00000000"), 1);
    // The 16-bit choice has to survive the time in the window, where the format is 0: the second
    // reset asks for 23, D3DFMT_R5G6B5, not for 21.
    renderer->ToggleFullscreen();
    EXPECT_EQ(recording->Count("Reset 0 23 0x00000000"), 1);
    EXPECT_EQ(Device().GetBackBufferSurface()->GetFormat(), D3DFMT_R5G6B5);
    EXPECT_TRUE(renderer->CanRender());
}

TEST_F(Dx9Test, TheDestructorReleasesKeptBuffersAndLogsItsCounters)
{
    // The array outlives the renderer here, so the destructor has to take its binding off the
    // array, which would otherwise keep a record of a renderer that is gone.
    Pointer<Vector3fArray> array(new Vector3fArray(0, nullptr, 2));
    {
        auto renderer = Make(Settings(false));
        renderer->KeepBuffersFor(array);
    }
    EXPECT_TRUE(Logged("Dx9Renderer: VBs left: 0"));
    EXPECT_TRUE(Logged("Dx9Renderer: IBs left: 0"));
    EXPECT_TRUE(Logged("Dx9Renderer: VDs left: 0"));
    EXPECT_TRUE(Logged("Dx9Renderer: Textures left: 0"));
    EXPECT_EQ(array->GetRendererBindings().GetQuantity(), 0);
    EXPECT_EQ(counts.deleted, 1);
    EXPECT_GE(recording->Find("Device Release"), 0);
    // The device goes before the Direct3D object that made it. The check above makes sure that its
    // release was recorded at all.
    EXPECT_GE(recording->Find("Direct3D Release"), recording->Find("Device Release"));
}

TEST_F(Dx9Test, ReleasingADrawnArrayGivesItsBuffersBack)
{
    auto renderer = Make(Settings(false));
    Pointer<Vector3fArray> array(new Vector3fArray(0, nullptr, 2));
    renderer->KeepBuffersFor(array);
    // Drops the last pointer, so the array is destroyed while the renderer lives. This is the
    // reverse of the previous test: the renderer must give up buffer, declaration and list entry.
    array = nullptr;
    EXPECT_EQ(renderer->GetVertexBufferCount(), 0);
    EXPECT_EQ(renderer->GetDeclarationCount(), 0);
    EXPECT_EQ(renderer->GetResourceSet<Vector3fArray>().GetQuantity(), 0);
}

} // namespace
