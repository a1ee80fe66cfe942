/*
 * Each draw is turned into a snapshot that a test can examine after the frame is over.
 * DrawElements gathers the snapshot from the renderer's own fields and from OpenGL queries, stores
 * it, and then lets the real draw run. The overrides for textures, lighting and alpha state
 * instead append a line of text to a separate log before passing the call on. Both lists grow in
 * call order until Clear empties them, but nothing links an entry in one to an entry in the other.
 * The queries need the renderer's context to be current.
 */
#pragma once

// An OpenGL renderer on a real context that draws as usual and records, at
// every DrawElements, the geometry drawn and the OpenGL state it was drawn
// with, and the texture and lighting calls of the draw path. The effect
// passes are checked through it: what reached OpenGL, not which calls made
// it so.

#include "TestGlRenderer.h"

#include "engine/effects/ShadowMapEffect.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/geometry/Geometry.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <string>
#include <vector>

namespace FmTest
{

// The state in force just before one draw. The effect and texture pointers are plain and keep
// nothing alive, so they should be compared or followed only while the scene still exists.
struct DrawRecord
{
    std::string name;
    Fm3::Effect* effect = nullptr;
    int effectTextures = 0;
    // The texture at the highest index of the effect, or null when it has none.
    Fm3::Texture* lastTexture = nullptr;
    std::array<GLfloat, 16> modelView{};
    std::array<GLfloat, 16> projection{};
    bool reverseCull = false;
    bool stencilTest = false;
    GLint stencilFunc = 0;
    GLint stencilRef = 0;
    GLint stencilPass = 0;
    bool blend = false;
    GLint blendSource = 0;
    GLint blendDestination = 0;
    std::array<GLfloat, 4> blendColor{};
    std::array<GLboolean, 4> colorMask{};
    bool depthTest = false;
    GLint depthFunc = 0;
    std::array<GLfloat, 2> depthRange{};
    bool clipPlane = false;
    bool fog = false;
    bool lighting = false;
    GLint framebuffer = 0;
    std::array<GLint, 4> viewport{};
    std::array<GLfloat, 4> currentColor{};
    // Units 0 and 1: enabled, bound texture, environment colour.
    std::array<bool, 2> unitEnabled{};
    // These are OpenGL texture names as bound at the draw, with 0 for the default texture.
    std::array<GLint, 2> unitTexture{};
    GLfloat unit0Color[4] = {};
    // The shadow map's pass state while it is drawn, else -1.
    int shadowPass = -1;
    std::uint8_t allowTextures = 0;
    std::uint8_t allowLighting = 0;
};

class RecordingGlRenderer : public TestGlRenderer
{
public:
    using TestGlRenderer::TestGlRenderer;

    std::vector<DrawRecord> draws;
    // "EnableTexture(unit,index)", "DisableTexture(unit,index)",
    // "EnableLighting(flags)", "DisableLighting", "SetAlphaState".
    std::vector<std::string> calls;

    // Call this between frames to keep the draws and calls of one apart from those of the next.
    void Clear()
    {
        draws.clear();
        calls.clear();
    }

    // Returns copies in draw order, which stay valid after Clear. A geometry drawn in several
    // passes gives one record per pass, and an unknown name gives an empty list.
    std::vector<DrawRecord> DrawsOf(const std::string& name) const
    {
        std::vector<DrawRecord> found;
        for (const DrawRecord& d : draws)
        {
            if (d.name == name)
                found.push_back(d);
        }
        return found;
    }

    // The state is read before the base class draws, so changes made during the draw itself do not
    // show in the record.
    void DrawElements() override
    {
        DrawRecord d;
        Fm3::Geometry* geometry = currentGeometry;
        // GetText may return null for an unnamed geometry, and a std::string must not be built
        // from null.
        if (geometry)
            d.name = geometry->GetName().GetText() ? geometry->GetName().GetText() : "";
        d.effect = currentEffect;
        if (currentEffect)
        {
            d.effectTextures = currentEffect->GetTextureCount();
            d.lastTexture = d.effectTextures > 0 ? currentEffect->GetTexture(d.effectTextures - 1) : nullptr;
        }
        glGetFloatv(GL_MODELVIEW_MATRIX, d.modelView.data());
        glGetFloatv(GL_PROJECTION_MATRIX, d.projection.data());
        // Reverse culling is asked of the renderer, unlike the neighbouring values, which come
        // from OpenGL.
        d.reverseCull = IsReverseCulling() != 0;
        d.stencilTest = glIsEnabled(GL_STENCIL_TEST);
        glGetIntegerv(GL_STENCIL_FUNC, &d.stencilFunc);
        glGetIntegerv(GL_STENCIL_REF, &d.stencilRef);
        glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &d.stencilPass);
        d.blend = glIsEnabled(GL_BLEND);
        glGetIntegerv(GL_BLEND_SRC, &d.blendSource);
        glGetIntegerv(GL_BLEND_DST, &d.blendDestination);
        glGetFloatv(GL_BLEND_COLOR, d.blendColor.data());
        glGetBooleanv(GL_COLOR_WRITEMASK, d.colorMask.data());
        d.depthTest = glIsEnabled(GL_DEPTH_TEST);
        glGetIntegerv(GL_DEPTH_FUNC, &d.depthFunc);
        glGetFloatv(GL_DEPTH_RANGE, d.depthRange.data());
        d.clipPlane = glIsEnabled(GL_CLIP_PLANE0);
        d.fog = glIsEnabled(GL_FOG);
        d.lighting = glIsEnabled(GL_LIGHTING);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &d.framebuffer);
        glGetIntegerv(GL_VIEWPORT, d.viewport.data());
        glGetFloatv(GL_CURRENT_COLOR, d.currentColor.data());
        // The texture queries below answer for the active unit, so the loop has to switch units.
        // The active one is remembered here and restored afterwards, so that recording does not
        // redirect the draw's texture calls.
        GLint active = GL_TEXTURE0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        for (int unit = 0; unit < 2; ++unit)
        {
            SelectUnit(GL_TEXTURE0 + unit);
            d.unitEnabled[unit] = glIsEnabled(GL_TEXTURE_2D);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &d.unitTexture[unit]);
            if (unit == 0)
                glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, d.unit0Color);
        }
        SelectUnit(static_cast<GLenum>(active));
        // With no current effect, or one of another class, the cast gives null and shadowPass
        // stays -1.
        if (auto* shadow = dynamic_cast<Fm3::ShadowMapEffect*>(GetCurrentShadowMapEffect()))
            d.shadowPass = shadow->GetPassState();
        d.allowTextures = AllowsTextures();
        d.allowLighting = AllowsLighting();
        draws.push_back(d);
        // The qualified name runs the OpenGL renderer's version directly; a plain call would come
        // back to this override and never end.
        OpenGLRenderer::DrawElements();
    }

    void EnableTexture(int unit, int index, Fm3::Effect* effect) override
    {
        // The entry is written before the call is passed on, so calls nested inside it appear
        // after it. Unit 1 with index 0 is logged as "EnableTexture(1,0)"; the effect is left out.
        calls.push_back("EnableTexture(" + std::to_string(unit) + "," + std::to_string(index) + ")");
        OpenGLRenderer::EnableTexture(unit, index, effect);
    }
    void DisableTexture(int unit, int index, Fm3::Effect* effect) override
    {
        calls.push_back("DisableTexture(" + std::to_string(unit) + "," + std::to_string(index) + ")");
        OpenGLRenderer::DisableTexture(unit, index, effect);
    }
    void EnableLighting(int flags) override
    {
        calls.push_back("EnableLighting(" + std::to_string(flags) + ")");
        OpenGLRenderer::EnableLighting(flags);
    }
    void DisableLighting() override
    {
        calls.push_back("DisableLighting");
        OpenGLRenderer::DisableLighting();
    }
    void SetAlphaState(Fm3::AlphaState* state) override
    {
        // The state itself is not logged, so the entry shows that a call was made but not with
        // which state.
        calls.push_back("SetAlphaState");
        OpenGLRenderer::SetAlphaState(state);
    }

private:
    static void SelectUnit(GLenum unit)
    {
        // The core entry point is preferred and the ARB one is the fallback; if neither is loaded,
        // the active unit is left as it is.
        if (Fm3::Gl::glActiveTexture)
            Fm3::Gl::glActiveTexture(unit);
        else if (Fm3::Gl::glActiveTextureARB)
            Fm3::Gl::glActiveTextureARB(unit);
    }
};

} // namespace FmTest
