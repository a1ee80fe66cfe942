// The OpenGL renderer's effect passes: bump and gloss maps in two passes,
// the subtree effects, stencil-masked planar reflections and shadows, and
// the shadow map drawn into a texture through a framebuffer object.

#include "engine/effects/ShadowMapEffect.h"
#include "engine/effects/planar/PlanarReflectionEffect.h"
#include "engine/effects/planar/PlanarShadowEffect.h"
#include "engine/effects/texturemap/BumpMapEffect.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/math/Plane3f.h"
#include "engine/renderers/common/MeshPlane.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "engine/renderers/opengl/GlPassMatrices.h"
#include "engine/renderers/opengl/OpenGLRenderer.h"
#include "engine/scene/bounds/BoundingVolume.h"
#include "engine/scene/buffers/ColorRGBArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/Camera.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/camera/ParallelCamera.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/geometry/Geometry.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/state/AlphaState.h"
#include "engine/scene/state/FogState.h"
#include "engine/scene/state/GlobalState.h"
#include "engine/scene/texture/Texture.h"
#include "engine/scene/texture/TextureManager.h"

#include <cfloat>

namespace Fm3
{

namespace
{

constexpr GLuint AllBits = ~0u;

// The shadow camera's frustum sides and far plane: what lies beyond gets no
// shadow, so the map's texels go to what is near the viewer.
constexpr float ShadowSide = 0.55f;
constexpr float ShadowFar = 50.0f;

void ColorMask(GLboolean on)
{
    glColorMask(on, on, on, on);
}

// The objects the shadow map falls on.
const char* const ShadowReceivers[] = {"trackShape", "worldShape"};

} // namespace

// --- Helpers ------------------------------------------------------------------

void OpenGLRenderer::ForgetState(int kind)
{
    if (kind >= 0 && kind < StateKindCount)
        stateCache[kind] = nullptr;
}

void OpenGLRenderer::SetReverseCull(bool reverse)
{
    reverseCulling = reverse ? 1 : 0;
    ForgetState(GlobalState::Cull);
}

// --- Bump and gloss maps ------------------------------------------------------

void OpenGLRenderer::DrawBumpMap()
{
    Geometry* geometry = currentGeometry;
    auto* effect = EffectAs<BumpMapEffect>(currentEffect);
    if (!geometry || !effect)
        return;

    BeginGeometryPass(geometry);

    // Light vectors dotted with the normal map. An array held in a buffer
    // object is dropped first, so that the new vectors are uploaded.
    ColorRGBArray* vectors = effect->GetColorRGBs();
    if (vectors && vectors->GetUsage() == 2)
        ReleaseColorRGBArray(vectors);
    effect->ComputeLightVectors(geometry);
    EnableColorRGBs();
    EnableTexture(0, 1, effect);
    DrawElements();

    // The lit base texture (and the textures after the normal map)
    // multiplied into it.
    EnableLighting(7);
    glEnable(GL_BLEND);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    DrawBumpBasePass(effect);
    SetDefaultAlphaState();
    DisableVertices();
    RestoreWorldTransformation();
    glGetError();
}

void OpenGLRenderer::DrawGlossMap()
{
    Geometry* geometry = currentGeometry;
    Effect* effect = currentEffect;
    if (!geometry)
        return;

    const DrawnArrays arrays = DrawSpecularPass(geometry, effect);
    RestoreWorldTransformation();

    // The lit texture over it: the specular light kept where the texture's
    // alpha says.
    if (allowGlobalStates)
        SetGlobalStates(geometry->GetStateSlots());
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_SRC_ALPHA);
    EnableLighting(3);
    if (effect)
        EnableTexture(0, 0, effect);
    SetWorldTransformation();
    DrawElements();
    RestoreWorldTransformation();

    EndGlossMap(effect, arrays);
    glGetError();
}

// --- Planar reflection --------------------------------------------------------

void OpenGLRenderer::DrawPlanarReflection()
{
    Node* node = currentNode;
    const Pointer<PlanarReflectionEffect> effect = TakeNodeEffect<PlanarReflectionEffect>();
    if (!effect)
        return;

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    // The passes set depth and stencil themselves.
    const std::uint8_t zbufferAllowed = allowState[GlobalState::ZBuffer];
    const std::uint8_t stencilAllowed = allowState[GlobalState::StencilBuffer];
    allowState[GlobalState::ZBuffer] = 0;
    allowState[GlobalState::StencilBuffer] = 0;
    glEnable(GL_STENCIL_TEST);

    const int limit = stencilRange - 1;
    const int count = effect->GetPlaneCount() < limit ? effect->GetPlaneCount() : limit;
    for (int i = 1; i <= count; ++i)
    {
        TriMesh* plane = effect->GetPlane(i - 1);
        if (!plane)
            continue;
        const auto reference = static_cast<GLint>(i);

        // Mark the visible part of the plane.
        glStencilFunc(GL_ALWAYS, reference, AllBits);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        glStencilMask(AllBits);
        ColorMask(GL_FALSE);
        glDepthMask(GL_FALSE);
        DrawGeometry(plane);

        // Push the depth under the mark to the far value.
        glDepthRange(1.0, 1.0);
        glDepthFunc(GL_ALWAYS);
        glStencilFunc(GL_EQUAL, reference, AllBits);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        glStencilMask(AllBits);
        ColorMask(GL_TRUE);
        glDepthMask(GL_TRUE);
        DrawGeometry(plane);
        glDepthFunc(GL_LESS);
        glDepthRange(0.0, 1.0);

        // The subtree mirrored in the plane, only what lies in front of it,
        // seen from the other side.
        Vector3f normal;
        float constant = 0.0f;
        if (PlaneOfMesh(plane, normal, constant))
        {
            GLfloat mirror[16];
            GlPassMatrices::Reflection(normal, constant, mirror);
            glMatrixMode(GL_MODELVIEW);
            glPushMatrix();
            glMultMatrixf(mirror);
            const GLdouble equation[4] = {normal.x, normal.y, normal.z, -constant};
            glClipPlane(GL_CLIP_PLANE0, equation);
            glEnable(GL_CLIP_PLANE0);
            SetReverseCull(true);
            glStencilFunc(GL_EQUAL, reference, AllBits);
            glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
            DrawSubtree(node, effect, false);
            SetReverseCull(false);
            glDisable(GL_CLIP_PLANE0);
            glMatrixMode(GL_MODELVIEW);
            glPopMatrix();
        }

        // The plane over its mirror image; each pixel once.
        glEnable(GL_BLEND);
        if (Gl::glBlendColor)
            Gl::glBlendColor(0.0f, 0.0f, 0.0f, effect->GetReflectance(i - 1));
        else if (Gl::glBlendColorEXT)
            Gl::glBlendColorEXT(0.0f, 0.0f, 0.0f, effect->GetReflectance(i - 1));
        glBlendFunc(GL_ONE_MINUS_CONSTANT_ALPHA, GL_CONSTANT_ALPHA);
        glStencilFunc(GL_EQUAL, reference, AllBits);
        glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
        ColorMask(GL_TRUE);
        const std::uint8_t alphaAllowed = allowState[GlobalState::Alpha];
        allowState[GlobalState::Alpha] = 0;
        DrawGeometry(plane);
        allowState[GlobalState::Alpha] = alphaAllowed;
        glDisable(GL_BLEND);
    }

    glDisable(GL_STENCIL_TEST);
    allowState[GlobalState::ZBuffer] = zbufferAllowed;
    allowState[GlobalState::StencilBuffer] = stencilAllowed;
    glDisable(GL_DEPTH_TEST);
    // What the passes set behind the state cache goes out again.
    ForgetState(GlobalState::Alpha);
    ForgetState(GlobalState::ZBuffer);
    ForgetState(GlobalState::StencilBuffer);
    DrawSubtree(node, effect, true);
    node->SetActiveEffect(effect);
    glGetError();
}

// --- Planar shadow ------------------------------------------------------------

void OpenGLRenderer::DrawPlanarShadow()
{
    Node* node = currentNode;
    const Pointer<PlanarShadowEffect> effect = TakeNodeEffect<PlanarShadowEffect>();
    if (!effect)
        return;
    DrawSubtree(node, effect, true);

    const std::uint8_t zbufferAllowed = allowState[GlobalState::ZBuffer];
    const std::uint8_t stencilAllowed = allowState[GlobalState::StencilBuffer];
    allowState[GlobalState::StencilBuffer] = 0;
    const int limit = stencilRange - 1;
    const int count = effect->GetPlaneCount() < limit ? effect->GetPlaneCount() : limit;
    for (int i = 0; i < count; ++i)
    {
        TriMesh* plane = effect->GetPlane(i);
        if (!plane)
            continue;
        const auto reference = static_cast<GLint>(i + 1);

        // Mark the visible part of the plane.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        allowState[GlobalState::ZBuffer] = 0;
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, reference, AllBits);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        glStencilMask(AllBits);
        DrawGeometry(plane);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_DEPTH_TEST);
        allowState[GlobalState::ZBuffer] = zbufferAllowed;

        Vector3f normal;
        float constant = 0.0f;
        if (!PlaneOfMesh(plane, normal, constant))
            continue;
        // A subtree wholly behind the plane casts nothing on it.
        const BoundingVolume* bound = node->GetWorldBound();
        if (bound && bound->WhichSide(Plane3f(normal, constant)) < 0)
            continue;
        GLfloat projection[16];
        if (!GlPassMatrices::PlanarShadow(normal, constant, effect->GetProjector(i), projection))
            continue;

        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glMultMatrixf(projection);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        GLfloat savedColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        glGetFloatv(GL_CURRENT_COLOR, savedColor);
        const ColorRGBA shadow = effect->GetShadowColor(i);
        glColor4f(shadow.r, shadow.g, shadow.b, shadow.a);
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_EQUAL, reference, AllBits);
        // A pixel that took the shadow leaves the mark: darkened once.
        glStencilOp(GL_KEEP, GL_KEEP, GL_ZERO);

        DrawSubtreeShapes(node, effect);

        glDisable(GL_STENCIL_TEST);
        glColor4fv(savedColor);
        glDisable(GL_BLEND);
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }
    allowState[GlobalState::ZBuffer] = zbufferAllowed;
    allowState[GlobalState::StencilBuffer] = stencilAllowed;
    ForgetState(GlobalState::Alpha);
    ForgetState(GlobalState::ZBuffer);
    ForgetState(GlobalState::StencilBuffer);
    node->SetActiveEffect(effect);
    glGetError();
}

// --- Shadow map ---------------------------------------------------------------

void OpenGLRenderer::DrawShadowMap()
{
    Node* node = currentNode;
    auto* effect = EffectAs<ShadowMapEffect>(currentNodeEffect);
    if (!node || !effect)
    {
        if (currentGeometry)
            DrawPrimitive();
        return;
    }
    Pointer<Effect> held(effect);
    node->RemoveAllEffects();
    node->SetActiveEffect(nullptr);
    currentShadowMapEffect = effect;
    drawFilter = effect;

    DrawShadowMapPasses(node, effect);

    node->SetActiveEffect(held);
    drawFilter = nullptr;
    currentShadowMapEffect = nullptr;
    glGetError();
}

void OpenGLRenderer::DrawShadowMapPasses(Node* node, ShadowMapEffect* effect)
{
    Pointer<Texture> map = effect->GetShadowTexture();
    Camera* viewer = camera;
    Light* light = effect->GetLight();
    GLuint mapName = 0;
    if (map && textureManager)
        textureManager->GetResourceId(map, 4, &mapName);
    // Without a map, a light, a camera or framebuffer objects the subtree is
    // drawn without shadows.
    if (!map || !viewer || !light || mapName == 0 || !Gl::glGenFramebuffersEXT || !Gl::glBindFramebufferEXT ||
        !Gl::glFramebufferTexture2DEXT)
    {
        effect->SetPassState(ShadowMapEffect::MapComplete);
        DrawSubtree(node, effect, true);
        return;
    }

    // The light's axes: its direction, up and right.
    const Matrix3f& lightRotation = light->local.GetRotate();
    const Vector3f direction = lightRotation.GetColumn(0);
    const Vector3f up = lightRotation.GetColumn(1);
    const Vector3f right = lightRotation.GetColumn(2);

    // The viewer's frustum narrowed to what gets shadows.
    float rMin = 0.0f, rMax = 0.0f, uMin = 0.0f, uMax = 0.0f, dMin = 0.0f, dMax = 0.0f;
    viewer->GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
    const float shadowFar = dMax < ShadowFar ? dMax : ShadowFar;
    viewer->SetFrustum(rMin > -ShadowSide ? rMin : -ShadowSide, rMax < ShadowSide ? rMax : ShadowSide, uMin,
                       uMax, dMin, shadowFar);
    const float half = (dMin + shadowFar) * 0.5f;
    const float side = 2.0f * half;
    const float distance = 3.0f * half;

    Camera* lightCamera = effect->GetLightCamera();
    if (!lightCamera)
    {
        lightCamera = new ParallelCamera;
        effect->SetLightCamera(lightCamera);
    }
    Pointer<Camera> keptCamera(lightCamera);
    const Vector3f location = viewer->GetLocation();
    lightCamera->SetAxes(right, up, direction);
    lightCamera->SetLocation(Vector3f(location.x - distance * direction.x,
                                      location.y - distance * direction.y,
                                      location.z - distance * direction.z));
    lightCamera->SetFrustum(-side, side, -side, side, distance - side, distance + side);
    const int mapWidth = map->GetRenderTargetWidth();
    const int mapHeight = map->GetRenderTargetHeight();
    lightCamera->SetViewport(
        0.0f, width > 0 ? static_cast<float>(mapWidth) / static_cast<float>(width) : 1.0f,
        height > 0 ? static_cast<float>(mapHeight) / static_cast<float>(height) : 1.0f, 0.0f);
    lightCamera->UpdateTransformsAndBounds(-DBL_MAX, true);

    // The points the map must hold and the light matrices that fit them.
    ApplyCamera();
    GLfloat viewMatrix[16];
    GLfloat projectionMatrix[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, viewMatrix);
    glGetFloatv(GL_PROJECTION_MATRIX, projectionMatrix);
    GLfloat eye[16];
    GlPassMatrices::Multiply(projectionMatrix, viewMatrix, eye);
    GLfloat inverseEye[16];
    const bool invertible = GlPassMatrices::Invert(eye, inverseEye);
    GLfloat lightView[16];
    GLfloat lightProjection[16];
    bool fitted = false;
    if (invertible)
    {
        Pointer<Vector3fArray> points;
        ShadowMapEffect::ComputeFocusedBody(inverseEye, direction, node->GetWorldBound(), points);
        fitted = ShadowMapEffect::ComputeLightSpaceMatrices(points, location, viewer->GetDirection(),
                                                            direction, lightView, lightProjection);
    }
    viewer->SetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
    if (!fitted)
    {
        // Nothing to fit: no shadows this frame rather than a stale map.
        ApplyCamera();
        effect->SetPassState(ShadowMapEffect::MapComplete);
        DrawSubtree(node, effect, true);
        return;
    }

    // The map's framebuffer, made on the first pass and kept by the effect.
    // The framebuffer drawn into before (an off-screen target's) comes back
    // afterwards.
    GLint previousFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previousFramebuffer);
    auto framebuffer = static_cast<GLuint>(effect->GetRenderTargetId());
    if (framebuffer == 0)
    {
        Gl::glGenFramebuffersEXT(1, &framebuffer);
        effect->SetRenderTargetId(static_cast<std::int32_t>(framebuffer));
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    Gl::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    Gl::glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, mapName, 0);
    if (Gl::glCheckFramebufferStatusEXT)
        Gl::glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);

    // The casters from the light.
    node->AttachChild(lightCamera);
    camera = lightCamera;
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(lightProjection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(lightView);
    glViewport(0, 0, mapWidth, mapHeight);
    GLfloat mapView[16];
    GLfloat mapProjection[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mapView);
    glGetFloatv(GL_PROJECTION_MATRIX, mapProjection);
    effect->SetPassState(ShadowMapEffect::CastingPass);

    const std::uint8_t lighting = allowLighting;
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    allowLighting = 0;
    auto* fog = static_cast<FogState*>(node->GetGlobalState(GlobalState::Fog));
    const bool fogWasOn = fog && fog->enabled;
    if (fogWasOn)
        fog->enabled = false;
    if (fog)
        SetFogState(fog);

    DrawSubtree(node, effect, true);

    if (fogWasOn)
        fog->enabled = true;
    allowLighting = lighting;

    Gl::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(previousFramebuffer));
    node->DetachChild(lightCamera);
    camera = viewer;
    ApplyCamera();
    glGetFloatv(GL_MODELVIEW_MATRIX, effect->GetEyeViewMatrix());
    glClearColor(backgroundColor.r, backgroundColor.g, backgroundColor.b, 1.0f);
    GlPassMatrices::ShadowTexture(mapProjection, mapView, effect->GetShadowTextureMatrix());
    if (fog)
        SetFogState(fog);
    effect->SetPassState(ShadowMapEffect::MapComplete);

    // The receivers take the map as one more texture for the final draw.
    Effect* receivers[2] = {};
    int positions[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        Object* found = node->FindObjectNamed(String(ShadowReceivers[i]));
        if (!found || !found->IsKindOf(Spatial::ClassType()))
            continue;
        Effect* first = static_cast<Spatial*>(found)->GetEffect(0);
        if (!first)
            continue;
        receivers[i] = first;
        positions[i] = first->GetTextureCount();
        first->AppendTexture(map);
    }

    DrawSubtree(node, effect, true);

    // Taken out again last appended first, so that one effect found under
    // both names loses both entries.
    for (int i = 1; i >= 0; --i)
    {
        if (receivers[i])
            receivers[i]->RemoveTexture(positions[i]);
    }
}

} // namespace Fm3
