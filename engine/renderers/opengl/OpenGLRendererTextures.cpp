// The OpenGL renderer's textures: uploads of images with their mipmap levels,
// the depth textures of the shadow pass, and the set-up and tear-down of one
// texture unit per texture at draw time (apply mode, combiner, texture
// coordinate generation and texture matrix).

#include "engine/effects/ShadowMapEffect.h"
#include "engine/effects/texturemap/AlphaSpotEffect.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "engine/renderers/opengl/OpenGLRenderer.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/camera/Camera.h"
#include "engine/scene/camera/ParallelCamera.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/effect/LockableEffect.h"
#include "engine/scene/texture/DepthTexture.h"
#include "engine/scene/texture/Image.h"
#include "engine/scene/texture/Texture.h"
#include "engine/scene/texture/TextureManager.h"

#include <cmath>

namespace Fm3
{

namespace
{

// Engine settings arrive as small integers and are turned into GL enums through constant tables,
// with range checks or a fallback entry. Loading creates a texture name, uploads the levels or
// reserves storage, and hands the name back in an identifier. Drawing selects a unit, copies the
// texture's settings into a StageSettings, replaces them during the shadow casting pass, and sends
// them to GL. Coordinate generation may push a texture matrix, which the matching disable call
// pops. Enable and disable must therefore come in pairs, with the same unit, generation mode and
// pass state.
constexpr GLenum InternalFormats[] = {GL_RGB8,
                                      GL_RGBA8,
                                      GL_ALPHA8,
                                      GL_COMPRESSED_RGB_S3TC_DXT1_EXT,
                                      GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
                                      GL_COMPRESSED_RGBA_S3TC_DXT5_EXT};
// Indexed by the same format number as InternalFormats and BitsPerPixel, so the three tables must
// keep the same order and length. For the compressed formats, 3 to 5, UploadLevels does not use
// this entry.
constexpr GLenum PixelFormats[] = {GL_RGB, GL_RGBA, GL_ALPHA, GL_RGB, GL_RGBA, GL_RGBA};
// The compressed entries are averages over a 4 x 4 block: 4 bits for 16 pixels is 8 bytes a block,
// 8 bits is 16 bytes.
constexpr int BitsPerPixel[] = {24, 32, 8, 4, 8, 8};
constexpr GLenum WrapModes[] = {GL_CLAMP, GL_REPEAT, GL_CLAMP_TO_BORDER, GL_CLAMP_TO_EDGE};
constexpr GLenum MagnificationFilters[] = {GL_NEAREST, GL_LINEAR};
// Entries 0 and 1 use no mipmaps; UploadLevels relies on that to send a single level.
constexpr GLenum MinificationFilters[] = {GL_NEAREST,
                                          GL_LINEAR,
                                          GL_NEAREST_MIPMAP_NEAREST,
                                          GL_NEAREST_MIPMAP_LINEAR,
                                          GL_LINEAR_MIPMAP_NEAREST,
                                          GL_LINEAR_MIPMAP_LINEAR};
constexpr GLenum CorrectionHints[] = {GL_FASTEST, GL_NICEST};
constexpr GLenum ApplyModes[] = {GL_REPLACE, GL_DECAL, GL_MODULATE, GL_BLEND, GL_ADD, GL_COMBINE};
constexpr GLenum CombineFunctions[] = {GL_REPLACE,     GL_MODULATE, GL_ADD,      GL_ADD_SIGNED,
                                       GL_INTERPOLATE, GL_SUBTRACT, GL_DOT3_RGB, GL_DOT3_RGBA};
constexpr GLenum CombineSources[] = {GL_TEXTURE, GL_PRIMARY_COLOR, GL_CONSTANT, GL_PREVIOUS};
constexpr GLenum CombineOperands[] = {GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
constexpr GLfloat CombineScales[] = {1.0f, 2.0f, 4.0f};

// Position of GL_COMBINE in ApplyModes; this mode goes through ApplyCombiner instead of a plain
// environment mode.
constexpr int CombineModeApply = 5;
// Position of GL_ADD in ApplyModes, which SetUpStage uses only when the driver has the add
// extension.
constexpr int AddApply = 4;

template <typename T, std::size_t N>
bool InTable(const T (&)[N], int index)
{
    // The sign is tested first, since a negative index cast to size_t would become a huge number.
    return index >= 0 && static_cast<std::size_t>(index) < N;
}

template <typename T, std::size_t N>
T FromTable(const T (&table)[N], int index, int fallback)
{
    // The fallback is itself an index and is not checked, so it must lie within the table.
    return InTable(table, index) ? table[index] : table[fallback];
}

// Bytes of mipmap level `level` of an image of that format and size; the
// compressed formats count whole 4 x 4 blocks, as many as cover the level
// (a level 9 rows high takes three rows of blocks), which is the size the
// driver takes and nothing else.
int LevelByteCount(int format, int width, int height, int level)
{
    int w = width >> level;
    int h = height >> level;
    if (Image::IsCompressedFormat(format))
    {
        // Each side is raised to at least one pixel and rounded up to whole blocks. A 16 x 9 level
        // of format 3 has 4 * 3 = 12 blocks, and 12 * 16 * 4 / 8 = 96 bytes.
        const long long blocks = ((w < 1 ? 1 : w) + 3LL) / 4 * (((h < 1 ? 1 : h) + 3LL) / 4);
        return static_cast<int>(blocks * 16 * FromTable(BitsPerPixel, format, 0) / 8);
    }
    // The product is formed in 64 bits, as width times bits times height can pass the int range
    // before the division by 8. A 64 x 32 image of format 0 at level 2 gives 16 * 24 * 8 / 8 =
    // 384.
    return static_cast<int>(static_cast<long long>(w) * FromTable(BitsPerPixel, format, 0) * h / 8);
}

// Uploads the levels the texture's filter samples from the image; the
// number of levels uploaded.
int UploadLevels(Texture* texture, Image* image, int skip)
{
    const int format = image->GetFormat();
    // An unknown format uploads nothing and returns 0, which LoadTexture takes as a sign to leave
    // the level limit alone.
    if (!InTable(InternalFormats, format))
        return 0;
    // Skipped levels shift the whole chain: with 4 levels and a skip of 1, three are sent, and GL
    // level 0 is source level 1, so a 256 wide image arrives 128 wide. With a mipmap filter and a
    // skip of the whole chain the count is zero or less and the loop does not run.
    int levels = image->GetLevelCount() - skip;
    if (texture->GetMinificationFilter() == 0 || texture->GetMinificationFilter() == 1)
        levels = 1;
    const int lastLevel = image->GetLevelCount() - 1;
    for (int level = 0; level < levels; ++level)
    {
        const int source = skip + level;
        // Matters when the filter forces one level although the skip goes past the chain: the data
        // then comes from the last level there is, while the size still follows the requested one.
        const int dataLevel = source < lastLevel ? source : lastLevel;
        // Shifting a 32-bit int by 32 or more is undefined, so the shift stops at 31; the size is
        // then raised to 1 anyway.
        const int shift = source < 31 ? source : 31;
        int w = image->GetWidth() >> shift;
        int h = image->GetHeight() >> shift;
        w = w < 1 ? 1 : w;
        h = h < 1 ? 1 : h;
        // An image with no levels has a last level of -1. Null data makes the uncompressed path
        // reserve storage without filling it.
        const std::uint8_t* data = dataLevel >= 0 ? image->GetLevelData(dataLevel) : nullptr;
        if (Image::IsCompressedFormat(format))
        {
            // The source level's own bytes: never more than its buffer holds.
            int bytes = LevelByteCount(format, image->GetWidth(), image->GetHeight(), shift);
            if (data && bytes > image->GetLevelLength(dataLevel))
                bytes = image->GetLevelLength(dataLevel);
            // The core entry point is preferred, then the ARB one; with neither, a compressed
            // level is not sent at all.
            if (Gl::glCompressedTexImage2D)
                Gl::glCompressedTexImage2D(GL_TEXTURE_2D, level, InternalFormats[format], w, h, 0, bytes, data);
            else if (Gl::glCompressedTexImage2DARB)
                Gl::glCompressedTexImage2DARB(GL_TEXTURE_2D, level, InternalFormats[format], w, h, 0, bytes, data);
        }
        else
        {
            // Rows are read as tightly packed. With GL's default alignment of 4, a 5 pixel wide
            // RGB row of 15 bytes would be read as 16 and the picture would shear.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(InternalFormats[format]), w, h, 0,
                         PixelFormats[format], GL_UNSIGNED_BYTE, data);
        }
    }
    return levels;
}

void SetWrapAndFilters(Texture* texture)
{
    // Acts on the texture currently bound to GL_TEXTURE_2D. An unknown wrap mode leaves GL's
    // setting as it is, while an unknown filter falls back to linear.
    if (InTable(WrapModes, texture->GetWrapS()))
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(WrapModes[texture->GetWrapS()]));
    if (InTable(WrapModes, texture->GetWrapT()))
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(WrapModes[texture->GetWrapT()]));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                    static_cast<GLint>(FromTable(MagnificationFilters, texture->GetMagnificationFilter(), 1)));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    static_cast<GLint>(FromTable(MinificationFilters, texture->GetMinificationFilter(), 1)));
    const ColorRGBA& border = texture->GetBorderColor();
    // A border of -1 in all four components means none was set, and GL keeps the colour it has.
    if (border.r != -1.0f || border.g != -1.0f || border.b != -1.0f || border.a != -1.0f)
    {
        const GLfloat color[4] = {border.r, border.g, border.b, border.a};
        glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, color);
    }
}

// The settings a texture unit draws with: the texture's own, or the shadow
// pass' override of them. The texture itself is never written by the
// override.
struct StageSettings
{
    // Index into ApplyModes.
    int applyMode;
    // Sent as the unit's environment colour, which combiner source 2 (GL_CONSTANT) reads.
    ColorRGBA blendColor;
    // Indices into the Combine tables, addressed by the Texture::Combine constants.
    int combine[Texture::CombineCount];
};

StageSettings ReadStage(const Texture* texture)
{
    // A copy by value, so SetUpStage can correct or replace entries without touching the texture.
    StageSettings stage{};
    stage.applyMode = texture->GetApplyMode();
    stage.blendColor = texture->GetBlendColor();
    for (int i = 0; i < Texture::CombineCount; ++i)
        stage.combine[i] = texture->GetCombine(i);
    return stage;
}

// The casters of the shadow map are written in the caster colour with the
// texture's alpha, so that cut-out textures cast cut-out shadows.
StageSettings CasterStage(const Texture* texture, float r, float g, float b)
{
    StageSettings stage = ReadStage(texture);
    stage.applyMode = CombineModeApply;
    stage.blendColor = ColorRGBA(r, g, b, 1.0f);
    // Function 0 is GL_REPLACE, which passes argument 0 through unchanged.
    stage.combine[Texture::CombineFunctionRGB] = 0;
    stage.combine[Texture::CombineFunctionAlpha] = 0;
    for (int i = 0; i < 3; ++i)
    {
        // Colour takes source 2 with operand 0, the constant caster colour; alpha takes source 0
        // with operand 2, the texture's own alpha. Replace reads argument 0 alone, but all three
        // are filled so that none keeps a setting of the texture.
        stage.combine[Texture::CombineSource0RGB + i] = 2;
        stage.combine[Texture::CombineOperand0RGB + i] = 0;
        stage.combine[Texture::CombineSource0Alpha + i] = 0;
        stage.combine[Texture::CombineOperand0Alpha + i] = 2;
    }
    return stage;
}

void ApplyCombiner(const StageSettings& stage)
{
    const int* c = stage.combine;
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    // Entries outside the tables fall back to modulate for the functions, the texture for the
    // sources, plain colour or alpha for the operands and 1 for the scales.
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB,
              static_cast<GLint>(FromTable(CombineFunctions, c[Texture::CombineFunctionRGB], 1)));
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA,
              static_cast<GLint>(FromTable(CombineFunctions, c[Texture::CombineFunctionAlpha], 1)));
    constexpr GLenum SourcesRGB[] = {GL_SOURCE0_RGB, GL_SOURCE1_RGB, GL_SOURCE2_RGB};
    constexpr GLenum SourcesAlpha[] = {GL_SOURCE0_ALPHA, GL_SOURCE1_ALPHA, GL_SOURCE2_ALPHA};
    constexpr GLenum OperandsRGB[] = {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB};
    constexpr GLenum OperandsAlpha[] = {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA};
    for (int i = 0; i < 3; ++i)
    {
        glTexEnvi(GL_TEXTURE_ENV, SourcesRGB[i],
                  static_cast<GLint>(FromTable(CombineSources, c[Texture::CombineSource0RGB + i], 0)));
        glTexEnvi(GL_TEXTURE_ENV, SourcesAlpha[i],
                  static_cast<GLint>(FromTable(CombineSources, c[Texture::CombineSource0Alpha + i], 0)));
        glTexEnvi(GL_TEXTURE_ENV, OperandsRGB[i],
                  static_cast<GLint>(FromTable(CombineOperands, c[Texture::CombineOperand0RGB + i], 0)));
        // Alpha arguments accept only the two alpha operands in GL, hence fallback 2,
        // GL_SRC_ALPHA, where the colour operands use 0.
        glTexEnvi(GL_TEXTURE_ENV, OperandsAlpha[i],
                  static_cast<GLint>(FromTable(CombineOperands, c[Texture::CombineOperand0Alpha + i], 2)));
    }
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, FromTable(CombineScales, c[Texture::CombineScaleRGB], 0));
    glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, FromTable(CombineScales, c[Texture::CombineScaleAlpha], 0));
}

// Sets up one generated coordinate. An eye plane is multiplied by the inverse of the modelview
// matrix current at this call, so the caller must have the intended matrix loaded. Sphere mapping
// has no plane and passes null.
void GenerateCoordinate(GLenum coordinate, GLenum enable, GLint mode, GLenum planeName, const GLfloat* plane)
{
    glTexGeni(coordinate, GL_TEXTURE_GEN_MODE, mode);
    if (plane)
        glTexGenfv(coordinate, planeName, plane);
    glEnable(enable);
}

// Multiplies the current matrix by the view of an eye at `eye` looking
// along `direction` with that up vector.
void MultiplyLookAlong(const Vector3f& eye, const Vector3f& direction, const Vector3f& upVector)
{
    auto normalize = [](float v[3]) {
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // A zero vector stays zero instead of being divided by its length.
        if (length > 0.0f)
        {
            v[0] /= length;
            v[1] /= length;
            v[2] /= length;
        }
    };
    float f[3] = {direction.x, direction.y, direction.z};
    normalize(f);
    float up[3] = {upVector.x, upVector.y, upVector.z};
    // Side is direction x up, and the true up below is side x direction, so the given up vector
    // needs neither unit length nor a right angle to the direction. If it is parallel to the
    // direction, the side vector is zero and the matrix degenerates.
    float s[3] = {f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0]};
    normalize(s);
    const float u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    // Stored by columns, with side, up and the reversed direction as rows. Looking along (0, 0,
    // -1) with up (0, 1, 0) gives side (1, 0, 0), up (0, 1, 0) and thus the identity.
    const GLfloat m[16] = {s[0], u[0], -f[0], 0.0f, s[1], u[1], -f[1], 0.0f,
                           s[2], u[2], -f[2], 0.0f, 0.0f, 0.0f, 0.0f,  1.0f};
    glMultMatrixf(m);
    // Multiplied last, so it acts on a point first: the eye moves to the origin before the
    // rotation.
    glTranslatef(-eye.x, -eye.y, -eye.z);
}

// Leaves the texture matrix selected so that the caller can build on the identity; the caller must
// switch back to GL_MODELVIEW. The stack belongs to the active texture unit, so that unit must
// still be active, or be selected again, for the pop.
void PushTextureMatrix()
{
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
}

void PopTextureMatrix()
{
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

// Each plane picks one coordinate out unchanged: a generated value is the dot product of the plane
// with the vertex position.
constexpr GLfloat PlaneX[4] = {1.0f, 0.0f, 0.0f, 0.0f};
constexpr GLfloat PlaneY[4] = {0.0f, 1.0f, 0.0f, 0.0f};
constexpr GLfloat PlaneZ[4] = {0.0f, 0.0f, 1.0f, 0.0f};
constexpr GLfloat PlaneW[4] = {0.0f, 0.0f, 0.0f, 1.0f};

void GenerateProjected(const Camera* projector)
{
    GenerateCoordinate(GL_S, GL_TEXTURE_GEN_S, GL_EYE_LINEAR, GL_EYE_PLANE, PlaneX);
    GenerateCoordinate(GL_T, GL_TEXTURE_GEN_T, GL_EYE_LINEAR, GL_EYE_PLANE, PlaneY);
    GenerateCoordinate(GL_R, GL_TEXTURE_GEN_R, GL_EYE_LINEAR, GL_EYE_PLANE, PlaneZ);
    GenerateCoordinate(GL_Q, GL_TEXTURE_GEN_Q, GL_EYE_LINEAR, GL_EYE_PLANE, PlaneW);
    PushTextureMatrix();
    // Maps the projected range -1 to 1 onto 0 to 1 after the division by q: -1 becomes 0, 0
    // becomes 0.5 and 1 becomes 1. GL applies the last matrix first, so a point goes through the
    // view, the frustum, the scale and then this shift.
    glTranslatef(0.5f, 0.5f, 0.0f);
    glScalef(0.5f, 0.5f, 1.0f);
    float rMin = 0.0f, rMax = 0.0f, uMin = 0.0f, uMax = 0.0f, dMin = 0.0f, dMax = 0.0f;
    projector->GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
    glFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
    MultiplyLookAlong(projector->GetLocation(), projector->GetDirection(), projector->GetUp());
    glMatrixMode(GL_MODELVIEW);
}

// Lays the texture over the x-z plane around the viewer: s = (x - viewer.x) * sx + 0.5 and t = (z
// - viewer.z) * sy + 0.5. With sx = 0.1 and the viewer at x = 20, a point at x = 23 gets s = 0.8.
// A null viewer counts as the origin.
void GeneratePlanar(const Camera* viewer, float sx, float sy, float sz)
{
    GenerateCoordinate(GL_S, GL_TEXTURE_GEN_S, GL_EYE_LINEAR, GL_EYE_PLANE, PlaneX);
    // T is taken from z, which is why the translation below puts location.z in its second place.
    GenerateCoordinate(GL_T, GL_TEXTURE_GEN_T, GL_EYE_LINEAR, GL_EYE_PLANE, PlaneZ);
    PushTextureMatrix();
    glTranslatef(0.5f, 0.5f, 0.0f);
    glScalef(sx, sy, sz);
    const Vector3f location = viewer ? viewer->GetLocation() : Vector3f(0.0f, 0.0f, 0.0f);
    glTranslatef(-location.x, -location.z, 0.0f);
    glMatrixMode(GL_MODELVIEW);
}

void GenerateShadowMap(const ShadowMapEffect* shadow)
{
    if (!shadow)
        return;
    // The rows of the texture matrix (column-major storage: row k is
    // entries k, k + 4, k + 8, k + 12) as eye planes, given in the camera
    // space the map was made for.
    const float* m = shadow->GetShadowTextureMatrix();
    GLfloat rows[4][4];
    for (int k = 0; k < 4; ++k)
    {
        // For example, row 1 takes entries 1, 5, 9 and 13.
        for (int j = 0; j < 4; ++j)
            rows[k][j] = m[k + 4 * j];
    }
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // GL multiplies the planes by the inverse of this matrix as they are set, so it must be loaded
    // before the four calls. The push and pop keep the caller's modelview matrix; the texture
    // matrix is not pushed, and UndoGeneration pops nothing for mode 4.
    glLoadMatrixf(shadow->GetEyeViewMatrix());
    GenerateCoordinate(GL_S, GL_TEXTURE_GEN_S, GL_EYE_LINEAR, GL_EYE_PLANE, rows[0]);
    GenerateCoordinate(GL_T, GL_TEXTURE_GEN_T, GL_EYE_LINEAR, GL_EYE_PLANE, rows[1]);
    GenerateCoordinate(GL_R, GL_TEXTURE_GEN_R, GL_EYE_LINEAR, GL_EYE_PLANE, rows[2]);
    GenerateCoordinate(GL_Q, GL_TEXTURE_GEN_Q, GL_EYE_LINEAR, GL_EYE_PLANE, rows[3]);
    glPopMatrix();
}

void GenerateObjectLinear()
{
    GenerateCoordinate(GL_S, GL_TEXTURE_GEN_S, GL_OBJECT_LINEAR, GL_OBJECT_PLANE, PlaneX);
    GenerateCoordinate(GL_T, GL_TEXTURE_GEN_T, GL_OBJECT_LINEAR, GL_OBJECT_PLANE, PlaneZ);
    PushTextureMatrix();
    // Gives s = 0.3 * x and t = 0.3 * z in the object's own space, so the pattern moves with the
    // object; a step of 10 units along x advances s by 3.
    glScalef(0.3f, 0.3f, 0.3f);
    glMatrixMode(GL_MODELVIEW);
}

// Must mirror the set-up in SetUpStage. Modes 2, 3 and 5 pushed a texture matrix and pop it here;
// modes 1 and 4 did not, and a pop would unbalance the stack. It works on the active unit, which
// the callers select first.
void UndoGeneration(int mode)
{
    switch (mode)
    {
    case 1:
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        break;
    case 2:
        // Also puts the matrix mode back to GL_MODELVIEW.
        PopTextureMatrix();
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
        glDisable(GL_TEXTURE_GEN_Q);
        break;
    case 3:
    case 5:
        PopTextureMatrix();
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        break;
    case 4:
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
        glDisable(GL_TEXTURE_GEN_Q);
        break;
    default:
        break;
    }
}

template <typename E>
Texture* TextureOf(const E* effect, int index)
{
    // An effect without textures gives null, which callers take as nothing to do. Otherwise the
    // index is clamped: with two textures, -1 gives texture 0 and 5 gives texture 1.
    if (!effect || effect->GetTextureCount() <= 0)
        return nullptr;
    const int last = effect->GetTextureCount() - 1;
    return effect->GetTexture(index < 0 ? 0 : (index > last ? last : index));
}

} // namespace

int OpenGLRenderer::GetLevelByteCount(int format, int width, int height, int level)
{
    // The checked entry to the helper of the same purpose: a level above 31 would be an undefined
    // shift, and an unknown format would be counted with the bits of format 0.
    if (!InTable(BitsPerPixel, format) || level < 0 || level > 31)
        return 0;
    return LevelByteCount(format, width, height, level);
}

// --- Uploads ------------------------------------------------------------------

RendererResourceId OpenGLRenderer::LoadTexture(Texture* texture, Image* image, int skippedLevels)
{
    // Returned as constructed when there is no texture; otherwise it carries the GL name, which
    // ReleaseTexture later deletes.
    RendererResourceId identifier;
    if (!texture)
        return identifier;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    if (image)
    {
        // A picture whose chain of levels stops early (a single level, or
        // a file's chain cut before 1 x 1) samples only the levels it has,
        // as Direct3D does: without the limit a mipmap filter would find the
        // texture incomplete and draw nothing of it.
        const int levels = UploadLevels(texture, image, skippedLevels < 0 ? 0 : skippedLevels);
        // The limit is the index of the last level, so three uploaded levels set 2.
        if (levels > 0)
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    }
    else
    {
        const int internalFormat = texture->GetRenderTargetInternalFormat();
        const int pixelFormat = texture->GetRenderTargetPixelFormat();
        // A null pointer reserves the storage without filling it; unknown formats fall back to
        // RGB.
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(FromTable(InternalFormats, internalFormat, 0)),
                     texture->GetRenderTargetWidth(), texture->GetRenderTargetHeight(), 0,
                     FromTable(PixelFormats, pixelFormat, 0), GL_UNSIGNED_BYTE, nullptr);
        // A render target has its one level only.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    // Filters and wrap modes are state of the texture object, so they are set while the new name
    // is still bound.
    SetWrapAndFilters(texture);
    // Clears a pending error flag so that a later check does not report it as its own.
    glGetError();
    identifier.Set(4, &name);
    return identifier;
}

RendererResourceId OpenGLRenderer::LoadDepthTexture(DepthTexture* texture)
{
    RendererResourceId identifier;
    if (!texture)
        return identifier;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // A square depth image with no initial content.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, texture->GetSize(), texture->GetSize(), 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, nullptr);
    // GL's default minification filter expects mipmaps, and with this single level the texture
    // would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGetError();
    identifier.Set(4, &name);
    return identifier;
}

void OpenGLRenderer::ReleaseTexture(RendererResourceId* identifier)
{
    if (!identifier)
        return;
    GLuint name = 0;
    identifier->CopyTo(4, &name);
    // GL never hands out the name 0, so it means there is nothing to delete. After a deletion the
    // caller's identifier is reset, so it no longer refers to the deleted texture.
    if (name == 0)
        return;
    glDeleteTextures(1, &name);
    *identifier = RendererResourceId();
    glGetError();
}

// --- Texture units ------------------------------------------------------------

void OpenGLRenderer::SelectTextureUnit(int unit)
{
    // Unit enums are consecutive, so unit 2 is GL_TEXTURE2.
    const GLenum name = GL_TEXTURE0 + static_cast<GLenum>(unit);
    // The client unit governs the texture coordinate arrays; the active unit below governs
    // binding, environment, generation and texture matrix. Both are moved together so that
    // EnableUVs and SetUpStage address the same unit.
    if (Gl::glClientActiveTexture)
        Gl::glClientActiveTexture(name);
    else if (Gl::glClientActiveTextureARB)
        Gl::glClientActiveTextureARB(name);
    if (Gl::glActiveTexture)
        Gl::glActiveTexture(name);
    else if (Gl::glActiveTextureARB)
        Gl::glActiveTextureARB(name);
}

// Expects the unit to be selected already. The override replaces the texture's own settings for
// this draw, and planarScale must point to three floats, read only for generation mode 3.
void OpenGLRenderer::SetUpStage(Texture* texture, const StageOverride* override, const Camera* projector,
                                const float* planarScale)
{
    glEnable(GL_TEXTURE_2D);
    GLuint name = 0;
    if (textureManager)
        textureManager->GetResourceId(texture, 4, &name);
    if (name != 0)
        glBindTexture(GL_TEXTURE_2D, name);

    // From here on the stage copy decides what is drawn. Fallbacks are written back to the texture
    // only without an override, since the override's mode is not the texture's own.
    StageSettings stage = override ? CasterStage(texture, override->r, override->g, override->b) : ReadStage(texture);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, FromTable(CorrectionHints, texture->GetCorrection(), 0));
    const GLfloat blend[4] = {stage.blendColor.r, stage.blendColor.g, stage.blendColor.b, stage.blendColor.a};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, blend);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, texture->GetLevelOfDetailBias());

    // A mode the driver cannot draw falls back to replace for good.
    if (stage.applyMode == CombineModeApply && GetExtensionStatus(GlExtension::VERSION_1_3) != GlExtensionComplete)
    {
        stage.applyMode = 0;
        if (!override)
            texture->SetApplyMode(0);
    }
    if (stage.applyMode == AddApply &&
        GetExtensionStatus(GlExtension::ARB_texture_env_add) != GlExtensionComplete)
    {
        stage.applyMode = 0;
        if (!override)
            texture->SetApplyMode(0);
    }

    if (stage.applyMode == CombineModeApply)
    {
        // The third alpha argument must use an alpha operand, 2 or 3; a colour operand there is an
        // error in GL. The correction is stored in the texture too, so it is made once.
        if (stage.combine[Texture::CombineOperand2Alpha] < 2)
        {
            stage.combine[Texture::CombineOperand2Alpha] = 2;
            if (!override)
                texture->SetCombine(Texture::CombineOperand2Alpha, 2);
        }
        ApplyCombiner(stage);
    }
    else
    {
        // An unknown mode falls back to modulate. GL_COMBINE is not reached through this table, as
        // that mode took the branch above.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(FromTable(ApplyModes, stage.applyMode, 2)));
    }

    // A mode that pushes a texture matrix here needs its pop in UndoGeneration under the same
    // number.
    switch (texture->GetCoordinateGeneration())
    {
    case 1:
        GenerateCoordinate(GL_S, GL_TEXTURE_GEN_S, GL_SPHERE_MAP, 0, nullptr);
        GenerateCoordinate(GL_T, GL_TEXTURE_GEN_T, GL_SPHERE_MAP, 0, nullptr);
        break;
    case 2:
        if (projector)
        {
            GenerateProjected(projector);
        }
        else
        {
            // May be a local: the matrices go to GL during the call and the camera is not kept.
            ParallelCamera defaultProjector;
            GenerateProjected(&defaultProjector);
        }
        break;
    case 3:
        GeneratePlanar(camera, planarScale[0], planarScale[1], planarScale[2]);
        break;
    case 4:
        // The cast gives null when no shadow map effect is current, and then no generation is
        // enabled.
        GenerateShadowMap(dynamic_cast<ShadowMapEffect*>(currentShadowMapEffect));
        break;
    case 5:
        GenerateObjectLinear();
        break;
    default:
        break;
    }
}

void OpenGLRenderer::EnableTexture(int unit, int index, Effect* effect)
{
    // Selected before any early return, so the unit is active even when the effect has no texture
    // for it.
    SelectTextureUnit(unit);
    Texture* texture = TextureOf(effect, index);
    if (!texture)
        return;

    // While the casters are drawn into the shadow map, only the first
    // texture takes part, in the caster colour. The override reaches the
    // unit only: the texture keeps every setting of its own.
    StageOverride caster{};
    const StageOverride* override = nullptr;
    auto* shadow = dynamic_cast<ShadowMapEffect*>(currentShadowMapEffect);
    if (shadow && shadow->GetPassState() == ShadowMapEffect::CastingPass)
    {
        if (index > 0)
            return;
        caster.r = shadow->GetCasterColor().r;
        caster.g = shadow->GetCasterColor().g;
        caster.b = shadow->GetCasterColor().b;
        override = &caster;
    }

    // Unlike the texture index, this one is not clamped: an index past the last texture reuses
    // that texture but takes a coordinate set only if one exists at that exact index. The effect
    // is not null here, because TextureOf returned a texture from it.
    if (index >= 0 && index < effect->GetTextureCoordinateCount())
    {
        if (Vector2fArray* uvs = effect->GetTextureCoordinates(index))
            EnableUVs(uvs);
    }
    // No effect class carries a projector yet: the projection comes from a
    // default parallel camera. The alpha spot scales its world mapping.
    float scale[3] = {1.0f, 1.0f, 1.0f};
    if (const auto* spot = dynamic_cast<const AlphaSpotEffect*>(effect))
    {
        scale[0] = spot->GetSpotScale().x;
        scale[1] = spot->GetSpotScale().y;
        scale[2] = spot->GetSpotScale().z;
    }
    SetUpStage(texture, override, nullptr, scale);
    glGetError();
}

// The plain variant for lockable effects: no coordinate arrays are bound, the casting pass is not
// considered, and planar mapping uses a scale of 1.
void OpenGLRenderer::EnableTexture2(int unit, int index, LockableEffect* effect)
{
    SelectTextureUnit(unit);
    Texture* texture = TextureOf(effect, index);
    if (!texture)
        return;
    const float scale[3] = {1.0f, 1.0f, 1.0f};
    SetUpStage(texture, nullptr, nullptr, scale);
    glGetError();
}

void OpenGLRenderer::DisableTexture(int unit, int index, Effect* effect)
{
    Texture* texture = TextureOf(effect, index);
    if (!texture)
        return;
    // The casting pass set up texture 0 alone: the others have nothing to
    // undo (a pop of a texture matrix never pushed would underflow).
    auto* shadow = dynamic_cast<ShadowMapEffect*>(currentShadowMapEffect);
    // The same test as in EnableTexture, so the pass state must not change between the two calls.
    if (shadow && shadow->GetPassState() == ShadowMapEffect::CastingPass && index > 0)
        return;
    const GLenum name = GL_TEXTURE0 + static_cast<GLenum>(unit);
    // The unit has to be active before UndoGeneration, which pops the matrix stack and disables
    // generation of the active unit only.
    if (Gl::glActiveTexture)
        Gl::glActiveTexture(name);
    else if (Gl::glActiveTextureARB)
        Gl::glActiveTextureARB(name);
    UndoGeneration(texture->GetCoordinateGeneration());
    glDisable(GL_TEXTURE_2D);
    // The client unit is moved before DisableUVs so that the coordinate array of this unit is the
    // one switched off.
    if (Gl::glClientActiveTexture)
        Gl::glClientActiveTexture(name);
    else if (Gl::glClientActiveTextureARB)
        Gl::glClientActiveTextureARB(name);
    if (index >= 0 && index < effect->GetTextureCoordinateCount())
    {
        if (Vector2fArray* uvs = effect->GetTextureCoordinates(index))
            DisableUVs(uvs);
    }
    glGetError();
}

void OpenGLRenderer::DisableTexture2(int unit, int index, LockableEffect* effect)
{
    Texture* texture = TextureOf(effect, index);
    if (!texture)
        return;
    const GLenum name = GL_TEXTURE0 + static_cast<GLenum>(unit);
    if (Gl::glActiveTexture)
        Gl::glActiveTexture(name);
    else if (Gl::glActiveTextureARB)
        Gl::glActiveTextureARB(name);
    // Uses the texture's generation mode as it is now, so it must not have changed since
    // EnableTexture2.
    UndoGeneration(texture->GetCoordinateGeneration());
    glDisable(GL_TEXTURE_2D);
    // No coordinate array is touched here, but the client unit still follows, leaving both
    // selectors on the same unit as DisableTexture does.
    if (Gl::glClientActiveTexture)
        Gl::glClientActiveTexture(name);
    else if (Gl::glClientActiveTextureARB)
        Gl::glClientActiveTextureARB(name);
    glGetError();
}

} // namespace Fm3
