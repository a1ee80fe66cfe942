// The OpenGL renderer: the object, its capability and version queries, the
// frame (background, camera, clears, read-back, image blit), the initial
// state, the global-state setters, lights and the world and screen
// transformations.

#include "engine/renderers/opengl/OpenGLRenderer.h"

#include "engine/effects/ShadowMapEffect.h"
#include "engine/effects/support/EffectSupport.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/math/Matrix4f.h"
#include "engine/renderers/common/DrawableLights.h"
#include "engine/renderers/common/WorldMatrix.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "engine/renderers/opengl/GlExtensionNames.h"
#include "engine/scene/camera/Camera.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/camera/ParallelCamera.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/effect/VertexColorEffect.h"
#include "engine/scene/geometry/Geometry.h"
#include "engine/scene/geometry/LockableGeometry.h"
#include "engine/scene/state/AlphaState.h"
#include "engine/scene/state/ColorState.h"
#include "engine/scene/state/CullState.h"
#include "engine/scene/state/DitherState.h"
#include "engine/scene/state/FogState.h"
#include "engine/scene/state/GlobalState.h"
#include "engine/scene/state/MaterialState.h"
#include "engine/scene/state/ShadeState.h"
#include "engine/scene/state/StencilBufferState.h"
#include "engine/scene/state/WireframeState.h"
#include "engine/scene/state/ZBufferState.h"
#include "engine/scene/texture/TextureManager.h"

#include <cstdio>
#include <cstring>

namespace Fm3
{

namespace
{

// Indexed by the compare value of the alpha, depth and stencil states, so the order is fixed by
// the state data. Index 3 (GL_LEQUAL) and index 7 (GL_ALWAYS) serve as fallbacks below.
constexpr GLenum CompareFunctions[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                       GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
// Shared by the three stencil outcomes; index 0, GL_KEEP, is the fallback.
constexpr GLenum StencilOperations[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT};
// Not interchangeable with the destination table: index 2 means the destination colour here and
// the source colour there, and GL_SRC_ALPHA_SATURATE at index 8 exists only here, which shifts the
// constant factors by one.
constexpr GLenum SourceBlendFactors[] = {GL_ZERO,
                                         GL_ONE,
                                         GL_DST_COLOR,
                                         GL_ONE_MINUS_DST_COLOR,
                                         GL_SRC_ALPHA,
                                         GL_ONE_MINUS_SRC_ALPHA,
                                         GL_DST_ALPHA,
                                         GL_ONE_MINUS_DST_ALPHA,
                                         GL_SRC_ALPHA_SATURATE,
                                         GL_CONSTANT_COLOR,
                                         GL_ONE_MINUS_CONSTANT_COLOR,
                                         GL_CONSTANT_ALPHA,
                                         GL_ONE_MINUS_CONSTANT_ALPHA};
constexpr GLenum DestinationBlendFactors[] = {GL_ZERO,
                                              GL_ONE,
                                              GL_SRC_COLOR,
                                              GL_ONE_MINUS_SRC_COLOR,
                                              GL_SRC_ALPHA,
                                              GL_ONE_MINUS_SRC_ALPHA,
                                              GL_DST_ALPHA,
                                              GL_ONE_MINUS_DST_ALPHA,
                                              GL_CONSTANT_COLOR,
                                              GL_ONE_MINUS_CONSTANT_COLOR,
                                              GL_CONSTANT_ALPHA,
                                              GL_ONE_MINUS_CONSTANT_ALPHA};
constexpr GLenum FrontFaces[] = {GL_CCW, GL_CW};
constexpr GLenum CullFaces[] = {GL_FRONT, GL_BACK};
constexpr GLenum FogDensityFunctions[] = {GL_LINEAR, GL_EXP, GL_EXP2};
constexpr GLenum FogHints[] = {GL_FASTEST, GL_NICEST};
constexpr GLenum ShadeModes[] = {GL_FLAT, GL_SMOOTH};

// An entry of a mapping table; a value from a damaged file that lies outside
// the table takes the given entry instead of reading past it.
template <std::size_t N>
GLenum Map(const GLenum (&table)[N], std::int32_t index, std::size_t fallback)
{
    return index >= 0 && static_cast<std::size_t>(index) < N ? table[index] : table[fallback];
}

// The position in this table is the profile number, and FillEffectSupportLimits sets the bit of
// that number. Reordering the names would change the meaning of the mask.
constexpr const char* ProfileExtensions[] = {
    "GL_ARB_vertex_program",   "GL_NV_vertex_program", "GL_NV_vertex_program2",  "GL_NV_vertex_program3",
    "GL_ARB_fragment_program", "GL_NV_texture_shader", "GL_NV_fragment_program", "GL_NV_fragment_program2",
};

bool Complete(GlExtension record)
{
    return GetExtensionStatus(record) == GlExtensionComplete;
}

float Clamp01(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

// Intensity scales alpha as well. Each channel is cut off on its own, so an intensity of 1.5 takes
// 0.4 to 0.6 but 0.8 only to 1.0, which can shift the hue of a bright light.
void ScaledColor(const ColorRGBA& color, float intensity, GLfloat* out)
{
    out[0] = Clamp01(color.r * intensity);
    out[1] = Clamp01(color.g * intensity);
    out[2] = Clamp01(color.b * intensity);
    out[3] = Clamp01(color.a * intensity);
}

// The diagnostic lines of the initial state go to the log and to standard
// error; standard output may be the watchdog pipe.
void Diagnose(const char* line)
{
    Log::Warning("%s", line);
    std::fprintf(stderr, "%s\n", line);
}

void MakeActiveUnit(GLenum unit)
{
    // Prefers the core entry point to the ARB one. With neither loaded the call does nothing and
    // the current unit stays selected.
    if (Gl::glActiveTexture)
        Gl::glActiveTexture(unit);
    else if (Gl::glActiveTextureARB)
        Gl::glActiveTextureARB(unit);
}

void MakeClientActiveUnit(GLenum unit)
{
    if (Gl::glClientActiveTexture)
        Gl::glClientActiveTexture(unit);
    else if (Gl::glClientActiveTextureARB)
        Gl::glClientActiveTextureARB(unit);
}

template <typename Owner>
void SwitchLightsOn(OpenGLRenderer* renderer, const Owner* owner, int maxLights, int flags)
{
    // Without usable lights GL_LIGHTING is not touched, and SwitchLightsOff leaves by the same
    // test. The two must therefore see the same owner with the same lights, or a light stays
    // enabled.
    const int count = UsableLights(owner, maxLights);
    if (count <= 0)
        return;
    glEnable(GL_LIGHTING);
    VisitLightsOn(owner, count, [&](int i, Light* light) { renderer->EnableLight(flags, i, light); });
}

template <typename Owner>
void SwitchLightsOff(OpenGLRenderer* renderer, const Owner* owner, int maxLights)
{
    const int count = UsableLights(owner, maxLights);
    if (count <= 0)
        return;
    VisitLightsOn(owner, count, [&](int i, Light* light) { renderer->DisableLight(i, light); });
    glDisable(GL_LIGHTING);
}

} // namespace

// --- Object -------------------------------------------------------------------

OpenGLRenderer::OpenGLRenderer(const RendererSettings& settings, int width, int height, TextureManager* manager)
    : BackEndRenderer(settings, width, height), worldMatrix{}
{
    // The same kind number that FillEffectSupportLimits reports in rendererKind.
    CurrentRendererKind = 0;
    // The renderer takes ownership of the manager and deletes it in its destructor. A null manager
    // is allowed.
    textureManager = manager;
    if (textureManager)
        textureManager->Initialize(this);
}

OpenGLRenderer::~OpenGLRenderer()
{
    glGetError();
    // The scenes usually outlive the renderer: a texture still bound here
    // must lose its binding, or its destructor would reach for the deleted
    // manager. Its device copy is not freed here: it goes with the context,
    // and the texture operations of the derived kind are gone already.
    if (textureManager)
    {
        for (int i = 0; i < textureManager->GetEntrySlotCount(); ++i)
        {
            // Slots can be empty, so both the entry and its texture are tested.
            TextureManager::Entry* entry = textureManager->GetEntry(i);
            if (entry && entry->texture)
            {
                entry->uploaded = false;
                textureManager->Release(entry->texture);
            }
        }
    }
    // Comes after the loop, because releasing the textures still needs the manager.
    delete textureManager;
    textureManager = nullptr;
}

// --- Capability and versions --------------------------------------------------

int OpenGLRenderer::QueryInteger(unsigned int name)
{
    // OpenGL leaves the value alone when it rejects the name, so an unknown limit reads as 0 and
    // fails the minimum tests made on it.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

const char* OpenGLRenderer::GetExtensionString()
{
    return reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
}

bool OpenGLRenderer::IsExtensionSupported(const char* name)
{
    if (!name || !*name)
        return false;
    // glGetString may return null, for example without a current context; HasExtensionName answers
    // false for that.
    return HasExtensionName(GetExtensionString(), name);
}

const char* OpenGLRenderer::ProfileExtension(int profile)
{
    if (profile < 0 || profile >= static_cast<int>(sizeof ProfileExtensions / sizeof ProfileExtensions[0]))
        return "invalid";
    return ProfileExtensions[profile];
}

int OpenGLRenderer::GetMajorVersion()
{
    // The version is judged by which records resolved completely, not by the driver's version
    // string, so LoadGlExtensions must have run. Nothing above 2.0 is reported.
    return Complete(GlExtension::VERSION_2_0) ? 2 : 1;
}

int OpenGLRenderer::GetMinorVersion()
{
    // Tests from the newest record down, so the first complete one decides. The 0 for version 2.0
    // pairs with the 2 from GetMajorVersion; with 1.4 complete but not 1.5 or 2.0, the two methods
    // give 1.4.
    if (Complete(GlExtension::VERSION_2_0))
        return 0;
    if (Complete(GlExtension::VERSION_1_5))
        return 5;
    if (Complete(GlExtension::VERSION_1_4))
        return 4;
    if (Complete(GlExtension::VERSION_1_3))
        return 3;
    if (Complete(GlExtension::VERSION_1_2))
        return 2;
    if (Complete(GlExtension::VERSION_1_1))
        return 1;
    return 0;
}

int OpenGLRenderer::GetCapabilityLevel()
{
    // Starts from the best level and lets each later test only lower it. Four texture units and
    // everything but version 2.0 give level 2, two units give at most 1, and a single unit gives
    // 0.
    int level = Gl::glActiveTextureARB && Gl::glClientActiveTextureARB ? 3 : 0;
    const int units = QueryInteger(GL_MAX_TEXTURE_UNITS);
    if (units < 2)
        level = 0;
    else if (units < 3 && level > 1)
        level = 1;
    // Without version 1.1 or textures of at least 256 pixels, the lowest level applies whatever
    // the earlier tests said.
    if (QueryInteger(GL_MAX_TEXTURE_SIZE) < 256 || !Complete(GlExtension::VERSION_1_1))
        level = 0;
    if (!Complete(GlExtension::VERSION_1_3) && level > 1)
        level = 1;
    if (!Complete(GlExtension::VERSION_2_0) && level > 2)
        level = 2;
    return level;
}

void OpenGLRenderer::FillEffectSupportLimits(EffectSupportLimits& limits)
{
    // Resets the caller's structure first, so a field not set below holds its default rather than
    // an old value.
    limits = EffectSupportLimits{};
    limits.rendererKind = 0;
    limits.textureUnits = QueryInteger(GL_MAX_TEXTURE_UNITS);
    limits.shadersEnabled = shadersEnabled != 0;
    // A profile counts when its extension is named and the program queries
    // are loaded.
    if (Gl::glGetProgramivARB)
    {
        for (int profile = 0; profile < static_cast<int>(sizeof ProfileExtensions / sizeof ProfileExtensions[0]);
             ++profile)
        {
            // Profile 4, GL_ARB_fragment_program, sets bit 0x10.
            if (IsExtensionSupported(ProfileExtensions[profile]))
                limits.profiles |= 1u << profile;
        }
        // Both start at 0 because a driver without vertex programs rejects the queries and writes
        // nothing. The glGetError after them removes the error flag this leaves, so that a later
        // check does not find it.
        GLint instructions = 0;
        GLint localParameters = 0;
        Gl::glGetProgramivARB(GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_INSTRUCTIONS_ARB, &instructions);
        Gl::glGetProgramivARB(GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB, &localParameters);
        limits.maxInstructions = instructions;
        limits.maxParameters = localParameters;
        glGetError();
    }
    // A status other than not loaded includes records where no name resolved, so the framebuffer
    // entry point is tested as well. Shadow maps also need at least three texture units and
    // textures of 1024 pixels.
    limits.shadowMaps = GetExtensionStatus(GlExtension::EXT_framebuffer_object) != GlExtensionNotLoaded &&
                        Gl::glGenFramebuffersEXT &&
                        GetExtensionStatus(GlExtension::ARB_texture_env_combine) != GlExtensionNotLoaded &&
                        limits.textureUnits > 2 && QueryInteger(GL_MAX_TEXTURE_SIZE) >= 1024;
}

bool OpenGLRenderer::SupportsEffect(Effect* effect)
{
    // Vertex colours alone are what a texture effect without textures draws.
    if (effect && effect->IsKindOf(VertexColorEffect::ClassType()))
        return true;
    // The limits are queried anew on each call, so the context must be current here too.
    EffectSupportLimits limits;
    FillEffectSupportLimits(limits);
    return IsEffectSupported(limits, effect);
}

bool OpenGLRenderer::CanRender()
{
    return true;
}

// --- Frame --------------------------------------------------------------------

void OpenGLRenderer::SetBackgroundColor(const ColorRGB& color)
{
    Renderer::SetBackgroundColor(color);
    // The colour is kept in the OpenGL context and used by each later colour clear, so it need not
    // be sent again per frame.
    glClearColor(color.r, color.g, color.b, 1.0f);
}

bool OpenGLRenderer::SetCamera(Camera* newCamera)
{
    Renderer::SetCamera(newCamera);
    // ApplyCamera reads the camera member, so the base class call has to come first.
    ApplyCamera();
    return true;
}

void OpenGLRenderer::ApplyCamera()
{
    const ViewportArea area = GetViewportArea();
    // The area's edges are fractions of the target size. A left edge of 0.25 and a right edge of
    // 0.75 at width 800 give x = 200 and a width of 400. The viewport is set even when there is no
    // camera.
    glViewport(static_cast<GLint>(area.left * area.width), static_cast<GLint>(area.bottom * area.height),
               static_cast<GLsizei>((area.right - area.left) * area.width),
               static_cast<GLsizei>((area.top - area.bottom) * area.height));
    if (!camera)
        return;

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    float rMin = 0.0f, rMax = 0.0f, uMin = 0.0f, uMax = 0.0f, dMin = 0.0f, dMax = 0.0f;
    camera->GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
    // A camera of neither kind leaves the identity as its projection.
    if (camera->IsKindOf(PerspectiveCamera::ClassType()))
        glFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
    else if (camera->IsKindOf(ParallelCamera::ClassType()))
        glOrtho(rMin, rMax, uMin, uMax, dMin, dMax);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The view matrix has depth growing away from the camera, while OpenGL looks down the negative
    // z axis. The flip is loaded before the view matrix and therefore acts on its result.
    glScalef(1.0f, 1.0f, -1.0f);
    Matrix4f view;
    camera->GetViewMatrix(view);
    GLfloat columns[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            columns[4 * c + r] = view(r, c);
    // The modelview now holds the view alone. SetWorld pushes and multiplies onto it, so it has to
    // stay current between objects.
    glMultMatrixf(columns);
}

void OpenGLRenderer::ClearInBox(int x, int y, int w, int h, unsigned int mask)
{
    // glClear ignores the viewport but obeys the scissor box, so the box is what limits the clear
    // to the rectangle.
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    // glClear also obeys the write masks. After a ZBufferState that is not writable, the depth
    // clear would otherwise do nothing.
    if (mask & GL_DEPTH_BUFFER_BIT)
    {
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
    }
    if (mask & GL_STENCIL_BUFFER_BIT)
        glStencilMask(~0u);
    glClear(mask);
    // Drawing after the clear must not stay confined to the box.
    glDisable(GL_SCISSOR_TEST);
    glGetError();
}

void OpenGLRenderer::ClearBackBuffer(int x, int y, int w, int h)
{
    ClearInBox(x, y, w, h, GL_COLOR_BUFFER_BIT);
}

void OpenGLRenderer::ClearBackBuffer()
{
    // Covers the whole render target, not just the camera's viewport.
    ClearInBox(0, 0, width, height, GL_COLOR_BUFFER_BIT);
}

void OpenGLRenderer::ClearZBuffer(int x, int y, int w, int h)
{
    ClearInBox(x, y, w, h, GL_DEPTH_BUFFER_BIT);
}

void OpenGLRenderer::ClearZBuffer()
{
    ClearInBox(0, 0, width, height, GL_DEPTH_BUFFER_BIT);
}

void OpenGLRenderer::ClearStencilBuffer(int x, int y, int w, int h)
{
    ClearInBox(x, y, w, h, GL_STENCIL_BUFFER_BIT);
}

void OpenGLRenderer::ClearStencilBuffer()
{
    ClearInBox(0, 0, width, height, GL_STENCIL_BUFFER_BIT);
}

void OpenGLRenderer::ClearBuffers(int x, int y, int w, int h)
{
    ClearInBox(x, y, w, h, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void OpenGLRenderer::ClearBuffers()
{
    ClearInBox(0, 0, width, height, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void OpenGLRenderer::ReadBackBuffer(unsigned char* pixels, int x, int y, int w, int h)
{
    // An empty rectangle is turned away before any OpenGL state is changed.
    if (!pixels || w <= 0 || h <= 0)
        return;
    // The caller's rows are exactly 3 x w bytes: no padding to four.
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // For w = 5 a row has 15 bytes; an alignment of 4 would make OpenGL write 16 and run past the
    // caller's buffer. Rows arrive bottom first, as OpenGL orders them.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glGetError();
}

// Expects width x height pixels of three bytes in blue, green, red order, with the top row first
// and no padding between rows.
void OpenGLRenderer::DrawImage(const unsigned char* pixels)
{
    if (!pixels)
        return;
    // These three would affect the pixels being drawn, so they are remembered, switched off and
    // put back at the end only if they were on.
    const bool depthTest = glIsEnabled(GL_DEPTH_TEST);
    const bool lighting = glIsEnabled(GL_LIGHTING);
    const bool texturing = glIsEnabled(GL_TEXTURE_2D);
    if (depthTest)
        glDisable(GL_DEPTH_TEST);
    if (lighting)
        glDisable(GL_LIGHTING);
    if (texturing)
        glDisable(GL_TEXTURE_2D);

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, width, 0.0, height, 0.0, 1.0);
    // The origin lies inside the view volume, so the raster position is valid. Placing it directly
    // on the top edge could make it invalid, and glDrawPixels would then draw nothing.
    glRasterPos3f(0.0f, 0.0f, 0.0f);
    // Up to the top edge without clipping the raster position away.
    glBitmap(0, 0, 0.0f, 0.0f, 0.0f, static_cast<GLfloat>(height), nullptr);
    // The raster position is already stored in window coordinates, so the matrices can be restored
    // before the pixels are drawn. The projection goes first because it is the current matrix
    // mode.
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();

    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The negative vertical zoom draws each row below the one before, from the top edge down,
    // which suits an image stored top row first.
    glPixelZoom(1.0f, -1.0f);
    glDrawPixels(width, height, GL_BGR, GL_UNSIGNED_BYTE, pixels);
    // Pixel zoom is context state, so it is set back to its default for later pixel drawing.
    glPixelZoom(1.0f, 1.0f);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);

    if (depthTest)
        glEnable(GL_DEPTH_TEST);
    if (lighting)
        glEnable(GL_LIGHTING);
    if (texturing)
        glEnable(GL_TEXTURE_2D);
    glGetError();
}

// --- Initial state ------------------------------------------------------------

void OpenGLRenderer::InitializeState()
{
    // Every default state goes out, whatever was passed before.
    for (Pointer<GlobalState>& cached : stateCache)
        cached = nullptr;
    // All entries are null here, which asks SetGlobalStates for the defaults. Emptying the cache
    // beforehand keeps a state that was set earlier from being skipped as unchanged.
    GlobalState* defaults[StateKindCount] = {};
    SetGlobalStates(defaults);

    // Only vertex positions are read from an array at the start; with the colour array off, the
    // current colour, set to white here, applies.
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDisableClientState(GL_NORMAL_ARRAY);

    maxTextureSize = QueryInteger(GL_MAX_TEXTURE_SIZE);
    // Read before the loop below, which visits each of these units.
    maxTextureUnits = QueryInteger(GL_MAX_TEXTURE_UNITS);

    glEnable(GL_TEXTURE_2D);
    if (!Gl::glActiveTexture)
        Diagnose("activetexture not set");
    if (!Gl::glActiveTextureARB)
        Diagnose("activetextureARB not set");
    for (int i = 0; i < maxTextureUnits; ++i)
    {
        // The unit that glEnable acts on and the unit that client arrays act on are selected
        // separately, so both selections are moved before texturing and texture coordinates are
        // switched off.
        MakeActiveUnit(GL_TEXTURE0 + i);
        glDisable(GL_TEXTURE_2D);
        MakeClientActiveUnit(GL_TEXTURE0 + i);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }

    // OpenGL guarantees at least 8 lights; EnableLight and DisableLight refuse indices from 8 on,
    // so a higher number here would need a change there too.
    maxLights = 8;
    // Without a global ambient term, ambient light comes only from the lights themselves.
    const GLfloat ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    // Keeps the specular part out of texturing and adds it afterwards, so highlights are not
    // darkened by the texture.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glDisable(GL_LIGHTING);

    const int stencilBits = QueryInteger(GL_STENCIL_BITS);
    // The number of distinct stencil values: 8 bits give 256. A missing buffer gives 0, and so do
    // 31 bits or more, which would overflow the shift.
    stencilRange = stencilBits > 0 && stencilBits < 31 ? 1 << stencilBits : 0;

    glDisable(GL_LINE_STIPPLE);
    glGetError();
}

// --- Global states ------------------------------------------------------------

void OpenGLRenderer::SetAlphaState(AlphaState* state)
{
    // The state is read without a null test, here and in the other setters, so the caller must
    // pass a real object.
    if (state->blendEnabled)
    {
        glEnable(GL_BLEND);
        // The fallbacks are GL_ONE for the source and GL_ZERO for the destination; together they
        // draw opaquely.
        glBlendFunc(Map(SourceBlendFactors, state->sourceBlend, 1),
                    Map(DestinationBlendFactors, state->destinationBlend, 0));
    }
    else
    {
        glDisable(GL_BLEND);
    }
    if (state->testEnabled)
    {
        glEnable(GL_ALPHA_TEST);
        // Index 7 is GL_ALWAYS, so an unknown function lets each fragment pass instead of making
        // the object vanish.
        glAlphaFunc(Map(CompareFunctions, state->testFunction, 7), state->reference);
    }
    else
    {
        glDisable(GL_ALPHA_TEST);
    }
}

void OpenGLRenderer::SetCullState(CullState* state)
{
    if (state->enabled)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
    // The fallbacks, counter-clockwise front faces and culled back faces, are OpenGL's own
    // defaults.
    glFrontFace(Map(FrontFaces, state->frontFace, 0));
    GLenum face = Map(CullFaces, state->cullFace, 1);
    // A mirrored pass sees the other side of every face.
    if (reverseCulling)
        face = face == GL_BACK ? GL_FRONT : GL_BACK;
    // The facing is set even when culling is off, so the context does not keep values from an
    // earlier state.
    glCullFace(face);
}

void OpenGLRenderer::SetDitherState(DitherState* state)
{
    if (state->enabled)
        glEnable(GL_DITHER);
    else
        glDisable(GL_DITHER);
}

void OpenGLRenderer::SetFogState(FogState* state)
{
    // The other fog values have no effect while fog is off and are sent again with the next
    // enabled state.
    if (!state->enabled)
    {
        glDisable(GL_FOG);
        return;
    }
    glEnable(GL_FOG);
    glFogf(GL_FOG_START, state->start);
    glFogf(GL_FOG_END, state->end);
    const GLfloat color[4] = {state->color.r, state->color.g, state->color.b, state->color.a};
    glFogfv(GL_FOG_COLOR, color);
    glFogf(GL_FOG_DENSITY, state->density);
    // Start and end matter only to the linear mode, and density only to the two exponential ones.
    // All are sent, so the mode alone decides which count.
    glFogi(GL_FOG_MODE, static_cast<GLint>(Map(FogDensityFunctions, state->densityFunction, 0)));
    glHint(GL_FOG_HINT, Map(FogHints, state->quality, 0));
}

void OpenGLRenderer::SetMaterialState(MaterialState* state)
{
    // The order must match that of names, since the loop pairs the two arrays by index.
    const ColorRGBA* colors[4] = {&state->emissive, &state->ambient, &state->diffuse, &state->specular};
    const GLenum names[4] = {GL_EMISSION, GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR};
    for (int i = 0; i < 4; ++i)
    {
        const GLfloat value[4] = {colors[i]->r, colors[i]->g, colors[i]->b, colors[i]->a};
        // Setting the front side is enough because InitializeState turns two-sided lighting off,
        // and OpenGL then lights both sides with the front material.
        glMaterialfv(GL_FRONT, names[i], value);
    }
    glMaterialf(GL_FRONT, GL_SHININESS, state->shininess);
}

void OpenGLRenderer::SetShadeState(ShadeState* state)
{
    // An unknown mode falls back to smooth shading.
    glShadeModel(Map(ShadeModes, state->mode, 1));
}

void OpenGLRenderer::SetWireframeState(WireframeState* state)
{
    glPolygonMode(GL_FRONT_AND_BACK, state->enabled ? GL_LINE : GL_FILL);
}

void OpenGLRenderer::SetZBufferState(ZBufferState* state)
{
    if (state->enabled)
    {
        glEnable(GL_DEPTH_TEST);
        // Index 3 is GL_LEQUAL, which lets a later pass over the same geometry draw at equal
        // depth.
        glDepthFunc(Map(CompareFunctions, state->compare, 3));
    }
    else
    {
        glDisable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
    }
    glDepthMask(state->writable ? GL_TRUE : GL_FALSE);
}

void OpenGLRenderer::SetStencilBufferState(StencilBufferState* state)
{
    if (state->enabled)
    {
        glEnable(GL_STENCIL_TEST);
        // An unknown comparison passes, and an unknown operation keeps the stored value, so
        // damaged data leaves the stencil contents as they are.
        glStencilFunc(Map(CompareFunctions, state->compare, 7), state->reference, state->mask);
        glStencilOp(Map(StencilOperations, state->onStencilFail, 0), Map(StencilOperations, state->onDepthFail, 0),
                    Map(StencilOperations, state->onDepthPass, 0));
    }
    else
    {
        glDisable(GL_STENCIL_TEST);
    }
    glStencilMask(state->writable ? 1u : 0u);
}

void OpenGLRenderer::SetColorState(ColorState* state)
{
    const GLfloat color[4] = {state->color.r, state->color.g, state->color.b, state->color.a};
    // The current colour is used where no colour array is enabled; while lighting is on, the
    // material decides instead.
    glColor4fv(color);
}

// --- Lights -------------------------------------------------------------------

void OpenGLRenderer::EnableLighting(int flags)
{
    // Must be paired with DisableLighting before currentGeometry changes, because that call visits
    // the geometry's lights again to find which ones to switch off.
    SwitchLightsOn(this, currentGeometry, maxLights, flags);
    glGetError();
}

void OpenGLRenderer::EnableLighting2(int flags)
{
    // Does the same for currentLockableGeometry, so DisableLighting2 is its counterpart, not
    // DisableLighting.
    SwitchLightsOn(this, currentLockableGeometry, maxLights, flags);
    glGetError();
}

void OpenGLRenderer::DisableLighting()
{
    SwitchLightsOff(this, currentGeometry, maxLights);
    glGetError();
}

void OpenGLRenderer::DisableLighting2()
{
    SwitchLightsOff(this, currentLockableGeometry, maxLights);
    glGetError();
}

// Bits 1, 2 and 4 of flags admit the ambient, diffuse and specular parts; flags 5 gives ambient
// and specular with black diffuse.
void OpenGLRenderer::EnableLight(int flags, int index, Light* light)
{
    if (!light || index < 0 || index >= 8)
        return;
    const GLenum name = GL_LIGHT0 + static_cast<GLenum>(index);
    glEnable(name);

    const int type = light->GetLightType();
    const float intensity = light->GetIntensity();
    const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    GLfloat color[4];
    // Each part is written in either case. An OpenGL light slot keeps its values, so a skipped
    // part would still shine with the colour of the light that used the slot before.
    if (flags & 1)
    {
        ScaledColor(light->GetAmbient(), intensity, color);
        glLightfv(name, GL_AMBIENT, color);
    }
    else
    {
        glLightfv(name, GL_AMBIENT, black);
    }
    // An ambient light has no direction to shade by, so its diffuse and specular parts stay black
    // even when the flags ask for them.
    if ((flags & 2) && type != Light::Ambient)
    {
        ScaledColor(light->GetDiffuse(), intensity, color);
        glLightfv(name, GL_DIFFUSE, color);
    }
    else
    {
        glLightfv(name, GL_DIFFUSE, black);
    }
    if ((flags & 4) && type != Light::Ambient)
    {
        ScaledColor(light->GetSpecular(), intensity, color);
        glLightfv(name, GL_SPECULAR, color);
    }
    else
    {
        glLightfv(name, GL_SPECULAR, black);
    }

    if (light->IsAttenuated())
    {
        glLightf(name, GL_CONSTANT_ATTENUATION, light->GetConstant());
        glLightf(name, GL_LINEAR_ATTENUATION, light->GetLinear());
        glLightf(name, GL_QUADRATIC_ATTENUATION, light->GetQuadratic());
    }
    else
    {
        // The factor is 1 / (constant + linear * d + quadratic * d * d), so 1, 0, 0 gives 1 at
        // every distance.
        glLightf(name, GL_CONSTANT_ATTENUATION, 1.0f);
        glLightf(name, GL_LINEAR_ATTENUATION, 0.0f);
        glLightf(name, GL_QUADRATIC_ATTENUATION, 0.0f);
    }

    // A light shines along the first column of its world rotation, the same convention that
    // GlPassMatrices::PlanarShadow uses. OpenGL transforms position and spot direction by the
    // modelview at the moment of the call, and these are world coordinates, so the modelview must
    // hold the view alone here.
    const Vector3f direction = light->world.GetRotate().GetColumn(0);
    const Vector3f location = light->world.GetTranslate();
    if (type == Light::Ambient)
    {
        // Any valid direction will do, since the parts that depend on it are black.
        const GLfloat position[4] = {0.0f, 0.0f, 1.0f, 0.0f};
        glLightfv(name, GL_POSITION, position);
    }
    else if (type == Light::Directional)
    {
        // With w = 0 OpenGL takes the vector as pointing towards the light, so the direction of
        // travel is negated.
        const GLfloat position[4] = {-direction.x, -direction.y, -direction.z, 0.0f};
        glLightfv(name, GL_POSITION, position);
    }
    else if (type == Light::Point || type == Light::Spot)
    {
        // w = 1 makes this a real place, from which OpenGL measures distance and direction.
        const GLfloat position[4] = {location.x, location.y, location.z, 1.0f};
        glLightfv(name, GL_POSITION, position);
    }

    if (type == Light::Spot)
    {
        // The angle is held in radians and OpenGL wants degrees: about 0.785 becomes 45. The
        // cutoff is measured from the axis to the edge, so that cone is 90 degrees wide.
        glLightf(name, GL_SPOT_CUTOFF, light->GetAngle() * (180.0f / 3.14159265358979f));
        const GLfloat spot[3] = {direction.x, direction.y, direction.z};
        glLightfv(name, GL_SPOT_DIRECTION, spot);
        glLightf(name, GL_SPOT_EXPONENT, light->GetExponent());
    }
    else
    {
        // A cutoff of 180 means no cone at all. It has to be sent because the slot may last have
        // held a spot light.
        glLightf(name, GL_SPOT_CUTOFF, 180.0f);
        const GLfloat spot[3] = {0.0f, 0.0f, -1.0f};
        glLightfv(name, GL_SPOT_DIRECTION, spot);
        glLightf(name, GL_SPOT_EXPONENT, 0.0f);
    }
    glGetError();
}

void OpenGLRenderer::DisableLight(int index, Light*)
{
    // The same range as in EnableLight, so whatever that call enabled can be disabled here.
    if (index < 0 || index >= 8)
        return;
    glDisable(GL_LIGHT0 + static_cast<GLenum>(index));
}

// --- Transformations ----------------------------------------------------------

namespace
{

bool NeedsNormalize(const Transformation& t)
{
    // Normals need full normalizing when the matrix is not a rotation with scale or when its axes
    // scale differently, because their lengths then change by direction.
    return !t.IsRotationScale() || !t.IsUniformScale();
}

bool NeedsRescale(const Transformation& t)
{
    // A uniform scale changes all normals by one factor, which the cheaper rescaling corrects.
    // Scale (2, 2, 2) needs rescaling, (1, 2, 1) needs normalizing, and (1, 1, 1) needs neither.
    // Reading x alone suffices once the scale is known to be uniform.
    return !NeedsNormalize(t) && t.GetScale().x != 1.0f;
}

} // namespace

void OpenGLRenderer::SetWorld(const Spatial* spatial)
{
    const Transformation& world = spatial->world;
    BuildWorldMatrix(world, worldMatrix);

    glMatrixMode(GL_MODELVIEW);
    // Keeps the camera's view matrix below the object's. RestoreWorld must follow each call, or
    // the stack fills up and later objects inherit this transformation.
    glPushMatrix();
    glMultMatrixf(worldMatrix);
    if (NeedsNormalize(world))
        glEnable(GL_NORMALIZE);
    else if (NeedsRescale(world))
        glEnable(GL_RESCALE_NORMAL);
}

void OpenGLRenderer::RestoreWorld(const Spatial* spatial)
{
    // The choice is worked out again instead of being remembered, so the spatial and its world
    // transformation must be the same as in SetWorld. Otherwise the wrong switch is turned off and
    // normalizing stays on for later objects.
    const Transformation& world = spatial->world;
    if (NeedsNormalize(world))
        glDisable(GL_NORMALIZE);
    else if (NeedsRescale(world))
        glDisable(GL_RESCALE_NORMAL);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void OpenGLRenderer::SetScreenTransformation()
{
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Maps the unit square to the viewport with (0, 0) at the lower left. Near 0 and far -1 make z
    // run from 0 in front to 1 at the back.
    glOrtho(0.0, 1.0, 0.0, 1.0, 0.0, -1.0);
}

void OpenGLRenderer::RestoreScreenTransformation()
{
    // The projection and modelview stacks are separate, so each needs its own pop. Ending on the
    // modelview restores the matrix mode that later code expects.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

} // namespace Fm3
