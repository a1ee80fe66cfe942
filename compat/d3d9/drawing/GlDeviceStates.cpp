// The drawing device's render states, material and lights: each render
// state goes to the OpenGL state it stands for when it is set; material
// sources, lights and clip planes when a draw begins.

#include "compat/d3d9/drawing/GlDevice.h"

#include <cmath>
#include <cstring>

namespace Fm3
{

namespace
{

constexpr float Pi = 3.14159265358979323846f;

// Being constexpr, it lets the table of defaults hold float states in the DWORD form the state
// array uses; 1.0f becomes 0x3F800000. FloatOf is the way back.
constexpr DWORD FloatBits(float value)
{
    return __builtin_bit_cast(DWORD, value);
}

// A comparison; 0 for a value Direct3D does not know.
GLenum CompareOf(DWORD value)
{
    // Both sets list the eight comparisons in the same order, so an offset is enough:
    // D3DCMP_LESSEQUAL is 4, and GL_NEVER + 4 - 1 is GL_LEQUAL. No OpenGL comparison is 0, so
    // callers can test the result directly in an if.
    return value >= D3DCMP_NEVER && value <= D3DCMP_ALWAYS ? static_cast<GLenum>(GL_NEVER + value - D3DCMP_NEVER) : 0;
}

// An unknown factor gives GL_INVALID_ENUM and not 0, because GL_ZERO is itself 0 and a valid
// factor.
GLenum BlendOf(DWORD value)
{
    switch (value)
    {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_ONE:
        return GL_ONE;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    default:
        return GL_INVALID_ENUM;
    }
}

// The table must keep Direct3D's order, which starts at 1. Direct3D's saturating increment and
// decrement are GL_INCR and GL_DECR, while its plain ones wrap: D3DSTENCILOP_INCR is 7 and picks
// ops[6], GL_INCR_WRAP. Values outside the range, 0 among them, keep the stencil.
GLenum StencilOpOf(DWORD value)
{
    static const GLenum ops[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return value >= D3DSTENCILOP_KEEP && value <= D3DSTENCILOP_DECR ? ops[value - D3DSTENCILOP_KEEP] : GL_KEEP;
}

void Enable(GLenum capability, bool on)
{
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

void Colour(const D3DCOLORVALUE& colour, float out[4])
{
    out[0] = colour.r;
    out[1] = colour.g;
    out[2] = colour.b;
    out[3] = colour.a;
}

} // namespace

// Float states travel as raw bits in a DWORD. Copying the bytes reads them without breaking the
// aliasing rules; a cast of the value would convert the integer instead.
float GlDevice::FloatOf(DWORD bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A D3DCOLOR is packed as alpha, red, green, blue from the top byte down, while OpenGL wants red
// first and alpha last. 0xFF800000 gives red 128/255, about 0.5, green and blue 0, and alpha 1.
void GlDevice::ColourOf(D3DCOLOR colour, float out[4])
{
    out[0] = static_cast<float>(colour >> 16 & 0xFF) / 255.0f;
    out[1] = static_cast<float>(colour >> 8 & 0xFF) / 255.0f;
    out[2] = static_cast<float>(colour & 0xFF) / 255.0f;
    out[3] = static_cast<float>(colour >> 24 & 0xFF) / 255.0f;
}

// Puts the stored state back to its starting values and sends the render states and viewport to
// OpenGL at once, so a context must be current. The matrices, material, lights and stages are only
// stored here.
void GlDevice::SetDefaultStates()
{
    // The array is cleared before the table is walked because some states are applied together
    // with partners that come later in it. While D3DRS_DESTBLEND is still 0, which BlendOf does
    // not know, setting D3DRS_SRCBLEND sends nothing; the pair goes out once the second is stored.
    renderStates.fill(0);
    const std::pair<D3DRENDERSTATETYPE, DWORD> defaults[] = {
        {D3DRS_ZENABLE, parameters.EnableAutoDepthStencil ? 1u : 0u},
        {D3DRS_FILLMODE, D3DFILL_SOLID},
        {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRS_ZWRITEENABLE, 1},
        {D3DRS_ALPHATESTENABLE, 0},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_ALPHAREF, 0},
        {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
        {D3DRS_DITHERENABLE, 0},
        {D3DRS_ALPHABLENDENABLE, 0},
        {D3DRS_FOGENABLE, 0},
        {D3DRS_SPECULARENABLE, 0},
        {D3DRS_FOGCOLOR, 0},
        {D3DRS_FOGTABLEMODE, D3DFOG_NONE},
        {D3DRS_FOGSTART, FloatBits(0.0f)},
        {D3DRS_FOGEND, FloatBits(1.0f)},
        {D3DRS_FOGDENSITY, FloatBits(1.0f)},
        {D3DRS_STENCILENABLE, 0},
        {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
        {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
        {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
        {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
        {D3DRS_STENCILREF, 0},
        {D3DRS_STENCILMASK, 0xFFFFFFFFu},
        {D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu},
        {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
        {D3DRS_LIGHTING, 1},
        {D3DRS_AMBIENT, 0},
        {D3DRS_FOGVERTEXMODE, D3DFOG_NONE},
        {D3DRS_COLORVERTEX, 1},
        {D3DRS_NORMALIZENORMALS, 0},
        {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
        {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
        {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
        {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
        {D3DRS_CLIPPLANEENABLE, 0},
        {D3DRS_COLORWRITEENABLE, 0xF},
    };
    for (const auto& [state, value] : defaults)
    {
        // The value has to be stored before it is applied, since ApplyRenderState reads grouped
        // states back from the array.
        renderStates[state] = value;
        ApplyRenderState(state, value);
    }
    // The front face stays counter-clockwise; D3DRS_CULLMODE picks which side to drop and relies
    // on this setting.
    glFrontFace(GL_CCW);
    // Separate specular adds the highlight after texturing, so a dark texel does not dim it.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glDisable(GL_COLOR_MATERIAL);

    world = Identity4();
    view = Identity4();
    projection = Identity4();
    textureMatrices.fill(Identity4());
    viewport = D3DVIEWPORT9{0, 0, parameters.BackBufferWidth, parameters.BackBufferHeight, 0.0f, 1.0f};
    ApplyViewport();
    std::memset(clipPlanes, 0, sizeof clipPlanes);
    material = D3DMATERIAL9{};
    material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    // With no enabled entries left, the next ApplyLights starts from slot 0 and switches the
    // OpenGL lights off.
    lights.clear();
    enabledLights.clear();

    // Stage 0 starts out as texture times current colour, with alpha from the texture; the later
    // stages are disabled. Each stage's coordinate index is its own number, which leaves the upper
    // half zero and so asks for no coordinate generation.
    for (int stage = 0; stage < StageCount; ++stage)
    {
        DWORD* states = stageStates[stage];
        // The size is taken from the array row. Taking it from the pointer states would clear only
        // a pointer's worth of bytes.
        std::memset(states, 0, sizeof stageStates[stage]);
        states[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        states[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        states[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        states[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        states[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        states[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        states[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        states[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        states[D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(stage);
        states[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
        DWORD* samplers = samplerStates[stage];
        std::memset(samplers, 0, sizeof samplerStates[stage]);
        samplers[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        samplers[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        samplers[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        samplers[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        samplers[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        Hold(textures[static_cast<std::size_t>(stage)], static_cast<IDirect3DBaseTexture9*>(nullptr));
    }
    // The stage tables were rewritten directly, without the setters that raise this flag;
    // ApplyStages lowers it again.
    stagesDirty = true;
    fvf = 0;
}

D3DMATRIX GlDevice::Identity4()
{
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1.0f;
    return m;
}

// The value is kept even if OpenGL has no match for it. A D3DRS_ZFUNC of 99 returns D3D_OK and can
// be read back, while the depth function stays as it was.
HRESULT GlDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    // The cast to an unsigned type makes a negative state a huge number, so one comparison guards
    // both ends of the array.
    if (static_cast<DWORD>(state) >= RenderStateCount)
        return D3DERR_INVALIDCALL;
    renderStates[state] = value;
    ApplyRenderState(state, value);
    return D3D_OK;
}

// Answers from the stored array and not from OpenGL, so it needs no context and returns exactly
// the value that was set.
HRESULT GlDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (!value || static_cast<DWORD>(state) >= RenderStateCount)
        return D3DERR_INVALIDCALL;
    *value = renderStates[state];
    return D3D_OK;
}

// The caller must have stored the value already. States that share one OpenGL call are read from
// renderStates, so the call has the latest of each; the others use the value passed in.
void GlDevice::ApplyRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    switch (state)
    {
    case D3DRS_ZENABLE:
        // Any non-zero value turns the test on, so D3DZB_USEW, which is 2, acts like D3DZB_TRUE.
        Enable(GL_DEPTH_TEST, value != 0);
        break;
    case D3DRS_FILLMODE:
        glPolygonMode(GL_FRONT_AND_BACK, value == D3DFILL_POINT       ? GL_POINT
                                         : value == D3DFILL_WIREFRAME ? GL_LINE
                                                                      : GL_FILL);
        break;
    case D3DRS_SHADEMODE:
        glShadeModel(value == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);
        break;
    case D3DRS_ZWRITEENABLE:
        glDepthMask(value ? GL_TRUE : GL_FALSE);
        break;
    case D3DRS_ALPHATESTENABLE:
        Enable(GL_ALPHA_TEST, value != 0);
        break;
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    {
        // A factor Direct3D does not know leaves the pair as it was.
        const GLenum source = BlendOf(renderStates[D3DRS_SRCBLEND]);
        const GLenum destination = BlendOf(renderStates[D3DRS_DESTBLEND]);
        if (source != GL_INVALID_ENUM && destination != GL_INVALID_ENUM)
            glBlendFunc(source, destination);
        break;
    }
    case D3DRS_CULLMODE:
        // Direct3D culls by the winding on the screen: CW the clockwise
        // faces, CCW the counter-clockwise ones.
        if (value == D3DCULL_CW || value == D3DCULL_CCW)
        {
            glEnable(GL_CULL_FACE);
            // With counter-clockwise faces as the front, clockwise ones are the back. D3DCULL_CW
            // therefore culls GL_BACK and D3DCULL_CCW culls GL_FRONT.
            glCullFace(value == D3DCULL_CW ? GL_BACK : GL_FRONT);
        }
        else
        {
            glDisable(GL_CULL_FACE);
        }
        break;
    case D3DRS_ZFUNC:
        if (const GLenum compare = CompareOf(value))
            glDepthFunc(compare);
        break;
    case D3DRS_ALPHAREF:
    case D3DRS_ALPHAFUNC:
        // OpenGL takes the comparison and its reference in one call, so a change to either resends
        // both. Only the low byte of the reference counts: 0x80 and 0x180 both give 128/255, about
        // 0.5.
        if (const GLenum compare = CompareOf(renderStates[D3DRS_ALPHAFUNC]))
            glAlphaFunc(compare, static_cast<float>(renderStates[D3DRS_ALPHAREF] & 0xFF) / 255.0f);
        break;
    case D3DRS_DITHERENABLE:
        Enable(GL_DITHER, value != 0);
        break;
    case D3DRS_ALPHABLENDENABLE:
        Enable(GL_BLEND, value != 0);
        break;
    case D3DRS_FOGENABLE:
        Enable(GL_FOG, value != 0);
        break;
    case D3DRS_FOGCOLOR:
    {
        float colour[4];
        ColourOf(value, colour);
        glFogfv(GL_FOG_COLOR, colour);
        break;
    }
    case D3DRS_FOGTABLEMODE:
    case D3DRS_FOGVERTEXMODE:
    {
        // The table mode wins over the vertex mode.
        DWORD mode = renderStates[D3DRS_FOGTABLEMODE];
        // With a table mode of D3DFOG_NONE and a vertex mode of D3DFOG_EXP2, the result is
        // GL_EXP2. Both states lead here, so the order in which they are set does not matter.
        if (mode == D3DFOG_NONE)
            mode = renderStates[D3DRS_FOGVERTEXMODE];
        glFogi(GL_FOG_MODE, mode == D3DFOG_EXP ? GL_EXP : mode == D3DFOG_EXP2 ? GL_EXP2 : GL_LINEAR);
        break;
    }
    case D3DRS_FOGSTART:
        glFogf(GL_FOG_START, FloatOf(value));
        break;
    case D3DRS_FOGEND:
        glFogf(GL_FOG_END, FloatOf(value));
        break;
    case D3DRS_FOGDENSITY:
        glFogf(GL_FOG_DENSITY, FloatOf(value));
        break;
    case D3DRS_STENCILENABLE:
        Enable(GL_STENCIL_TEST, value != 0);
        break;
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
        // glStencilOp takes the three operations together while Direct3D sets them one by one, so
        // the two that did not change are read back from the array.
        glStencilOp(StencilOpOf(renderStates[D3DRS_STENCILFAIL]), StencilOpOf(renderStates[D3DRS_STENCILZFAIL]),
                    StencilOpOf(renderStates[D3DRS_STENCILPASS]));
        break;
    case D3DRS_STENCILFUNC:
    case D3DRS_STENCILREF:
    case D3DRS_STENCILMASK:
        // The function, reference and mask also share one call. An unknown function holds back the
        // whole call, but the new reference or mask stays stored and goes out with the next known
        // function.
        if (const GLenum compare = CompareOf(renderStates[D3DRS_STENCILFUNC]))
            glStencilFunc(compare, static_cast<GLint>(renderStates[D3DRS_STENCILREF]),
                          renderStates[D3DRS_STENCILMASK]);
        break;
    case D3DRS_STENCILWRITEMASK:
        glStencilMask(value);
        break;
    case D3DRS_TEXTUREFACTOR:
        // The factor is the environment colour of each texture unit, so it is left for ApplyStage
        // to send unit by unit.
        stagesDirty = true;
        break;
    case D3DRS_LIGHTING:
        Enable(GL_LIGHTING, value != 0);
        break;
    case D3DRS_AMBIENT:
    {
        float colour[4];
        ColourOf(value, colour);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, colour);
        break;
    }
    case D3DRS_NORMALIZENORMALS:
        Enable(GL_NORMALIZE, value != 0);
        break;
    case D3DRS_COLORWRITEENABLE:
        // Bits 0 to 3 stand for red, green, blue and alpha: 0xF writes all four, and 7 leaves the
        // alpha in the buffer alone.
        glColorMask(value & 1 ? GL_TRUE : GL_FALSE, value & 2 ? GL_TRUE : GL_FALSE, value & 4 ? GL_TRUE : GL_FALSE,
                    value & 8 ? GL_TRUE : GL_FALSE);
        break;
    default:
        // Material sources, specular, clip planes: at the next draw.
        break;
    }
}

HRESULT GlDevice::SetMaterial(const D3DMATERIAL9* newMaterial)
{
    if (!newMaterial)
        return D3DERR_INVALIDCALL;
    // The struct is copied, so the caller may change or free its own at once. ApplyMaterial reads
    // the copy.
    material = *newMaterial;
    return D3D_OK;
}

HRESULT GlDevice::SetLight(DWORD index, const D3DLIGHT9* light)
{
    // The three light types run from 1 to 3, so the range test also refuses a zeroed struct. The
    // index has no upper bound, as lights are kept by key and not in a fixed array.
    if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    lights[index] = *light;
    return D3D_OK;
}

HRESULT GlDevice::LightEnable(DWORD index, BOOL enable)
{
    // Switching on a light never set gives it Direct3D's default: white,
    // from above along +z.
    if (enable && lights.count(index) == 0)
    {
        D3DLIGHT9 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        light.Direction = {0.0f, 0.0f, 1.0f};
        lights[index] = light;
    }
    // An enabled index has an entry in lights by this point, which ApplyLights relies on when it
    // looks the light up. Switching off a light that was not set just records false.
    enabledLights[index] = enable != 0;
    return D3D_OK;
}

// With the model-view matrix holding the view alone: the lights and clip
// planes, which Direct3D gives in world space.
void GlDevice::ApplyLights()
{
    // Direct3D light numbers can be sparse, so enabled lights are packed into OpenGL's slots from
    // GL_LIGHT0 up. If only lights 3 and 70 are on, they fill slots 0 and 1. Once lightCount slots
    // are taken, further lights are passed over.
    int next = 0;
    for (const auto& [index, on] : enabledLights)
    {
        if (!on || next >= lightCount)
            continue;
        const D3DLIGHT9& light = lights[index];
        const auto name = static_cast<GLenum>(GL_LIGHT0 + next++);
        glEnable(name);
        float colour[4];
        Colour(light.Diffuse, colour);
        glLightfv(name, GL_DIFFUSE, colour);
        Colour(light.Specular, colour);
        glLightfv(name, GL_SPECULAR, colour);
        Colour(light.Ambient, colour);
        glLightfv(name, GL_AMBIENT, colour);
        if (light.Type == D3DLIGHT_DIRECTIONAL)
        {
            // Direct3D gives the way the light travels, OpenGL the way towards it, hence the minus
            // signs. A fourth component of 0 marks a direction: light travelling along (0, 0, 1)
            // becomes (0, 0, -1, 0). OpenGL transforms it by the model-view matrix in force at
            // this call.
            const float towards[4] = {-light.Direction.x, -light.Direction.y, -light.Direction.z, 0.0f};
            glLightfv(name, GL_POSITION, towards);
            // The slot may have held a spot or point light in an earlier draw, so the cone and
            // attenuation are put back to neutral; 180 means no cone.
            glLightf(name, GL_SPOT_CUTOFF, 180.0f);
            glLightf(name, GL_CONSTANT_ATTENUATION, 1.0f);
            glLightf(name, GL_LINEAR_ATTENUATION, 0.0f);
            glLightf(name, GL_QUADRATIC_ATTENUATION, 0.0f);
            continue;
        }
        // The fourth component of 1 makes this a place and not a direction, so attenuation by
        // distance applies.
        const float position[4] = {light.Position.x, light.Position.y, light.Position.z, 1.0f};
        glLightfv(name, GL_POSITION, position);
        glLightf(name, GL_CONSTANT_ATTENUATION, light.Attenuation0);
        glLightf(name, GL_LINEAR_ATTENUATION, light.Attenuation1);
        glLightf(name, GL_QUADRATIC_ATTENUATION, light.Attenuation2);
        if (light.Type == D3DLIGHT_SPOT)
        {
            const float direction[3] = {light.Direction.x, light.Direction.y, light.Direction.z};
            glLightfv(name, GL_SPOT_DIRECTION, direction);
            // Phi is the whole outer cone; OpenGL takes half of it.
            float cutoff = light.Phi * 0.5f * 180.0f / Pi;
            // A Phi of pi/2 gives a cutoff of 45 degrees. The test is written with a negation so
            // that a NaN also ends up as 0.
            if (!(cutoff >= 0.0f))
                cutoff = 0.0f;
            // OpenGL accepts 0 to 90, or exactly 180 for no cone. Without this limit a Phi of 2 pi
            // would come out as 180 and turn the spot into a point light.
            if (cutoff > 90.0f)
                cutoff = 90.0f;
            glLightf(name, GL_SPOT_CUTOFF, cutoff);
            // OpenGL refuses exponents outside 0 to 128, so the falloff is held to that range.
            glLightf(name, GL_SPOT_EXPONENT, light.Falloff < 0.0f ? 0.0f : std::fmin(light.Falloff, 128.0f));
        }
        else
        {
            glLightf(name, GL_SPOT_CUTOFF, 180.0f);
        }
    }
    // Slots filled by an earlier draw and not needed now would otherwise go on lighting the scene.
    for (int i = next; i < lightCount; ++i)
        glDisable(static_cast<GLenum>(GL_LIGHT0 + i));

    // Bit i switches plane i, so a mask of 5 enables planes 0 and 2. The loop stops at the smaller
    // of the stored planes and what the device reports.
    const DWORD planes = renderStates[D3DRS_CLIPPLANEENABLE];
    for (int i = 0; i < ClipPlaneCount && i < static_cast<int>(caps.MaxUserClipPlanes); ++i)
    {
        const auto name = static_cast<GLenum>(GL_CLIP_PLANE0 + i);
        if (planes & (1u << i))
        {
            // Both interfaces keep the side where the plane equation is not negative, so the
            // coefficients pass unchanged. glClipPlane moves the plane to eye space with the
            // current model-view matrix, which is why that must hold the view alone.
            const double plane[4] = {clipPlanes[i][0], clipPlanes[i][1], clipPlanes[i][2], clipPlanes[i][3]};
            glClipPlane(name, plane);
            glEnable(name);
        }
        else
        {
            glDisable(name);
        }
    }
}

// The parameter colours must be true for vertex colours to replace material colours; with false,
// the material source states have no effect.
void GlDevice::ApplyMaterial(bool colours)
{
    float colour[4];
    Colour(material.Diffuse, colour);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, colour);
    Colour(material.Ambient, colour);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, colour);
    Colour(material.Emissive, colour);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, colour);
    // Specular light only while it is switched on.
    const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    Colour(material.Specular, colour);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, renderStates[D3DRS_SPECULARENABLE] ? colour : none);
    // OpenGL allows a shininess of 0 to 128 only; a power of 200 is sent as 128 and a negative one
    // as 0.
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::fmin(std::fmax(material.Power, 0.0f), 128.0f));

    // The vertex colour stands for the material colours whose source is
    // colour 1; OpenGL tracks one pair at most.
    const bool track = colours && renderStates[D3DRS_COLORVERTEX] != 0;
    const bool diffuse = track && renderStates[D3DRS_DIFFUSEMATERIALSOURCE] == D3DMCS_COLOR1;
    const bool ambient = track && renderStates[D3DRS_AMBIENTMATERIALSOURCE] == D3DMCS_COLOR1;
    const bool emissive = track && renderStates[D3DRS_EMISSIVEMATERIALSOURCE] == D3DMCS_COLOR1;
    if (diffuse || ambient || emissive)
    {
        // The order of the choices settles conflicts: diffuse and ambient can be tracked together,
        // but diffuse with emissive tracks diffuse alone, and emissive is tracked only when it is
        // the sole one.
        glColorMaterial(GL_FRONT_AND_BACK, diffuse && ambient ? GL_AMBIENT_AND_DIFFUSE
                                           : diffuse          ? GL_DIFFUSE
                                           : ambient          ? GL_AMBIENT
                                                              : GL_EMISSION);
        // The tracked property is chosen before tracking is enabled, because enabling it copies
        // the current colour into whichever property is selected at that moment.
        glEnable(GL_COLOR_MATERIAL);
    }
    else
    {
        glDisable(GL_COLOR_MATERIAL);
    }
}

} // namespace Fm3
