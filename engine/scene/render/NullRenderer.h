#pragma once

#include "engine/scene/render/Renderer.h"

namespace Fm3
{

class TextureManager;

// The renderer of the start-up option "null": every device operation does
// nothing, so modes, scenes, culling, controllers and statistics run without
// a graphics device. The draw path of the base class runs whole; with no
// lights and no texture units, no light or texture operation is called.
class NullRenderer : public Renderer
{
public:
    // Takes the texture manager for good and tells it its renderer; a null
    // manager is allowed.
    explicit NullRenderer(TextureManager* manager);
    // Releases the textures the manager still holds (they keep no binding
    // to this renderer) and deletes the manager, before the base class is
    // torn down.
    ~NullRenderer() override;

    int GetCapabilityLevel() override;
    bool SupportsEffect(Effect* effect) override;
    bool CanRender() override;
    void ClearBackBuffer(int x, int y, int w, int h) override;
    void ClearBackBuffer() override;
    void ClearZBuffer(int x, int y, int w, int h) override;
    void ClearZBuffer() override;
    void ClearStencilBuffer(int x, int y, int w, int h) override;
    void ClearStencilBuffer() override;
    void ClearBuffers(int x, int y, int w, int h) override;
    void ClearBuffers() override;
    void DisplayBackBuffer() override;
    // Writes nothing into the caller's buffer.
    void ReadBackBuffer(unsigned char* pixels, int x, int y, int w, int h) override;
    void DrawImage(const unsigned char* pixels) override;
    void DrawText(int x, int y, const ColorRGBA& color, const char* text) override;
    // 0 for every face.
    int LoadFont(const char* face, int height, bool bold, bool italic) override;
    void UnloadFont(int font) override;
    bool SelectFont(int font) override;
    // An all-zero identifier: no device texture exists.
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
    void SetWorldTransformation() override;
    void RestoreWorldTransformation() override;
    void SetWorldTransformation2() override;
    void RestoreWorldTransformation2() override;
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
    void DrawElements() override;
    void DrawVertexBuffer() override;
    void BeginPrimitive() override;
    void CreateHardwareBuffers() override;
    // The result keeps its value.
    void GetProgramCapability(int programType, int capability, int* result) override;
    void EnablePixelProgram(PixelShader* shader) override;
    void EnableVertexProgram(VertexShader* shader) override;
    void DisablePixelProgram(PixelShader* shader) override;
    void DisableVertexProgram(VertexShader* shader) override;
    // The result keeps its values.
    void GetModelMatrixConstant(int option, float* result) override;
    void GetProjectionMatrixConstant(int option, float* result) override;
    void GetModelViewMatrixConstant(int option, float* result) override;
    void GetModelViewProjectionMatrixConstant(int option, float* result) override;
    void DrawBumpMap() override;
    void DrawEnvironmentMap() override;
    void DrawGlossMap() override;
    void DrawPlanarReflection() override;
    void DrawPlanarShadow() override;
    void DrawProjectedTexture() override;
    void DrawAlphaSpot() override;
    void DrawPointSprite() override;
    void DrawShadowMap() override;
};

} // namespace Fm3
