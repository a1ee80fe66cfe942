// The Direct3D 9 renderer's programs and effect passes: vertex and pixel
// programs assembled once and found through their binding afterwards, with
// their constants refreshed and set on every enable; bump and gloss maps in
// two passes; stencil-masked planar reflections and shadows; the passes
// both back ends share; and the shadow map, which this back end does not
// draw.

#include "compat/d3d9/D3dx9Shader.h"
#include "engine/effects/planar/PlanarReflectionEffect.h"
#include "engine/effects/planar/PlanarShadowEffect.h"
#include "engine/effects/texturemap/BumpMapEffect.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/math/Plane3f.h"
#include "engine/renderers/common/MeshPlane.h"
#include "engine/renderers/dx9/Dx9Renderer.h"
#include "engine/renderers/dx9/Dx9ResourceId.h"
#include "engine/scene/bounds/BoundingVolume.h"
#include "engine/scene/camera/Camera.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/geometry/Geometry.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/shader/PixelShader.h"
#include "engine/scene/shader/ShaderConstant.h"
#include "engine/scene/shader/VertexShader.h"
#include "engine/scene/state/AlphaState.h"
#include "engine/scene/state/GlobalState.h"
#include "engine/scene/texture/Texture.h"

#include <cmath>
#include <cstring>
#include <string>

namespace Fm3
{

namespace
{

// For this type and the next one EnableProgram computes nothing; the values already in the
// registers are sent as they are.
constexpr int NumericalConstant = 22;
constexpr int UserDefinedConstant = 24;
// Used as stencil read mask and write mask, so the whole reference value is compared and stored.
constexpr DWORD AllBits = 0xFFFFFFFFu;

// The plane of the mesh's world triangle 0 (PlaneOfMesh), also as D3DX
// takes it; false for a mesh without triangles or a degenerate first
// triangle.
bool PlaneOfMesh(const TriMesh* mesh, D3DXPLANE& plane, Vector3f& normal, float& constant)
{
    // This is the overload from MeshPlane.h that yields normal and constant, not a call to itself.
    if (!PlaneOfMesh(mesh, normal, constant))
        return false;
    // The constant changes sign because D3DX writes a plane as ax + by + cz + d = 0. The plane z =
    // 5 has normal (0, 0, 1) and constant 5 and becomes (0, 0, 1, -5).
    plane = D3DXPLANE{normal.x, normal.y, normal.z, -constant};
    return true;
}

} // namespace

// --- Programs -----------------------------------------------------------------

D3dUnknown* Dx9Renderer::FindProgram(Shader* shader, bool pixel)
{
    // A bound program was created earlier, so assembling happens once per shader until
    // ReleaseProgram removes the binding.
    if (RendererBinding* binding = shader->GetRendererBindings().Find(this))
        return Dx9ObjectOf<D3dUnknown>(binding->GetIdentifier());
    for (const Pointer<Shader>& failed : failedPrograms)
    {
        if (failed == shader)
            return nullptr;
    }

    const char* text = shader->GetProgramText();
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    // A shader without text passes length 0 and is expected to end in the failure branch below,
    // where the missing text is logged as the reason.
    lastResult = D3DXAssembleShader(text, text ? static_cast<UINT>(std::strlen(text)) : 0, nullptr, nullptr, 0,
                                    &code, &errors);
    D3dUnknown* object = nullptr;
    if (D3dSucceeded(lastResult) && code)
    {
        const auto* tokens = static_cast<const DWORD*>(code->GetBufferPointer());
        // Both kinds are returned as their common base, and EnableProgram casts back by the same
        // flag. A shader therefore has to be asked for with the same value of pixel each time.
        if (pixel)
        {
            IDirect3DPixelShader9* created = nullptr;
            lastResult = device->CreatePixelShader(tokens, &created);
            object = D3dSucceeded(lastResult) ? created : nullptr;
        }
        else
        {
            IDirect3DVertexShader9* created = nullptr;
            lastResult = device->CreateVertexShader(tokens, &created);
            object = D3dSucceeded(lastResult) ? created : nullptr;
        }
    }
    if (object)
    {
        // The reference from creation now belongs to the binding, and ReleaseProgram gives it
        // back. The list entry lets ReleaseAllPrograms find the shader again.
        shader->GetRendererBindings().Add(new RendererBinding(this, currentGeometry, Dx9ResourceIdOf(object)));
        loadedPrograms.Append(shader);
    }
    else
    {
        // Kept, so that the program is not assembled again at every draw.
        std::string reason = errors && errors->GetBufferPointer()
                                 ? static_cast<const char*>(errors->GetBufferPointer())
                                 : std::string(text ? "the device refused it" : "it has no text");
        // The assembler's message may end in line breaks, which would split the log entry.
        while (!reason.empty() && reason.back() == '\n')
            reason.pop_back();
        Log::Error("Dx9Renderer: %s program not created: %s", pixel ? "pixel" : "vertex", reason.c_str());
        // The list holds a Pointer, so the shader stays alive while listed and its address cannot
        // pass to another shader that would then be taken for a failed one.
        failedPrograms.emplace_back(shader);
    }
    // Both buffers are freed on success and on failure; the device does not need the tokens once
    // the program is created.
    if (code)
        code->Release();
    if (errors)
        errors->Release();
    return object;
}

// Sets the program and then its constants. If the program cannot be had, it returns before
// changing anything on the device.
void Dx9Renderer::EnableProgram(Shader* shader, bool pixel)
{
    if (!shader || !device)
        return;
    D3dUnknown* object = FindProgram(shader, pixel);
    if (!object)
        return;
    if (pixel)
        lastResult = device->SetPixelShader(static_cast<IDirect3DPixelShader9*>(object));
    else
        lastResult = device->SetVertexShader(static_cast<IDirect3DVertexShader9*>(object));

    for (int i = 0; i < shader->GetConstantCount(); ++i)
    {
        ShaderConstant* constant = shader->GetConstant(i);
        if (!constant || !constant->GetRegisterData())
            continue;
        const int type = constant->GetConstantType();
        float* data = constant->GetRegisterData();
        // Types with a source function get their registers recomputed in place, right before the
        // upload below. The range test guards the index into ConstantSources.
        if (type != NumericalConstant && type != UserDefinedConstant && type >= 0 && type < ConstantSourceCount)
            (this->*ConstantSources[type])(constant->GetOption(), data);
        const auto first = static_cast<UINT>(constant->GetFirstRegister());
        // Counted in registers of four floats, as the device calls expect: 2 registers send 8
        // floats.
        const auto count = static_cast<UINT>(constant->GetRegisterCount());
        if (pixel)
            lastResult = device->SetPixelShaderConstantF(first, data, count);
        else
            lastResult = device->SetVertexShaderConstantF(first, data, count);
    }
}

void Dx9Renderer::EnableVertexProgram(VertexShader* shader)
{
    EnableProgram(shader, false);
}

void Dx9Renderer::EnablePixelProgram(PixelShader* shader)
{
    EnableProgram(shader, true);
}

void Dx9Renderer::DisableVertexProgram(VertexShader*)
{
    // A null program hands vertex processing back to the fixed-function pipeline.
    if (device)
        lastResult = device->SetVertexShader(nullptr);
}

void Dx9Renderer::DisablePixelProgram(PixelShader*)
{
    if (device)
        lastResult = device->SetPixelShader(nullptr);
}

// Undoes whatever FindProgram left behind, be it a binding with its device object or an entry in
// the failed list. A later enable then assembles the program from scratch.
void Dx9Renderer::ReleaseProgram(Shader* program)
{
    if (!program)
        return;
    if (program->GetKind() == Shader::VertexProgram || program->GetKind() == Shader::PixelProgram)
    {
        if (RendererBinding* binding = program->GetRendererBindings().Find(this))
        {
            // Read before the binding goes, because the identifier is the one way to the object.
            auto* object = Dx9ObjectOf<D3dUnknown>(binding->GetIdentifier());
            program->GetRendererBindings().Release(this);
            if (object)
                object->Release();
        }
    }
    for (int i = 0; i < loadedPrograms.GetQuantity(); ++i)
    {
        if (loadedPrograms[i] == program)
        {
            loadedPrograms.Remove(i);
            break;
        }
    }
    for (auto failed = failedPrograms.begin(); failed != failedPrograms.end(); ++failed)
    {
        if (*failed == program)
        {
            failedPrograms.erase(failed);
            // The erase invalidates the iterator, and FindProgram adds a shader at most once, so
            // the search ends here.
            break;
        }
    }
}

void Dx9Renderer::ReleaseAllPrograms()
{
    while (loadedPrograms.GetQuantity() > 0)
    {
        const int before = loadedPrograms.GetQuantity();
        ReleaseProgram(loadedPrograms[0]);
        // ReleaseProgram normally removes the entry itself. This covers the case where it did not,
        // so the loop is sure to end.
        if (loadedPrograms.GetQuantity() == before)
            loadedPrograms.Remove(0);
    }
    // Programs that failed before get a new attempt after this.
    failedPrograms.clear();
}

// --- Helpers ------------------------------------------------------------------

void Dx9Renderer::SetStencil(DWORD function, DWORD reference, DWORD pass)
{
    // Sets the test, the reference and the operations. Enabling the stencil and setting its write
    // mask are left to the caller. Both failure cases keep the value, so a pixel changes its mark
    // only when it passes stencil and depth test.
    lastResult = device->SetRenderState(D3DRS_STENCILFUNC, function);
    lastResult = device->SetRenderState(D3DRS_STENCILREF, reference);
    lastResult = device->SetRenderState(D3DRS_STENCILMASK, AllBits);
    lastResult = device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    lastResult = device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    lastResult = device->SetRenderState(D3DRS_STENCILPASS, pass);
}

int Dx9Renderer::PlanarPlaneCount(int planes) const
{
    // Plane i is marked with i + 1 and 0 means unmarked, so a stencil range of 256 serves 255
    // planes. Planes beyond the limit are left out, and without a stencil buffer the result is 0.
    const int limit = stencilRange - 1;
    if (limit <= 0 || planes <= 0)
        return 0;
    return planes < limit ? planes : limit;
}

// --- Bump and gloss maps ------------------------------------------------------

void Dx9Renderer::DrawBumpMap()
{
    Geometry* geometry = currentGeometry;
    auto* effect = EffectAs<BumpMapEffect>(currentEffect);
    if (!geometry || !effect || !device)
        return;

    BeginGeometryPass(geometry);

    // The light vectors, as colours, dotted with the normal map.
    effect->ComputeLightVectors(geometry);
    EnableColorRGBs();
    EnableTexture(0, 1, effect);
    DrawElements();

    // The lit base texture, and the textures after the normal map,
    // multiplied into it.
    EnableLighting(7);
    Pointer<AlphaState> multiply(new AlphaState);
    multiply->blendEnabled = true;
    multiply->sourceBlend = 2;
    multiply->destinationBlend = 0;
    // Set after the first DrawElements, so that the normal-map pass is finished before the
    // blending for the second pass applies.
    SetAlphaState(multiply);
    DrawBumpBasePass(effect);
    DisableVertices();
    // The blending was set for this method alone and must not reach the next geometry.
    SetDefaultAlphaState();
    RestoreWorldTransformation();
}

void Dx9Renderer::DrawGlossMap()
{
    if (!currentGeometry || !device)
        return;

    Effect* effect = currentEffect;
    // Draws the specular light first; the arrays it reports are handed to EndGlossMap at the end.
    const DrawnArrays arrays = DrawSpecularPass(currentGeometry, effect);

    // The lit texture over it, the specular light kept where the texture's
    // alpha says.
    Pointer<AlphaState> over(new AlphaState);
    over->blendEnabled = true;
    over->sourceBlend = 1;
    over->destinationBlend = 4;
    SetAlphaState(over);
    EnableLighting(3);
    if (effect)
        EnableTexture(0, 0, effect);
    // The second pass over the same geometry. If the vertex layout is the same as in the first, a
    // kept vertex buffer is used again without refilling.
    DrawElements();

    RestoreWorldTransformation();
    EndGlossMap(effect, arrays);
}

// --- Planar reflection --------------------------------------------------------

void Dx9Renderer::DrawPlanarReflection()
{
    Node* node = currentNode;
    // The Pointer holds the effect through all passes until the last line sets it on the node
    // again.
    const Pointer<PlanarReflectionEffect> effect = TakeNodeEffect<PlanarReflectionEffect>(device != nullptr);
    if (!effect)
        return;

    lastResult = device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    // With the permission off, drawn geometry does not put its own depth state over the one the
    // passes set. The old value is restored after the loop.
    const std::uint8_t zbufferAllowed = allowState[GlobalState::ZBuffer];
    allowState[GlobalState::ZBuffer] = 0;
    // Nor is its stencil state: the passes set the stencil themselves.
    const std::uint8_t stencilAllowed = allowState[GlobalState::StencilBuffer];
    allowState[GlobalState::StencilBuffer] = 0;
    lastResult = device->SetRenderState(D3DRS_STENCILENABLE, 1);

    const int count = PlanarPlaneCount(effect->GetPlaneCount());
    for (int i = 0; i < count; ++i)
    {
        TriMesh* plane = effect->GetPlane(i);
        if (!plane)
            continue;
        // Plane 0 uses mark 1, because 0 stands for pixels without a mark.
        const auto reference = static_cast<DWORD>(i + 1);

        // Mark the visible part of the plane.
        SetStencil(D3DCMP_ALWAYS, reference, D3DSTENCILOP_REPLACE);
        // With colour and depth writes off, this draw leaves nothing but the stencil mark. The
        // depth test still applies, so hidden parts of the plane stay unmarked.
        lastResult = device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
        lastResult = device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
        DrawGeometry(plane);

        // Push the depth under the mark to the far value.
        D3DVIEWPORT9 viewport{};
        lastResult = device->GetViewport(&viewport);
        // A depth range from 1 to 1 maps whatever is drawn to the far value. Without this the
        // plane's surroundings would hide the mirrored subtree, which lies behind the plane.
        viewport.MinZ = 1.0f;
        viewport.MaxZ = 1.0f;
        lastResult = device->SetViewport(&viewport);
        lastResult = device->SetRenderState(D3DRS_STENCILENABLE, 1);
        SetStencil(D3DCMP_EQUAL, reference, D3DSTENCILOP_KEEP);
        lastResult = device->SetRenderState(D3DRS_STENCILWRITEMASK, AllBits);
        // The far value would lose an ordinary depth comparison against what is already there, so
        // the test is set to pass.
        lastResult = device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        lastResult = device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
        lastResult = device->SetRenderState(D3DRS_COLORWRITEENABLE, 15);
        DrawGeometry(plane);
        // Back to the full depth range and the usual comparison before the mirrored subtree is
        // drawn.
        viewport.MinZ = 0.0f;
        viewport.MaxZ = 1.0f;
        lastResult = device->SetViewport(&viewport);
        lastResult = device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);

        // The subtree mirrored in the plane, only what lies in front of it,
        // seen from the other side.
        D3DXPLANE mirrorPlane{};
        Vector3f normal;
        float constant = 0.0f;
        // Without a usable plane the mirror image is left out, but the plane itself is still drawn
        // below.
        if (PlaneOfMesh(plane, mirrorPlane, normal, constant))
        {
            D3DXMATRIX savedViewMatrix;
            lastResult = device->GetTransform(D3DTS_VIEW, &savedViewMatrix);
            D3DXMATRIX mirror;
            D3DXMatrixReflect(&mirror, &mirrorPlane);
            // Vectors are rows in Direct3D, so the left factor acts first: world points are
            // mirrored and then taken to view space. A mirror at z = 5 moves a point at z = 7 to z
            // = 3.
            D3DXMatrixMultiply(&view, &mirror, &savedViewMatrix);
            lastResult = device->SetTransform(D3DTS_VIEW, &view);
            DWORD clipPlanes = 0;
            lastResult = device->GetRenderState(D3DRS_CLIPPLANEENABLE, &clipPlanes);
            const float equation[4] = {mirrorPlane.a, mirrorPlane.b, mirrorPlane.c, mirrorPlane.d};
            // Points whose value in the plane equation is not negative survive. For z = 5 that
            // keeps the point at z = 7 (value 2) and cuts one at z = 4 (value -1), which would
            // otherwise show up in front of the mirror.
            lastResult = device->SetClipPlane(0, equation);
            // Bit 0 switches on clip plane 0; planes already enabled stay on.
            lastResult = device->SetRenderState(D3DRS_CLIPPLANEENABLE, clipPlanes | 1u);
            // Mirroring turns the winding of triangles around, so front and back have to swap for
            // culling.
            reverseCulling = 1;
            // Clearing the cached entry makes the next cull state go to the device even if it is
            // the same object as before. The same is needed again once the reversal ends.
            stateCache[GlobalState::Cull] = nullptr;
            lastResult = device->SetRenderState(D3DRS_STENCILENABLE, 1);
            SetStencil(D3DCMP_EQUAL, reference, D3DSTENCILOP_KEEP);
            lastResult = device->SetRenderState(D3DRS_COLORWRITEENABLE, 15);
            DrawSubtree(node, effect, false);
            reverseCulling = 0;
            stateCache[GlobalState::Cull] = nullptr;
            lastResult = device->SetRenderState(D3DRS_CLIPPLANEENABLE, clipPlanes);
            // The member and the device's transform are restored together, since both were
            // changed.
            view = savedViewMatrix;
            lastResult = device->SetTransform(D3DTS_VIEW, &view);
        }

        // The plane over its mirror image, each pixel once: its own textures
        // on the first units, the reflectance as alpha on the blend stage.
        Effect* planeEffect = plane->GetActiveEffect();
        int textures = planeEffect ? planeEffect->GetTextureCount() : 0;
        if (textures > maxTextureUnits)
            textures = maxTextureUnits;
        for (int t = 0; t < textures; ++t)
            EnableTexture(t, t, planeEffect);
        // The reflectance goes on the first stage after the textures, or shares the last texture's
        // stage if that texture's apply mode is 0 or 1. With two textures that is stage 2 or stage
        // 1.
        int stage = textures;
        if (textures > 0)
        {
            Texture* last = planeEffect->GetTexture(textures - 1);
            if (last && (last->GetApplyMode() == 0 || last->GetApplyMode() == 1))
                stage = textures - 1;
        }
        const DWORD reflectance = ChannelByte(effect->GetReflectance(i));
        // The top byte of the texture factor is alpha; the colour bytes stay 0 and are not used.
        lastResult = device->SetRenderState(D3DRS_TEXTUREFACTOR, reflectance << 24);
        const auto s = static_cast<DWORD>(stage);
        lastResult = device->SetTextureStageState(s, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        // On a shared stage the colour is the texture itself; on a stage of its own it passes on
        // the result of the stages before.
        lastResult = device->SetTextureStageState(s, D3DTSS_COLORARG1, stage < textures ? D3DTA_TEXTURE : D3DTA_CURRENT);
        lastResult = device->SetTextureStageState(s, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        lastResult = device->SetTextureStageState(s, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
        // BuildElements disables the stage after the last unit in use. Without this mark a blend
        // stage behind the textures would be switched off just before the draw.
        if (static_cast<std::size_t>(stage) < units.size())
            units[static_cast<std::size_t>(stage)].enabled = 1;
        lastResult = device->SetRenderState(D3DRS_STENCILENABLE, 1);
        lastResult = device->SetRenderState(D3DRS_COLORWRITEENABLE, 15);
        lastResult = device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        // The plane counts with 1 - alpha and the image behind it with alpha: a reflectance of
        // 0.25 gives three quarters plane and one quarter mirror image.
        lastResult = device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_INVSRCALPHA);
        lastResult = device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCALPHA);
        // Inverting the mark makes the comparison fail the next time: in eight bits, 1 becomes
        // 254, so overlapping triangles of the plane do not blend twice.
        SetStencil(D3DCMP_EQUAL, reference, D3DSTENCILOP_INVERT);
        lastResult = device->SetRenderState(D3DRS_STENCILWRITEMASK, AllBits);
        const std::uint8_t alphaAllowed = allowState[GlobalState::Alpha];
        const std::uint8_t texturesAllowed = allowTextures;
        // Keeps DrawGeometry from replacing the blending and the texture stages just set up by
        // hand.
        allowState[GlobalState::Alpha] = 0;
        allowTextures = 0;
        DrawGeometry(plane);
        allowState[GlobalState::Alpha] = alphaAllowed;
        allowTextures = texturesAllowed;
        for (int t = 0; t < textures; ++t)
            DisableTexture(t, t, planeEffect);
        // Takes the hand-made mark back, so that later draws do not count the stage as in use.
        if (static_cast<std::size_t>(stage) < units.size())
            units[static_cast<std::size_t>(stage)].enabled = 0;
        lastResult = device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    }

    lastResult = device->SetRenderState(D3DRS_STENCILENABLE, 0);
    // The permissions come back before the subtree's normal draw, which needs its own depth and
    // stencil states.
    allowState[GlobalState::ZBuffer] = zbufferAllowed;
    allowState[GlobalState::StencilBuffer] = stencilAllowed;
    lastResult = device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    // What the passes set behind the state cache goes out again.
    stateCache[GlobalState::Alpha] = nullptr;
    stateCache[GlobalState::ZBuffer] = nullptr;
    stateCache[GlobalState::StencilBuffer] = nullptr;
    // The unmirrored subtree comes last, after the planes have been blended over their mirror
    // images.
    DrawSubtree(node, effect, true);
    node->SetActiveEffect(effect);
}

// --- Planar shadow ------------------------------------------------------------

void Dx9Renderer::DrawPlanarShadow()
{
    Node* node = currentNode;
    const Pointer<PlanarShadowEffect> effect = TakeNodeEffect<PlanarShadowEffect>(device != nullptr);
    if (!effect)
        return;
    // The subtree is drawn first so that its depth is in place: the planes are then marked only
    // where the subtree does not hide them.
    DrawSubtree(node, effect, true);

    const int count = PlanarPlaneCount(effect->GetPlaneCount());
    const std::uint8_t zbufferAllowed = allowState[GlobalState::ZBuffer];
    // The passes set the stencil themselves.
    const std::uint8_t stencilAllowed = allowState[GlobalState::StencilBuffer];
    allowState[GlobalState::StencilBuffer] = 0;
    for (int i = 0; i < count; ++i)
    {
        TriMesh* plane = effect->GetPlane(i);
        if (!plane)
            continue;
        const auto reference = static_cast<DWORD>(i + 1);

        // Mark the visible part of the plane.
        lastResult = device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        lastResult = device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
        // Keeps the plane's own depth state from replacing the comparison and depth writes set
        // above.
        allowState[GlobalState::ZBuffer] = 0;
        lastResult = device->SetRenderState(D3DRS_STENCILENABLE, 1);
        SetStencil(D3DCMP_ALWAYS, reference, D3DSTENCILOP_REPLACE);
        lastResult = device->SetRenderState(D3DRS_STENCILWRITEMASK, AllBits);
        // Colour writes are not switched off here, so this draw also puts the plane itself on the
        // screen.
        DrawGeometry(plane);
        // Stencil and depth permission are put back before the checks below, each of which may go
        // on to the next plane.
        lastResult = device->SetRenderState(D3DRS_STENCILENABLE, 0);
        // Flattened geometry lies in the plane itself, where a depth comparison would be decided
        // by rounding.
        lastResult = device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        allowState[GlobalState::ZBuffer] = zbufferAllowed;

        // A subtree wholly behind the plane casts nothing on it, nor does
        // an ambient light.
        D3DXPLANE shadowPlane{};
        Vector3f normal;
        float constant = 0.0f;
        // The plane is already drawn at this point; it just gets no shadow.
        if (!PlaneOfMesh(plane, shadowPlane, normal, constant))
            continue;
        const BoundingVolume* bound = node->GetWorldBound();
        if (bound && bound->WhichSide(Plane3f(normal, constant)) < 0)
            continue;
        Light* light = effect->GetProjector(i);
        if (!light || light->GetLightType() == Light::Ambient)
            continue;
        D3DXVECTOR4 lightVector{};
        if (light->GetLightType() == Light::Directional)
        {
            // Column 0 of the light's rotation is its direction. D3DXMatrixShadow takes a vector
            // towards the light, hence the minus signs, and w = 0 for parallel light. A light
            // shining along (0, 0, -1) gives (0, 0, 1, 0).
            const Vector3f d = light->world.GetRotate().GetColumn(0);
            lightVector = D3DXVECTOR4{-d.x, -d.y, -d.z, 0.0f};
        }
        else
        {
            const Vector3f p = light->world.GetTranslate();
            // With w = 1 the vector is a position, and the shadow spreads out from that point.
            lightVector = D3DXVECTOR4{p.x, p.y, p.z, 1.0f};
        }

        D3DXMATRIX savedViewMatrix;
        lastResult = device->GetTransform(D3DTS_VIEW, &savedViewMatrix);
        D3DXMATRIX flatten;
        D3DXMatrixShadow(&flatten, &lightVector, &shadowPlane);
        // The left factor acts first: world points are flattened onto the plane and then taken to
        // view space.
        D3DXMatrixMultiply(&view, &flatten, &savedViewMatrix);
        lastResult = device->SetTransform(D3DTS_VIEW, &view);

        lastResult = device->SetRenderState(D3DRS_TEXTUREFACTOR, PackColour(effect->GetShadowColor(i)));
        // Colour and alpha both come from the texture factor, so the shapes appear in the plain
        // shadow colour whatever their own textures are.
        lastResult = device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        lastResult = device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        lastResult = device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
        lastResult = device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
        // Ends the cascade after stage 0, so nothing is mixed into the shadow colour.
        lastResult = device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        // Marks unit 0 as in use; otherwise BuildElements could find no unit in use and disable
        // stage 0, where the shadow colour is set up.
        if (!units.empty())
            units[0].enabled = 1;
        lastResult = device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        // The shadow colour's alpha is the strength of the shadow: 0.5 mixes it half and half with
        // the plane.
        lastResult = device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        lastResult = device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        lastResult = device->SetRenderState(D3DRS_STENCILENABLE, 1);
        // A pixel that took the shadow loses the mark: darkened once.
        SetStencil(D3DCMP_EQUAL, reference, D3DSTENCILOP_ZERO);
        lastResult = device->SetRenderState(D3DRS_STENCILWRITEMASK, AllBits);

        DrawSubtreeShapes(node, effect);

        if (!units.empty())
            units[0].enabled = 0;
        lastResult = device->SetRenderState(D3DRS_STENCILENABLE, 0);
        lastResult = device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        // Restored for each plane, since the next one reads the device's view matrix as its
        // starting point.
        view = savedViewMatrix;
        lastResult = device->SetTransform(D3DTS_VIEW, &view);
    }
    allowState[GlobalState::StencilBuffer] = stencilAllowed;
    // Blending, depth and stencil were set directly on the device, so the cached states no longer
    // describe it and are cleared.
    stateCache[GlobalState::Alpha] = nullptr;
    stateCache[GlobalState::ZBuffer] = nullptr;
    stateCache[GlobalState::StencilBuffer] = nullptr;
    // Gives the node back the effect that was taken at the start.
    node->SetActiveEffect(effect);
}

// --- Shadow map ---------------------------------------------------------------

void Dx9Renderer::DrawShadowMap()
{
    Node* node = currentNode;
    if (!node)
        return;
    // Keeps the active effect alive while the node lets go of its effects.
    Pointer<Effect> held(node->GetActiveEffect());
    node->RemoveAllEffects();
    node->SetActiveEffect(nullptr);
    // The node ends up with the effect active that was active before, even if it was null; nothing
    // is drawn on the way.
    node->SetActiveEffect(held);
    currentShadowMapEffect = nullptr;
}

} // namespace Fm3
