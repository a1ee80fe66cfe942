#pragma once

#include "compat/d3d9/D3d9Interfaces.h"
#include "compat/d3d9/D3dx9Math.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/renderers/common/BackEndRenderer.h"
#include "engine/renderers/dx9/Dx9IndexBuffer.h"
#include "engine/renderers/dx9/Dx9VertexBuffer.h"
#include "engine/scene/shader/Shader.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Fm3
{

class ColorRGBAArray;
class ColorRGBArray;
class DeviceWindow;
class Node;
class Vector2fArray;
class Vector3fArray;
class VertexShader;

// The Direct3D 9 back end of the renderer, on the device of our Direct3D 9
// layer (compat/d3d9). It makes its own device, in a window or full screen,
// begins each frame in SetCamera, notices a lost device there, releases what
// the device held and resets it once the device allows. Every device call
// leaves its result in GetLastResult; only device creation, reset and the
// read-back look at it. Main thread only.
//
// Device objects are named in renderer identifiers by their whole address
// (Dx9ResourceId.h): textures, shaders and the records of drawn arrays.
class Dx9Renderer : public BackEndRenderer
{
public:
    // The device window stays the caller's. The texture manager is the
    // renderer's from here on; it is initialised once a device exists and
    // deleted by the destructor in any case. searchPerfHud: a last adapter
    // whose description names the performance tool gets a reference device.
    Dx9Renderer(DeviceWindow* window, const RendererSettings& settings, int width, int height,
                TextureManager* textureManager, bool searchPerfHud);
    ~Dx9Renderer() override;

    int GetCapabilityLevel() override;
    // Texture and alpha-spot effects within the texture units; shader
    // effects while shaders are on and the device runs their programs.
    bool SupportsEffect(Effect* effect) override;
    // Window to full screen and back through a release and a reset: full
    // screen takes the back-buffer format of the colour depth, the window
    // the desktop's, and the window goes back to where it was. Answers the
    // base's toggled flag.
    bool ToggleFullscreen() override;
    // False while the device is lost.
    bool CanRender() override;
    // Begins the frame: false (nothing to draw) while the device is lost;
    // a device ready for reset is reset first.
    bool SetCamera(Camera* camera) override;
    void EndScene() override;
    // Clears with the background colour (alpha 255), depth 1 and stencil 0;
    // a rectangle reaches the device as (x, y, x + w, y + h), its right and
    // bottom edges outside. Without a stencil buffer (16-bit colour) the
    // stencil is left alone.
    void ClearBackBuffer(int x, int y, int w, int h) override;
    void ClearBackBuffer() override;
    void ClearZBuffer(int x, int y, int w, int h) override;
    void ClearZBuffer() override;
    void ClearStencilBuffer(int x, int y, int w, int h) override;
    void ClearStencilBuffer() override;
    void ClearBuffers(int x, int y, int w, int h) override;
    void ClearBuffers() override;
    void DisplayBackBuffer() override;
    // 3 x w x h bytes, R, G, B, the bottom row of the rectangle first;
    // nothing while the device is lost or for a rectangle outside the back
    // buffer.
    void ReadBackBuffer(unsigned char* pixels, int x, int y, int w, int h) override;
    // A back-buffer-sized picture of 3 bytes a pixel (B, G, R), its first
    // row at the top; nothing for null.
    void DrawImage(const unsigned char* pixels) override;
    // No text in this back end.
    void DrawText(int x, int y, const ColorRGBA& color, const char* text) override;
    int LoadFont(const char* face, int height, bool bold, bool italic) override;
    void UnloadFont(int font) override;
    bool SelectFont(int font) override;

    RendererResourceId LoadTexture(Texture* texture, Image* image, int skippedLevels) override;
    RendererResourceId LoadDepthTexture(DepthTexture* texture) override;
    void ReleaseTexture(RendererResourceId* identifier) override;
    void ReleaseVector4fArray(Vector4fArray* array) override;
    void ReleaseVector3fArray(Vector3fArray* array) override;
    void ReleaseVector2fArray(Vector2fArray* array) override;
    void ReleaseIntArray(IntArray* array) override;
    void ReleaseColorRGBArray(ColorRGBArray* array) override;
    void ReleaseColorRGBAArray(ColorRGBAArray* array) override;
    void ReleaseProgram(Shader* program) override;
    void SetAlphaState(AlphaState* state) override;
    void SetCullState(CullState* state) override;
    void SetDitherState(DitherState* state) override;
    void SetFogState(FogState* state) override;
    void SetMaterialState(MaterialState* state) override;
    void SetShadeState(ShadeState* state) override;
    void SetWireframeState(WireframeState* state) override;
    void SetZBufferState(ZBufferState* state) override;
    void SetStencilBufferState(StencilBufferState* state) override;
    void SetColorState(ColorState* state) override;
    void EnableLighting(int flags) override;
    void EnableLighting2(int flags) override;
    void DisableLighting() override;
    void DisableLighting2() override;
    void EnableLight(int flags, int index, Light* light) override;
    void DisableLight(int index, Light* light) override;
    void EnableTexture2(int unit, int index, LockableEffect* effect) override;
    void EnableTexture(int unit, int index, Effect* effect) override;
    void DisableTexture2(int unit, int index, LockableEffect* effect) override;
    void DisableTexture(int unit, int index, Effect* effect) override;
    void SelectTextureUnit(int unit) override;
    // The unit square seen from (0, 0, 1): coordinates 0 to 1 across the
    // viewport.
    void SetScreenTransformation() override;
    void RestoreScreenTransformation() override;
    void EnableVertices() override;
    void DisableVertices() override;
    void EnableNormals() override;
    void DisableNormals() override;
    void EnableColorRGBAs() override;
    void DisableColorRGBAs() override;
    void EnableColorRGBs() override;
    void DisableColorRGBs() override;
    void EnableUVs(Vector2fArray* uvs) override;
    void DisableUVs(Vector2fArray* uvs) override;
    void EnableVertexAttributes(VertexShader* shader) override;
    void DisableVertexAttributes(VertexShader* shader) override;
    // Draws the current geometry from one interleaved device buffer kept on
    // its positions array: static data filled once, dynamic data once a
    // frame (discarding), mixed data in a new buffer for each draw.
    void DrawElements() override;
    // Draws the current lockable geometry from its device buffers, made
    // first when missing; while the device is lost it lets its vertex
    // buffer go instead, to be made again after the reset.
    void DrawVertexBuffer() override;
    // Ends the array path's last draw: path inactive, element offset 0.
    void BeginPrimitive() override;
    // Makes the device twins of the current lockable geometry's buffers
    // (shared ones found again by their engine buffer) and lets the
    // interfaces copy their data over.
    void CreateHardwareBuffers() override;
    // Vertex programs (type 0) only: capability 0 and 1 executed
    // instructions, 2 temporaries, 3 constant registers, 5 the value 1;
    // anything else leaves result alone.
    void GetProgramCapability(int programType, int capability, int* result) override;
    void EnablePixelProgram(PixelShader* shader) override;
    void EnableVertexProgram(VertexShader* shader) override;
    void DisablePixelProgram(PixelShader* shader) override;
    void DisableVertexProgram(VertexShader* shader) override;
    // The world matrix is the one operation shared with the OpenGL back end
    // (GetWorldMatrixConstant); the others take the kept matrices. Each in
    // the engine's layout, then the option.
    void GetModelMatrixConstant(int option, float* result) override;
    void GetProjectionMatrixConstant(int option, float* result) override;
    void GetModelViewMatrixConstant(int option, float* result) override;
    void GetModelViewProjectionMatrixConstant(int option, float* result) override;
    void DrawBumpMap() override;
    void DrawGlossMap() override;
    void DrawPlanarReflection() override;
    void DrawPlanarShadow() override;
    void DrawShadowMap() override;

    // The operations of this back end, after those of every renderer.
    virtual const D3DCAPS9* GetCapabilities();
    // The camera's projection (perspective or parallel, third row negated),
    // or without a camera the unit square's.
    virtual void ApplyProjection();
    virtual void ApplyViewport();
    // The camera's view from its local frame, third column negated, or
    // without a camera the view from (0, 0, 1) down -z.
    virtual void ApplyView();
    // Releases what the lost device held: the vertex buffers and
    // declarations of drawn arrays (their records stay), the table of shared
    // vertex and index twins, the textures, the read-back surfaces.
    virtual void OnDeviceLost();
    // Resets the device with the kept parameters, then the first state, the
    // camera and a clear; false when the device refuses.
    virtual bool ResetDevice();
    virtual void InitializeDeviceState();

    // The result of the last device call, kept for the whole process.
    static HRESULT GetLastResult() { return lastResult; }
    // A colour as the device packs it: each channel x 255 truncated, alpha
    // in the top byte.
    static DWORD PackColour(const ColorRGBA& color);
    // A colour channel as a byte: times 255, truncated; a value outside 0 to
    // 1 is held at the edge instead of running into the next channel.
    static DWORD ChannelByte(float value);
    // Points the base's render-target hooks at this back end, which makes
    // no render targets; a terminator sets them back to null at exit.
    static void InstallRenderTargetHooks();
    // The terminator: both hooks back to null.
    static void ClearRenderTargetHooks();

    IDirect3DDevice9* GetDevice() const { return device; }
    const D3DPRESENT_PARAMETERS& GetPresentParameters() const { return present; }
    bool IsLost() const { return lost != 0; }
    bool IsStencilAvailable() const { return stencilAvailable != 0; }
    std::uint32_t GetFrameCount() const { return frameCount; }
    const D3DXMATRIX& GetWorld() const { return world; }
    const D3DXMATRIX& GetView() const { return view; }
    const D3DXMATRIX& GetProjection() const { return projection; }
    // The live device objects: textures, vertex buffers, index buffers,
    // vertex declarations.
    std::int32_t GetTextureCount() const { return textureCount; }
    std::int32_t GetVertexBufferCount() const { return vertexBufferCount; }
    std::int32_t GetIndexBufferCount() const { return indexBufferCount; }
    std::int32_t GetDeclarationCount() const { return declarationCount; }
    // Whether enabled arrays wait for DrawElements.
    bool IsArrayPathActive() const { return arrayPathActive != 0; }

protected:
    // What the renderer knows of a device texture: its size after the
    // shrink and whether its format has alpha and colour.
    struct TextureInfo
    {
        std::int32_t width;
        std::int32_t height;
        std::uint8_t hasAlpha;
        std::uint8_t hasColour;
    };
    const TextureInfo* FindTextureInfo(IDirect3DTexture9* texture) const;

    // The texture-coordinate array bound to a unit and whether the unit is
    // on in the current draw.
    struct TextureUnit
    {
        Vector2fArray* uvs = nullptr;
        std::uint8_t enabled = 0;
    };

    static HRESULT lastResult;

    DeviceWindow* window;
    IDirect3D9* direct3d;
    IDirect3DDevice9* device;
    D3DPRESENT_PARAMETERS present;
    std::uint8_t lost;
    RECT savedWindowRect;
    std::uint8_t stencilAvailable;
    IDirect3DSurface9* readbackSurface;
    IDirect3DSurface9* renderTargetSurface;
    D3DFORMAT readbackFormat;
    std::uint32_t frameCount;
    D3DCAPS9 caps;

    // Per texture unit, and the unit EnableUVs addresses.
    std::vector<TextureUnit> units;
    int activeUnit;
    // The arrays of the current draw on the array path, and the vertex
    // elements built from them.
    Vector3fArray* positions;
    Vector3fArray* normals;
    ColorRGBAArray* colorRGBAs;
    ColorRGBArray* colorRGBs;
    VertexShader* attributes;
    std::vector<D3DVERTEXELEMENT9> elements;
    int runningOffset;
    std::uint8_t arrayPathActive = 0;

    // The device twins of engine buffers that may be shared, by their
    // engine buffer; both are held until the device is lost or the renderer
    // goes.
    struct SharedVertexBuffer
    {
        Pointer<VertexBuffer> engine;
        Pointer<Dx9VertexBuffer> device;
    };
    struct SharedIndexBuffer
    {
        Pointer<IndexBuffer> engine;
        Pointer<Dx9IndexBuffer> device;
    };
    std::unordered_map<VertexBuffer*, SharedVertexBuffer> sharedVertexBuffers;
    std::unordered_map<IndexBuffer*, SharedIndexBuffer> sharedIndexBuffers;
    // The room, in indices, of the buffer kept on a dynamic index array: the
    // buffer is refilled at every draw and made anew only when the array
    // outgrows it.
    std::unordered_map<IntArray*, int> dynamicIndexRoom;

    D3DXMATRIX world;
    D3DXMATRIX view;
    // The world mapping's scales of the texture being set up (generation
    // mode 3): the alpha spot's, otherwise 1.
    float planarScale[2] = {1.0f, 1.0f};
    D3DXMATRIX projection;
    D3DXMATRIX savedWorld;
    D3DXMATRIX savedView;
    D3DXMATRIX savedProjection;

    std::unordered_map<IDirect3DTexture9*, TextureInfo> textureInfo{128};
    // Set once a texture of the current draw has put its blend colour in
    // the texture factor; the first unit of a draw clears it.
    std::uint8_t textureFactorSet = 0;
    // Set while a light of the current draw gives specular colour.
    std::uint8_t specularUsed = 0;

    std::int32_t textureCount;
    std::int32_t vertexBufferCount;
    std::int32_t indexBufferCount;
    std::int32_t declarationCount;

private:
    bool CreateDevice(bool searchPerfHud);
    void ReadCapabilities();
    // One clear of the flags, over the rectangle or (null) the whole target.
    void Clear(DWORD flags, const D3DRECT* rect);
    void ClearRect(DWORD flags, int x, int y, int w, int h);
    DWORD StencilFlag() const;
    // Releases the buffer and declaration kept for a drawn array.
    void ReleaseArrayObjects(Vector3fArray* array);
    // DrawElements' steps: the element list, the vertex buffer filled and
    // set, the index buffer set (null when none could be made).
    struct ArrayDraw;
    void BuildElements(ArrayDraw& draw);
    IDirect3DVertexBuffer9* PrepareVertexBuffer(ArrayDraw& draw);
    void FillVertexBuffer(IDirect3DVertexBuffer9* buffer, const ArrayDraw& draw);
    IDirect3DIndexBuffer9* PrepareIndexBuffer(IntArray* indices);
    void ReleaseReadback();
    // The world matrix of the spatial (the base draws the current geometry
    // or lockable geometry with it); a scale other than a uniform 1 switches
    // NORMALIZENORMALS on for the draw and off after it. Saves and restores
    // do not nest.
    void SetWorld(const Spatial* spatial) override;
    void RestoreWorld(const Spatial* spatial) override;
    void SetWorldOnDevice();
    void UploadLevels(IDirect3DTexture9* deviceTexture, Image* image, int skip, int levels);
    void SetUpUnit(int unit, Texture* texture, Vector2fArray* uvs, bool fullPath);
    template <typename Owner>
    void SwitchLightsOn(const Owner* owner, int flags);
    template <typename Owner>
    void SwitchLightsOff(const Owner* owner);

    // The device shader of a program, assembled, created and bound on first
    // use; null for a program that did not assemble (tried once, logged
    // once).
    D3dUnknown* FindProgram(Shader* shader, bool pixel);
    // Sets the shader and every constant's registers, each refreshed from
    // its source first (numerical and user-defined ones as they stand).
    void EnableProgram(Shader* shader, bool pixel);
    // Every program's shader released and its binding dropped.
    void ReleaseAllPrograms();
    // Stencil test function and reference with all mask bits; fail and
    // depth-fail keep.
    void SetStencil(DWORD function, DWORD reference, DWORD pass);
    // The planes the stencil has values for: one less than its bits.
    int PlanarPlaneCount(int planes) const;

    // Until a device exists: the manager, owned but not yet initialised.
    TextureManager* pendingTextureManager;
    // The programs that did not assemble, held so that none is tried again
    // and no new program can take the address of one.
    std::vector<Pointer<Shader>> failedPrograms;
};

} // namespace Fm3
