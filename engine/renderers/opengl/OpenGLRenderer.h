#pragma once

#include "engine/renderers/opengl/GlFontRecord.h"
#include "engine/renderers/common/BackEndRenderer.h"

#include <cstdint>
#include <vector>

namespace Fm3
{

class ColorRGB;
class Node;
class Shader;
class ShadowMapEffect;
class TextureManager;
struct EffectSupportLimits;

// The OpenGL back end of the renderer: each operation of the draw path turns
// into OpenGL 1.1 calls and the entry points the extension loader found.
// Engine matrices are row-major; OpenGL's are column-major, so every matrix
// is transposed where it crosses over.
//
// The class is abstract: the kind that owns the context (window or
// off-screen) adds the buffer swap and the fonts, and the texture, program
// and effect-pass operations come from their own units. Every operation runs
// on the main thread with the renderer's context current; OpenGL errors are
// not reported (each operation ends by clearing the error flag).
class OpenGLRenderer : public BackEndRenderer
{
public:
    // Takes the texture manager for good and tells it its renderer.
    OpenGLRenderer(const RendererSettings& settings, int width, int height, TextureManager* manager);
    ~OpenGLRenderer() override;

    // 0 (missing multitexturing, fewer than 2 units, textures below 256 or
    // no complete OpenGL 1.1) to 3 (4 units or more and OpenGL 2.0 complete).
    int GetCapabilityLevel() override;
    bool SupportsEffect(Effect* effect) override;
    bool CanRender() override;
    // The clear colour's alpha is always 1.
    void SetBackgroundColor(const ColorRGB& color) override;
    // Stores the camera and applies it; always true.
    bool SetCamera(Camera* camera) override;
    // Each clear runs inside a scissor box: the rectangle, or the whole area.
    // Clearing depth leaves the depth test on and the depth mask set.
    void ClearBackBuffer(int x, int y, int w, int h) override;
    void ClearBackBuffer() override;
    void ClearZBuffer(int x, int y, int w, int h) override;
    void ClearZBuffer() override;
    void ClearStencilBuffer(int x, int y, int w, int h) override;
    void ClearStencilBuffer() override;
    void ClearBuffers(int x, int y, int w, int h) override;
    void ClearBuffers() override;
    // Exactly 3 x w x h bytes, R, G, B, the bottom row first.
    void ReadBackBuffer(unsigned char* pixels, int x, int y, int w, int h) override;
    // A window-sized picture of 3 bytes a pixel (B, G, R), its first row at
    // the top of the window; nothing for null.
    void DrawImage(const unsigned char* pixels) override;

    // Textures (OpenGLRendererTextures.cpp). An image uploads its levels from
    // skippedLevels on (only the first one under a filter without mipmaps);
    // mipmaps are never generated. A texture without image is an empty one of
    // its render-target size and formats. The identifier holds the 4-byte
    // texture name.
    RendererResourceId LoadTexture(Texture* texture, Image* image, int skippedLevels) override;
    // A GL_DEPTH_COMPONENT24 texture of the texture's size.
    RendererResourceId LoadDepthTexture(DepthTexture* texture) override;
    // Deletes the named texture and zeroes the identifier.
    void ReleaseTexture(RendererResourceId* identifier) override;
    // Unit `unit` for texture `index` of the effect (and its coordinate
    // array); the "2" forms for the lockable effect, whose coordinates come
    // from the vertex buffer. While the casters of a shadow map are drawn
    // only texture 0 is set up, in the caster colour; the texture itself is
    // left as it was.
    void EnableTexture(int unit, int index, Effect* effect) override;
    void EnableTexture2(int unit, int index, LockableEffect* effect) override;
    void DisableTexture(int unit, int index, Effect* effect) override;
    void DisableTexture2(int unit, int index, LockableEffect* effect) override;
    // Makes the unit the active and the client-active one.
    void SelectTextureUnit(int unit) override;
    // Bytes of mipmap level `level` of an image of that format and level-0
    // size; each side of a compressed format counts at least 4.
    static int GetLevelByteCount(int format, int width, int height, int level);

    // Programs (OpenGLRendererPrograms.cpp): compiled on first use, found
    // again through the program's binding; the constants are uploaded on
    // every enable. A program that fails to compile stays bound, silently.
    void EnableVertexProgram(VertexShader* shader) override;
    void EnablePixelProgram(PixelShader* shader) override;
    void DisableVertexProgram(VertexShader* shader) override;
    void DisablePixelProgram(PixelShader* shader) override;
    void ReleaseProgram(Shader* program) override;
    // Engine attribute i goes to the OpenGL attribute VertexAttributeIndex(i).
    void EnableVertexAttributes(VertexShader* shader) override;
    void DisableVertexAttributes(VertexShader* shader) override;
    static int VertexAttributeIndex(int engineAttribute);
    // What the device offers the effects: units, program profiles and limits,
    // the shadow-map condition.
    void FillEffectSupportLimits(EffectSupportLimits& limits);

    // Vertex and index buffers of lockable geometry
    // (OpenGLRendererBuffers.cpp): a new pair of hardware buffers for the
    // lockable geometry, filled from memory, static elements in buffer
    // objects; then drawn one client array (or buffer) per element.
    void CreateHardwareBuffers() override;
    void DrawVertexBuffer() override;

    void ReleaseVector4fArray(Vector4fArray* array) override;
    void ReleaseVector3fArray(Vector3fArray* array) override;
    void ReleaseVector2fArray(Vector2fArray* array) override;
    void ReleaseIntArray(IntArray* array) override;
    void ReleaseColorRGBArray(ColorRGBArray* array) override;
    void ReleaseColorRGBAArray(ColorRGBAArray* array) override;

    void SetAlphaState(AlphaState* state) override;
    void SetCullState(CullState* state) override;
    void SetDitherState(DitherState* state) override;
    void SetFogState(FogState* state) override;
    void SetMaterialState(MaterialState* state) override;
    void SetShadeState(ShadeState* state) override;
    void SetWireframeState(WireframeState* state) override;
    void SetZBufferState(ZBufferState* state) override;
    // Writes only the lowest stencil bit when the state is writable.
    void SetStencilBufferState(StencilBufferState* state) override;
    void SetColorState(ColorState* state) override;

    // Lights of the current geometry (the "2" forms: of the lockable
    // geometry) on OpenGL lights 0..7 by their position in the list; a light
    // that is off keeps its number unused.
    void EnableLighting(int flags) override;
    void EnableLighting2(int flags) override;
    void DisableLighting() override;
    void DisableLighting2() override;
    void EnableLight(int flags, int index, Light* light) override;
    void DisableLight(int index, Light* light) override;

    // Identity model-view, projection (0, 1) x (0, 1); the projection matrix
    // mode stays current until the restore.
    void SetScreenTransformation() override;
    void RestoreScreenTransformation() override;

    // Client arrays: positions and normals of the current geometry, colours
    // of the current effect, texture coordinates as given. An array of usage
    // 2 lives in a buffer object filled once, when it is first drawn.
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
    // All indices of the current geometry as points, lines, a line strip, a
    // line loop or triangles by its geometry type; nothing when an index is
    // beyond the elements of the arrays enabled for it.
    void DrawElements() override;
    void BeginPrimitive() override;

    // programType 0 vertex, 1 fragment programs; capability 0 program length
    // (0 when the driver writes nothing), 1 .. 8 the program limits.
    void GetProgramCapability(int programType, int capability, int* result) override;
    // The world, projection, model-view and projection x model-view matrices
    // in the engine's layout, then the option (see ApplyMatrixOption).
    void GetModelMatrixConstant(int option, float* result) override;
    void GetProjectionMatrixConstant(int option, float* result) override;
    void GetModelViewMatrixConstant(int option, float* result) override;
    void GetModelViewProjectionMatrixConstant(int option, float* result) override;

    // The initial OpenGL state; the owner of the context calls it once, right
    // after the context became current and the entry points were loaded.
    void InitializeState();
    // Viewport, projection and model-view from the current camera (only the
    // whole-area viewport without one).
    void ApplyCamera();

    // The OpenGL version as the loader found it: 2.0 when 2.0 is complete,
    // else 1.x for the highest complete 1.x, else 1.0.
    static int GetMajorVersion();
    static int GetMinorVersion();
    // The driver's extension names.
    virtual const char* GetExtensionString();
    // Whether the driver's extension string holds the whole name.
    bool IsExtensionSupported(const char* name);
    // The extension a program profile needs; "invalid" (never supported)
    // beyond the eight OpenGL profiles.
    static const char* ProfileExtension(int profile);

    // Effect passes (OpenGLRendererPasses.cpp): the effects that take more
    // than one pass or act on a whole subtree. Each works on the node or
    // geometry the draw path made current, with its effect.
    //
    // Bump map: light vectors dotted with the normal map, then the lit base
    // texture (and the further textures) multiplied in.
    void DrawBumpMap() override;
    // Gloss map: the specular light alone, then the lit texture blended over
    // it by the texture's alpha.
    void DrawGlossMap() override;
    // Per plane (at most the stencil range - 1 of them): the plane marked in
    // the stencil buffer, its depth pushed to the far value, the subtree
    // mirrored in it (clipped to the plane's front, faces culled the other
    // way), the plane blended over the mirror image with its reflectance;
    // then the subtree itself.
    void DrawPlanarReflection() override;
    // The subtree, then per plane its shadow: the subtree flattened onto the
    // plane from the plane's light and blended in the shadow colour, each
    // pixel of the plane once.
    void DrawPlanarShadow() override;
    // The casters drawn from the light into the shadow texture through a
    // framebuffer object, then the subtree with the shadow texture added to
    // the objects named "trackShape" and "worldShape". The node's effect list
    // is empty afterwards; its effect stays the shadow-map effect.
    void DrawShadowMap() override;

    // Fonts (OpenGLRendererFonts.cpp). Font 0 is the system font that the
    // owner of the context adds first; it cannot be unloaded. Unloading moves
    // the later fonts down one index; unloading the current font makes font 0
    // current.
    bool SelectFont(int font) override;
    void UnloadFont(int font) override;
    // Text at (x, y) in window pixels from the top-left corner, with the
    // current font (the last one when the index is past the list). Only the
    // characters 32 to 126 draw. The camera, the list base, the depth test,
    // lighting and texturing are left as they were.
    void DrawText(int x, int y, const ColorRGBA& color, const char* text) override;
    int GetFontCount() const { return static_cast<int>(fonts.size()); }
    const GlFontRecord& GetFontRecord(int font) const { return fonts[static_cast<std::size_t>(font)]; }

protected:
    // One integer of the driver's state (glGetIntegerv).
    virtual int QueryInteger(unsigned int name);

    // Appends a font of count display lists from firstList on; its index.
    int AddFont(std::uint32_t firstList, int count);
    // Deletes the display lists of every font and forgets them.
    void DeleteFonts();

private:
    struct StageOverride
    {
        float r, g, b;
    };
    // Steps 4 on of a unit's set-up: enable, bind, hint, colour, apply mode
    // or combiner, coordinate generation.
    void SetUpStage(Texture* texture, const StageOverride* override, const Camera* projector,
                    const float* planarScale);
    // Binds or compiles the program on its target and uploads its constants.
    int EnableProgram(Shader* shader, unsigned int target);
    void ClearInBox(int x, int y, int w, int h, unsigned int mask);
    void SetWorld(const Spatial* spatial) override;
    void RestoreWorld(const Spatial* spatial) override;
    // Binds the array's buffer object, making and filling it on the first
    // use; the pointer to pass to OpenGL: the data, or 0 in the buffer.
    template <typename A>
    const void* BindArray(A* array, unsigned int target);
    template <typename A>
    void UnbindArray(A* array, unsigned int target);
    template <typename A>
    void ReleaseArray(A* array);
    // Lowers the drawable elements to what the array holds.
    template <typename A>
    void LowerDrawableElements(const A* array)
    {
        const int held = array->GetData() ? array->GetQuantity() : 0;
        if (held < drawableElements)
            drawableElements = held;
    }
    // The OpenGL matrix of that name in the engine's layout.
    void ReadMatrix(unsigned int name, float* rowMajor);

    // The next draw passes the state of that kind on whatever was passed
    // last: a pass set OpenGL behind the cache's back.
    void ForgetState(int kind);
    // Sets or clears the reverse-cull flag; the next cull state is sent
    // again, so that the flag reaches OpenGL.
    void SetReverseCull(bool reverse);
    // Step of DrawShadowMap: casters into the map, then the final draw.
    void DrawShadowMapPasses(Node* node, ShadowMapEffect* effect);

    // The world matrix of the last SetWorldTransformation, column-major.
    float worldMatrix[16];
    std::vector<GlFontRecord> fonts;
    // The elements every array enabled for the current geometry holds: set
    // by its vertices, lowered by its normals, colours and coordinates.
    int drawableElements = 0;
};

} // namespace Fm3
