// The Direct3D 9 renderer: the object, device creation with its fall-backs,
// the capabilities, the frame (begin, end, present), the clears, reading and
// writing the back buffer, loss and reset of the device, the switch between
// window and full screen, and destruction.

#include "engine/renderers/dx9/Dx9Renderer.h"

#include "compat/d3d9/D3d9Layer.h"
#include "compat/d3d9/D3dx9Surface.h"
#include "compat/d3d9/DeviceWindow.h"
#include "engine/effects/support/EffectSupport.h"
#include "engine/foundation/log/Log.h"
#include "engine/renderers/dx9/Dx9ArrayBinding.h"
#include "engine/renderers/dx9/Dx9ResourceId.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/effect/ShaderEffect.h"
#include "engine/scene/shader/VertexShader.h"
#include "engine/scene/state/GlobalState.h"
#include "engine/scene/texture/TextureManager.h"

#include <cstring>

namespace Fm3
{

// Holds the result of the latest Direct3D call that stored one. It is static, so all renderers
// share it, and each later call overwrites it; a result that matters has to be tested at once.
HRESULT Dx9Renderer::lastResult = D3D_OK;

namespace
{

// The formats of the two colour depths.
struct DepthFormats
{
    D3DFORMAT backBuffer;
    D3DFORMAT depthStencil;
    // Whether depthStencil has stencil bits. It ends up in stencilAvailable, which decides whether
    // clears may name the stencil buffer.
    bool stencil;
};

// A first setting of 1 picks the 16-bit formats, which have no stencil; any other value picks the
// 32-bit ones with 8 stencil bits.
DepthFormats FormatsOf(const RendererSettings& settings)
{
    if (settings.value[0] == 1)
        return {D3DFMT_R5G6B5, D3DFMT_D16, false};
    return {D3DFMT_A8R8G8B8, D3DFMT_D24S8, true};
}

// Behaviour flags in the order they are tried, with their log lines.
struct Attempt
{
    DWORD flags;
    // Also serves CreateDevice as the sign that this attempt succeeded, so it must not be null.
    const char* message;
};

// Ordered from the fastest vertex processing to the most widely available, since the first success
// is taken. D3DCREATE_FPU_PRESERVE keeps Direct3D from switching the processor's floating-point
// unit to single precision for the whole thread.
constexpr Attempt Attempts[] = {
    {D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, "Using HW Vertex processing"},
    {D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE,
     "No HW Shader available, using mixed vertex processing"},
    {D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE,
     "No HW T/L/Shader available, using software vertex processing"},
};

} // namespace

// Turns a colour channel of 0 to 1 into a byte, cutting off the fraction: 0.5 gives 127.5 and so
// 127. Values outside the range are clamped.
DWORD Dx9Renderer::ChannelByte(float value)
{
    const float scaled = value * 255.0f;
    // The negated comparison sends NaN to 0 as well, which keeps it away from the cast below.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return static_cast<DWORD>(scaled);
}

// --- Object -------------------------------------------------------------------

Dx9Renderer::Dx9Renderer(DeviceWindow* window, const RendererSettings& settings, int width, int height,
                         TextureManager* manager, bool searchPerfHud)
    : BackEndRenderer(settings, width, height), window(window), direct3d(nullptr), device(nullptr), present{},
      lost(0), savedWindowRect{}, stencilAvailable(0), readbackSurface(nullptr), renderTargetSurface(nullptr),
      readbackFormat(D3DFMT_UNKNOWN), frameCount(0), caps{}, activeUnit(0), positions(nullptr),
      normals(nullptr), colorRGBAs(nullptr), colorRGBs(nullptr), attributes(nullptr),
      runningOffset(0), world{}, view{}, projection{}, savedWorld{}, savedView{}, savedProjection{},
      textureCount(0), vertexBufferCount(0), indexBufferCount(0), declarationCount(0),
      pendingTextureManager(manager)
{
    // Stays 0 through each early return below, so a renderer whose device could not be made does
    // not report itself ready.
    deviceReady = 0;
    CurrentRendererKind = 1;
    InstallRenderTargetHooks();
    D3DXMatrixIdentity(&view);
    D3DXMatrixIdentity(&projection);
    Log::Debug("Initializing Direct3D Renderer");
    Log::Debug("Creating Direct3D Object");
    direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!direct3d)
    {
        Log::Error("Direct3DCreate9 failed");
        return;
    }
    Log::Debug("Direct3DCreate9 succeeded");

    const DepthFormats formats = FormatsOf(settings);
    present.BackBufferWidth = static_cast<UINT>(width);
    present.BackBufferHeight = static_cast<UINT>(height);
    present.BackBufferCount = 1;
    present.MultiSampleType = D3DMULTISAMPLE_NONE;
    present.MultiSampleQuality = 0;
    // Flipping suits the case without multisampling; the multisampling branch below replaces it.
    present.SwapEffect = D3DSWAPEFFECT_FLIP;
    present.hDeviceWindow = window;
    present.EnableAutoDepthStencil = 1;
    present.AutoDepthStencilFormat = formats.depthStencil;
    present.Flags = 0;
    // Present does not wait for the vertical retrace.
    present.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    if (settings.value[6] != 0)
    {
        present.Windowed = 0;
        present.BackBufferFormat = formats.backBuffer;
        // A refresh rate is accepted for full screen only; in a window Direct3D requires 0.
        present.FullScreen_RefreshRateInHz = static_cast<UINT>(settings.value[7]);
        readbackFormat = formats.backBuffer;
    }
    else
    {
        present.Windowed = 1;
        // For a windowed device an unknown format means the desktop's current one. ReadBackBuffer
        // finds out which that is when it first needs it.
        present.BackBufferFormat = D3DFMT_UNKNOWN;
        present.FullScreen_RefreshRateInHz = 0;
        readbackFormat = D3DFMT_UNKNOWN;
    }
    stencilAvailable = formats.stencil ? 1 : 0;

    const int level = settings.value[4];
    if (level == 1 || level == 2)
    {
        // Level 1 asks for 2 samples and level 2 for 4; other levels leave multisampling off.
        const D3DMULTISAMPLE_TYPE samples = level == 2 ? D3DMULTISAMPLE_4_SAMPLES : D3DMULTISAMPLE_2_SAMPLES;
        lastResult = direct3d->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL,
                                                          present.BackBufferFormat, 0, samples, nullptr);
        if (D3dSucceeded(lastResult))
        {
            present.MultiSampleType = samples;
            // Direct3D allows multisampling with the discard swap effect only, so the two fields
            // have to change together. If the check fails, both keep their earlier values and the
            // renderer starts without multisampling.
            present.SwapEffect = D3DSWAPEFFECT_DISCARD;
        }
        else
        {
            Log::Info(level == 2 ? "4x Multisampling could not be initialized"
                                 : "2x Multisampling could not be initialized");
        }
    }

    // On failure the texture manager is still in pendingTextureManager, from where the destructor
    // deletes it.
    if (!CreateDevice(searchPerfHud))
        return;

    textureManager = pendingTextureManager;
    // The destructor deletes both pointers, so the pending one must be cleared here or the manager
    // would be deleted twice.
    pendingTextureManager = nullptr;
    if (textureManager)
        textureManager->Initialize(this);
    // Has to run before InitializeDeviceState, which sizes the texture unit table by the
    // maxTextureUnits read here.
    ReadCapabilities();
    InitializeDeviceState();
    deviceReady = 1;
    frameCount = 0;
    readbackSurface = nullptr;
    renderTargetSurface = nullptr;
    textureCount = 0;
    vertexBufferCount = 0;
    indexBufferCount = 0;
    declarationCount = 0;
}

// Tries the profiling adapter first if asked to, then the default adapter with each entry of
// Attempts. A non-null message means that a device exists, and it stops all further tries.
bool Dx9Renderer::CreateDevice(bool searchPerfHud)
{
    Log::Debug("Creating Direct3DDevice");
    lastResult = -1;
    const char* message = nullptr;
    if (searchPerfHud)
    {
        const UINT count = direct3d->GetAdapterCount();
        if (count > 0)
        {
            // Only the last adapter is looked at, and it is taken only if its description contains
            // the tool's name. Otherwise the ordinary attempts follow.
            const UINT adapter = count - 1;
            D3DADAPTER_IDENTIFIER9 identifier{};
            lastResult = direct3d->GetAdapterIdentifier(adapter, 0, &identifier);
            // Guarantees an end for strstr, however the driver filled the description.
            identifier.Description[sizeof identifier.Description - 1] = '\0';
            if (D3dSucceeded(lastResult) && std::strstr(identifier.Description, "NVPerfHUD"))
            {
                // NVPerfHUD expects applications to ask for the reference device type on its
                // adapter.
                lastResult = direct3d->CreateDevice(adapter, D3DDEVTYPE_REF, window, Attempts[0].flags,
                                                    &present, &device);
                if (D3dSucceeded(lastResult) && device)
                    message = Attempts[0].message;
            }
        }
    }
    for (const Attempt& attempt : Attempts)
    {
        if (message)
            break;
        // Direct3D may adjust the fields of present during the call; the same structure is handed
        // to Reset later.
        lastResult = direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, attempt.flags,
                                            &present, &device);
        if (D3dSucceeded(lastResult) && device)
            message = attempt.message;
    }
    if (!message)
    {
        // The other methods and the destructor test this pointer to learn whether there is a
        // device.
        device = nullptr;
        Log::Error("No D3D9 Device could be created");
        return false;
    }
    Log::Info("%s", message);
    return true;
}

void Dx9Renderer::ReadCapabilities()
{
    lastResult = direct3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps);
    // The limits then keep the values they had before the call.
    if (D3dFailed(lastResult))
        return;
    maxTextureUnits = static_cast<int>(caps.MaxSimultaneousTextures);
    maxTextureSize = static_cast<int>(caps.MaxTextureWidth);
    if (caps.StencilCaps & (D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_ZERO))
        stencilRange = 8;
    if (caps.MaxVertexIndex <= 0x10000)
        Log::Debug("Warning: Indices can only use 16 bit");
    maxLights = static_cast<int>(caps.MaxActiveLights);
}

// Brings the device and the renderer's record of it to a common starting point. It runs after
// creation and after each successful reset, because a reset puts all device states back to
// Direct3D's defaults and the remembered arrays, units and states would no longer be true.
void Dx9Renderer::InitializeDeviceState()
{
    lastResult = device->SetRenderState(D3DRS_ZENABLE, 1);
    lastResult = device->SetRenderState(D3DRS_LIGHTING, 0);
    // A negative count is taken as 0, since the cast to an unsigned size would make it enormous.
    units.assign(static_cast<std::size_t>(maxTextureUnits > 0 ? maxTextureUnits : 0), TextureUnit{});
    world = D3DXMATRIX{};
    positions = nullptr;
    normals = nullptr;
    colorRGBAs = nullptr;
    colorRGBs = nullptr;
    attributes = nullptr;
    activeUnit = 0;
    elements.clear();
    runningOffset = 0;
    arrayPathActive = 0;
    // An emptied cache names no state as being set, which is right for a device that has just been
    // created or reset.
    for (Pointer<GlobalState>& cached : stateCache)
        cached = nullptr;
}

// Releases what was made from the device first, then the device, then the Direct3D object it came
// from. The counts are logged after the matching releases, so a number other than 0 means objects
// that are still held elsewhere.
Dx9Renderer::~Dx9Renderer()
{
    ReleaseReadback();
    // A program that outlives the renderer must no longer name it.
    ReleaseAllPrograms();
    sharedVertexBuffers.clear();
    sharedIndexBuffers.clear();
    HashSet<Vector3fArray*>& vertexArrays = GetResourceSet<Vector3fArray>();
    for (Vector3fArray** array = vertexArrays.GetFirst(); array; array = vertexArrays.GetNext())
    {
        // The order matters: the device objects are found through the record and the record
        // through the binding, so they go first, then the record, then the binding.
        ReleaseArrayObjects(*array);
        if (RendererBinding* binding = (*array)->GetRendererBindings().Find(this))
            delete Dx9ObjectOf<Dx9ArrayBinding>(binding->GetIdentifier());
        // The base drops the binding, which names the freed record no more.
        (*array)->GetRendererBindings().Release(this);
    }
    // The set is emptied after the loop, so that the walk over it is not disturbed.
    vertexArrays.RemoveAll();
    HashSet<IntArray*>& indexArrays = GetResourceSet<IntArray>();
    for (IntArray** array = indexArrays.GetFirst(); array; array = indexArrays.GetNext())
    {
        if (RendererBinding* binding = (*array)->GetRendererBindings().Find(this))
        {
            // An index array's binding holds the device buffer itself, with no record in between,
            // so there is nothing to delete after the release.
            if (auto* buffer = Dx9ObjectOf<IDirect3DIndexBuffer9>(binding->GetIdentifier()))
            {
                buffer->Release();
                --indexBufferCount;
            }
        }
        (*array)->GetRendererBindings().Release(this);
    }
    indexArrays.RemoveAll();
    Log::Info("Dx9Renderer: VBs left: %i", vertexBufferCount);
    Log::Info("Dx9Renderer: IBs left: %i", indexBufferCount);
    Log::Info("Dx9Renderer: VDs left: %i", declarationCount);
    // Deleted while the device still exists, and before the texture count is logged.
    delete textureManager;
    textureManager = nullptr;
    delete pendingTextureManager;
    pendingTextureManager = nullptr;
    Log::Info("Dx9Renderer: Textures left: %i", textureCount);
    units.clear();
    if (device)
        device->Release();
    device = nullptr;
    if (direct3d)
        direct3d->Release();
    direct3d = nullptr;
}

// --- Capabilities ---------------------------------------------------------------

int Dx9Renderer::GetCapabilityLevel()
{
    return 0;
}

const D3DCAPS9* Dx9Renderer::GetCapabilities()
{
    // Points into the renderer, so it is valid as long as the renderer is. All fields are 0 until
    // ReadCapabilities has succeeded.
    return &caps;
}

// Answers for program type 0 only. For other types, and for numbers not listed, *result is left as
// it was, so callers set it beforehand, as SupportsEffect does with 0.
void Dx9Renderer::GetProgramCapability(int programType, int capability, int* result)
{
    if (programType != 0 || !result)
        return;
    switch (capability)
    {
        case 0:
        case 1:
            *result = static_cast<int>(caps.MaxVShaderInstructionsExecuted);
            break;
        case 2:
            *result = caps.VS20Caps.NumTemps;
            break;
        case 3:
            *result = static_cast<int>(caps.MaxVertexShaderConst);
            break;
        case 5:
            *result = 1;
            break;
        default:
            break;
    }
}

bool Dx9Renderer::SupportsEffect(Effect* effect)
{
    if (!device)
        return false;
    D3DCAPS9 deviceCaps{};
    // Asks the device rather than the adapter, because a device that processes vertices in
    // software reports the abilities of that software.
    lastResult = device->GetDeviceCaps(&deviceCaps);
    EffectSupportLimits limits;
    limits.rendererKind = 1;
    limits.textureUnits = maxTextureUnits;
    limits.shadersEnabled = shadersEnabled != 0;
    // Each version reached adds its own bit, and a newer one includes the older. Vertex and pixel
    // shaders 2.0 together set bits 8 to 11, which is 0xF00.
    if (deviceCaps.VertexShaderVersion >= D3dVertexShaderVersion(1, 1))
        limits.profiles |= 1u << 8;
    if (deviceCaps.VertexShaderVersion >= D3dVertexShaderVersion(2, 0))
        limits.profiles |= 1u << 9;
    if (deviceCaps.PixelShaderVersion >= D3dPixelShaderVersion(1, 0))
        limits.profiles |= 1u << 10;
    if (deviceCaps.PixelShaderVersion >= D3dPixelShaderVersion(2, 0))
        limits.profiles |= 1u << 11;
    int instructions = 0;
    int temporaries = 0;
    int constants = 0;
    GetProgramCapability(0, 1, &instructions);
    GetProgramCapability(0, 2, &temporaries);
    GetProgramCapability(0, 3, &constants);
    limits.maxInstructions = instructions;
    limits.maxParameters = constants;
    limits.maxTemporaries = temporaries;
    limits.extraLimit1 = instructions;
    limits.extraLimit2 = instructions;
    // The decision lies with IsEffectSupported; what follows merely writes a log line.
    if (!IsEffectSupported(limits, effect))
        return false;
    if (effect->IsKindOf(ShaderEffect::ClassType()) && static_cast<ShaderEffect*>(effect)->GetVertexShader())
        Log::Debug("%s VertexShader supported", effect->GetName().GetText());
    return true;
}

// --- Frame ----------------------------------------------------------------------

bool Dx9Renderer::CanRender()
{
    // The flag is set by SetCamera and ToggleFullscreen when the device is gone, and cleared by
    // either once a reset succeeds.
    return lost == 0;
}

// Begins a frame: it takes the camera, checks the state of the device, brings the camera's
// matrices and viewport to it and opens the scene. A false return means that no scene was opened,
// so EndScene must not follow.
bool Dx9Renderer::SetCamera(Camera* newCamera)
{
    if (!Renderer::SetCamera(newCamera))
        return false;
    if (!device)
    {
        camera = nullptr;
        return false;
    }
    lastResult = device->TestCooperativeLevel();
    if (lastResult == D3DERR_DEVICELOST)
    {
        // A lost device is met again on each frame until it can be reset; the flag lets the
        // resources be released on the first of them alone.
        if (!lost)
        {
            lost = 1;
            OnDeviceLost();
        }
        // No frame follows, so no EndScene forgets the camera.
        camera = nullptr;
        return false;
    }
    // The device can be restored from this state, whereas one that is still lost cannot.
    if (lastResult == D3DERR_DEVICENOTRESET)
    {
        if (ResetDevice())
            lost = 0;
    }
    else
    {
        // Not needed in the branch above, since a successful ResetDevice applies all three itself.
        ApplyProjection();
        ApplyViewport();
        ApplyView();
    }
    lastResult = device->BeginScene();
    return true;
}

void Dx9Renderer::EndScene()
{
    if (device)
        lastResult = device->EndScene();
    // Counts the calls, whether or not there is a device.
    ++frameCount;
    Renderer::EndScene();
}

void Dx9Renderer::DisplayBackBuffer()
{
    // Four null arguments show the whole back buffer in the window the device was created with.
    if (device)
        lastResult = device->Present(nullptr, nullptr, nullptr, nullptr);
}

// --- Clears ---------------------------------------------------------------------

DWORD Dx9Renderer::StencilFlag() const
{
    // Direct3D rejects a clear that names a stencil buffer which does not exist, and would then
    // leave the colour and depth parts undone too.
    return stencilAvailable ? D3DCLEAR_STENCIL : 0;
}

// All the clears end here. Flags of 0 are an ordinary case: clearing just the stencil buffer with
// a 16-bit depth format comes to that, and nothing is done.
void Dx9Renderer::Clear(DWORD flags, const D3DRECT* rect)
{
    if (!device || flags == 0)
        return;
    if (flags & D3DCLEAR_STENCIL)
        lastResult = device->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFFu);
    // Packed as alpha, red, green, blue from the top byte down, with alpha at 255. The background
    // (1, 0.5, 0) gives 0xFFFF7F00.
    const D3DCOLOR color = 0xFF000000u | ChannelByte(backgroundColor.r) << 16 |
                           ChannelByte(backgroundColor.g) << 8 | ChannelByte(backgroundColor.b);
    // No rectangle means the whole viewport. Depth is cleared to 1, the far end, and stencil to 0.
    lastResult = device->Clear(rect ? 1 : 0, rect, flags, color, 1.0f, 0);
}

void Dx9Renderer::ClearRect(DWORD flags, int x, int y, int w, int h)
{
    // D3DRECT wants two corners instead of a size: x 10 with w 100 ends at 110.
    const D3DRECT rect{x, y, x + w, y + h};
    Clear(flags, &rect);
}

void Dx9Renderer::ClearBackBuffer(int x, int y, int w, int h)
{
    ClearRect(D3DCLEAR_TARGET, x, y, w, h);
}

void Dx9Renderer::ClearBackBuffer()
{
    Clear(D3DCLEAR_TARGET, nullptr);
}

void Dx9Renderer::ClearZBuffer(int x, int y, int w, int h)
{
    ClearRect(D3DCLEAR_ZBUFFER, x, y, w, h);
}

void Dx9Renderer::ClearZBuffer()
{
    Clear(D3DCLEAR_ZBUFFER, nullptr);
}

void Dx9Renderer::ClearStencilBuffer(int x, int y, int w, int h)
{
    ClearRect(StencilFlag(), x, y, w, h);
}

void Dx9Renderer::ClearStencilBuffer()
{
    Clear(StencilFlag(), nullptr);
}

void Dx9Renderer::ClearBuffers(int x, int y, int w, int h)
{
    ClearRect(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | StencilFlag(), x, y, w, h);
}

void Dx9Renderer::ClearBuffers()
{
    // One call for all buffers, which lets the driver clear depth and stencil together.
    Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | StencilFlag(), nullptr);
}

// --- Back buffer ----------------------------------------------------------------

void Dx9Renderer::ReadBackBuffer(unsigned char* pixels, int x, int y, int w, int h)
{
    if (lost || !device || !pixels || w <= 0 || h <= 0)
        return;
    D3DDISPLAYMODE mode{};
    lastResult = device->GetDisplayMode(0, &mode);
    if (D3dFailed(lastResult))
        return;
    // Both surfaces are made on first use and kept for later reads, until ReleaseReadback drops
    // them.
    if (!readbackSurface)
    {
        // In a window the back buffer has the desktop's format.
        if (readbackFormat == D3DFMT_UNKNOWN)
            readbackFormat = mode.Format;
        // GetRenderTargetData copies into system memory only, and requires the size and format of
        // the render target. Hence the back buffer's full size, even if a small rectangle is
        // wanted.
        lastResult =
            device->CreateOffscreenPlainSurface(present.BackBufferWidth, present.BackBufferHeight,
                                                readbackFormat, D3DPOOL_SYSTEMMEM, &readbackSurface, nullptr);
        if (D3dFailed(lastResult))
        {
            readbackSurface = nullptr;
            return;
        }
    }
    if (!renderTargetSurface)
    {
        // Adds a reference to the surface, which ReleaseReadback gives back.
        lastResult = device->GetRenderTarget(0, &renderTargetSurface);
        if (D3dFailed(lastResult))
        {
            renderTargetSurface = nullptr;
            return;
        }
    }
    lastResult = device->GetRenderTargetData(renderTargetSurface, readbackSurface);
    if (D3dFailed(lastResult))
        return;

    const RECT rect{x, y, x + w, y + h};
    D3DLOCKED_RECT locked{};
    lastResult = readbackSurface->LockRect(&locked, &rect, D3DLOCK_READONLY);
    if (D3dFailed(lastResult))
        return;
    // Bytes per pixel; it stays 0 for a format that is not handled, and the caller's pixels are
    // then left untouched.
    int step = 0;
    // Offsets of the channels within a pixel. The low byte comes first in memory, so formats with
    // blue in the low bits have blue at 0 and red at 2.
    int red = 2;
    int blue = 0;
    switch (readbackFormat)
    {
        case D3DFMT_R8G8B8:
            step = 3;
            break;
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            step = 4;
            break;
        case D3DFMT_A8B8G8R8:
        case D3DFMT_X8B8G8R8:
            // Red is the low byte of these.
            step = 4;
            red = 0;
            blue = 2;
            break;
        case D3DFMT_R5G6B5:
            step = 2;
            break;
        default:
            break;
    }
    if (step != 0)
    {
        const auto* source = static_cast<const std::uint8_t*>(locked.pBits);
        for (int row = 0; row < h; ++row)
        {
            // Turns the picture upside down: the surface starts with the top row, the result with
            // the bottom one. With h 480, output row 0 comes from surface row 479. Pitch is used
            // because surface rows may be padded.
            const std::uint8_t* in = source + static_cast<std::size_t>(h - 1 - row) * locked.Pitch;
            // Output rows follow each other without padding, so pixels must have room for 3 * w *
            // h bytes.
            unsigned char* out = pixels + static_cast<std::size_t>(row) * 3 * static_cast<std::size_t>(w);
            for (int i = 0; i < w; ++i, in += step, out += 3)
            {
                if (step == 2)
                {
                    const unsigned value = in[0] | static_cast<unsigned>(in[1]) << 8;
                    // The 5- and 6-bit channels are scaled by 8 and 4, so full white (0xFFFF)
                    // comes out as 248, 252, 248.
                    out[0] = static_cast<unsigned char>((value >> 11) * 8);
                    out[1] = static_cast<unsigned char>(((value >> 5) & 63) * 4);
                    out[2] = static_cast<unsigned char>((value & 31) * 8);
                }
                else
                {
                    out[0] = in[red];
                    out[1] = in[1];
                    out[2] = in[blue];
                }
            }
        }
    }
    // Reached for unhandled formats as well, because the surface is locked by then and would
    // refuse the next lock.
    lastResult = readbackSurface->UnlockRect();
}

void Dx9Renderer::DrawImage(const unsigned char* pixels)
{
    if (!pixels || !device)
        return;
    IDirect3DSurface9* backBuffer = nullptr;
    lastResult = device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    if (D3dFailed(lastResult) || !backBuffer)
        return;
    // The image must cover the renderer's full width and height at 3 bytes per pixel, with no
    // padding between rows. D3DX converts it to the back buffer's format and, without a filter,
    // does not scale it.
    const RECT source{0, 0, width, height};
    lastResult =
        D3DXLoadSurfaceFromMemory(backBuffer, nullptr, nullptr, pixels, D3DFMT_R8G8B8,
                                  static_cast<UINT>(width) * 3, nullptr, &source, D3DX_FILTER_NONE, 0);
    // GetBackBuffer added a reference, and one left over would make a later Reset fail.
    backBuffer->Release();
}

void Dx9Renderer::DrawText(int, int, const ColorRGBA&, const char*)
{
}

int Dx9Renderer::LoadFont(const char*, int, bool, bool)
{
    return 0;
}

void Dx9Renderer::UnloadFont(int)
{
}

bool Dx9Renderer::SelectFont(int)
{
    return false;
}

// --- Loss, reset, full screen -----------------------------------------------------

void Dx9Renderer::ReleaseReadback()
{
    // Called before a reset as well as at the end, since Direct3D refuses to reset while a
    // reference to the render target is held. The pointers become null, so the next ReadBackBuffer
    // makes the surfaces again.
    if (readbackSurface)
        readbackSurface->Release();
    readbackSurface = nullptr;
    if (renderTargetSurface)
        renderTargetSurface->Release();
    renderTargetSurface = nullptr;
}

// Frees the device objects of one positions array but leaves its record in place. Each pointer is
// cleared on release, so a second call, such as the destructor's after a device loss, neither
// releases twice nor lowers the counts again.
void Dx9Renderer::ReleaseArrayObjects(Vector3fArray* array)
{
    RendererBinding* binding = array->GetRendererBindings().Find(this);
    auto* record = binding ? Dx9ObjectOf<Dx9ArrayBinding>(binding->GetIdentifier()) : nullptr;
    if (!record)
        return;
    if (record->vertexBuffer)
    {
        record->vertexBuffer->Release();
        record->vertexBuffer = nullptr;
        --vertexBufferCount;
    }
    if (record->declaration)
    {
        record->declaration->Release();
        record->declaration = nullptr;
        --declarationCount;
    }
}

// Gives up device objects ahead of a reset, which Direct3D refuses while anything in the default
// pool is still alive. It does not touch the lost flag; that is up to the caller.
void Dx9Renderer::OnDeviceLost()
{
    Log::Info("Dx9Renderer: Device lost, releasing resources");
    HashSet<Vector3fArray*>& vertexArrays = GetResourceSet<Vector3fArray>();
    for (Vector3fArray** array = vertexArrays.GetFirst(); array; array = vertexArrays.GetNext())
        ReleaseArrayObjects(*array);
    // Shared twins in the default pool go once their geometries let them
    // go; the next upload makes new ones.
    sharedVertexBuffers.clear();
    sharedIndexBuffers.clear();
    if (textureManager)
        textureManager->ReleaseAll();
    ReleaseReadback();
}

// Resets the device with the current contents of present and sets everything up again. The caller
// must have released the resources first and updates lost from the result. After a failure, the
// next SetCamera that finds the device ready for a reset tries again.
bool Dx9Renderer::ResetDevice()
{
    if (!device)
        return false;
    if (window)
    {
        // The window is brought up first, because going to full screen needs it in the foreground.
        window->Show();
        window->Activate();
    }
    lastResult = device->Reset(&present);
    if (D3dFailed(lastResult))
    {
        Log::Info("Dx9Renderer: Device reset did not succeed");
        return false;
    }
    Log::Info("Dx9Renderer: Device reset succeeded");
    // Comes before the camera's matrices and viewport, which would otherwise be applied to a
    // device whose remembered state is out of date.
    InitializeDeviceState();
    ApplyProjection();
    ApplyViewport();
    ApplyView();
    // The contents of the buffers are undefined after a reset.
    ClearBuffers();
    return true;
}

// Switches between window and full screen by changing present and resetting the device, with the
// resources released in between.
bool Dx9Renderer::ToggleFullscreen()
{
    fullscreen = fullscreen ? 0 : 1;
    present.Windowed = present.Windowed ? 0 : 1;
    // Taken before the reset, while the window still has its own place and size; full screen will
    // change both.
    if (!present.Windowed && window)
        window->GetRect(savedWindowRect);
    // Direct3D takes no full-screen back buffer without a format, and a
    // window keeps the desktop's.
    const D3DFORMAT format = FormatsOf(settings).backBuffer;
    present.BackBufferFormat = present.Windowed ? D3DFMT_UNKNOWN : format;
    // Follows the new mode. Back in a window it is unknown again, so ReadBackBuffer asks for the
    // desktop's format anew.
    readbackFormat = present.BackBufferFormat;
    // A rate of 0 leaves the choice to the display's default and is also what a window requires.
    present.FullScreen_RefreshRateInHz = 0;
    OnDeviceLost();
    if (ResetDevice())
        lost = 0;
    else
        lost = 1;
    // Done after the reset, once the device has let go of the full screen, so that the saved place
    // holds.
    if (present.Windowed && window)
        window->Place(savedWindowRect);
    // Reports the mode that was asked for, whether or not the reset succeeded; CanRender tells
    // about the latter.
    return fullscreen != 0;
}

} // namespace Fm3
