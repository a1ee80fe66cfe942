/*
 * Turns per-particle arrays into quads for one camera at draw time, four vertices and six indices
 * per particle. Storage is made once for a fixed capacity, by the constructor or by Link, and
 * later changes of the active quantity move only the arrays' quantities within it. Draw calls
 * BuildQuads, which picks a builder by billboard mode; the builders place the corners and
 * PaintQuad adds colour and frame. The active effect is a clone of a per-particle template,
 * widened to four entries per quad. The inverse frame time and the last build's camera carry over
 * between frames for the streaks.
 */
#include "engine/effects/particles/Particles.h"

#include "engine/effects/ShadowMapEffect.h"
#include "engine/foundation/math/ColorRGBA.h"
#include "engine/foundation/math/Vector2f.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/bounds/BoundingVolume.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/buffers/ColorRGBArray.h"
#include "engine/scene/buffers/FloatArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/Camera.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/state/AlphaState.h"
#include "engine/scene/state/ColorState.h"

#include <cmath>
#include <cstdint>
#include <new>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Particles, "Fm3.Particles", TriMesh)
FM3_IMPLEMENT_FACTORY(Particles)

namespace
{

// A block of count elements for a shared array, each set to value.
template <typename T>
T* FilledBlock(int count, const T& value)
{
    // A count of 0 gives null, as does a failed allocation, so code that writes into the block
    // tests it first.
    if (count <= 0)
        return nullptr;
    // The memory is raw, so the loop constructs each element in place instead of assigning to it.
    T* block = static_cast<T*>(SystemCalls::Allocate(static_cast<std::size_t>(count) * sizeof(T)));
    if (!block)
        return nullptr;
    for (int i = 0; i < count; ++i)
        new (block + i) T(value);
    return block;
}

// T is deduced from value and must match the array's element type, which is why the integer array
// is given std::int32_t(0) and the float arrays 0.0f.
template <typename ArrayType, typename T>
ArrayType* NewArray(int count, const T& value)
{
    return new ArrayType(count, FilledBlock<T>(count, value));
}

} // namespace

// The state before Load and Link. With no positions the capacity is 0, and BuildQuads returns
// before it touches an array. The grid stays 0 until Link sets it to 1.
Particles::Particles()
    : sizeScale(0.0f), billboardMode(0), frameCount(0), colorA(0.0f, 0.0f, 0.0f), colorB(1.0f, 1.0f, 1.0f),
      activeQuantity(0), lastTime(0.0), inverseFrameTime(0.0), grid(0), frameWidth(0.0f), frameHeight(0.0f),
      hasPreviousCamera(false), effectArraysPending(false)
{
}

Particles::Particles(int capacity, Texture* texture, int gridSize)
    : sizeScale(1.0f), billboardMode(0), frameCount(0), colorA(0.0f, 0.0f, 0.0f), colorB(1.0f, 1.0f, 1.0f),
      activeQuantity(0), lastTime(0.0), inverseFrameTime(0.0), grid(0), frameWidth(0.0f), frameHeight(0.0f),
      hasPreviousCamera(false), effectArraysPending(false)
{
    // A negative capacity counts as 0, since the array sizes below are multiples of n.
    const int n = capacity > 0 ? capacity : 0;
    positions = NewArray<Vector3fArray>(n, Vector3f());
    sizes = NewArray<FloatArray>(n, 0.0f);
    // The template holds one coordinate and one colour per particle; RebuildEffectArrays makes the
    // four per quad that are drawn.
    Pointer<Vector2fArray> templateCoordinates(NewArray<Vector2fArray>(n, Vector2f()));
    Pointer<ColorRGBAArray> templateColors(NewArray<ColorRGBAArray>(n, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f)));
    MakeArrays(n);

    // The bound is computed from the particle centres, not from the quad corners, which depend on
    // the camera.
    if (modelBound)
        modelBound->ComputeFromData(positions.Get());

    // Set before RebuildEffectArrays, which cuts the quantities of its new arrays down to this
    // many quads.
    activeQuantity = n;
    SetGrid(gridSize);

    templateEffect = new TextureEffect(texture, templateCoordinates);
    templateEffect->SetColorRGBAs(templateColors);
    RebuildEffectArrays();

    Pointer<ColorState> white(new ColorState);
    white->color = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    SetGlobalState(white);
}

// Leaves positions and sizes alone, because the constructor fills them itself and a loaded mesh
// gets them from the stream. Link calls this only once the positions are known, as they give n.
// The starting light of 0 means plain colour A.
void Particles::MakeArrays(int n)
{
    vertices = NewArray<Vector3fArray>(4 * n, Vector3f());
    motion = NewArray<Vector3fArray>(n, Vector3f());
    alpha = NewArray<FloatArray>(n, 1.0f);
    light = NewArray<FloatArray>(n, 0.0f);
    frames = NewArray<IntArray>(n, std::int32_t(0));

    // Quad j: (4j, 4j + 1, 4j + 2) and (4j, 4j + 2, 4j + 3).
    std::int32_t* quadIndices = FilledBlock<std::int32_t>(6 * n, 0);
    // Quad 1, for example, fills entries 6 to 11 with 4, 5, 6, 4, 6, 7. The builders pack their
    // quads from 0, so these values stay valid and only the index quantity changes later.
    for (int j = 0; quadIndices && j < n; ++j)
    {
        std::int32_t* q = quadIndices + 6 * j;
        q[0] = 4 * j;
        q[1] = 4 * j + 1;
        q[2] = 4 * j + 2;
        q[3] = 4 * j;
        q[4] = 4 * j + 2;
        q[5] = 4 * j + 3;
    }
    indices = new IntArray(6 * n, quadIndices);
}

void Particles::SetGrid(int gridSize)
{
    // Only 1 to 4 are frame grids; anything else draws the whole texture as
    // one frame, so the frame count is never 0.
    grid = gridSize >= 1 && gridSize <= 4 ? gridSize : 1;
    // Grid 4 gives 16 frames, each 0.25 of the texture wide and high.
    frameCount = grid * grid;
    frameWidth = 1.0f / static_cast<float>(grid);
    frameHeight = frameWidth;
}

// Defined here because the header only forward-declares the array and effect classes, while
// releasing the pointers may need their full types.
Particles::~Particles() = default;

int Particles::GetCapacity() const
{
    return positions ? positions->GetQuantity() : 0;
}

// Larger arrays pass as well. The builders and PaintQuad read these arrays without checks of their
// own and rely on BuildQuads having asked here first.
bool Particles::HasParticleArrays() const
{
    const int n = GetCapacity();
    return motion && motion->GetQuantity() >= n && alpha && alpha->GetQuantity() >= n && sizes &&
           sizes->GetQuantity() >= n && light && light->GetQuantity() >= n && frames &&
           frames->GetQuantity() >= n;
}

// A last time of 0 marks that there was no earlier call. Calls at 2.0 and then 2.5 give 1 / 0.5 =
// 2. BuildStreaks uses the result to turn motion per frame into motion per second.
void Particles::SetTime(double time)
{
    inverseFrameTime = lastTime != 0.0 ? 1.0 / (time - lastTime) : 0.0;
    lastTime = time;
}

void Particles::SetActiveQuantity(int q)
{
    // A loaded mesh may still lack its widened effect arrays; they must exist before their
    // quantities are set below.
    if (effectArraysPending)
        RebuildEffectArrays();
    const int n = GetCapacity();
    // With a capacity of 100, both -1 and 150 become 100, while 30 leads to 180 indices and 120
    // vertices.
    activeQuantity = q < 0 || q > n ? n : q;
    // Within the storage made at construction; a quantity that does not fit
    // an array's storage leaves that array as it is.
    if (indices)
        indices->SetQuantity(6 * activeQuantity);
    if (vertices)
        vertices->SetQuantity(4 * activeQuantity);
    if (normals)
        normals->SetQuantity(4 * activeQuantity);
    if (Effect* active = GetActiveEffect())
    {
        if (ColorRGBArray* colors = active->GetColorRGBs())
            colors->SetQuantity(4 * activeQuantity);
        if (ColorRGBAArray* colors = active->GetColorRGBAs())
            colors->SetQuantity(4 * activeQuantity);
        // Setting unit 0 is enough, since RebuildEffectArrays gives every unit the same coordinate
        // array.
        if (Vector2fArray* coordinates = active->GetTextureCoordinates(0))
            coordinates->SetQuantity(4 * activeQuantity);
    }
}

// With a null effect the rebuild returns at once, so the previous active effect stays in use.
void Particles::AttachEffect(Effect* effect)
{
    templateEffect = effect;
    RebuildEffectArrays();
}

void Particles::RebuildEffectArrays()
{
    if (!templateEffect)
        return;
    effectArraysPending = false;
    const int n = GetCapacity();
    // The clone receives the widened arrays, so the template keeps its per-particle ones. Save
    // writes a link to the template, and a later rebuild starts from it again.
    Pointer<Effect> active(templateEffect->Clone());
    // PaintQuad rewrites only RGBA colours. RGB colours set here stay with the quad's index,
    // whichever particle is drawn there.
    if (const ColorRGBArray* colors = templateEffect->GetColorRGBs())
    {
        ColorRGB* block = FilledBlock<ColorRGB>(4 * n, ColorRGB(1.0f, 1.0f, 1.0f));
        for (int i = 0; block && i < n && i < colors->GetQuantity(); ++i)
            block[4 * i] = block[4 * i + 1] = block[4 * i + 2] = block[4 * i + 3] = colors->GetData()[i];
        active->SetColorRGBs(new ColorRGBArray(4 * n, block));
    }
    if (const ColorRGBAArray* colors = templateEffect->GetColorRGBAs())
    {
        ColorRGBA* block = FilledBlock<ColorRGBA>(4 * n, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
        // Quads beyond the template's colours stay white. With a capacity of 3 and two colours,
        // entries 0 to 3 and 4 to 7 are copied and 8 to 11 keep the fill.
        for (int i = 0; block && i < n && i < colors->GetQuantity(); ++i)
            block[4 * i] = block[4 * i + 1] = block[4 * i + 2] = block[4 * i + 3] = colors->GetData()[i];
        active->SetColorRGBAs(new ColorRGBAArray(4 * n, block));
    }
    // Cleared first, so an effect without coordinates leaves null here and PaintQuad skips the
    // frames.
    textureCoordinates = nullptr;
    if (active->GetTextureCoordinateCount() > 0)
    {
        Vector2f* block = FilledBlock<Vector2f>(4 * n, Vector2f());
        for (int i = 0; block && i < n; ++i)
        {
            // PaintQuad uses this same corner order. With grid 1 it leaves the coordinates
            // untouched, so the whole texture set here remains on every quad.
            block[4 * i] = Vector2f(0.0f, 0.0f);
            block[4 * i + 1] = Vector2f(0.0f, 1.0f);
            block[4 * i + 2] = Vector2f(1.0f, 1.0f);
            block[4 * i + 3] = Vector2f(1.0f, 0.0f);
        }
        textureCoordinates = new Vector2fArray(4 * n, block);
        for (int unit = 0; unit < active->GetTextureCoordinateCount(); ++unit)
            active->SetTextureCoordinates(unit, textureCoordinates);
    }
    SetActiveEffect(active);
    // The new arrays draw as many quads as are active.
    const int quads = activeQuantity;
    // The arrays are created with 4n entries and reduced only now, so their storage still has room
    // when SetActiveQuantity raises the number again.
    if (ColorRGBArray* colors = active->GetColorRGBs())
        colors->SetQuantity(4 * quads);
    if (ColorRGBAArray* colors = active->GetColorRGBAs())
        colors->SetQuantity(4 * quads);
    if (textureCoordinates)
        textureCoordinates->SetQuantity(4 * quads);
}

void Particles::Draw(Renderer* renderer, bool flag)
{
    if (!renderer)
        return;
    // The shadow map's own rule for casters: see-through particles cast no
    // shadow while its casting pass takes no unblended geometry.
    Effect* filter = renderer->GetDrawFilter();
    if (filter && filter->IsKindOf(ShadowMapEffect::ClassType()) &&
        !static_cast<ShadowMapEffect*>(filter)->AdmitsUnblendedGeometry())
    {
        // As gathered for the draw; before the first gathering, its own.
        GlobalState* state = GetStateSlot(GlobalState::Alpha);
        if (!state)
            state = GetGlobalState(GlobalState::Alpha);
        // A missing alpha state counts as not blending, just like one with blending switched off.
        const bool blending = state && state->IsKindOf(AlphaState::ClassType()) &&
                              static_cast<AlphaState*>(state)->blendEnabled;
        if (!blending)
            return;
    }
    // The quads are rebuilt on each draw because they depend on the camera. Without a camera the
    // quads of the last build are drawn.
    if (Camera* camera = renderer->GetCamera())
        BuildQuads(camera);
    Geometry::Draw(renderer, flag);
}

// Expects the per-particle arrays to have been checked by BuildQuads. q and i differ only for
// streaks, where particles can be left out.
void Particles::PaintQuad(int q, int i)
{
    Effect* active = GetActiveEffect();
    if (ColorRGBAArray* colors = active ? active->GetColorRGBAs() : nullptr)
    {
        // Tests the quad's last vertex against the storage rather than the current quantity.
        if (4 * q + 3 < colors->GetMaxQuantity())
        {
            // Blends linearly from colour A to colour B: black and white with a light of 0.25 give
            // a grey of 0.25. The light is not clamped here, so it has to arrive within 0 to 1.
            const float l = light->GetData()[i];
            const ColorRGBA color(colorA.r + l * (colorB.r - colorA.r), colorA.g + l * (colorB.g - colorA.g),
                                  colorA.b + l * (colorB.b - colorA.b), alpha->GetData()[i]);
            ColorRGBA* corner = colors->GetData() + 4 * q;
            corner[0] = corner[1] = corner[2] = corner[3] = color;
        }
    }
    if (textureCoordinates && grid > 1 && 4 * q + 3 < textureCoordinates->GetMaxQuantity())
    {
        // Frames run along a row first, then down. In a grid of 4, frame 6 is column 2, row 1, so
        // u spans 0.5 to 0.75 and v spans 0.25 to 0.5. A frame must lie in 0 to frameCount - 1 to
        // stay inside the texture.
        const int f = frames->GetData()[i];
        const float u = static_cast<float>(f % grid) * frameWidth;
        const float v = static_cast<float>(f / grid) * frameHeight;
        Vector2f* corner = textureCoordinates->GetData() + 4 * q;
        corner[0] = Vector2f(u, v);
        corner[1] = Vector2f(u, v + frameHeight);
        corner[2] = Vector2f(u + frameWidth, v + frameHeight);
        corner[3] = Vector2f(u + frameWidth, v);
    }
}

void Particles::BuildQuads(Camera* camera)
{
    // Done before any array is checked, so a mesh fresh from a stream has its effect by its first
    // draw.
    if (effectArraysPending)
        RebuildEffectArrays();
    if (!camera || !HasParticleArrays() || !vertices || !indices)
        return;
    // Never more quads than every array has room for.
    int count = activeQuantity;
    if (count > GetCapacity())
        count = GetCapacity();
    if (4 * count > vertices->GetMaxQuantity())
        count = vertices->GetMaxQuantity() / 4;
    if (6 * count > indices->GetMaxQuantity())
        count = indices->GetMaxQuantity() / 6;

    // The columns of the camera's rotation are its right, up and view directions. The transpose of
    // a rotation is its inverse, so toModel takes them into the mesh's own frame and the mesh's
    // rotation does not tilt the quads.
    const Matrix3f& rotation = camera->world.GetRotate();
    const Matrix3f toModel = world.GetRotate().Transpose();
    const Vector3f right = toModel * rotation.GetColumn(0);
    const Vector3f up = toModel * rotation.GetColumn(1);
    const Vector3f direction = toModel * rotation.GetColumn(2);

    switch (billboardMode)
    {
    case 1:
    case 2:
    {
        // Can be less than count, because BuildStreaks leaves particles out. The index quantity
        // follows what was built, while activeQuantity keeps its value.
        const int built = BuildStreaks(camera, count, right, up, direction);
        indices->SetQuantity(6 * built);
        break;
    }
    case 3:
        BuildMotionAligned(camera, count);
        indices->SetQuantity(6 * count);
        break;
    default:
        BuildCameraFacing(count, right, up);
        indices->SetQuantity(6 * count);
        break;
    }

    // Stored after the builders have run, since BuildStreaks compares with the previous value. It
    // is kept in every mode, so a switch to mode 2 finds a camera at once. Each build replaces it,
    // whichever camera it was for.
    previousCamera = camera->world;
    hasPreviousCamera = true;
    UpdateModelData(true);
}

// Corners run bottom right, top right, top left, bottom left as the camera sees them. With right
// (1, 0, 0), up (0, 1, 0) and s = 2 they lie at (2, -2), (2, 2), (-2, 2) and (-2, -2) from the
// centre.
void Particles::BuildCameraFacing(int count, const Vector3f& right, const Vector3f& up)
{
    const Vector3f origin = world.GetTranslate();
    const Vector3f* centres = positions->GetData();
    const float* halfWidths = sizes->GetData();
    Vector3f* corners = vertices->GetData();
    const Vector3f diagonalX = up - right;
    const Vector3f diagonalY = right + up;
    for (int i = 0; i < count; ++i)
    {
        PaintQuad(i, i);
        const float s = halfWidths[i] * sizeScale;
        const Vector3f p = centres[i] - origin;
        const Vector3f x = s * diagonalX;
        const Vector3f y = s * diagonalY;
        Vector3f* corner = corners + 4 * i;
        corner[0] = p - x;
        corner[1] = p + y;
        corner[2] = p + x;
        corner[3] = p - y;
    }
}

// Projects each particle's present and previous position to the screen and stretches its quad
// along the difference. Returns the number of quads built, packed from quad 0.
int Particles::BuildStreaks(Camera* camera, int count, const Vector3f& right, const Vector3f& up,
                            const Vector3f& direction)
{
    if (normals)
    {
        const Vector3f facing = -1.0f * direction;
        Vector3f* values = normals->GetData();
        for (int v = 0; v < normals->GetQuantity(); ++v)
            values[v] = facing;
    }

    // The fixed-function perspective of the camera's frustum.
    float l = 0.0f, r = 0.0f, b = 0.0f, t = 0.0f, n = 0.0f, f = 0.0f;
    camera->GetFrustum(l, r, b, t, n, f);
    // Scales so that the frustum spans -1 to 1 on the screen. With l = -1, r = 1 and n = 1, p00 is
    // 1 and p02 is 0, so an eye point with x = 2 and z = -4 lands at 0.5.
    const float p00 = 2.0f * n / (r - l);
    const float p02 = (r + l) / (r - l);
    const float p11 = 2.0f * n / (t - b);
    const float p12 = (t + b) / (t - b);
    // Eye coordinates (x right, y up, z against the view direction) to the
    // screen; only x and y matter for the motion.
    auto project = [&](const Vector3f& eye, float& sx, float& sy) {
        const float w = -eye.z;
        sx = (p00 * eye.x + p02 * eye.z) / w;
        sy = (p11 * eye.y + p12 * eye.z) / w;
    };
    auto toEye = [](const Transformation& view, const Vector3f& point) {
        const Vector3f c = view.ApplyInverse(point);
        return Vector3f(c.x, c.y, -c.z);
    };

    // Mode 1 uses the present camera for both positions, so only the particle's own motion
    // streaks. Mode 2 also shows the camera's motion, except in the first build, which has no
    // earlier camera.
    const bool againstPrevious = billboardMode == 2 && hasPreviousCamera;
    const Transformation& current = camera->world;
    const Transformation& earlier = againstPrevious ? previousCamera : current;
    const float streakLimit = billboardMode == 2 ? 8.0f : 4.0f;
    const float fadeDepth = billboardMode == 2 ? 3.0f : 0.5f;
    // Makes the streak a screen speed, independent of the frame length: 0.05 moved at 60 frames
    // per second gives 3. While the inverse frame time is 0, no quad is stretched.
    const float frameRate = static_cast<float>(inverseFrameTime);
    const Vector3f eyePosition = current.GetTranslate();
    const Vector3f origin = world.GetTranslate();

    const Vector3f* centres = positions->GetData();
    const Vector3f* moves = motion->GetData();
    const float* halfWidths = sizes->GetData();
    Vector3f* corners = vertices->GetData();
    int built = 0;
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& position = centres[i];
        const Vector3f c = toEye(current, position);
        // Depths of opposite sign would make the division by w mirror one of the two points and
        // yield a false streak, so such a particle is skipped.
        const Vector3f cPrevious = toEye(earlier, position - moves[i]);
        // Crossed the camera plane since the last step.
        if ((c.z < 0.0f) != (cPrevious.z < 0.0f))
            continue;
        float x = 0.0f, y = 0.0f, xPrevious = 0.0f, yPrevious = 0.0f;
        project(c, x, y);
        project(cPrevious, xPrevious, yPrevious);
        const float mx = x - xPrevious;
        const float my = y - yPrevious;
        float streak = std::sqrt(mx * mx + my * my) * frameRate;
        // Without noticeable motion the quad keeps these camera axes and is a plain square; this
        // also avoids normalizing a vector close to zero.
        Vector3f a = -1.0f * right;
        Vector3f b = up;
        if (streak > 0.001f)
        {
            a = mx * right + my * up;
            a.Normalize();
            // Perpendicular to both the streak and the line to the eye, so the quad turns about
            // its long axis to show its face to the viewer.
            b = a.Cross(eyePosition - position);
            b.Normalize();
            if (streak > streakLimit)
                streak = streakLimit;
        }
        // Shortens streaks close to the near plane in proportion to the distance from it. In mode
        // 1 with n = 1, a depth of 1.25 keeps (1.25 - 1) / 0.5, half of the streak.
        const float depth = -c.z;
        if (depth > n && depth < n + fadeDepth)
            streak *= (depth - n) / fadeDepth;

        // Packed: colour and frame go with the quad, so a particle left out
        // shifts nobody else's look.
        PaintQuad(built, i);
        const float s = halfWidths[i] * sizeScale;
        const Vector3f p = position - origin;
        // The added 1 keeps an unstreaked quad square. A streak of 3 with s = 0.5 gives a
        // half-length of 2 and a half-width of 0.5.
        const Vector3f length = ((streak + 1.0f) * s) * a;
        const Vector3f width = s * b;
        Vector3f* corner = corners + 4 * built;
        corner[0] = p + length + width;
        corner[1] = p + length - width;
        corner[2] = p - length - width;
        corner[3] = p - length + width;
        ++built;
    }
    return built;
}

// Stretches each quad along its motion in space without projecting it. Unlike a streak, the length
// follows the distance moved in the frame; it is neither turned into a speed nor capped.
void Particles::BuildMotionAligned(Camera* camera, int count)
{
    const Vector3f eyePosition = camera->world.GetTranslate();
    const Vector3f origin = world.GetTranslate();
    const Vector3f* centres = positions->GetData();
    const Vector3f* moves = motion->GetData();
    const float* halfWidths = sizes->GetData();
    Vector3f* corners = vertices->GetData();
    for (int i = 0; i < count; ++i)
    {
        PaintQuad(i, i);
        const float s = halfWidths[i] * sizeScale;
        const Vector3f p = centres[i] - origin;
        Vector3f w = eyePosition - p;
        w.Normalize();
        Vector3f a = moves[i];
        const float former = a.Normalize();
        // Both vectors have unit length, so c is as long as the sine of the angle between them:
        // the quad narrows as the motion turns towards the eye.
        const Vector3f c = w.Cross(a);
        // A motion of length 0.5 gives k = 1.5, so with s = 2 the half-length is 3. Seen side-on,
        // the half-width is then 2.
        const float k = former + 1.0f;
        const Vector3f x = s * (k * a + c);
        const Vector3f y = s * (k * a - c);
        Vector3f* corner = corners + 4 * i;
        corner[0] = p - x;
        corner[1] = p + y;
        corner[2] = p + x;
        corner[3] = p - y;
    }
}

Object* Particles::FindObjectNamed(const String& objectName)
{
    if (Object* found = TriMesh::FindObjectNamed(objectName))
        return found;
    if (positions)
    {
        if (Object* found = positions->FindObjectNamed(objectName))
            return found;
    }
    return sizes ? sizes->FindObjectNamed(objectName) : nullptr;
}

void Particles::CollectObjectsNamed(const String& objectName, Array<Object*>& found)
{
    TriMesh::CollectObjectsNamed(objectName, found);
    if (positions)
        positions->CollectObjectsNamed(objectName, found);
    if (sizes)
        sizes->CollectObjectsNamed(objectName, found);
}

void Particles::Load(Stream& stream, StreamLink* record)
{
    // The base part comes first in the stream, so it has to be read first; after an error there
    // the rest is not attempted.
    TriMesh::Load(stream, record);
    if (stream.HasError())
        return;
    std::int32_t quantity = 0;
    std::uint32_t ids[3] = {};
    if (!stream.ReadValue4(sizeScale) || !stream.ReadValue4(quantity) || !stream.ReadValue4(ids[0]) ||
        !stream.ReadValue4(ids[1]) || !stream.ReadValue4(ids[2]))
        return;
    // Taken unchecked, because the capacity that limits it is known only once Link has found the
    // positions.
    activeQuantity = quantity;
    if (record)
    {
        // Link takes the ids back in this order: positions, sizes, template effect.
        for (std::uint32_t id : ids)
            record->AddId(id);
    }
}

void Particles::Link(Stream& stream, StreamLink* record)
{
    // The base class must take its own ids from the record before the three of this class are
    // next.
    TriMesh::Link(stream, record);
    if (!record)
        return;
    // An object of another type is treated as missing. Without positions the capacity is 0, and
    // the arrays made below are empty.
    Object* target = stream.GetLinkedObject(record->GetNextId());
    positions = target && target->IsKindOf(Vector3fArray::ClassType()) ? static_cast<Vector3fArray*>(target)
                                                                        : nullptr;
    target = stream.GetLinkedObject(record->GetNextId());
    sizes = target && target->IsKindOf(FloatArray::ClassType()) ? static_cast<FloatArray*>(target) : nullptr;
    target = stream.GetLinkedObject(record->GetNextId());
    templateEffect = target && target->IsKindOf(Effect::ClassType()) ? static_cast<Effect*>(target) : nullptr;

    // What construction makes beside the stored arrays, for the stored
    // capacity with one frame. The template may be linked after this mesh,
    // so its clone is made before the first update or draw.
    const int n = GetCapacity();
    // Held, not released: the stream may not have linked them yet.
    loadedVertices = vertices;
    loadedNormals = normals;
    loadedIndices = indices;
    // MakeArrays replaces the vertices and indices but makes no normals, so a loaded mesh goes on
    // without them.
    normals = nullptr;
    MakeArrays(n);
    SetGrid(1);
    const int stored = activeQuantity;
    // A stored quantity of 50 for a capacity of 20 becomes 20, and a negative one also means all.
    activeQuantity = stored < 0 || stored > n ? n : stored;
    indices->SetQuantity(6 * activeQuantity);
    vertices->SetQuantity(4 * activeQuantity);
    if (modelBound && positions)
        modelBound->ComputeFromData(positions.Get());
    // Tells SetActiveQuantity and BuildQuads to do the rebuild. Without a template there is
    // nothing to clone, so nothing is left pending.
    effectArraysPending = templateEffect.Get() != nullptr;
}

bool Particles::Register(Stream& stream, Object* owner, const char* streamName)
{
    // When the base class declines, the arrays and the template are not registered from here
    // either.
    if (!TriMesh::Register(stream, owner, streamName))
        return false;
    if (positions)
        positions->Register(stream, this, streamName);
    if (sizes)
        sizes->Register(stream, this, streamName);
    if (templateEffect)
        templateEffect->Register(stream, this, streamName);
    return true;
}

// The order must match Load. The billboard mode, the colours and the grid are not written, so a
// loaded mesh has the default constructor's mode and colours until they are set again.
void Particles::Save(Stream& stream)
{
    TriMesh::Save(stream);
    stream.WriteValue4(sizeScale);
    stream.WriteValue4(static_cast<std::int32_t>(activeQuantity));
    stream.WriteLink(positions.Get());
    stream.WriteLink(sizes.Get());
    stream.WriteLink(templateEffect.Get());
}

int Particles::GetStreamSize(const StreamFormatVersion& version) const
{
    // Five values of four bytes: size scale, active quantity and three link ids.
    return TriMesh::GetStreamSize(version) + 20;
}

int Particles::GetMemorySize() const
{
    // Adds just the members this class has beyond TriMesh; the contents of the particle arrays are
    // not counted here.
    return TriMesh::GetMemorySize() + static_cast<int>(sizeof(Particles) - sizeof(TriMesh));
}

} // namespace Fm3
