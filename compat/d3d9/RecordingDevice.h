/*
 * Declares a Direct3D 9 device that can be inspected after the fact. One half is the device
 * interface, through which a renderer sets state, creates resources and draws; the other half is a
 * set of const accessors that read back what those calls left behind. Both work on the same
 * private maps and pointers. Objects bound to the device are reference counted: it keeps one
 * reference for each binding, and the accessors lend the pointer without adding another.
 */
#pragma once

#include "compat/d3d9/D3d9Interfaces.h"

#include <array>
#include <map>
#include <memory>
#include <vector>

namespace Fm3
{

class MemorySurface;
struct D3dRecording;

// The device of the recording Direct3D object: it keeps every state it is
// given in a map, logs each call, and holds its back buffer and resources in
// memory, so that clears, read-back and surface loads really move pixels.
// TestCooperativeLevel and Reset answer what the record scripts.
class RecordingDevice final : public IDirect3DDevice9
{
public:
    // One accepted Clear call with its arguments. An empty list of rectangles stands for the whole
    // back buffer.
    struct ClearRecord
    {
        std::vector<D3DRECT> rects;
        DWORD flags;
        D3DCOLOR color;
        float z;
        DWORD stencil;
        // Render states at the time of the clear.
        DWORD stencilMask;
    };

    // Takes the parameters without calling IsValid, so the caller has to check them first. The
    // record must not be null, as the constructor writes to it.
    RecordingDevice(std::shared_ptr<D3dRecording> recording, const D3DPRESENT_PARAMETERS& parameters,
                    D3DDEVTYPE type, UINT adapter);

    // Whether Direct3D takes the parameters: a full-screen back buffer needs
    // a format, and a size.
    static bool IsValid(const D3DPRESENT_PARAMETERS& parameters);

    HRESULT TestCooperativeLevel() override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT Present(const RECT* source, const RECT* destination, DeviceWindow* overrideWindow,
                    const void* dirtyRegion) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetClipPlane(DWORD index, const float* plane) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, void* shared) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, void* shared) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, void* shared) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, void* shared) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration) override;
    HRESULT CreateVertexShader(const DWORD* code, IDirect3DVertexShader9** shader) override;
    HRESULT CreatePixelShader(const DWORD* code, IDirect3DPixelShader9** shader) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, std::int32_t baseVertex, UINT minIndex,
                                 UINT vertexCount, UINT startIndex, UINT primitiveCount) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                            UINT stride) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT SetVertexShaderConstantF(UINT first, const float* data, UINT registers) override;
    HRESULT SetPixelShaderConstantF(UINT first, const float* data, UINT registers) override;

    // What the device holds.
    const D3DPRESENT_PARAMETERS& GetParameters() const { return parameters; }
    D3DDEVTYPE GetDeviceType() const { return type; }
    UINT GetAdapter() const { return adapter; }
    // Lent without a reference. A successful Reset replaces the surface, so fetch it again
    // afterwards or call AddRef to keep the old one.
    MemorySurface* GetBackBufferSurface() const { return backBuffer; }
    // A render state never set reads 0; HasRenderState tells the two apart.
    DWORD RenderState(D3DRENDERSTATETYPE state) const;
    // False again for every state after a successful Reset, which empties the map.
    bool HasRenderState(D3DRENDERSTATETYPE state) const;
    // The identity for a transform never set.
    D3DMATRIX Transform(D3DTRANSFORMSTATETYPE state) const;
    // Covers the whole back buffer until SetViewport is called, and again after a successful
    // Reset.
    const D3DVIEWPORT9& Viewport() const { return viewport; }
    DWORD TextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const;
    DWORD SamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) const;
    IDirect3DBaseTexture9* Texture(DWORD stage) const;
    // The last material; the light set at an index (null when none was)
    // and whether it is switched on.
    const D3DMATERIAL9& Material() const { return material; }
    const D3DLIGHT9* Light(DWORD index) const;
    bool IsLightEnabled(DWORD index) const;
    // In call order, and not emptied by Reset. The reference shows later clears too, but a Clear
    // can move the elements, so do not hold on to one of them.
    const std::vector<ClearRecord>& Clears() const { return clears; }
    // What the next draw takes its vertices and indices from.
    IDirect3DVertexBuffer9* StreamSource(UINT stream) const;
    IDirect3DIndexBuffer9* Indices() const { return indices; }
    IDirect3DVertexDeclaration9* Declaration() const { return declaration; }
    bool IsInScene() const { return inScene; }
    // Counts the scenes that were begun with success, whether or not they have ended.
    int GetSceneCount() const { return scenes; }
    int GetPresentCount() const { return presents; }
    // The shaders set last, and the constant registers set so far (zero
    // for a register never set).
    IDirect3DVertexShader9* VertexShader() const { return vertexShader; }
    IDirect3DPixelShader9* PixelShader() const { return pixelShader; }
    std::array<float, 4> VertexConstant(UINT index) const;
    std::array<float, 4> PixelConstant(UINT index) const;

private:
    // Private, so outside code can neither place a device on the stack nor delete it through this
    // type; its life ends through the reference count.
    ~RecordingDevice() override;

    // Expects the parameters and the record to be set, and replaces the viewport as well as the
    // surface.
    void MakeBackBuffer();
    void ClearTarget(const D3DRECT& rect, D3DCOLOR color);
    // Defined in the .cpp file, which is enough because the uses are all there.
    template <typename T>
    static void Hold(T*& slot, T* object);

    // Shared, so the log can still be read once the device is gone. The record's pointer back to
    // the device carries no reference, and the destructor clears it.
    std::shared_ptr<D3dRecording> recording;
    // Those of the constructor or of the last Reset that succeeded.
    D3DPRESENT_PARAMETERS parameters;
    D3DDEVTYPE type;
    UINT adapter;
    // Owned through one reference, and set from the constructor until the destructor.
    MemorySurface* backBuffer = nullptr;
    std::map<DWORD, DWORD> renderStates;
    std::map<DWORD, D3DMATRIX> transforms;
    // Keyed by stage and state packed into 64 bits; the sampler states use the same scheme with
    // the sampler number.
    std::map<std::uint64_t, DWORD> stageStates;
    std::map<std::uint64_t, DWORD> samplerStates;
    // Holds one reference for each texture that is not null. Writing to the map without Hold would
    // upset the count.
    std::map<DWORD, IDirect3DBaseTexture9*> textures;
    D3DMATERIAL9 material{};
    std::map<DWORD, D3DLIGHT9> lights;
    // Separate from the lights, so an index may appear in either map without the other.
    std::map<DWORD, bool> enabledLights;
    // Counted like the textures, with null for a stream that was unbound.
    std::map<UINT, IDirect3DVertexBuffer9*> streams;
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    D3DVIEWPORT9 viewport{};
    // Sparse: a register gets an entry when it is first written, and no upper limit is checked.
    std::map<UINT, std::array<float, 4>> vertexConstants;
    std::map<UINT, std::array<float, 4>> pixelConstants;
    std::vector<ClearRecord> clears;
    // True between a successful BeginScene and the EndScene that follows it.
    bool inScene = false;
    int scenes = 0;
    int presents = 0;
};

} // namespace Fm3
