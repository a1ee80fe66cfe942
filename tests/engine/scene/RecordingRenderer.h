/*
 * Turns the traffic between scene code and the renderer into a list of text lines that a test can
 * compare. Every override records first, through Record and the Text overloads, which append one
 * line to calls; after that it stops, gives a preset answer, or runs the Renderer version. A test
 * sets the answer fields and the protected base fields it needs, runs the scene code, then reads
 * calls or Names. Virtual calls made by a base version come back through the same overrides, so
 * they stand later in the list than the call that caused them.
 */
#pragma once

// A renderer that draws nothing and records every virtual call it receives,
// with its arguments, as one line of text: "Name(arg,arg)". Pointers appear as
// "null" or in hex, texts in double quotes. Operations the base class
// implements are recorded and then passed on to the base.

#include "engine/foundation/object/Pointer.h"
#include "GccStringWarnings.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/texture/Texture.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace Fm3
{

class RecordingRenderer : public Renderer
{
public:
    RecordingRenderer(const RendererSettings& settings = RendererSettings(), int width = 640,
                      int height = 480)
        : Renderer(settings, width, height)
    {
    }

    // Grows for the life of the renderer, since nothing in the class empties it. A test that wants
    // the calls of one step clears it just before that step.
    std::vector<std::string> calls;

    // Answers of the operations that return something.
    int capabilityLevel = 0;
    // One answer for all effects; use supportCheck below when the answer must depend on the
    // effect.
    bool supportsEffects = true;
    // When set, SupportsEffect answers through it instead of supportsEffects.
    std::function<bool(Effect*)> supportCheck;
    bool canRender = true;
    // The handle the next LoadFont returns, and also the upper bound SelectFont checks against.
    // After two loads the handles 0 and 1 are out and this is 2.
    int nextFont = 0;
    // LoadTexture returns this same id until the test assigns another; it does not advance by
    // itself as nextFont does.
    RendererResourceId nextTexture;

    // Test access to fields that only the back ends or the draw path set.
    void SetRenderTargetTexture(Texture* texture) { renderTargetTexture = texture; }
    void SetTextureManager(TextureManager* manager) { textureManager = manager; }
    void SetDeviceReady(std::int32_t ready) { deviceReady = ready; }
    void SetMaxima(int lights, int textureUnits)
    {
        maxLights = lights;
        maxTextureUnits = textureUnits;
    }
    // The accessors from here to WorldTransformationByte return references, so a test can read a
    // switch after a draw as well as set it before one. The kind is used as an index without a
    // check and must lie within allowState.
    std::uint8_t& AllowByte(int kind) { return allowState[kind]; }
    std::uint8_t& AllowGlobalStatesByte() { return allowGlobalStates; }
    std::uint8_t& AllowLightingByte() { return allowLighting; }
    std::uint8_t& AllowNormalsByte() { return allowNormals; }
    std::uint8_t& AllowColorsByte() { return allowColors; }
    std::uint8_t& AllowTexturesByte() { return allowTextures; }
    std::uint8_t& WorldTransformationByte() { return worldTransformation; }
    void SetDeferredDraw(DeferredDrawFunction function) { deferredDraw = function; }
    void SetDrawFilter(Effect* filter) { drawFilter = filter; }
    std::int32_t GetDeferredCount() const { return deferredCount; }
    const Array<void*>& GetDeferredObjects() const { return deferredObjects; }
    const Array<bool>& GetDeferredKinds() const { return deferredKinds; }
    // The geometry the shader constant sources read, as during a draw.
    void SetCurrentGeometry(Geometry* geometry) { currentGeometry = geometry; }
    Geometry* GetCurrentGeometry() const { return currentGeometry; }
    Effect* GetCurrentNodeEffect() const { return currentNodeEffect; }

    // When set, DrawBumpMap does what a back end's multi-pass function does
    // with a node effect: takes the effect off the current node, draws the
    // node (so its geometry is drawn with the node effect current) and puts
    // the effect back.
    bool bumpMapDrawsNode = false;

    // The comma operator runs Record first and then yields the field as the result. The other
    // one-line overrides that return a value are built the same way.
    int GetCapabilityLevel() override { return Record("GetCapabilityLevel"), capabilityLevel; }
    bool SupportsEffect(Effect* effect) override
    {
        Record("SupportsEffect", effect);
        // An empty std::function converts to false, so the fixed flag answers until a test
        // installs a check. The call is recorded in both cases, before the check runs.
        return supportCheck ? supportCheck(effect) : supportsEffects;
    }
    void SetSize(int w, int h) override
    {
        // Recording comes before the base call, so this line precedes whatever the base version
        // sends through the virtual methods. Swapping the two would list effects ahead of their
        // cause.
        Record("SetSize", w, h);
        Renderer::SetSize(w, h);
    }
    bool ToggleFullscreen() override
    {
        Record("ToggleFullscreen");
        return Renderer::ToggleFullscreen();
    }
    bool CanRender() override { return Record("CanRender"), canRender; }
    void SetBackgroundColor(const ColorRGB& color) override
    {
        // The components go in one by one, so the line holds the colour's values and can be
        // compared with a fixed text. DrawText, in contrast, records the address of its colour.
        Record("SetBackgroundColor", color.r, color.g, color.b);
        Renderer::SetBackgroundColor(color);
    }
    bool SetCamera(Camera* c) override
    {
        Record("SetCamera", c);
        return Renderer::SetCamera(c);
    }
    void EndScene() override
    {
        Record("EndScene");
        Renderer::EndScene();
    }
    // The rectangle and the full-buffer forms of the clears share a name. In calls they differ by
    // their arguments, "ClearBackBuffer(0,0,64,64)" against "ClearBackBuffer()", but Names gives
    // the same entry for both.
    void ClearBackBuffer(int x, int y, int w, int h) override { Record("ClearBackBuffer", x, y, w, h); }
    void ClearBackBuffer() override { Record("ClearBackBuffer"); }
    void ClearZBuffer(int x, int y, int w, int h) override { Record("ClearZBuffer", x, y, w, h); }
    void ClearZBuffer() override { Record("ClearZBuffer"); }
    void ClearStencilBuffer(int x, int y, int w, int h) override { Record("ClearStencilBuffer", x, y, w, h); }
    void ClearStencilBuffer() override { Record("ClearStencilBuffer"); }
    void ClearBuffers(int x, int y, int w, int h) override { Record("ClearBuffers", x, y, w, h); }
    void ClearBuffers() override { Record("ClearBuffers"); }
    void DisplayBackBuffer() override { Record("DisplayBackBuffer"); }
    void ReadBackBuffer(unsigned char* pixels, int x, int y, int w, int h) override
    {
        // The buffer itself stays unwritten, so the caller finds in it what it held before the
        // call.
        Record("ReadBackBuffer", static_cast<void*>(pixels), x, y, w, h);
    }
    void DrawImage(const unsigned char* pixels) override
    {
        Record("DrawImage", static_cast<const void*>(pixels));
    }
    void DrawText(int x, int y, const ColorRGBA& color, const char* text) override
    {
        Record("DrawText", x, y, static_cast<const void*>(&color), text);
    }
    void DrawScreenGeometry(Geometry* geometry) override
    {
        Record("DrawScreenGeometry", geometry);
        Renderer::DrawScreenGeometry(geometry);
    }
    int LoadFont(const char* face, int h, bool bold, bool italic) override
    {
        // The face is quoted and the flags are spelled out, as in LoadFont("Arial",12,true,false).
        // Loading the same face twice gives two different handles.
        Record("LoadFont", face, h, bold, italic);
        return nextFont++;
    }
    void UnloadFont(int font) override { Record("UnloadFont", font); }
    // Accepts the handles given out so far. UnloadFont does not shrink that range, so a handle
    // that was unloaded still selects with true.
    bool SelectFont(int font) override { return Record("SelectFont", font), font >= 0 && font < nextFont; }
    TextureManager* GetTextureManager() override
    {
        Record("GetTextureManager");
        return Renderer::GetTextureManager();
    }
    RendererResourceId LoadTexture(Texture* texture, Image* image, int skipped) override
    {
        return Record("LoadTexture", texture, image, skipped), nextTexture;
    }
    RendererResourceId LoadDepthTexture(DepthTexture* texture) override
    {
        // Returns a default id whatever nextTexture holds, so depth textures do not take part in
        // that setting.
        return Record("LoadDepthTexture", texture), RendererResourceId();
    }
    void ReleaseTexture(RendererResourceId* id) override
    {
        // The recorded argument is the address of the caller's id, not the id's value. The id is
        // then reset to the default, so the caller no longer holds the released one; a null
        // pointer is recorded and otherwise ignored.
        Record("ReleaseTexture", id);
        if (id)
            *id = RendererResourceId();
    }
    void ReleaseVector4fArray(Vector4fArray* a) override { Record("ReleaseVector4fArray", a); }
    void ReleaseVector3fArray(Vector3fArray* a) override { Record("ReleaseVector3fArray", a); }
    void ReleaseVector2fArray(Vector2fArray* a) override { Record("ReleaseVector2fArray", a); }
    void ReleaseIntArray(IntArray* a) override { Record("ReleaseIntArray", a); }
    void ReleaseColorRGBArray(ColorRGBArray* a) override { Record("ReleaseColorRGBArray", a); }
    void ReleaseColorRGBAArray(ColorRGBAArray* a) override { Record("ReleaseColorRGBAArray", a); }
    void ReleaseProgram(Shader* program) override { Record("ReleaseProgram", program); }
    // The state setters record the address of the state and do not run the base version. A test
    // therefore identifies a state by its pointer, and later changes to the object do not show in
    // the list.
    void SetAlphaState(AlphaState* s) override { Record("SetAlphaState", s); }
    void SetCullState(CullState* s) override { Record("SetCullState", s); }
    void SetDitherState(DitherState* s) override { Record("SetDitherState", s); }
    void SetFogState(FogState* s) override { Record("SetFogState", s); }
    void SetMaterialState(MaterialState* s) override { Record("SetMaterialState", s); }
    void SetShadeState(ShadeState* s) override { Record("SetShadeState", s); }
    void SetWireframeState(WireframeState* s) override { Record("SetWireframeState", s); }
    void SetZBufferState(ZBufferState* s) override { Record("SetZBufferState", s); }
    void SetStencilBufferState(StencilBufferState* s) override { Record("SetStencilBufferState", s); }
    void SetColorState(ColorState* s) override { Record("SetColorState", s); }
    void EnableLighting(int flags) override { Record("EnableLighting", flags); }
    void EnableLighting2(int flags) override { Record("EnableLighting2", flags); }
    void DisableLighting() override { Record("DisableLighting"); }
    void DisableLighting2() override { Record("DisableLighting2"); }
    void EnableLight(int flags, int index, Light* light) override
    {
        Record("EnableLight", flags, index, light);
    }
    void DisableLight(int index, Light* light) override { Record("DisableLight", index, light); }
    void EnableTexture2(int unit, int index, LockableEffect* e) override
    {
        Record("EnableTexture2", unit, index, e);
    }
    void EnableTexture(int unit, int index, Effect* e) override { Record("EnableTexture", unit, index, e); }
    void DisableTexture2(int unit, int index, LockableEffect* e) override
    {
        Record("DisableTexture2", unit, index, e);
    }
    void DisableTexture(int unit, int index, Effect* e) override { Record("DisableTexture", unit, index, e); }
    void SelectTextureUnit(int unit) override { Record("SelectTextureUnit", unit); }
    bool CreateRenderTarget() override
    {
        Record("CreateRenderTarget");
        return Renderer::CreateRenderTarget();
    }
    void DestroyRenderTarget() override
    {
        Record("DestroyRenderTarget");
        Renderer::DestroyRenderTarget();
    }
    void SetWorldTransformation() override { Record("SetWorldTransformation"); }
    void RestoreWorldTransformation() override { Record("RestoreWorldTransformation"); }
    void SetWorldTransformation2() override { Record("SetWorldTransformation2"); }
    void RestoreWorldTransformation2() override { Record("RestoreWorldTransformation2"); }
    void SetScreenTransformation() override { Record("SetScreenTransformation"); }
    void RestoreScreenTransformation() override { Record("RestoreScreenTransformation"); }
    void EnableVertices() override { Record("EnableVertices"); }
    void DisableVertices() override { Record("DisableVertices"); }
    void EnableNormals() override { Record("EnableNormals"); }
    void DisableNormals() override { Record("DisableNormals"); }
    void EnableColorRGBAs() override { Record("EnableColorRGBAs"); }
    void DisableColorRGBAs() override { Record("DisableColorRGBAs"); }
    void EnableColorRGBs() override { Record("EnableColorRGBs"); }
    void DisableColorRGBs() override { Record("DisableColorRGBs"); }
    void EnableUVs(Vector2fArray* uvs) override { Record("EnableUVs", uvs); }
    void DisableUVs(Vector2fArray* uvs) override { Record("DisableUVs", uvs); }
    void EnableVertexAttributes(VertexShader* s) override { Record("EnableVertexAttributes", s); }
    void DisableVertexAttributes(VertexShader* s) override { Record("DisableVertexAttributes", s); }
    void DrawElements() override { Record("DrawElements"); }
    void DrawVertexBuffer() override { Record("DrawVertexBuffer"); }
    void BeginPrimitive() override { Record("BeginPrimitive"); }
    void CreateHardwareBuffers() override { Record("CreateHardwareBuffers"); }
    void GetProgramCapability(int type, int capability, int* result) override
    {
        Record("GetProgramCapability", type, capability, result);
        // Writes a defined result, so a caller that passes an uninitialised int and reads it
        // afterwards gets 0 for any capability.
        if (result)
            *result = 0;
    }
    void EnablePixelProgram(PixelShader* s) override { Record("EnablePixelProgram", s); }
    void EnableVertexProgram(VertexShader* s) override { Record("EnableVertexProgram", s); }
    void DisablePixelProgram(PixelShader* s) override { Record("DisablePixelProgram", s); }
    void DisableVertexProgram(VertexShader* s) override { Record("DisableVertexProgram", s); }
    void GetModelMatrixConstant(int option, float* r) override
    {
        Constant("GetModelMatrixConstant", option, r);
    }
    void GetProjectionMatrixConstant(int option, float* r) override
    {
        Constant("GetProjectionMatrixConstant", option, r);
    }
    void GetModelViewMatrixConstant(int option, float* r) override
    {
        Constant("GetModelViewMatrixConstant", option, r);
    }
    void GetModelViewProjectionMatrixConstant(int option, float* r) override
    {
        Constant("GetModelViewProjectionMatrixConstant", option, r);
    }
    void DrawBumpMap() override
    {
        Record("DrawBumpMap");
        // Without the switch, or outside the drawing of a node, the call is recorded and nothing
        // else happens.
        if (!bumpMapDrawsNode || !currentNode)
            return;
        // Holds the effect while the node has none, so that it is still there to be put back after
        // the nested draw.
        Pointer<Effect> effect(currentNode->GetActiveEffect());
        currentNode->SetActiveEffect(nullptr);
        currentNode->Draw(this, false);
        // Goes through currentNode again, so the nested draw must leave that pointer at the same
        // node for the effect to return to its place.
        currentNode->SetActiveEffect(effect);
    }
    void DrawEnvironmentMap() override { Record("DrawEnvironmentMap"); }
    void DrawGlossMap() override { Record("DrawGlossMap"); }
    void DrawPlanarReflection() override { Record("DrawPlanarReflection"); }
    void DrawPlanarShadow() override { Record("DrawPlanarShadow"); }
    void DrawProjectedTexture() override { Record("DrawProjectedTexture"); }
    void DrawAlphaSpot() override { Record("DrawAlphaSpot"); }
    void DrawPointSprite() override { Record("DrawPointSprite"); }
    void DrawShadowMap() override { Record("DrawShadowMap"); }

    // The recorded names alone, in call order.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        // Cuts at the first bracket, the one Record puts after the name, so "SetSize(640,480)"
        // gives "SetSize". Brackets inside a quoted text come later and do no harm.
        for (const std::string& call : calls)
            names.push_back(call.substr(0, call.find('(')));
        return names;
    }

private:
    // A null text gives null without quotes, which keeps it apart from a text that spells null,
    // since that one is quoted.
    FM_STRING_CONCAT_BEGIN
    static std::string Text(const char* text) { return text ? "\"" + std::string(text) + "\"" : "null"; }
    FM_STRING_CONCAT_END
    static std::string Text(bool value) { return value ? "true" : "false"; }
    static std::string Text(int value) { return std::to_string(value); }
    // The %g format keeps six significant digits and drops trailing zeros: 1.0f becomes 1 and
    // 0.25f becomes 0.25. Two values that differ only beyond the sixth digit read the same.
    static std::string Text(float value)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
        return buffer;
    }
    // Takes pointers to objects of any type but char. Without it such pointers would convert to
    // bool and be recorded as true; without the constraint a plain char* would match here better
    // than the text overload and come out as an address.
    template <typename T>
    static std::string Text(T* pointer) requires(!std::is_same_v<std::remove_cv_t<T>, char>)
    {
        if (!pointer)
            return "null";
        char buffer[32];
        // The look of %p depends on the C library, so an expected line should be built with the
        // same format and not typed in by hand.
        std::snprintf(buffer, sizeof buffer, "%p", static_cast<const void*>(pointer));
        return buffer;
    }

    // Builds the line by a fold over the comma operator, which runs from left to right, so the
    // arguments keep their order. For ("SetSize", 640, 480) the line grows as "SetSize(",
    // "SetSize(640", "SetSize(640,480" and gets its closing bracket at the end. With no arguments
    // the fold does nothing and "EndScene()" remains.
    template <typename... Args>
    void Record(const char* name, Args... arguments)
    {
        std::string line = name;
        line += '(';
        // Suppresses the comma ahead of the first argument; the fold clears it once that argument
        // is written.
        bool first = true;
        ((line += (first ? "" : ","), line += Text(arguments), first = false), ...);
        line += ')';
        calls.push_back(line);
    }

    // Shared by the matrix constant getters. Only the address of the result is recorded; the
    // floats behind it are not written, so a caller sees the values it had there before.
    void Constant(const char* name, int option, float* result) { Record(name, option, result); }
};

} // namespace Fm3
