// The drawing device's core: making it on a context, the capabilities, the
// frame, clears, present, the back buffer and its read-back, viewport and
// transforms, and the resources that are memory only.

#include "compat/d3d9/drawing/GlDevice.h"

#include "compat/d3d9/D3dPixelFormat.h"
#include "compat/d3d9/DeviceWindow.h"
#include "compat/d3d9/drawing/GlBufferProcs.h"
#include "compat/d3d9/drawing/GlIndexBuffer.h"
#include "compat/d3d9/drawing/GlVertexBuffer.h"
#include "compat/d3d9/MemoryDeclaration.h"
#include "compat/d3d9/MemoryShader.h"
#include "compat/d3d9/drawing/GlBackBuffer.h"
#include "compat/d3d9/drawing/GlTexture.h"
#include "compat/gl/EglContext.h"
#include "compat/gl/SdlGlContext.h"

#include <algorithm>
#include <cstring>

namespace Fm3
{

namespace
{

// Gives the caller a reference of its own, which it must release; the device keeps the one it had.
HRESULT Hand(IDirect3DSurface9* surface, IDirect3DSurface9** out)
{
    if (!out || !surface)
        return D3DERR_INVALIDCALL;
    surface->AddRef();
    *out = surface;
    return D3D_OK;
}

// The format of the back buffer: the parameters', or in a window the
// desktop's.
D3DFORMAT BackBufferFormat(const D3DPRESENT_PARAMETERS& parameters)
{
    // D3DFMT_UNKNOWN gets this far only in a window, since Create and Reset refuse it for full
    // screen.
    return parameters.BackBufferFormat == D3DFMT_UNKNOWN ? D3DFMT_X8R8G8B8 : parameters.BackBufferFormat;
}

} // namespace

// Takes its context from one of three places, in this order: a new one on the SDL window, the one
// already current, or a new EGL framebuffer of the back buffer's size. Everything after
// MakeCurrent calls OpenGL or looks up its functions, so the context has to be current by then.
GlDevice* GlDevice::Create(DeviceWindow* window, const D3DPRESENT_PARAMETERS& parameters, std::string& error)
{
    if (parameters.BackBufferWidth == 0 || parameters.BackBufferHeight == 0 ||
        (!parameters.Windowed && parameters.BackBufferFormat == D3DFMT_UNKNOWN))
    {
        error = "back buffer without size or format";
        return nullptr;
    }
    // A window named in the parameters wins over the one passed in; with neither, or without an
    // SDL window behind it, the device draws without a window of its own.
    DeviceWindow* target = parameters.hDeviceWindow ? parameters.hDeviceWindow : window;
    SDL_Window* sdlWindow = target ? target->GetSdlWindow() : nullptr;
    std::unique_ptr<GlContext> owned;
    GlContext* context = nullptr;
    if (sdlWindow)
    {
        owned = SdlGlContext::Create(sdlWindow, error);
        context = owned.get();
    }
    else if (GlContext::GetCurrent())
    {
        // This context is borrowed: owned stays empty, so the device uses it but will not destroy
        // it.
        context = GlContext::GetCurrent();
    }
    else
    {
        GlPixelFormatRequest request;
        request.colourBits = parameters.BackBufferFormat == D3DFMT_R5G6B5 ? 16 : 32;
        // Only D3DFMT_D24S8 asks for stencil bits, and every depth format but D3DFMT_D16, even
        // none at all, asks for 24 bits of depth.
        request.stencilBits = parameters.AutoDepthStencilFormat == D3DFMT_D24S8 ? 8 : 0;
        request.depthBits = parameters.AutoDepthStencilFormat == D3DFMT_D16 ? 16 : 24;
        owned = EglContext::Create(GlTarget::Framebuffer, static_cast<int>(parameters.BackBufferWidth),
                                   static_cast<int>(parameters.BackBufferHeight), request, error);
        context = owned.get();
    }
    if (!context)
        return nullptr;
    if (!context->MakeCurrent())
    {
        error = "the context cannot be made current";
        return nullptr;
    }
    // The raw pointer was taken before the move and stays valid, as moving a unique_ptr does not
    // move the context. From here on an owned context belongs to the device, so the failure path
    // below gives up the device and not the context.
    auto* device = new GlDevice(context, std::move(owned), parameters);
    if (!device->procs.Load())
    {
        error = "the context lacks multitexturing";
        device->Release();
        return nullptr;
    }
    // The programs must be loaded before ReadCaps, which asks them whether shader versions can be
    // reported.
    device->programs.Load();
    device->ReadCaps();
    device->SetDefaultStates();
    // The surface keeps a reference to the device's procs, not a copy, so the table has to stay in
    // place while the surface uses it.
    device->backBuffer = new GlBackBuffer(parameters.BackBufferWidth, parameters.BackBufferHeight,
                                          BackBufferFormat(parameters), device->procs);
    return device;
}

GlDevice::GlDevice(GlContext* context, std::unique_ptr<GlContext> ownedContext,
                   const D3DPRESENT_PARAMETERS& parameters)
    : context(context), ownedContext(std::move(ownedContext)), parameters(parameters)
{
}

GlDevice::~GlDevice()
{
    // Members are destroyed after this body, so an owned context still exists while the texture is
    // deleted.
    if (whiteTexture != 0)
        glDeleteTextures(1, &whiteTexture);
    if (backBuffer)
        backBuffer->Release();
    for (IDirect3DBaseTexture9*& texture : textures)
        Hold(texture, static_cast<IDirect3DBaseTexture9*>(nullptr));
    for (auto& [stream, buffer] : streams)
        Hold(buffer, static_cast<IDirect3DVertexBuffer9*>(nullptr));
    Hold(indices, static_cast<IDirect3DIndexBuffer9*>(nullptr));
    Hold(declaration, static_cast<IDirect3DVertexDeclaration9*>(nullptr));
    Hold(vertexShader, static_cast<IDirect3DVertexShader9*>(nullptr));
    Hold(pixelShader, static_cast<IDirect3DPixelShader9*>(nullptr));
}

// Asks the current context for its limits and needs no device state. A query that OpenGL does not
// know leaves its variable untouched, so the starting values (1 unit, 8 lights, 6 planes) serve as
// fallbacks. The shader versions stay 0 here; ReadCaps raises them when programs are available.
D3DCAPS9 GlDevice::ReadCurrentCaps()
{
    GLint maxSize = 0;
    GLint units = 1;
    GLint maxLights = 8;
    GLint planes = 6;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
    glGetIntegerv(GL_MAX_CLIP_PLANES, &planes);
    D3DCAPS9 caps{};
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.StencilCaps = D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_ZERO | D3DSTENCILCAPS_REPLACE |
                       D3DSTENCILCAPS_INCRSAT | D3DSTENCILCAPS_DECRSAT | D3DSTENCILCAPS_INVERT |
                       D3DSTENCILCAPS_INCR | D3DSTENCILCAPS_DECR;
    caps.MaxTextureWidth = static_cast<DWORD>(maxSize);
    caps.MaxTextureHeight = static_cast<DWORD>(maxSize);
    // At least one stage is reported, and never more than StageCount, which is also the limit
    // SetTransform puts on texture matrices.
    caps.MaxTextureBlendStages = static_cast<DWORD>(std::clamp(static_cast<int>(units), 1, StageCount));
    caps.MaxSimultaneousTextures = caps.MaxTextureBlendStages;
    caps.MaxActiveLights = static_cast<DWORD>(std::max(static_cast<int>(maxLights), 1));
    caps.MaxUserClipPlanes = static_cast<DWORD>(std::clamp(static_cast<int>(planes), 0, ClipPlaneCount));
    caps.MaxPrimitiveCount = 0xFFFFFF;
    caps.MaxVertexIndex = GlBufferProcs::GetMaxVertexIndex();
    caps.MaxStreams = 16;
    caps.MaxStreamStride = 255;
    return caps;
}

void GlDevice::ReadCaps()
{
    caps = ReadCurrentCaps();
    if (programs.IsAvailable())
    {
        // What the assembler turns into ARB programs.
        caps.VertexShaderVersion = D3dVertexShaderVersion(2, 0);
        caps.PixelShaderVersion = D3dPixelShaderVersion(2, 0);
        caps.MaxVertexShaderConst = GlShaderPrograms::VertexRegisters;
    }
    // These two counts come from the clamped capabilities, not from the raw OpenGL limits, so they
    // agree with what GetDeviceCaps tells the application.
    unitCount = static_cast<int>(caps.MaxSimultaneousTextures);
    lightCount = static_cast<int>(caps.MaxActiveLights);
}

HRESULT GlDevice::TestCooperativeLevel()
{
    return D3D_OK;
}

// Keeps the context and makes only a new back buffer surface and default states. The parameters
// pass the same checks as in Create, and they are checked first, so a refused call leaves the
// device as it was. An old back buffer that the application still holds lives on through the
// reference Hand gave out.
HRESULT GlDevice::Reset(D3DPRESENT_PARAMETERS* newParameters)
{
    if (!newParameters || newParameters->BackBufferWidth == 0 || newParameters->BackBufferHeight == 0 ||
        (!newParameters->Windowed && newParameters->BackBufferFormat == D3DFMT_UNKNOWN))
        return D3DERR_INVALIDCALL;
    parameters = *newParameters;
    if (backBuffer)
        backBuffer->Release();
    backBuffer = new GlBackBuffer(parameters.BackBufferWidth, parameters.BackBufferHeight,
                                  BackBufferFormat(parameters), procs);
    inScene = false;
    SetDefaultStates();
    return D3D_OK;
}

// Shows the whole back buffer: the rectangles, window and region are ignored. It is refused
// between BeginScene and EndScene, and a failed swap is reported as a lost device.
HRESULT GlDevice::Present(const RECT*, const RECT*, DeviceWindow*, const void*)
{
    if (inScene)
        return D3DERR_INVALIDCALL;
    return context->SwapBuffers() ? D3D_OK : D3DERR_DEVICELOST;
}

HRESULT GlDevice::GetDeviceCaps(D3DCAPS9* out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = caps;
    return D3D_OK;
}

HRESULT GlDevice::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode)
{
    if (!mode || swapChain != 0)
        return D3DERR_INVALIDCALL;
    // A window answers with the back buffer's size and a fixed 60 Hz, as the format may be unknown
    // there; full screen answers with the parameters themselves.
    if (parameters.Windowed)
        *mode = D3DDISPLAYMODE{parameters.BackBufferWidth, parameters.BackBufferHeight, 60, D3DFMT_X8R8G8B8};
    else
        *mode = D3DDISPLAYMODE{parameters.BackBufferWidth, parameters.BackBufferHeight,
                               parameters.FullScreen_RefreshRateInHz, parameters.BackBufferFormat};
    return D3D_OK;
}

HRESULT GlDevice::BeginScene()
{
    if (inScene)
        return D3DERR_INVALIDCALL;
    inScene = true;
    return D3D_OK;
}

HRESULT GlDevice::EndScene()
{
    if (!inScene)
        return D3DERR_INVALIDCALL;
    inScene = false;
    // Hands the queued commands to OpenGL without waiting for them to finish.
    glFlush();
    return D3D_OK;
}

// Clears the wanted buffers inside each rectangle, or inside the whole viewport when count is 0.
// glClear ignores the viewport but obeys the scissor box, so each area is cut to the viewport and
// set as the scissor before its own glClear. The attributes pushed beforehand bring back the
// masks, clear values and scissor of the drawing state.
HRESULT GlDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    if (count > 0 && !rects)
        return D3DERR_INVALIDCALL;
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET)
        mask |= GL_COLOR_BUFFER_BIT;
    if (flags & D3DCLEAR_ZBUFFER)
        mask |= GL_DEPTH_BUFFER_BIT;
    if (flags & D3DCLEAR_STENCIL)
        mask |= GL_STENCIL_BUFFER_BIT;
    if (mask == 0)
        return D3D_OK;
    // A clear reaches every bit of the viewport's rectangles, whatever the
    // write masks say.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_SCISSOR_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    // D3DCOLOR holds alpha in the top byte, then red, green and blue. 0x80FF4000 gives red 1.0,
    // green 64/255 or about 0.25, blue 0 and alpha 128/255 or about 0.5.
    glClearColor(static_cast<float>(color >> 16 & 0xFF) / 255.0f, static_cast<float>(color >> 8 & 0xFF) / 255.0f,
                 static_cast<float>(color & 0xFF) / 255.0f, static_cast<float>(color >> 24 & 0xFF) / 255.0f);
    glClearDepth(z);
    glClearStencil(static_cast<GLint>(stencil));
    glEnable(GL_SCISSOR_TEST);
    const auto height = static_cast<std::int32_t>(parameters.BackBufferHeight);
    const D3DRECT whole{static_cast<std::int32_t>(viewport.X), static_cast<std::int32_t>(viewport.Y),
                        static_cast<std::int32_t>(viewport.X + viewport.Width),
                        static_cast<std::int32_t>(viewport.Y + viewport.Height)};
    const DWORD areas = count == 0 ? 1 : count;
    for (DWORD i = 0; i < areas; ++i)
    {
        const D3DRECT& rect = count == 0 ? whole : rects[i];
        const std::int32_t x1 = std::max(rect.x1, whole.x1);
        const std::int32_t y1 = std::max(rect.y1, whole.y1);
        const std::int32_t x2 = std::min(rect.x2, whole.x2);
        const std::int32_t y2 = std::min(rect.y2, whole.y2);
        // An empty area must be skipped: glScissor refuses a negative size and keeps the box
        // before it, so glClear would then clear the wrong place.
        if (x1 >= x2 || y1 >= y2)
            continue;
        // The scissor counts from the bottom. In a back buffer 480 high, rows 10 to 50 start at
        // 480 - 50 = 430 and are 40 high.
        glScissor(x1, height - y2, x2 - x1, y2 - y1);
        glClear(mask);
    }
    glPopAttrib();
    return D3D_OK;
}

// Only stores the matrix. View and projection reach OpenGL in ApplyTransforms, while a texture
// matrix marks the stages dirty so that they are set up again. A state outside these ranges is
// refused and changes nothing.
HRESULT GlDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    if (!matrix)
        return D3DERR_INVALIDCALL;
    switch (state)
    {
    case D3DTS_VIEW:
        view = *matrix;
        return D3D_OK;
    case D3DTS_PROJECTION:
        projection = *matrix;
        return D3D_OK;
    case D3DTS_WORLD:
        world = *matrix;
        return D3D_OK;
    default:
        break;
    }
    if (state >= D3DTS_TEXTURE0 && state < D3DTS_TEXTURE0 + StageCount)
    {
        textureMatrices[state - D3DTS_TEXTURE0] = *matrix;
        stagesDirty = true;
        return D3D_OK;
    }
    return D3DERR_INVALIDCALL;
}

HRESULT GlDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    if (!matrix)
        return D3DERR_INVALIDCALL;
    switch (state)
    {
    case D3DTS_VIEW:
        *matrix = view;
        return D3D_OK;
    case D3DTS_PROJECTION:
        *matrix = projection;
        return D3D_OK;
    case D3DTS_WORLD:
        *matrix = world;
        return D3D_OK;
    default:
        break;
    }
    if (state >= D3DTS_TEXTURE0 && state < D3DTS_TEXTURE0 + StageCount)
    {
        *matrix = textureMatrices[state - D3DTS_TEXTURE0];
        return D3D_OK;
    }
    return D3DERR_INVALIDCALL;
}

void GlDevice::ApplyTransforms()
{
    // Direct3D's depth of 0 to 1 onto OpenGL's -1 to 1: z' = 2z - w.
    static const float depthFix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1};
    // The depth matrix is loaded first and the projection multiplied onto it, so a vertex meets
    // the projection first and the depth change second. With w = 1, depth 0 becomes -1, 0.25
    // becomes -0.5 and 1 stays 1.
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(depthFix);
    // No transpose is needed: Direct3D's row-major matrices for row vectors lie in memory just as
    // OpenGL's column-major ones for column vectors do.
    glMultMatrixf(&projection.m[0][0]);
    glMatrixMode(GL_MODELVIEW);
    // Only the view goes in here; the world matrix is not part of it. The matrix mode is left at
    // GL_MODELVIEW.
    glLoadMatrixf(&view.m[0][0]);
}

// Takes effect in OpenGL at once, unlike the transforms. An empty viewport is refused and the
// former one stays, so Clear has an area to work on.
HRESULT GlDevice::SetViewport(const D3DVIEWPORT9* newViewport)
{
    if (!newViewport || newViewport->Width == 0 || newViewport->Height == 0)
        return D3DERR_INVALIDCALL;
    viewport = *newViewport;
    ApplyViewport();
    return D3D_OK;
}

HRESULT GlDevice::GetViewport(D3DVIEWPORT9* out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = viewport;
    return D3D_OK;
}

void GlDevice::ApplyViewport()
{
    const auto height = static_cast<GLint>(parameters.BackBufferHeight);
    // OpenGL wants the lower edge counted from the bottom: with a back buffer 600 high, Y 100 and
    // Height 200 give 600 - 300 = 300.
    glViewport(static_cast<GLint>(viewport.X), height - static_cast<GLint>(viewport.Y + viewport.Height),
               static_cast<GLsizei>(viewport.Width), static_cast<GLsizei>(viewport.Height));
    glDepthRange(viewport.MinZ, viewport.MaxZ);
}

HRESULT GlDevice::SetClipPlane(DWORD index, const float* plane)
{
    if (!plane || index >= ClipPlaneCount)
        return D3DERR_INVALIDCALL;
    // The values are copied, so the caller's array may go away, but it must hold a full plane.
    // Nothing is sent to OpenGL here.
    std::memcpy(clipPlanes[index], plane, sizeof clipPlanes[index]);
    return D3D_OK;
}

// --- Back buffer -------------------------------------------------------------------

HRESULT GlDevice::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface)
{
    if (swapChain != 0 || index != 0)
        return D3DERR_INVALIDCALL;
    return Hand(backBuffer, surface);
}

// The back buffer is the one render target, so index 0 gives the same surface as GetBackBuffer,
// with a new reference.
HRESULT GlDevice::GetRenderTarget(DWORD index, IDirect3DSurface9** surface)
{
    if (index != 0)
        return D3DERR_NOTAVAILABLE;
    return Hand(backBuffer, surface);
}

// Reads the OpenGL colour buffer straight into the destination, not the back buffer's memory copy,
// so bytes written under a back buffer lock that is still open are not in the result. The sizes
// must match because nothing is scaled, but the formats may differ since Read converts. The cast
// turns away null and surfaces that are not in memory.
HRESULT GlDevice::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination)
{
    auto* to = dynamic_cast<MemorySurface*>(destination);
    if (renderTarget != backBuffer || !to || to->GetWidth() != backBuffer->GetWidth() ||
        to->GetHeight() != backBuffer->GetHeight() || to->IsLocked() ||
        D3dPixelFormat::BytesPerPixel(to->GetFormat()) == 0)
        return D3DERR_INVALIDCALL;
    GlBackBuffer::Read(static_cast<int>(to->GetWidth()), static_cast<int>(to->GetHeight()), to->GetFormat(),
                       to->GetBytes(), to->GetPitch());
    return D3D_OK;
}

HRESULT GlDevice::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                              IDirect3DSurface9** surface, void*)
{
    if (!surface || width == 0 || height == 0 || !D3dPixelFormat::IsKnown(format))
        return D3DERR_INVALIDCALL;
    *surface = new MemorySurface(width, height, format, 0, pool);
    return D3D_OK;
}

HRESULT GlDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DTexture9** texture, void*)
{
    if (!texture || width == 0 || height == 0)
        return D3DERR_INVALIDCALL;
    // Well-formed requests that this context cannot serve get D3DERR_NOTAVAILABLE, which sets them
    // apart from the faulty arguments refused above.
    if (width > caps.MaxTextureWidth || height > caps.MaxTextureHeight || !GlTexture::Supports(format, procs))
        return D3DERR_NOTAVAILABLE;
    *texture = new GlTexture(width, height, levels, usage, format, pool, procs);
    // Making it bound it; the stages bind their own at the next draw.
    stagesDirty = true;
    return D3D_OK;
}

// --- Resources kept in memory until the buffer and program units draw them -------------

HRESULT GlDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                                     void*)
{
    if (!buffer || length == 0)
        return D3DERR_INVALIDCALL;
    *buffer = new GlVertexBuffer(length, usage, pool);
    return D3D_OK;
}

HRESULT GlDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** buffer, void*)
{
    if (!buffer || length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    *buffer = new GlIndexBuffer(length, usage, format, pool);
    return D3D_OK;
}

HRESULT GlDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** out)
{
    // A negative count marks a declaration that cannot be used, so it is caught before the
    // constructor reads the elements.
    if (!out || MemoryDeclaration::CountElements(elements) < 0)
        return D3DERR_INVALIDCALL;
    *out = new MemoryDeclaration(elements);
    return D3D_OK;
}

HRESULT GlDevice::CreateVertexShader(const DWORD* code, IDirect3DVertexShader9** shader)
{
    if (!code || !shader)
        return D3DERR_INVALIDCALL;
    *shader = programs.CreateVertexShader(code);
    // On refused code the caller's pointer has already been set to null, so the failure leaves no
    // old shader in it.
    return *shader ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT GlDevice::CreatePixelShader(const DWORD* code, IDirect3DPixelShader9** shader)
{
    if (!code || !shader)
        return D3DERR_INVALIDCALL;
    *shader = programs.CreatePixelShader(code);
    return *shader ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT GlDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* newDeclaration)
{
    Hold(declaration, newDeclaration);
    return D3D_OK;
}

HRESULT GlDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride)
{
    // Buffer, offset and stride are stored together for later draws, and a null buffer empties the
    // stream. No OpenGL call is made here, nor in the other setters of declaration, indices and
    // shaders.
    Hold(streams[stream], buffer);
    streamOffsets[stream] = offset;
    streamStrides[stream] = stride;
    return D3D_OK;
}

HRESULT GlDevice::SetIndices(IDirect3DIndexBuffer9* buffer)
{
    Hold(indices, buffer);
    return D3D_OK;
}

HRESULT GlDevice::SetVertexShader(IDirect3DVertexShader9* shader)
{
    Hold(vertexShader, shader);
    return D3D_OK;
}

HRESULT GlDevice::SetPixelShader(IDirect3DPixelShader9* shader)
{
    Hold(pixelShader, shader);
    return D3D_OK;
}

HRESULT GlDevice::SetVertexShaderConstantF(UINT first, const float* data, UINT registers)
{
    // The first argument picks the register set: false for vertex constants, true for pixel
    // constants. A false result becomes D3DERR_INVALIDCALL.
    return programs.SetConstants(false, first, data, registers) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT GlDevice::SetPixelShaderConstantF(UINT first, const float* data, UINT registers)
{
    return programs.SetConstants(true, first, data, registers) ? D3D_OK : D3DERR_INVALIDCALL;
}

} // namespace Fm3
