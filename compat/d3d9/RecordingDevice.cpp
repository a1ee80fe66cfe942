/*
 * Answers Direct3D 9 calls without a graphics card: a call is written to the shared record, its
 * arguments are checked, and the state is stored for the accessors to read back. Plain queries
 * such as GetRenderState add no line. Clears and read-back work on the back buffer's bytes, while
 * draws are logged without touching a pixel. Bound textures, buffers, shaders and the declaration
 * are kept alive through Hold, which the destructor undoes. The record also steers the device,
 * with queued results for TestCooperativeLevel and Reset and with the caps and display mode it
 * reports.
 */
#include "compat/d3d9/RecordingDevice.h"

#include "compat/d3d9/D3dPixelFormat.h"
#include "compat/d3d9/D3dRecording.h"
#include "compat/d3d9/MemoryBuffer.h"
#include "compat/d3d9/MemoryDeclaration.h"
#include "compat/d3d9/MemoryShader.h"
#include "compat/d3d9/MemorySurface.h"
#include "compat/d3d9/MemoryTexture.h"

#include <algorithm>
#include <cstring>

namespace Fm3
{

namespace
{

// Joins two 32-bit numbers into one map key, the first in the high half: Key(1, 2) is
// 0x0000000100000002, distinct from Key(2, 1). The cast has to come before the shift, as a 32-bit
// value cannot be shifted by 32.
std::uint64_t Key(DWORD a, DWORD b)
{
    return static_cast<std::uint64_t>(a) << 32 | b;
}

D3DMATRIX Identity()
{
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1.0f;
    return m;
}

// Gives a surface out in the COM manner: the reference added here belongs to the caller, who has
// to release it. On failure the out pointer is left untouched.
HRESULT Hand(IDirect3DSurface9* surface, IDirect3DSurface9** out)
{
    if (!out || !surface)
        return D3DERR_INVALIDCALL;
    surface->AddRef();
    *out = surface;
    return D3D_OK;
}

} // namespace

RecordingDevice::RecordingDevice(std::shared_ptr<D3dRecording> recording,
                                 const D3DPRESENT_PARAMETERS& parameters, D3DDEVTYPE type, UINT adapter)
    : recording(std::move(recording)), parameters(parameters), type(type), adapter(adapter)
{
    // Needs the members set above, since the record supplies the display format when the
    // parameters name none.
    MakeBackBuffer();
    // The parameter of the same name was moved from and is empty by now, so the member has to be
    // reached through this.
    this->recording->device = this;
}

RecordingDevice::~RecordingDevice()
{
    recording->Add("Device Release");
    // A newer device may have registered itself in the same record by now; its entry must stay.
    if (recording->device == this)
        recording->device = nullptr;
    if (backBuffer)
        backBuffer->Release();
    for (auto& [stage, texture] : textures)
    {
        // Unbinding a stage leaves its entry in the map with a null pointer, hence the check.
        if (texture)
            texture->Release();
    }
    for (auto& [stream, buffer] : streams)
    {
        if (buffer)
            buffer->Release();
    }
    // The cast is needed because the template cannot deduce its type from a bare nullptr.
    Hold(indices, static_cast<IDirect3DIndexBuffer9*>(nullptr));
    Hold(declaration, static_cast<IDirect3DVertexDeclaration9*>(nullptr));
    Hold(vertexShader, static_cast<IDirect3DVertexShader9*>(nullptr));
    Hold(pixelShader, static_cast<IDirect3DPixelShader9*>(nullptr));
}

// Replaces the object in a slot and moves the device's reference along with it. Null empties the
// slot.
template <typename T>
void RecordingDevice::Hold(T*& slot, T* object)
{
    // The new reference comes before the old one is dropped. If the slot already holds this object
    // and has its last reference, the other order would destroy it before it is stored again.
    if (object)
        object->AddRef();
    if (slot)
        slot->Release();
    slot = object;
}

// A zero width or height is refused in windowed mode too. D3DFMT_UNKNOWN passes for a window,
// where MakeBackBuffer puts the display format in its place.
bool RecordingDevice::IsValid(const D3DPRESENT_PARAMETERS& parameters)
{
    if (parameters.BackBufferWidth == 0 || parameters.BackBufferHeight == 0)
        return false;
    return parameters.Windowed || parameters.BackBufferFormat != D3DFMT_UNKNOWN;
}

// Serves both the constructor and Reset. A caller that still holds the old back buffer keeps that
// surface with its old size and pixels, detached from the device.
void RecordingDevice::MakeBackBuffer()
{
    if (backBuffer)
        backBuffer->Release();
    D3DFORMAT format = parameters.BackBufferFormat;
    if (format == D3DFMT_UNKNOWN)
        format = recording->displayMode.Format;
    backBuffer = new MemorySurface(parameters.BackBufferWidth, parameters.BackBufferHeight, format,
                                   D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
    // The viewport follows the new size, covering the whole back buffer with the depth range 0 to
    // 1.
    viewport = D3DVIEWPORT9{0, 0, parameters.BackBufferWidth, parameters.BackBufferHeight, 0.0f, 1.0f};
}

HRESULT RecordingDevice::TestCooperativeLevel()
{
    HRESULT result = D3D_OK;
    // Each call uses up one queued result, and an empty queue means D3D_OK. With D3DERR_DEVICELOST
    // and D3DERR_DEVICENOTRESET queued, the first two calls return these in turn and the third
    // succeeds.
    if (!recording->cooperativeResults.empty())
    {
        result = recording->cooperativeResults.front();
        recording->cooperativeResults.pop_front();
    }
    recording->Add("TestCooperativeLevel 0x%08x", static_cast<unsigned>(result));
    return result;
}

HRESULT RecordingDevice::Reset(D3DPRESENT_PARAMETERS* newParameters)
{
    HRESULT result = D3D_OK;
    // The queued result is taken before the parameters are looked at, so a call with bad
    // parameters uses one up as well.
    if (!recording->resetResults.empty())
    {
        result = recording->resetResults.front();
        recording->resetResults.pop_front();
    }
    // Bad parameters override whatever was queued, even a success.
    if (!newParameters || !IsValid(*newParameters))
        result = D3DERR_INVALIDCALL;
    // Null parameters are logged as -1 for the windowed flag and 0 for the format.
    recording->Add("Reset %d %u 0x%08x", newParameters ? newParameters->Windowed : -1,
                   newParameters ? static_cast<unsigned>(newParameters->BackBufferFormat) : 0u,
                   static_cast<unsigned>(result));
    // A failed reset returns before anything is changed: parameters, states, viewport and back
    // buffer stay as they were.
    if (D3dFailed(result))
        return result;
    parameters = *newParameters;
    // A reset leaves the device in its first state.
    renderStates.clear();
    transforms.clear();
    stageStates.clear();
    samplerStates.clear();
    // Has to follow the assignment of the new parameters, from which it takes size and format.
    MakeBackBuffer();
    return D3D_OK;
}

HRESULT RecordingDevice::Present(const RECT*, const RECT*, DeviceWindow*, const void*)
{
    recording->Add("Present");
    ++presents;
    return D3D_OK;
}

HRESULT RecordingDevice::GetDeviceCaps(D3DCAPS9* caps)
{
    if (!caps)
        return D3DERR_INVALIDCALL;
    *caps = recording->caps;
    // The record's caps serve as a template; device type and adapter are replaced by the values
    // this device was made with.
    caps->DeviceType = type;
    caps->AdapterOrdinal = adapter;
    return D3D_OK;
}

HRESULT RecordingDevice::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode)
{
    if (!mode || swapChain != 0)
        return D3DERR_INVALIDCALL;
    // A windowed device reports the display mode of the record. A full-screen one sets the mode
    // itself, so its own back buffer size, format and refresh rate are the answer.
    if (parameters.Windowed)
    {
        *mode = recording->displayMode;
    }
    else
    {
        *mode = D3DDISPLAYMODE{parameters.BackBufferWidth, parameters.BackBufferHeight,
                               parameters.FullScreen_RefreshRateInHz, parameters.BackBufferFormat};
    }
    return D3D_OK;
}

// Scenes do not nest: a second BeginScene before EndScene fails and is not counted. The log line
// is written before the check, so the refused call shows up in the record too.
HRESULT RecordingDevice::BeginScene()
{
    recording->Add("BeginScene");
    if (inScene)
        return D3DERR_INVALIDCALL;
    inScene = true;
    ++scenes;
    return D3D_OK;
}

HRESULT RecordingDevice::EndScene()
{
    recording->Add("EndScene");
    if (!inScene)
        return D3DERR_INVALIDCALL;
    inScene = false;
    return D3D_OK;
}

// Fills one rectangle of the back buffer, right and bottom edges excluded. Parts outside are cut
// off, and a rectangle entirely outside changes nothing.
void RecordingDevice::ClearTarget(const D3DRECT& rect, D3DCOLOR color)
{
    RECT area{rect.x1, rect.y1, rect.x2, rect.y2};
    if (!backBuffer->Clip(area))
        return;
    // D3DCOLOR packs its channels as 0xAARRGGBB, while Write is given red, green, blue, alpha.
    // 0x80FF4020 becomes FF, 40, 20, 80.
    const std::uint8_t rgba[4] = {static_cast<std::uint8_t>(color >> 16),
                                  static_cast<std::uint8_t>(color >> 8), static_cast<std::uint8_t>(color),
                                  static_cast<std::uint8_t>(color >> 24)};
    const int bytes = D3dPixelFormat::BytesPerPixel(backBuffer->GetFormat());
    for (int y = area.top; y < area.bottom; ++y)
    {
        std::uint8_t* row = backBuffer->GetBytes() + static_cast<std::size_t>(y) * backBuffer->GetPitch();
        for (int x = area.left; x < area.right; ++x)
            D3dPixelFormat::Write(backBuffer->GetFormat(), row + static_cast<std::size_t>(x) * bytes, rgba);
    }
}

HRESULT RecordingDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                               DWORD stencil)
{
    recording->Add("Clear %u 0x%x 0x%08x", count, flags, color);
    // A count without rectangles fails after the log line, but before a ClearRecord is stored.
    if (count > 0 && !rects)
        return D3DERR_INVALIDCALL;
    // The stencil mask is copied now because a later SetRenderState may change it; it is 0 when it
    // was not set.
    ClearRecord record{{}, flags, color, z, stencil, RenderState(D3DRS_STENCILMASK)};
    if (rects)
        record.rects.assign(rects, rects + count);
    clears.push_back(record);
    // Colour is the one part that reaches memory. Depth and stencil values are kept in the record
    // alone.
    if (flags & D3DCLEAR_TARGET)
    {
        // No rectangles means the whole back buffer, and the loop below then runs zero times.
        if (count == 0)
        {
            ClearTarget(D3DRECT{0, 0, static_cast<std::int32_t>(backBuffer->GetWidth()),
                                static_cast<std::int32_t>(backBuffer->GetHeight())},
                        color);
        }
        for (DWORD i = 0; i < count; ++i)
            ClearTarget(rects[i], color);
    }
    return D3D_OK;
}

HRESULT RecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    recording->Add("SetRenderState %u %u", static_cast<unsigned>(state), value);
    renderStates[state] = value;
    return D3D_OK;
}

// Succeeds for a state that was not set as well and then yields 0, not the Direct3D default.
HRESULT RecordingDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (!value)
        return D3DERR_INVALIDCALL;
    *value = RenderState(state);
    return D3D_OK;
}

DWORD RecordingDevice::RenderState(D3DRENDERSTATETYPE state) const
{
    const auto found = renderStates.find(state);
    return found == renderStates.end() ? 0 : found->second;
}

bool RecordingDevice::HasRenderState(D3DRENDERSTATETYPE state) const
{
    return renderStates.count(state) != 0;
}

HRESULT RecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    recording->Add("SetTransform %u", static_cast<unsigned>(state));
    if (!matrix)
        return D3DERR_INVALIDCALL;
    transforms[state] = *matrix;
    return D3D_OK;
}

HRESULT RecordingDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    if (!matrix)
        return D3DERR_INVALIDCALL;
    *matrix = Transform(state);
    return D3D_OK;
}

// Returned by value, so the result stays the same when SetTransform or Reset changes the map.
D3DMATRIX RecordingDevice::Transform(D3DTRANSFORMSTATETYPE state) const
{
    const auto found = transforms.find(state);
    return found == transforms.end() ? Identity() : found->second;
}

HRESULT RecordingDevice::SetViewport(const D3DVIEWPORT9* newViewport)
{
    if (!newViewport)
        return D3DERR_INVALIDCALL;
    // Logged after the null check, unlike in most setters here, because the line prints the fields
    // of the viewport.
    recording->Add("SetViewport %u %u %u %u", newViewport->X, newViewport->Y, newViewport->Width,
                   newViewport->Height);
    viewport = *newViewport;
    return D3D_OK;
}

HRESULT RecordingDevice::GetViewport(D3DVIEWPORT9* out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = viewport;
    return D3D_OK;
}

// The plane's coefficients are not stored; what remains of the call is the index in the log.
HRESULT RecordingDevice::SetClipPlane(DWORD index, const float* plane)
{
    recording->Add("SetClipPlane %u", index);
    return plane ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT RecordingDevice::SetMaterial(const D3DMATERIAL9* newMaterial)
{
    recording->Add("SetMaterial");
    if (!newMaterial)
        return D3DERR_INVALIDCALL;
    material = *newMaterial;
    return D3D_OK;
}

HRESULT RecordingDevice::SetLight(DWORD index, const D3DLIGHT9* light)
{
    recording->Add("SetLight %u", index);
    if (!light)
        return D3DERR_INVALIDCALL;
    lights[index] = *light;
    return D3D_OK;
}

// Independent of SetLight: a light can be switched on before it has values, and setting its values
// does not switch it on.
HRESULT RecordingDevice::LightEnable(DWORD index, BOOL enable)
{
    recording->Add("LightEnable %u %d", index, enable);
    enabledLights[index] = enable != 0;
    return D3D_OK;
}

// The pointer leads into the map. It stays valid while the device lives, but a later SetLight at
// the same index changes what it shows.
const D3DLIGHT9* RecordingDevice::Light(DWORD index) const
{
    const auto found = lights.find(index);
    return found == lights.end() ? nullptr : &found->second;
}

bool RecordingDevice::IsLightEnabled(DWORD index) const
{
    const auto found = enabledLights.find(index);
    return found != enabledLights.end() && found->second;
}

HRESULT RecordingDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    recording->Add("SetTexture %u %s", stage, texture ? "texture" : "none");
    // Indexing creates a null slot for a stage used for the first time, which Hold then fills.
    // Whatever was bound before loses the device's reference.
    Hold(textures[stage], texture);
    return D3D_OK;
}

// Lent without a new reference. Null stands both for a stage not yet used and for one that was
// unbound.
IDirect3DBaseTexture9* RecordingDevice::Texture(DWORD stage) const
{
    const auto found = textures.find(stage);
    return found == textures.end() ? nullptr : found->second;
}

HRESULT RecordingDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value)
{
    recording->Add("SetTextureStageState %u %u %u", stage, static_cast<unsigned>(state), value);
    // The stage goes into the high half of the key and the state into the low half, so the same
    // state on two stages has two entries.
    stageStates[Key(stage, state)] = value;
    return D3D_OK;
}

DWORD RecordingDevice::TextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state) const
{
    const auto found = stageStates.find(Key(stage, state));
    return found == stageStates.end() ? 0 : found->second;
}

HRESULT RecordingDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD value)
{
    recording->Add("SetSamplerState %u %u %u", sampler, static_cast<unsigned>(state), value);
    samplerStates[Key(sampler, state)] = value;
    return D3D_OK;
}

DWORD RecordingDevice::SamplerState(DWORD sampler, D3DSAMPLERSTATETYPE state) const
{
    const auto found = samplerStates.find(Key(sampler, state));
    return found == samplerStates.end() ? 0 : found->second;
}

HRESULT RecordingDevice::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE,
                                       IDirect3DSurface9** surface)
{
    recording->Add("GetBackBuffer %u %u", swapChain, index);
    // There is one swap chain with one back buffer, so index 0 is the valid choice for both.
    if (swapChain != 0 || index != 0)
        return D3DERR_INVALIDCALL;
    return Hand(backBuffer, surface);
}

HRESULT RecordingDevice::GetRenderTarget(DWORD index, IDirect3DSurface9** surface)
{
    recording->Add("GetRenderTarget %u", index);
    // The back buffer doubles as render target 0, so this hands out the same surface as
    // GetBackBuffer. Other indices get a different error code from the one used there.
    if (index != 0)
        return D3DERR_NOTAVAILABLE;
    return Hand(backBuffer, surface);
}

HRESULT RecordingDevice::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination)
{
    recording->Add("GetRenderTargetData");
    // The casts turn away null and surfaces of other classes, whose bytes could not be reached.
    auto* from = dynamic_cast<MemorySurface*>(renderTarget);
    auto* to = dynamic_cast<MemorySurface*>(destination);
    if (!from || !to || from->GetWidth() != to->GetWidth() || from->GetHeight() != to->GetHeight() ||
        from->GetFormat() != to->GetFormat() || to->IsLocked())
        return D3DERR_INVALIDCALL;
    // Equal format and size give both surfaces the same pitch and row count, so one copy covers
    // all rows. For compressed formats RowCount is used in place of the height in pixels.
    std::memcpy(to->GetBytes(), from->GetBytes(),
                static_cast<std::size_t>(from->GetPitch()) *
                    static_cast<std::size_t>(
                        D3dPixelFormat::RowCount(from->GetFormat(), static_cast<int>(from->GetHeight()))));
    return D3D_OK;
}

HRESULT RecordingDevice::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                     IDirect3DSurface9** surface, void*)
{
    recording->Add("CreateOffscreenPlainSurface %u %u %u %u", width, height, static_cast<unsigned>(format),
                   static_cast<unsigned>(pool));
    // Checked before the surface is made, as its constructor works out pitch and storage from the
    // format without a check of its own.
    if (!surface || width == 0 || height == 0 || !D3dPixelFormat::IsKnown(format))
        return D3DERR_INVALIDCALL;
    *surface = new MemorySurface(width, height, format, 0, pool);
    return D3D_OK;
}

HRESULT RecordingDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                       D3DPOOL pool, IDirect3DTexture9** texture, void*)
{
    recording->Add("CreateTexture %u %u %u 0x%x %u %u", width, height, levels, usage,
                   static_cast<unsigned>(format), static_cast<unsigned>(pool));
    // A level count of 0 is allowed and passed on; the texture then builds its full chain.
    if (!texture || width == 0 || height == 0 || !D3dPixelFormat::IsKnown(format))
        return D3DERR_INVALIDCALL;
    *texture = new MemoryTexture(width, height, levels, usage, format, pool);
    return D3D_OK;
}

// The vertex format code is logged but not stored in the buffer, whose own format is set to
// D3DFMT_UNKNOWN.
HRESULT RecordingDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                            IDirect3DVertexBuffer9** buffer, void*)
{
    recording->Add("CreateVertexBuffer %u 0x%x %u %u", length, usage, fvf, static_cast<unsigned>(pool));
    if (!buffer || length == 0)
        return D3DERR_INVALIDCALL;
    *buffer = new D3dMemoryVertexBuffer(length, usage, pool, D3DFMT_UNKNOWN);
    return D3D_OK;
}

HRESULT RecordingDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                           IDirect3DIndexBuffer9** buffer, void*)
{
    recording->Add("CreateIndexBuffer %u 0x%x %u %u", length, usage, static_cast<unsigned>(format),
                   static_cast<unsigned>(pool));
    // Indices are 16 or 32 bits wide; other formats are refused.
    if (!buffer || length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    *buffer = new D3dMemoryIndexBuffer(length, usage, pool, format);
    return D3D_OK;
}

HRESULT RecordingDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                 IDirect3DVertexDeclaration9** out)
{
    // Counted first so that the log shows the number, with -1 for a null list or one without an
    // end marker. The check below then keeps an empty declaration from being handed out.
    const int count = MemoryDeclaration::CountElements(elements);
    recording->Add("CreateVertexDeclaration %d", count);
    if (!out || count < 0)
        return D3DERR_INVALIDCALL;
    *out = new MemoryDeclaration(elements);
    return D3D_OK;
}

HRESULT RecordingDevice::CreateVertexShader(const DWORD* code, IDirect3DVertexShader9** shader)
{
    recording->Add("CreateVertexShader");
    if (!code || !shader)
        return D3DERR_INVALIDCALL;
    *shader = new MemoryVertexShader(code);
    return D3D_OK;
}

HRESULT RecordingDevice::CreatePixelShader(const DWORD* code, IDirect3DPixelShader9** shader)
{
    recording->Add("CreatePixelShader");
    if (!code || !shader)
        return D3DERR_INVALIDCALL;
    *shader = new MemoryPixelShader(code);
    return D3D_OK;
}

HRESULT RecordingDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* newDeclaration)
{
    recording->Add("SetVertexDeclaration");
    Hold(declaration, newDeclaration);
    return D3D_OK;
}

// Offset and stride go to the log only; the accessor StreamSource gives back just the buffer.
HRESULT RecordingDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                         UINT stride)
{
    recording->Add("SetStreamSource %u %s %u %u", stream, buffer ? "buffer" : "none", offset, stride);
    Hold(streams[stream], buffer);
    return D3D_OK;
}

IDirect3DVertexBuffer9* RecordingDevice::StreamSource(UINT stream) const
{
    const auto found = streams.find(stream);
    return found == streams.end() ? nullptr : found->second;
}

HRESULT RecordingDevice::SetIndices(IDirect3DIndexBuffer9* buffer)
{
    recording->Add("SetIndices");
    Hold(indices, buffer);
    return D3D_OK;
}

// Neither reads the bound buffers nor checks the ranges; the call succeeds and leaves the back
// buffer as it was.
HRESULT RecordingDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE primitive, std::int32_t baseVertex,
                                              UINT minIndex, UINT vertexCount, UINT startIndex,
                                              UINT primitiveCount)
{
    recording->Add("DrawIndexedPrimitive %u %d %u %u %u %u", static_cast<unsigned>(primitive), baseVertex,
                   minIndex, vertexCount, startIndex, primitiveCount);
    return D3D_OK;
}

HRESULT RecordingDevice::SetFVF(DWORD fvf)
{
    recording->Add("SetFVF 0x%x", fvf);
    return D3D_OK;
}

// The vertices are checked for null but not read or copied, so the caller may reuse its memory at
// once.
HRESULT RecordingDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE primitive, UINT primitiveCount, const void* vertices,
                                         UINT stride)
{
    recording->Add("DrawPrimitiveUP %u %u %u", static_cast<unsigned>(primitive), primitiveCount, stride);
    return vertices && stride > 0 ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT RecordingDevice::SetVertexShader(IDirect3DVertexShader9* shader)
{
    recording->Add("SetVertexShader %s", shader ? "shader" : "none");
    Hold(vertexShader, shader);
    return D3D_OK;
}

HRESULT RecordingDevice::SetPixelShader(IDirect3DPixelShader9* shader)
{
    recording->Add("SetPixelShader %s", shader ? "shader" : "none");
    Hold(pixelShader, shader);
    return D3D_OK;
}

HRESULT RecordingDevice::SetVertexShaderConstantF(UINT first, const float* data, UINT registers)
{
    recording->Add("SetVertexShaderConstantF %u %u", first, registers);
    if (!data)
        return D3DERR_INVALIDCALL;
    // A register is four floats. With first 10 and two registers, floats 0 to 3 go to register 10
    // and floats 4 to 7 to register 11. Zero registers store nothing and still succeed.
    for (UINT r = 0; r < registers; ++r)
        std::copy(data + 4 * r, data + 4 * r + 4, vertexConstants[first + r].begin());
    return D3D_OK;
}

HRESULT RecordingDevice::SetPixelShaderConstantF(UINT first, const float* data, UINT registers)
{
    recording->Add("SetPixelShaderConstantF %u %u", first, registers);
    if (!data)
        return D3DERR_INVALIDCALL;
    // Same layout as for the vertex shader, but in a map of its own, so register 0 of one does not
    // overwrite register 0 of the other.
    for (UINT r = 0; r < registers; ++r)
        std::copy(data + 4 * r, data + 4 * r + 4, pixelConstants[first + r].begin());
    return D3D_OK;
}

// Looks the register up with find, so reading one that was not set adds no entry to the map.
std::array<float, 4> RecordingDevice::VertexConstant(UINT index) const
{
    const auto found = vertexConstants.find(index);
    return found == vertexConstants.end() ? std::array<float, 4>{} : found->second;
}

std::array<float, 4> RecordingDevice::PixelConstant(UINT index) const
{
    const auto found = pixelConstants.find(index);
    return found == pixelConstants.end() ? std::array<float, 4>{} : found->second;
}

} // namespace Fm3
