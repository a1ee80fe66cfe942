// The drawing device's textures and stages: each stage becomes a texture
// unit in GL_COMBINE mode with the texture factor as its environment colour,
// its sampler states the texture's parameters, and its coordinate generation
// OpenGL texgen with the stage's texture matrix.

#include "compat/d3d9/drawing/GlDevice.h"

#include "compat/d3d9/drawing/GlTexture.h"

#include <cstring>

namespace Fm3
{

namespace
{

// D3DTADDRESS_WRAP has no case of its own; it shares GL_REPEAT with the modes not listed.
GLint AddressOf(DWORD mode)
{
    switch (mode)
    {
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
        // Clamping to the edge keeps linear filtering inside the image; plain GL_CLAMP would mix
        // the border colour in at the rim.
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    default:
        return GL_REPEAT;
    }
}

// OpenGL folds two Direct3D filters into one value: the first word of the name works within a
// level, the last between levels. Linear minification with a point mip filter gives
// GL_LINEAR_MIPMAP_NEAREST. Anisotropic ranks above linear and so counts as linear.
GLint MinificationOf(DWORD filter, DWORD mip)
{
    const bool linear = filter >= D3DTEXF_LINEAR;
    // Without a mip filter only the base level is sampled, so a texture lacking its smaller levels
    // still works.
    if (mip == D3DTEXF_NONE)
        return linear ? GL_LINEAR : GL_NEAREST;
    if (mip == D3DTEXF_POINT)
        return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

GLint SourceOf(DWORD argument)
{
    // The low four bits name the source and the modifier flags sit above them, left to OperandOf.
    // A complemented texture argument, 0x12, is still read as GL_TEXTURE.
    switch (argument & 0xF)
    {
    case D3DTA_CURRENT:
        // On the first unit GL_PREVIOUS is the primary colour, which matches Direct3D, where the
        // current colour at stage 0 is the diffuse one.
        return GL_PREVIOUS;
    case D3DTA_TEXTURE:
        return GL_TEXTURE;
    case D3DTA_TFACTOR:
        return GL_CONSTANT;
    default:
        return GL_PRIMARY_COLOR;
    }
}

GLint OperandOf(DWORD argument, bool alphaChannel)
{
    const bool complement = (argument & D3DTA_COMPLEMENT) != 0;
    // The alpha combiner accepts alpha operands only, so that channel takes this branch whatever
    // the flags say. For colour, the replicate flag spreads the source's alpha over red, green and
    // blue.
    if (alphaChannel || (argument & D3DTA_ALPHAREPLICATE))
        return complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    return complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

// One channel of a stage as OpenGL's combiner takes it: the function, the
// scale, and the sources with their operands.
struct GlCombine
{
    // These defaults already form the pass-through, replacing the result with the previous
    // stage's, so Of can leave them alone for operations it does not handle.
    GLint function = GL_REPLACE;
    float scale = 1.0f;
    int count = 1;
    GLint source[3] = {GL_PREVIOUS, GL_PREVIOUS, GL_PREVIOUS};
    GLint operand[3] = {GL_SRC_COLOR, GL_SRC_COLOR, GL_SRC_COLOR};

    // The operation with arguments 0 to 2; an operation the combiner has no
    // form for passes the previous stage through.
    static GlCombine Of(DWORD operation, const DWORD arguments[3], bool alphaChannel)
    {
        GlCombine out;
        auto take = [&](int slot, DWORD argument) {
            out.source[slot] = SourceOf(argument);
            out.operand[slot] = OperandOf(argument, alphaChannel);
        };
        // Apply sends all three operands, even for slots the function does not use. The alpha
        // channel needs alpha operands there too, since OpenGL rejects GL_SRC_COLOR for it.
        out.operand[0] = out.operand[1] = out.operand[2] = alphaChannel ? GL_SRC_ALPHA : GL_SRC_COLOR;
        switch (operation)
        {
        case D3DTOP_SELECTARG1:
            take(0, arguments[1]);
            break;
        case D3DTOP_SELECTARG2:
            take(0, arguments[2]);
            break;
        case D3DTOP_MODULATE:
        case D3DTOP_MODULATE2X:
        case D3DTOP_MODULATE4X:
            out.function = GL_MODULATE;
            // OpenGL allows scales of 1, 2 and 4 only, just the ones Direct3D needs. With
            // D3DTOP_MODULATE2X, 0.5 times 0.5 is doubled to 0.5.
            out.scale = operation == D3DTOP_MODULATE ? 1.0f : operation == D3DTOP_MODULATE2X ? 2.0f : 4.0f;
            out.count = 2;
            take(0, arguments[1]);
            take(1, arguments[2]);
            break;
        case D3DTOP_ADD:
        case D3DTOP_ADDSIGNED:
        case D3DTOP_ADDSIGNED2X:
            // The signed form subtracts 0.5 from the sum, and the scale comes after that: two
            // inputs of 0.5 give 0.5, or 1.0 with D3DTOP_ADDSIGNED2X.
            out.function = operation == D3DTOP_ADD ? GL_ADD : GL_ADD_SIGNED;
            out.scale = operation == D3DTOP_ADDSIGNED2X ? 2.0f : 1.0f;
            out.count = 2;
            take(0, arguments[1]);
            take(1, arguments[2]);
            break;
        case D3DTOP_SUBTRACT:
            // The order of the slots matters here: the combiner takes slot 1 away from slot 0,
            // hence argument 1 minus argument 2.
            out.function = GL_SUBTRACT;
            out.count = 2;
            take(0, arguments[1]);
            take(1, arguments[2]);
            break;
        case D3DTOP_BLENDTEXTUREALPHA:
            // arg1 x alpha + arg2 x (1 - alpha), alpha of the texture.
            out.function = GL_INTERPOLATE;
            out.count = 3;
            take(0, arguments[1]);
            take(1, arguments[2]);
            // Slot 2 is the weight in GL_INTERPOLATE. The operation itself fixes it to the
            // texture's alpha, so it is filled in directly and not from an argument.
            out.source[2] = GL_TEXTURE;
            out.operand[2] = GL_SRC_ALPHA;
            break;
        case D3DTOP_LERP:
            // arg0 x arg1 + (1 - arg0) x arg2.
            out.function = GL_INTERPOLATE;
            out.count = 3;
            take(0, arguments[1]);
            take(1, arguments[2]);
            // Direct3D's argument 0 is the weight, so it moves to the combiner's last slot.
            take(2, arguments[0]);
            break;
        case D3DTOP_DOTPRODUCT3:
            // GL_DOT3_RGBA is valid only as a colour function, and it writes the dot product to
            // alpha as well, overriding the alpha combiner. The alpha channel therefore just keeps
            // the pass-through.
            if (!alphaChannel)
            {
                out.function = GL_DOT3_RGBA;
                out.count = 2;
                take(0, arguments[1]);
                take(1, arguments[2]);
            }
            break;
        default:
            break;
        }
        return out;
    }

    // Works on the active texture unit, so that must be selected first. The three slots are
    // written each time, whatever the function uses, so nothing from the unit's earlier setup
    // remains in them.
    void Apply(bool alphaChannel) const
    {
        static const GLenum colourSources[3] = {GL_SRC0_RGB, GL_SRC1_RGB, GL_SRC2_RGB};
        static const GLenum colourOperands[3] = {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB};
        static const GLenum alphaSources[3] = {GL_SRC0_ALPHA, GL_SRC1_ALPHA, GL_SRC2_ALPHA};
        static const GLenum alphaOperands[3] = {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA};
        glTexEnvi(GL_TEXTURE_ENV, alphaChannel ? GL_COMBINE_ALPHA : GL_COMBINE_RGB, function);
        glTexEnvf(GL_TEXTURE_ENV, alphaChannel ? GL_ALPHA_SCALE : GL_RGB_SCALE, scale);
        for (int i = 0; i < 3; ++i)
        {
            glTexEnvi(GL_TEXTURE_ENV, alphaChannel ? alphaSources[i] : colourSources[i], source[i]);
            glTexEnvi(GL_TEXTURE_ENV, alphaChannel ? alphaOperands[i] : colourOperands[i], operand[i]);
        }
    }
};

} // namespace

// Binding waits until ApplyStages, so several changes between draws cost one pass over the units.
HRESULT GlDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    if (stage >= StageCount)
        return D3DERR_INVALIDCALL;
    Hold(textures[stage], texture);
    stagesDirty = true;
    return D3D_OK;
}

HRESULT GlDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    if (stage >= StageCount || static_cast<DWORD>(type) >= StageStateCount)
        return D3DERR_INVALIDCALL;
    // Values are stored unchecked; they are interpreted in ApplyStage, where the helpers have a
    // fallback for ones they do not list.
    stageStates[stage][type] = value;
    stagesDirty = true;
    return D3D_OK;
}

HRESULT GlDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    if (sampler >= StageCount || static_cast<DWORD>(type) >= SamplerStateCount)
        return D3DERR_INVALIDCALL;
    samplerStates[sampler][type] = value;
    stagesDirty = true;
    return D3D_OK;
}

void GlDevice::ApplyStages()
{
    // The model-view matrix holds the view alone here; texgen planes and
    // the texture matrices are fixed against it.
    bool on = true;
    // Goes through the units to the last, even after the cascade has ended, so that units used by
    // an earlier draw are switched off.
    for (int stage = 0; stage < unitCount; ++stage)
    {
        // Once false, this stays false. If stage 1 is disabled, stage 2 is off too, even if it has
        // an operation and a texture.
        on = on && stageStates[stage][D3DTSS_COLOROP] != D3DTOP_DISABLE;
        procs.activeTexture(static_cast<GLenum>(GL_TEXTURE0 + stage));
        // An empty slot gives null, and so does a texture that is not a GlTexture; both are
        // handled as a stage without a texture.
        auto* texture = dynamic_cast<GlTexture*>(textures[static_cast<std::size_t>(stage)]);
        if (on && !texture)
        {
            // A stage without a texture still combines its other arguments
            // (the current colour, the texture factor), as Direct3D's do;
            // OpenGL runs a unit's combiner only with a texture, so it gets
            // one white texel.
            if (whiteTexture == 0)
            {
                // White leaves a modulation unchanged. The texture is made on first use and its
                // name kept. At one by one texel, its single level is a full mipmap chain, so it
                // stays usable with any minification filter.
                const GLubyte white[4] = {255, 255, 255, 255};
                glGenTextures(1, &whiteTexture);
                glBindTexture(GL_TEXTURE_2D, whiteTexture);
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
            }
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, whiteTexture);
            glDisable(GL_TEXTURE_GEN_S);
            glDisable(GL_TEXTURE_GEN_T);
            glDisable(GL_TEXTURE_GEN_R);
            glDisable(GL_TEXTURE_GEN_Q);
            ApplyStage(stage);
            continue;
        }
        if (!on)
        {
            // A disabled stage ends the cascade here.
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_TEXTURE_GEN_S);
            glDisable(GL_TEXTURE_GEN_T);
            glDisable(GL_TEXTURE_GEN_R);
            glDisable(GL_TEXTURE_GEN_Q);
            continue;
        }
        glEnable(GL_TEXTURE_2D);
        // The binding must come before ApplyStage, whose glTexParameter calls go to the texture
        // bound at the time.
        glBindTexture(GL_TEXTURE_2D, texture->GetName());
        ApplyStage(stage);
    }
    // Unit 0 is made active again so that later texture calls do not land on the last unit
    // visited.
    procs.activeTexture(GL_TEXTURE0);
    stagesDirty = false;
}

// Expects the stage's unit to be active, its texture bound, and the model-view matrix to hold the
// view. It leaves GL_MODELVIEW as the matrix mode.
void GlDevice::ApplyStage(int stage)
{
    const DWORD* states = stageStates[stage];
    const DWORD* samplers = samplerStates[stage];

    // Direct3D keeps sampler states with the stage, OpenGL keeps these parameters in the texture
    // object. They are sent again here because the bound texture may last have been used with
    // other settings.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                    samplers[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    MinificationOf(samplers[D3DSAMP_MINFILTER], samplers[D3DSAMP_MIPFILTER]));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, AddressOf(samplers[D3DSAMP_ADDRESSU]));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, AddressOf(samplers[D3DSAMP_ADDRESSV]));
    float colour[4];
    ColourOf(samplers[D3DSAMP_BORDERCOLOR], colour);
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, colour);
    // The bias belongs to the texture unit and not to the texture. Its state holds the bits of a
    // float, so it goes through FloatOf.
    glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, FloatOf(samplers[D3DSAMP_MIPMAPLODBIAS]));

    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    ColourOf(renderStates[D3DRS_TEXTUREFACTOR], colour);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
    // Argument 0 comes first so that the array index equals Direct3D's argument number, as
    // GlCombine::Of expects.
    const DWORD colourArguments[3] = {states[D3DTSS_COLORARG0], states[D3DTSS_COLORARG1], states[D3DTSS_COLORARG2]};
    const DWORD alphaArguments[3] = {states[D3DTSS_ALPHAARG0], states[D3DTSS_ALPHAARG1], states[D3DTSS_ALPHAARG2]};
    GlCombine::Of(states[D3DTSS_COLOROP], colourArguments, false).Apply(false);
    GlCombine::Of(states[D3DTSS_ALPHAOP], alphaArguments, true).Apply(true);

    // Coordinate generation from camera space.
    const DWORD generation = states[D3DTSS_TEXCOORDINDEX] & 0xFFFF0000u;
    const GLenum coordinates[4] = {GL_S, GL_T, GL_R, GL_Q};
    const GLenum switches[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
    if (generation == D3DTSS_TCI_CAMERASPACENORMAL)
    {
        for (int i = 0; i < 3; ++i)
        {
            glTexGeni(coordinates[i], GL_TEXTURE_GEN_MODE, GL_NORMAL_MAP);
            glEnable(switches[i]);
        }
        // GL_NORMAL_MAP exists for S, T and R only, so Q is left ungenerated.
        glDisable(GL_TEXTURE_GEN_Q);
    }
    else if (generation == D3DTSS_TCI_CAMERASPACEPOSITION)
    {
        // Eye planes given under the identity are the eye coordinates
        // themselves.
        glMatrixMode(GL_MODELVIEW);
        // The view is saved and restored around the identity because later stages and the caller
        // still count on it.
        glPushMatrix();
        glLoadIdentity();
        for (int i = 0; i < 4; ++i)
        {
            float plane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            // Each plane picks out one eye coordinate: a point at (2, 3, 5) in camera space gets s
            // = 2, t = 3, r = 5 and q = 1.
            plane[i] = 1.0f;
            glTexGeni(coordinates[i], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
            glTexGenfv(coordinates[i], GL_EYE_PLANE, plane);
            glEnable(switches[i]);
        }
        glPopMatrix();
    }
    else
    {
        for (GLenum on : switches)
            glDisable(on);
    }

    // The stage's texture matrix, transposed; without the projected flag
    // the coordinates are not divided.
    glMatrixMode(GL_TEXTURE);
    const DWORD flags = states[D3DTSS_TEXTURETRANSFORMFLAGS];
    // The low byte is the number of coordinates and the projected flag lies above it: 0x103 means
    // three coordinates, projected.
    const DWORD count = flags & 0xFF;
    if (count == 0)
    {
        glLoadIdentity();
    }
    else
    {
        // A copy is changed, so the matrix the program set stays intact for later use with other
        // flags.
        D3DMATRIX matrix = textureMatrices[static_cast<std::size_t>(stage)];
        if (!(flags & D3DTTFF_PROJECTED))
        {
            // The last column produces q, by which OpenGL always divides. Making it 0, 0, 0, 1
            // passes the incoming q through, so the matrix adds no division of its own.
            for (int row = 0; row < 3; ++row)
                matrix.m[row][3] = 0.0f;
            matrix.m[3][3] = 1.0f;
        }
        else if (count == 3)
        {
            // Divided by the third coordinate.
            for (int row = 0; row < 4; ++row)
                matrix.m[row][3] = matrix.m[row][2];
        }
        // No elements need moving: Direct3D's rows for row vectors lie in memory just as OpenGL's
        // columns for column vectors do.
        glLoadMatrixf(&matrix.m[0][0]);
    }
    glMatrixMode(GL_MODELVIEW);
}

} // namespace Fm3
