#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/HashTable.h"
#include "engine/foundation/math/ColorRGB.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/render/RendererBinding.h"
#include "engine/scene/render/RendererSettings.h"

#include <cstdint>
#include <type_traits>

namespace Fm3
{

class AlphaState;
class Camera;
class ColorRGBA;
class ColorRGBAArray;
class ColorRGBArray;
class ColorState;
class CullState;
class DepthTexture;
class DitherState;
class Effect;
class FogState;
class Geometry;
class GlobalState;
class Image;
class IntArray;
class Light;
class LockableEffect;
class LockableGeometry;
class MaterialState;
class Node;
class PixelShader;
class RenderTarget;
class ShadeState;
class Shader;
class Spatial;
class StatisticsTimer;
class StencilBufferState;
class Texture;
class TextureManager;
class Vector2fArray;
class Vector3fArray;
class Vector4fArray;
class VertexShader;
class WireframeState;
class ZBufferState;

// The kind of the renderer that exists or existed last: 3 before any renderer
// is constructed, then 0 OpenGL, 1 Direct3D 9, 2 null. Set by the back ends'
// constructors, never reset.
extern std::int32_t CurrentRendererKind;

// The abstract drawing device. The scene graph hands each visible node and
// geometry to the base class, which turns it into calls on the virtual
// operations below; the back ends implement them. Used on the main thread
// only.
class Renderer
{
public:
    using DeferredDrawFunction = void (*)(Renderer* renderer);

    // Number of global-state kinds (alpha .. shadow); only the first ten reach
    // the back end.
    static constexpr int StateKindCount = 11;
    static constexpr int AllowedStateKindCount = 10;

    Renderer(const RendererSettings& settings, int width, int height);
    virtual ~Renderer();

    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    virtual int GetCapabilityLevel() = 0;
    virtual bool SupportsEffect(Effect* effect) = 0;
    virtual void SetSize(int width, int height);
    virtual bool ToggleFullscreen();
    virtual bool CanRender() = 0;
    virtual void SetBackgroundColor(const ColorRGB& color);
    virtual bool SetCamera(Camera* camera);
    virtual void EndScene();
    virtual void ClearBackBuffer(int x, int y, int w, int h) = 0;
    virtual void ClearBackBuffer() = 0;
    virtual void ClearZBuffer(int x, int y, int w, int h) = 0;
    virtual void ClearZBuffer() = 0;
    virtual void ClearStencilBuffer(int x, int y, int w, int h) = 0;
    virtual void ClearStencilBuffer() = 0;
    virtual void ClearBuffers(int x, int y, int w, int h) = 0;
    virtual void ClearBuffers() = 0;
    virtual void DisplayBackBuffer() = 0;
    virtual void ReadBackBuffer(unsigned char* pixels, int x, int y, int w, int h) = 0;
    virtual void DrawImage(const unsigned char* pixels) = 0;
    virtual void DrawText(int x, int y, const ColorRGBA& color, const char* text) = 0;
    // Draws with the screen transformation instead of the world one: clears
    // the world-transformation byte, draws the geometry through the draw
    // path, sets the byte again.
    virtual void DrawScreenGeometry(Geometry* geometry);
    virtual int LoadFont(const char* face, int height, bool bold, bool italic) = 0;
    virtual void UnloadFont(int font) = 0;
    virtual bool SelectFont(int font) = 0;
    virtual TextureManager* GetTextureManager();
    virtual RendererResourceId LoadTexture(Texture* texture, Image* image, int skippedLevels) = 0;
    virtual RendererResourceId LoadDepthTexture(DepthTexture* texture) = 0;
    virtual void ReleaseTexture(RendererResourceId* identifier) = 0;
    virtual void ReleaseVector4fArray(Vector4fArray* array) = 0;
    virtual void ReleaseVector3fArray(Vector3fArray* array) = 0;
    virtual void ReleaseVector2fArray(Vector2fArray* array) = 0;
    virtual void ReleaseIntArray(IntArray* array) = 0;
    virtual void ReleaseColorRGBArray(ColorRGBArray* array) = 0;
    virtual void ReleaseColorRGBAArray(ColorRGBAArray* array) = 0;
    virtual void ReleaseProgram(Shader* program) = 0;
    virtual void SetAlphaState(AlphaState* state) = 0;
    virtual void SetCullState(CullState* state) = 0;
    virtual void SetDitherState(DitherState* state) = 0;
    virtual void SetFogState(FogState* state) = 0;
    virtual void SetMaterialState(MaterialState* state) = 0;
    virtual void SetShadeState(ShadeState* state) = 0;
    virtual void SetWireframeState(WireframeState* state) = 0;
    virtual void SetZBufferState(ZBufferState* state) = 0;
    virtual void SetStencilBufferState(StencilBufferState* state) = 0;
    virtual void SetColorState(ColorState* state) = 0;
    // flags: 1 ambient, 2 diffuse, 4 specular.
    virtual void EnableLighting(int flags) = 0;
    virtual void EnableLighting2(int flags) = 0;
    virtual void DisableLighting() = 0;
    virtual void DisableLighting2() = 0;
    virtual void EnableLight(int flags, int index, Light* light) = 0;
    virtual void DisableLight(int index, Light* light) = 0;
    virtual void EnableTexture2(int unit, int index, LockableEffect* effect) = 0;
    virtual void EnableTexture(int unit, int index, Effect* effect) = 0;
    virtual void DisableTexture2(int unit, int index, LockableEffect* effect) = 0;
    virtual void DisableTexture(int unit, int index, Effect* effect) = 0;
    virtual void SelectTextureUnit(int unit) = 0;
    virtual bool CreateRenderTarget();
    virtual void DestroyRenderTarget();
    virtual void SetWorldTransformation() = 0;
    virtual void RestoreWorldTransformation() = 0;
    virtual void SetWorldTransformation2() = 0;
    virtual void RestoreWorldTransformation2() = 0;
    virtual void SetScreenTransformation() = 0;
    virtual void RestoreScreenTransformation() = 0;
    virtual void EnableVertices() = 0;
    virtual void DisableVertices() = 0;
    virtual void EnableNormals() = 0;
    virtual void DisableNormals() = 0;
    virtual void EnableColorRGBAs() = 0;
    virtual void DisableColorRGBAs() = 0;
    virtual void EnableColorRGBs() = 0;
    virtual void DisableColorRGBs() = 0;
    virtual void EnableUVs(Vector2fArray* uvs) = 0;
    virtual void DisableUVs(Vector2fArray* uvs) = 0;
    virtual void EnableVertexAttributes(VertexShader* shader) = 0;
    virtual void DisableVertexAttributes(VertexShader* shader) = 0;
    virtual void DrawElements() = 0;
    virtual void DrawVertexBuffer() = 0;
    virtual void BeginPrimitive() = 0;
    virtual void CreateHardwareBuffers() = 0;
    // programType: 0 vertex, 1 pixel.
    virtual void GetProgramCapability(int programType, int capability, int* result) = 0;
    virtual void EnablePixelProgram(PixelShader* shader) = 0;
    virtual void EnableVertexProgram(VertexShader* shader) = 0;
    virtual void DisablePixelProgram(PixelShader* shader) = 0;
    virtual void DisableVertexProgram(VertexShader* shader) = 0;
    virtual void GetModelMatrixConstant(int option, float* result) = 0;
    virtual void GetProjectionMatrixConstant(int option, float* result) = 0;
    virtual void GetModelViewMatrixConstant(int option, float* result) = 0;
    virtual void GetModelViewProjectionMatrixConstant(int option, float* result) = 0;
    virtual void DrawBumpMap() = 0;
    virtual void DrawEnvironmentMap() = 0;
    virtual void DrawGlossMap() = 0;
    virtual void DrawPlanarReflection() = 0;
    virtual void DrawPlanarShadow() = 0;
    virtual void DrawProjectedTexture() = 0;
    virtual void DrawAlphaSpot() = 0;
    virtual void DrawPointSprite() = 0;
    virtual void DrawShadowMap() = 0;

    // One scene of the frame: camera-dependent controllers, culling against
    // the camera, drawing of every visible object, then the deferred draw
    // function when one is set. Timed in the section "Renderer::DrawScene".
    void DrawScene(Spatial* root);
    // A node with an effect, drawn as a whole: recorded while a deferred draw
    // function is set, otherwise drawn by its effect's draw function with the
    // node and its effect as the current ones.
    void DrawNode(Node* node);
    // A visible geometry: left out when the draw filter refuses it, recorded
    // while a deferred draw function is set, otherwise drawn by its active
    // effect's draw function, or by DrawPrimitive without an effect.
    void DrawGeometry(Geometry* geometry);
    // A visible lockable geometry, drawn by DrawPrimitive2.
    void DrawLockableGeometry(LockableGeometry* geometry);

    // The built-in draw functions: the default one of every effect, the one
    // of lockable geometry, and the one of shader effects. Each turns the
    // current object into the fixed sequence of back-end calls.
    void DrawPrimitive();
    void DrawPrimitive2();
    void DrawShader();
    // Passes each of the first ten states (an empty slot: the default of its
    // kind) to the back end when its kind is allowed and it is not the state
    // passed last for that kind.
    void SetGlobalStates(GlobalState* const* states);

    // The sources of a shader program's renderer-state constants: entry k
    // writes the value of state type k into result[0..3] for the option the
    // constant carries. Entries 0 to 3 are the back end's matrix constants;
    // the others read the camera and the current geometry's states and
    // lights. A light entry leaves result alone when the option is no index
    // of the geometry's lights.
    using ConstantSource = void (Renderer::*)(int option, float* result);
    static constexpr int ConstantSourceCount = 22;
    static const ConstantSource ConstantSources[ConstantSourceCount];

    void GetCameraPositionConstant(int option, float* result);
    // Negated (x, y, z) when option is 2.
    void GetCameraDirectionConstant(int option, float* result);
    void GetCameraUpConstant(int option, float* result);
    void GetCameraRightConstant(int option, float* result);
    void GetFogColorConstant(int option, float* result);
    void GetFogParametersConstant(int option, float* result);
    void GetMaterialEmissiveConstant(int option, float* result);
    void GetMaterialAmbientConstant(int option, float* result);
    void GetMaterialDiffuseConstant(int option, float* result);
    void GetMaterialSpecularConstant(int option, float* result);
    void GetMaterialShininessConstant(int option, float* result);
    void GetLightPositionConstant(int option, float* result);
    void GetLightDirectionConstant(int option, float* result);
    void GetLightAmbientConstant(int option, float* result);
    void GetLightDiffuseConstant(int option, float* result);
    void GetLightSpecularConstant(int option, float* result);
    void GetLightSpotCutoffConstant(int option, float* result);
    void GetLightAttenuationConstant(int option, float* result);

    void SetShadersEnabled(bool enabled) { shadersEnabled = enabled ? 1 : 0; }
    Camera* GetCamera() const { return camera; }

    const RendererSettings& GetSettings() const { return settings; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    const ColorRGB& GetBackgroundColor() const { return backgroundColor; }
    std::int32_t IsDeviceReady() const { return deviceReady; }
    int GetMaxLights() const { return maxLights; }
    int GetMaxTextureUnits() const { return maxTextureUnits; }
    // The largest texture side the device takes; 0 until a back end sets it.
    int GetMaxTextureSize() const { return maxTextureSize; }
    // 2 to the power of the stencil bits, 0 without stencil; 0 until a back
    // end sets it.
    int GetStencilRange() const { return stencilRange; }
    // The font that text is drawn with; the back ends keep the font list.
    int GetCurrentFont() const { return currentFont; }
    // The shadow-map effect whose pass runs, null outside the pass.
    Effect* GetCurrentShadowMapEffect() const { return currentShadowMapEffect; }
    // The global effect every geometry is asked through before it is drawn
    // (a shadow map's casting pass, say); null when none.
    Effect* GetDrawFilter() const { return drawFilter; }

    std::uint8_t AllowsGlobalStates() const { return allowGlobalStates; }
    // The allow byte of state kind 0..9; kinds beyond answer 0.
    std::uint8_t AllowsStateKind(int kind) const;
    std::uint8_t AllowsLighting() const { return allowLighting; }
    std::uint8_t AllowsNormals() const { return allowNormals; }
    std::uint8_t AllowsColors() const { return allowColors; }
    std::uint8_t AllowsTextures() const { return allowTextures; }
    std::uint8_t UsesWorldTransformation() const { return worldTransformation; }
    std::uint8_t AreShadersEnabled() const { return shadersEnabled; }
    std::uint8_t IsReverseCulling() const { return reverseCulling; }
    std::uint8_t IsFullscreen() const { return fullscreen; }

    // The typed arrays this renderer holds as device buffers, one set per
    // array class (ColorRGBAArray, ColorRGBArray, IntArray, Vector2fArray,
    // Vector3fArray, Vector4fArray); the back ends insert an array they
    // upload and remove it when they release the array.
    template <typename A>
    HashSet<A*>& GetResourceSet()
    {
        if constexpr (std::is_same_v<A, ColorRGBAArray>)
            return colorRGBAArrays;
        else if constexpr (std::is_same_v<A, ColorRGBArray>)
            return colorRGBArrays;
        else if constexpr (std::is_same_v<A, IntArray>)
            return intArrays;
        else if constexpr (std::is_same_v<A, Vector2fArray>)
            return vector2fArrays;
        else if constexpr (std::is_same_v<A, Vector3fArray>)
            return vector3fArrays;
        else
        {
            static_assert(std::is_same_v<A, Vector4fArray>, "no resource set for this class");
            return vector4fArrays;
        }
    }

    Texture* GetRenderTargetTexture() const { return renderTargetTexture; }
    // The render-target slots; a freed slot holds null until reused.
    const Array<RenderTarget*>& GetRenderTargets() const { return renderTargets; }
    Array<Shader*>& GetLoadedPrograms() { return loadedPrograms; }
    StatisticsTimer* GetStatisticsTimer() const { return statisticsTimer; }

protected:
    DeferredDrawFunction deferredDraw;
    Effect* drawFilter;
    TextureManager* textureManager;
    std::int32_t deviceReady;
    RendererSettings settings;
    int width;
    int height;
    ColorRGB backgroundColor;
    Camera* camera;
    int maxLights;
    int maxTextureUnits;
    int maxTextureSize;
    int stencilRange;
    int currentFont;
    Effect* currentShadowMapEffect;
    // The texture-factor-set byte: cleared before the textures of each draw
    // are enabled, set by the back end once a texture stage took the factor.
    std::uint8_t texturePass;
    Node* currentNode;
    Geometry* currentGeometry;
    LockableGeometry* currentLockableGeometry;
    Effect* currentEffect;
    Effect* currentNodeEffect;
    LockableEffect* currentLockableEffect;

    std::uint8_t allowGlobalStates;
    std::uint8_t allowState[AllowedStateKindCount];
    std::uint8_t allowLighting;
    std::uint8_t allowNormals;
    std::uint8_t allowColors;
    std::uint8_t allowTextures;
    std::uint8_t worldTransformation;
    std::uint8_t shadersEnabled;
    std::uint8_t reverseCulling;
    std::uint8_t fullscreen;

    std::int32_t deferredCount;
    // Nodes and geometries recorded while a deferred draw function is set;
    // deferredKinds[i] is true for a geometry, false for a node.
    Array<void*> deferredObjects;
    Array<bool> deferredKinds;

    HashSet<ColorRGBAArray*> colorRGBAArrays;
    HashSet<ColorRGBArray*> colorRGBArrays;
    HashSet<IntArray*> intArrays;
    HashSet<Vector2fArray*> vector2fArrays;
    HashSet<Vector3fArray*> vector3fArrays;
    HashSet<Vector4fArray*> vector4fArrays;

    Array<Shader*> loadedPrograms;
    Texture* renderTargetTexture;
    Array<RenderTarget*> renderTargets;
    // Holds a reference, so that a new state can never take the address of
    // the one passed last and be mistaken for it.
    Pointer<GlobalState> stateCache[StateKindCount];
    StatisticsTimer* statisticsTimer;

private:
    // Remembers the state as passed last for its kind and calls its setter.
    void PassStateOn(int kind, GlobalState* state);
};

} // namespace Fm3
