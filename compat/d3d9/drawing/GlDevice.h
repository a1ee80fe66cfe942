#pragma once

#include "compat/d3d9/D3d9Interfaces.h"
#include "compat/d3d9/drawing/GlDrawingProcs.h"
#include "compat/d3d9/drawing/GlShaderPrograms.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Fm3
{

class GlBackBuffer;
class GlContext;

// Where the vertices of a draw lie in memory: byte offsets into each vertex
// of stride bytes (-1: the vertex has no such element) and the number of
// vertices the draw may read from base.
struct GlVertexLayout
{
    const std::uint8_t* base = nullptr;
    int stride = 0;
    int count = 0;
    int position = -1;
    int normal = -1;
    // A D3DCOLOR, blue in the low byte.
    int diffuse = -1;
    int texCoord[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // Floats of each set.
    int texCoordSize[8] = {2, 2, 2, 2, 2, 2, 2, 2};
};

// The drawing device of our Direct3D 9 layer: the same device calls as the
// recording device, carried out on an OpenGL context of the compatibility
// profile. The context is the one of the device window's SDL window (made
// by the device), or, for a window of no screen, the calling thread's
// current context (headless drawing in tests); it stays current on the
// main thread.
//
// Direct3D's row-vector matrices reach OpenGL transposed, and its depth
// range of 0 to 1 is mapped onto OpenGL's -1 to 1. Lights, clip planes and
// the texture stages are set on OpenGL when a draw begins (PrepareDraw),
// since Direct3D gives lights in world space and OpenGL fixes them with the
// model-view matrix of the moment. The units of the class: the core here
// (frame, clears, back buffer, transforms, resources), render states and
// lighting (GlDeviceStates.cpp), textures and their stages
// (GlDeviceTextures.cpp), drawing (GlDeviceDraw.cpp), indexed drawing from
// vertex and index buffers (GlDeviceIndexed.cpp).
class GlDevice : public IDirect3DDevice9
{
public:
    // The render states, stages and samplers a device takes.
    static constexpr int RenderStateCount = 256;
    static constexpr int StageCount = 8;
    static constexpr int StageStateCount = 32;
    static constexpr int SamplerStateCount = 16;
    static constexpr int ClipPlaneCount = 6;

    // Null with the reason when no context can be had for the window.
    static GlDevice* Create(DeviceWindow* window, const D3DPRESENT_PARAMETERS& parameters, std::string& error);

    // The capabilities of the calling thread's current context.
    static D3DCAPS9 ReadCurrentCaps();
    // What the device answers for GetDeviceCaps, read from the context.
    const D3DCAPS9& GetCaps() const { return caps; }
    GlContext* GetContext() const { return context; }
    const GlDrawingProcs& GetProcs() const { return procs; }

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

    // The layout of a vertex of a flexible vertex format; false for a
    // format without a position.
    static bool LayoutOf(DWORD fvf, GlVertexLayout& layout);
    // Vertices of the primitive count of a type; 0 for an unknown type.
    static UINT VertexCountOf(D3DPRIMITIVETYPE type, UINT primitiveCount);

protected:
    GlDevice(GlContext* context, std::unique_ptr<GlContext> ownedContext, const D3DPRESENT_PARAMETERS& parameters);
    ~GlDevice() override;

    // The float whose bits a state value holds.
    static float FloatOf(DWORD bits);
    // A packed colour as red, green, blue and alpha from 0 to 1.
    static void ColourOf(D3DCOLOR colour, float out[4]);

    // Everything OpenGL needs before a draw: the matrices, lights, clip
    // planes, material sources and texture units. colours: the vertices
    // carry a diffuse colour.
    void PrepareDraw(bool colours);
    // Binds the client arrays of the layout (texture-coordinate sets to the
    // units whose stage reads them) and unbinds them again.
    void BindArrays(const GlVertexLayout& layout);
    void UnbindArrays();
    // Draws the bound arrays' first vertices, or with indices.
    static bool PrimitiveMode(D3DPRIMITIVETYPE type, unsigned& mode);

    static D3DMATRIX Identity4();
    // The first state of a device, on OpenGL too.
    void SetDefaultStates();
    void ApplyRenderState(D3DRENDERSTATETYPE state, DWORD value);
    void ApplyViewport();
    void ApplyTransforms();
    void ApplyLights();
    void ApplyMaterial(bool colours);
    void ApplyStages();
    void ApplyStage(int stage);
    void ReadCaps();
    // Takes a reference on the new object and gives back the old one's.
    template <typename T>
    static void Hold(T*& slot, T* object)
    {
        if (object)
            object->AddRef();
        if (slot)
            slot->Release();
        slot = object;
    }

    GlContext* context;
    std::unique_ptr<GlContext> ownedContext;
    GlDrawingProcs procs;
    // The shaders as ARB programs (GlShaderPrograms.cpp).
    GlShaderPrograms programs;
    D3DPRESENT_PARAMETERS parameters;
    D3DCAPS9 caps{};
    GlBackBuffer* backBuffer = nullptr;
    bool inScene = false;

    std::array<DWORD, RenderStateCount> renderStates{};
    D3DMATRIX world{};
    D3DMATRIX view{};
    D3DMATRIX projection{};
    std::array<D3DMATRIX, StageCount> textureMatrices{};
    D3DVIEWPORT9 viewport{};
    float clipPlanes[ClipPlaneCount][4] = {};

    D3DMATERIAL9 material{};
    std::map<DWORD, D3DLIGHT9> lights;
    std::map<DWORD, bool> enabledLights;

    std::array<IDirect3DBaseTexture9*, StageCount> textures{};
    DWORD stageStates[StageCount][StageStateCount] = {};
    DWORD samplerStates[StageCount][SamplerStateCount] = {};
    // Units OpenGL offers for fixed-function texturing, at most StageCount.
    int unitCount = 1;
    int lightCount = 8;
    // The texture of stages that have none (made on first need).
    GLuint whiteTexture = 0;
    // Stages whose settings changed since the last draw.
    bool stagesDirty = true;

    DWORD fvf = 0;
    std::vector<std::uint8_t> colourScratch;

    std::map<UINT, IDirect3DVertexBuffer9*> streams;
    // Bytes from each stream's start to its first vertex, and between
    // vertices.
    std::map<UINT, UINT> streamOffsets;
    std::map<UINT, UINT> streamStrides;
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
};

} // namespace Fm3
