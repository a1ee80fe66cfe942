/*
 * Stands in for a graphics device: queries get fixed answers and drawing, state and resource calls
 * do nothing, so the base class can run its draw path unchanged. The base class still holds the
 * working state, such as size, camera and allow bytes, and the empty bodies leave it alone. What
 * needs care is lifetime: the constructor hands the texture manager its renderer, and the
 * destructor unbinds the textures and deletes the manager while the base part still exists.
 */
#include "engine/scene/render/NullRenderer.h"

#include "engine/scene/texture/TextureManager.h"

namespace Fm3
{

namespace
{

// 32-bit colour, 32-bit depth, 8-bit stencil, double-buffered, no
// multisampling.
RendererSettings NullSettings()
{
    // Entries 0 to 4 are written here; entry 5, which CreateRenderTarget in the base class also
    // fills, stays as RendererSettings constructs it.
    RendererSettings settings;
    settings.value[0] = 0;
    settings.value[1] = 3;
    settings.value[2] = 1;
    settings.value[3] = 1;
    settings.value[4] = 0;
    return settings;
}

} // namespace

// The base constructor runs first with a size of 0 by 0 and sets textureManager to null, so the
// manager can only be stored in this body.
NullRenderer::NullRenderer(TextureManager* manager) : Renderer(NullSettings(), 0, 0)
{
    CurrentRendererKind = 2;
    textureManager = manager;
    // Initialize receives a renderer whose base part is complete and whose GetTextureManager
    // already returns this manager.
    if (textureManager)
        textureManager->Initialize(this);
}

NullRenderer::~NullRenderer()
{
    // The scenes usually outlive the renderer: a texture still bound here
    // must lose its binding, or its destructor would reach for this
    // renderer's manager after both are gone.
    if (textureManager)
    {
        // A slot may be empty or have no texture, hence both tests; the count is read again on
        // every pass.
        for (int i = 0; i < textureManager->GetEntrySlotCount(); ++i)
        {
            TextureManager::Entry* entry = textureManager->GetEntry(i);
            if (entry && entry->texture)
                textureManager->Release(entry->texture);
        }
    }
    // The base destructor does not delete the manager, so it has to go here, after the loop that
    // still needs its entries.
    delete textureManager;
    textureManager = nullptr;
}

int NullRenderer::GetCapabilityLevel()
{
    return 3;
}

bool NullRenderer::SupportsEffect(Effect*)
{
    return true;
}

// Does not follow deviceReady, which the base constructor sets to 0 and this class never raises.
bool NullRenderer::CanRender()
{
    return true;
}

void NullRenderer::ClearBackBuffer(int, int, int, int)
{
}
void NullRenderer::ClearBackBuffer()
{
}
void NullRenderer::ClearZBuffer(int, int, int, int)
{
}
void NullRenderer::ClearZBuffer()
{
}
void NullRenderer::ClearStencilBuffer(int, int, int, int)
{
}
void NullRenderer::ClearStencilBuffer()
{
}
void NullRenderer::ClearBuffers(int, int, int, int)
{
}
void NullRenderer::ClearBuffers()
{
}
void NullRenderer::DisplayBackBuffer()
{
}
// A caller that reads the pixels afterwards must have filled the buffer itself.
void NullRenderer::ReadBackBuffer(unsigned char*, int, int, int, int)
{
}
void NullRenderer::DrawImage(const unsigned char*)
{
}
void NullRenderer::DrawText(int, int, const ColorRGBA&, const char*)
{
}

// Every call gives the same number, so fonts cannot be told apart by it.
int NullRenderer::LoadFont(const char*, int, bool, bool)
{
    return 0;
}

void NullRenderer::UnloadFont(int)
{
}

// Accepts any number but leaves currentFont alone, so GetCurrentFont keeps the 0 from the base
// constructor.
bool NullRenderer::SelectFont(int)
{
    return true;
}

RendererResourceId NullRenderer::LoadTexture(Texture*, Image*, int)
{
    return RendererResourceId();
}

RendererResourceId NullRenderer::LoadDepthTexture(DepthTexture*)
{
    return RendererResourceId();
}

void NullRenderer::ReleaseTexture(RendererResourceId*)
{
}
void NullRenderer::ReleaseVector4fArray(Vector4fArray*)
{
}
void NullRenderer::ReleaseVector3fArray(Vector3fArray*)
{
}
void NullRenderer::ReleaseVector2fArray(Vector2fArray*)
{
}
void NullRenderer::ReleaseIntArray(IntArray*)
{
}
void NullRenderer::ReleaseColorRGBArray(ColorRGBArray*)
{
}
void NullRenderer::ReleaseColorRGBAArray(ColorRGBAArray*)
{
}
void NullRenderer::ReleaseProgram(Shader*)
{
}
// The state setters keep no record; the stateCache of the base class is what remembers the state
// passed last.
void NullRenderer::SetAlphaState(AlphaState*)
{
}
void NullRenderer::SetCullState(CullState*)
{
}
void NullRenderer::SetDitherState(DitherState*)
{
}
void NullRenderer::SetFogState(FogState*)
{
}
void NullRenderer::SetMaterialState(MaterialState*)
{
}
void NullRenderer::SetShadeState(ShadeState*)
{
}
void NullRenderer::SetWireframeState(WireframeState*)
{
}
void NullRenderer::SetZBufferState(ZBufferState*)
{
}
void NullRenderer::SetStencilBufferState(StencilBufferState*)
{
}
void NullRenderer::SetColorState(ColorState*)
{
}
void NullRenderer::EnableLighting(int)
{
}
void NullRenderer::EnableLighting2(int)
{
}
void NullRenderer::DisableLighting()
{
}
void NullRenderer::DisableLighting2()
{
}
void NullRenderer::EnableLight(int, int, Light*)
{
}
void NullRenderer::DisableLight(int, Light*)
{
}
void NullRenderer::EnableTexture2(int, int, LockableEffect*)
{
}
void NullRenderer::EnableTexture(int, int, Effect*)
{
}
void NullRenderer::DisableTexture2(int, int, LockableEffect*)
{
}
void NullRenderer::DisableTexture(int, int, Effect*)
{
}
void NullRenderer::SelectTextureUnit(int)
{
}
void NullRenderer::SetWorldTransformation()
{
}
void NullRenderer::RestoreWorldTransformation()
{
}
void NullRenderer::SetWorldTransformation2()
{
}
void NullRenderer::RestoreWorldTransformation2()
{
}
void NullRenderer::SetScreenTransformation()
{
}
void NullRenderer::RestoreScreenTransformation()
{
}
void NullRenderer::EnableVertices()
{
}
void NullRenderer::DisableVertices()
{
}
void NullRenderer::EnableNormals()
{
}
void NullRenderer::DisableNormals()
{
}
void NullRenderer::EnableColorRGBAs()
{
}
void NullRenderer::DisableColorRGBAs()
{
}
void NullRenderer::EnableColorRGBs()
{
}
void NullRenderer::DisableColorRGBs()
{
}
void NullRenderer::EnableUVs(Vector2fArray*)
{
}
void NullRenderer::DisableUVs(Vector2fArray*)
{
}
void NullRenderer::EnableVertexAttributes(VertexShader*)
{
}
void NullRenderer::DisableVertexAttributes(VertexShader*)
{
}
void NullRenderer::DrawElements()
{
}
void NullRenderer::DrawVertexBuffer()
{
}
void NullRenderer::BeginPrimitive()
{
}
void NullRenderer::CreateHardwareBuffers()
{
}
// The caller must set the result beforehand if it reads it after the call.
void NullRenderer::GetProgramCapability(int, int, int*)
{
}
void NullRenderer::EnablePixelProgram(PixelShader*)
{
}
void NullRenderer::EnableVertexProgram(VertexShader*)
{
}
void NullRenderer::DisablePixelProgram(PixelShader*)
{
}
void NullRenderer::DisableVertexProgram(VertexShader*)
{
}
// As with the capability query, the floats the caller passes in are what it gets back.
void NullRenderer::GetModelMatrixConstant(int, float*)
{
}
void NullRenderer::GetProjectionMatrixConstant(int, float*)
{
}
void NullRenderer::GetModelViewMatrixConstant(int, float*)
{
}
void NullRenderer::GetModelViewProjectionMatrixConstant(int, float*)
{
}
void NullRenderer::DrawBumpMap()
{
}
void NullRenderer::DrawEnvironmentMap()
{
}
void NullRenderer::DrawGlossMap()
{
}
void NullRenderer::DrawPlanarReflection()
{
}
void NullRenderer::DrawPlanarShadow()
{
}
void NullRenderer::DrawProjectedTexture()
{
}
void NullRenderer::DrawAlphaSpot()
{
}
void NullRenderer::DrawPointSprite()
{
}
void NullRenderer::DrawShadowMap()
{
}

} // namespace Fm3
