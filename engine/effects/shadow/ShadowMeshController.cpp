/*
 * Casts a group of meshes as a flat shadow on the ground, rebuilding the shadow's vertices on each
 * update. Update checks its target and hands over to Cast, which finds the ground under the
 * reference point, projects the source vertices onto that plane, samples ground heights over the
 * area they cover and lays the vertices on those heights. The x/z box ties the stages together:
 * projection fills it, sampling spreads its grid over it, and draping turns vertices into grid
 * coordinates with it, so the order is fixed. Projection and draping have a plain and an SSE form,
 * and the grid heights are kept between updates.
 */
#include "engine/effects/shadow/ShadowMeshController.h"

#include "engine/effects/shadow/ShadowMesh.h"
#include "engine/foundation/geometry/GroundHit.h"
#include "engine/foundation/geometry/GroundQuery.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/StatisticsTimer.h"
#include "engine/foundation/math/Maths.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/geometry/Geometry.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <xmmintrin.h>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(ShadowMeshController, "Fm3.ShadowMeshController", Controller)
FM3_IMPLEMENT_FACTORY(ShadowMeshController)

namespace
{

constexpr char TimerRegion[] = "ShadowMeshController::Update";
constexpr float DefaultHeightOffset = 0.05f;
constexpr float LightQueryDistance = 50.0f;
// Grid queries start 50 above the reference height, so 100 of the 150 query distance is left for
// ground below it.
constexpr float GridQueryLift = 50.0f;
constexpr float GridQueryDistance = 150.0f;

// Ends the timed region however the update leaves.
class TimedRegion
{
public:
    explicit TimedRegion(StatisticsTimer* timer) : timer(timer)
    {
        // A mesh may have no timer; the region is then simply not timed.
        if (timer)
            timer->Start(TimerRegion);
    }
    ~TimedRegion()
    {
        if (timer)
            timer->Stop(TimerRegion);
    }
    TimedRegion(const TimedRegion&) = delete;
    TimedRegion& operator=(const TimedRegion&) = delete;

private:
    StatisticsTimer* timer;
};

// False as soon as one component is infinite or not a number.
bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The cell and the fraction within it of a grid coordinate 0 .. 3; the last
// edge belongs to cell 2. Not a number counts as 0.
void Cell(float f, int& cell, float& fraction)
{
    // The negated test catches negative values and also NaN, for which every ordered comparison is
    // false.
    if (!(f >= 0.0f))
        f = 0.0f;
    // The range is tested before the conversion because casting a float too large for an int is
    // undefined.
    int i = f < 3.0f ? static_cast<int>(f) : 3;
    if (i > 2)
        i = 2;
    cell = i;
    // 1.25 gives cell 1 and fraction 0.25, while 3 gives cell 2 and fraction 1, so the corner at
    // index 3 is the highest one read.
    fraction = f - static_cast<float>(i);
}

// The draped height of a vertex at grid coordinates (fx, fz).
float DrapedHeight(const float* h, float fx, float fz, float offset)
{
    int ix = 0;
    int iz = 0;
    float tx = 0.0f;
    float tz = 0.0f;
    Cell(fx, ix, tx);
    Cell(fz, iz, tz);
    constexpr int n = ShadowMeshController::GridSize;
    // The x cell picks the row of four and the z cell the place within it, the layout SampleGrid
    // writes. The four corners are blended linearly along x and then z: with tx 0.5 and tz 0 the
    // result is the mean of h00 and h10, plus the offset.
    const float h00 = h[ix * n + iz];
    const float h10 = h[(ix + 1) * n + iz];
    const float h01 = h[ix * n + iz + 1];
    const float h11 = h[(ix + 1) * n + iz + 1];
    return (1.0f - tz) * ((1.0f - tx) * h00 + tx * h10) + tz * ((1.0f - tx) * h01 + tx * h11) + offset;
}

// The fourth lane is zero so that it adds nothing to later products and sums.
__m128 Lanes(const Vector3f& v)
{
    return _mm_setr_ps(v.x, v.y, v.z, 0.0f);
}

// Goes through a four-float array because only three floats belong to the vertex; a direct
// four-lane store would also write into its neighbour.
void Store(__m128 v, Vector3f& out)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    out.x = lanes[0];
    out.y = lanes[1];
    out.z = lanes[2];
}

} // namespace

// With sampled false the first SampleGrid has to query the ground; the other sampled values count
// for nothing until then.
ShadowMeshController::ShadowMeshController()
    : heightOffset(DefaultHeightOffset), sourceMeshes(1, 1), groundQuery(nullptr), useSse(IsSseSupported()),
      gridHeights{}, sampled(false), sampledBox{}, sampledHeight(0.0f), sampledFlags(0)
{
}

// The ground query is kept as a plain pointer that is not freed here, so it must stay valid for as
// long as updates run.
ShadowMeshController::ShadowMeshController(const Array<Geometry*>& meshes, Pointer<Light> castingLight,
                                           GroundQuery* query)
    : heightOffset(DefaultHeightOffset), light(castingLight), sourceMeshes(meshes), groundQuery(query),
      useSse(IsSseSupported()), gridHeights{},
      sampled(false), sampledBox{}, sampledHeight(0.0f), sampledFlags(0)
{
}

ShadowMeshController::~ShadowMeshController() = default;

// The result says whether the controller could run, not whether a shadow was cast: a Cast that
// stops early still answers true.
bool ShadowMeshController::Update(double applicationTime)
{
    if (!Controller::Update(applicationTime))
        return false;
    // This comes before the target check, so a controller without sources answers true whatever it
    // is attached to.
    if (sourceMeshes.GetQuantity() == 0)
        return true;
    SceneObject* target = GetObject();
    // The type test is what makes the static_cast below valid.
    if (!target || !target->IsKindOf(ShadowMesh::ClassType()))
        return false;
    auto* mesh = static_cast<ShadowMesh*>(target);
    TimedRegion timed(mesh->GetProfilingTimer());
    // Only a Cast that wrote new vertices calls for the model data to be brought up to date.
    if (Cast(*mesh))
        mesh->UpdateModelData(true);
    return true;
}

// The reference node takes precedence over the reference geometry. Both outputs count only when
// the answer is true, since the reference may already be set when the light turns out to be
// missing or of another type.
bool ShadowMeshController::GetReferenceAndDirection(const ShadowMesh& mesh, Vector3f& reference,
                                                    Vector3f& direction) const
{
    if (const Spatial* node = mesh.GetReferenceNode())
        reference = node->world.GetTranslate();
    else if (const Geometry* geometry = mesh.GetReferenceGeometry())
    {
        const Vector3fArray* points = geometry->GetVertices();
        if (!points || points->GetQuantity() == 0)
            return false;
        reference = geometry->world.ApplyForward(points->GetData()[0]);
    }
    else
        return false;

    if (!light)
        return false;
    switch (light->GetLightType())
    {
    case Light::Directional:
    case Light::Spot:
        // Column 0 of the world rotation is the axis these lights shine along; their position
        // plays no part.
        direction = light->world.GetRotate().GetColumn(0);
        return true;
    case Light::Point:
        // One direction, from the light to the reference point, serves all vertices, so a point
        // light also casts a parallel projection. Its length is not 1, which does no harm to the
        // projection because Cast divides it out.
        direction = reference - light->world.GetTranslate();
        return true;
    default:
        return false;
    }
}

bool ShadowMeshController::Cast(ShadowMesh& mesh)
{
    Vector3f reference;
    Vector3f direction;
    if (!GetReferenceAndDirection(mesh, reference, direction) || !groundQuery)
        return false;

    // Counts under the same conditions as the projection loops, which skip null sources and
    // sources without vertices. The size check below relies on this, since those loops write
    // without checking the end of the array.
    int count = 0;
    for (int m = 0; m < sourceMeshes.GetQuantity(); ++m)
    {
        const Geometry* source = sourceMeshes[m];
        if (source && source->GetVertices())
            count += source->GetVertices()->GetQuantity();
    }
    Vector3fArray* shadowVertices = mesh.GetVertices();
    // Sources grown beyond the mesh made for them are not cast.
    if (!shadowVertices || shadowVertices->GetQuantity() < count)
        return false;

    GroundHit hit;
    hit.parameter = 1.1f;
    hit.surface = 0;
    if (!groundQuery->HeightAndNormal(hit, reference, direction, LightQueryDistance, mesh.GetQueryFlags()))
    {
        Log::Info("%s: no ground collision", mesh.GetName().GetText());
        Log::Info("  ref %f %f %f", static_cast<double>(reference.x), static_cast<double>(reference.y),
                  static_cast<double>(reference.z));
        return false;
    }
    // A plane that is not finite would spread into every projected vertex, so the old ones are
    // kept.
    if (!IsFinite(hit.point) || !IsFinite(hit.normal))
        return false;

    const Vector3f& normal = hit.normal;
    // The plane is normal . x + d = 0; a normal of (0, 1, 0) through height 2 gives d = -2.
    const float d = -normal.Dot(hit.point);
    // Dividing by normal . direction makes normal . scaled equal 1, so subtracting t * scaled from
    // a point at plane value t lands on the plane whatever the length of direction. With the plane
    // at height 2 and direction (1, -1, 0), scaled is (-1, 1, 0); the vertex (5, 6, 0) has t = 4
    // and lands on (9, 2, 0).
    const Vector3f scaled = direction / normal.Dot(direction);
    // The box starts inside out, so the first finite vertex replaces all four bounds.
    float box[4] = {FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX}; // minX, maxX, minZ, maxZ
    Vector3f* out = shadowVertices->GetData();
    if (useSse)
        ProjectSse(out, normal, d, scaled, box);
    else
        ProjectPlain(out, normal, d, scaled, box);
    // Without vertices the box is still inside out and can't carry a grid.
    if (count == 0)
        return true;
    SampleGrid(reference, box, mesh.GetQueryFlags());
    if (useSse)
        DrapeSse(out, count, box);
    else
        DrapePlain(out, count, box);
    return true;
}

// Writes the vertices of all sources one after another in source order, the order the shadow's
// indices are built on. The caller must have made sure that out has room for them.
void ShadowMeshController::ProjectPlain(Vector3f* out, const Vector3f& normal, float d, const Vector3f& scaled,
                                        float box[4]) const
{
    for (int m = 0; m < sourceMeshes.GetQuantity(); ++m)
    {
        const Geometry* source = sourceMeshes[m];
        if (!source || !source->GetVertices())
            continue;
        const Vector3fArray& points = *source->GetVertices();
        const Transformation& toWorld = source->world;
        for (int i = 0; i < points.GetQuantity(); ++i)
        {
            const Vector3f w = toWorld.ApplyForward(points.GetData()[i]);
            const float t = normal.Dot(w) + d;
            const Vector3f p = w - t * scaled;
            *out++ = p;
            // A coordinate that is not a number fails all these comparisons and leaves the box
            // alone.
            if (p.x < box[0])
                box[0] = p.x;
            if (p.x > box[1])
                box[1] = p.x;
            if (p.z < box[2])
                box[2] = p.z;
            if (p.z > box[3])
                box[3] = p.z;
        }
    }
}

// One vertex per four-lane operation, in the plain path's order of
// operations, so both give the same bits.
void ShadowMeshController::ProjectSse(Vector3f* out, const Vector3f& normal, float d, const Vector3f& scaled,
                                      float box[4]) const
{
    const __m128 n = Lanes(normal);
    const __m128 s = Lanes(scaled);
    // d sits in the lowest lane only, where the dot product is summed.
    const __m128 dd = _mm_set_ss(d);
    // Lanes (x, z, x, z): the smallest and the largest.
    __m128 low = _mm_setr_ps(box[0], box[2], box[0], box[2]);
    __m128 high = _mm_setr_ps(box[1], box[3], box[1], box[3]);
    for (int m = 0; m < sourceMeshes.GetQuantity(); ++m)
    {
        const Geometry* source = sourceMeshes[m];
        if (!source || !source->GetVertices())
            continue;
        const Vector3fArray& points = *source->GetVertices();
        const Transformation& toWorld = source->world;
        // An identity transformation leaves the vertex as it is, and the scale is applied only
        // when the transformation is marked as rotation and scale.
        const bool identity = toWorld.IsIdentity();
        const bool rotationScale = toWorld.IsRotationScale();
        const float* r = toWorld.GetRotate().entry;
        // The rotation is stored row by row, so entries 0, 3 and 6 form its first column. With
        // whole columns in registers, x * c0 + y * c1 + z * c2 turns the vertex without summing
        // across lanes.
        const __m128 c0 = _mm_setr_ps(r[0], r[3], r[6], 0.0f);
        const __m128 c1 = _mm_setr_ps(r[1], r[4], r[7], 0.0f);
        const __m128 c2 = _mm_setr_ps(r[2], r[5], r[8], 0.0f);
        const __m128 scale = Lanes(toWorld.GetScale());
        const __m128 translate = Lanes(toWorld.GetTranslate());
        for (int i = 0; i < points.GetQuantity(); ++i)
        {
            __m128 w = Lanes(points.GetData()[i]);
            if (!identity)
            {
                if (rotationScale)
                    w = _mm_mul_ps(w, scale);
                const __m128 x = _mm_shuffle_ps(w, w, _MM_SHUFFLE(0, 0, 0, 0));
                const __m128 y = _mm_shuffle_ps(w, w, _MM_SHUFFLE(1, 1, 1, 1));
                const __m128 z = _mm_shuffle_ps(w, w, _MM_SHUFFLE(2, 2, 2, 2));
                // Float addition is not associative, so regrouping these sums could change the
                // last bits of the result.
                w = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, x), _mm_mul_ps(c1, y)), _mm_mul_ps(c2, z)),
                               translate);
            }
            const __m128 products = _mm_mul_ps(n, w);
            // Sums the x, y and z products in the lowest lane, in that order, then adds d and
            // spreads the result to all lanes to scale s.
            __m128 t = _mm_add_ss(products, _mm_shuffle_ps(products, products, _MM_SHUFFLE(1, 1, 1, 1)));
            t = _mm_add_ss(t, _mm_shuffle_ps(products, products, _MM_SHUFFLE(2, 2, 2, 2)));
            t = _mm_add_ss(t, dd);
            t = _mm_shuffle_ps(t, t, _MM_SHUFFLE(0, 0, 0, 0));
            const __m128 p = _mm_sub_ps(w, _mm_mul_ps(t, s));
            Store(p, *out++);
            // Picks the lanes x, z, x, z to match low and high.
            const __m128 xz = _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 0, 2, 0));
            // (a < b ? a : b) and (a > b ? a : b), as the plain path compares.
            low = _mm_min_ps(xz, low);
            // These operations return their second operand when either one is not a number, so
            // keeping the running bound second leaves the box untouched by such a vertex.
            high = _mm_max_ps(xz, high);
        }
    }
    alignas(16) float lows[4];
    alignas(16) float highs[4];
    _mm_store_ps(lows, low);
    _mm_store_ps(highs, high);
    // The registers hold x then z, while the box wants each minimum next to its maximum, hence the
    // crossed order.
    box[0] = lows[0];
    box[1] = highs[0];
    box[2] = lows[1];
    box[3] = highs[1];
}

void ShadowMeshController::SampleGrid(const Vector3f& reference, const float box[4], int flags)
{
    // The same samples as last time would give the same heights (bit for
    // bit: the comparison is of the bits, so -0 and 0 differ and NaN never
    // matches).
    if (sampled && std::memcmp(sampledBox, box, sizeof sampledBox) == 0 &&
        std::memcmp(&sampledHeight, &reference.y, sizeof sampledHeight) == 0 && sampledFlags == flags)
        return;
    // Four samples span three steps, so the first and last lie on the box's edges: an x range of
    // 10 to 16 is sampled at 10, 12, 14 and 16.
    const float stepX = (box[1] - box[0]) / 3.0f;
    const float stepZ = (box[3] - box[2]) / 3.0f;
    const Vector3f down(0.0f, -1.0f, 0.0f);
    // A sample that finds no ground takes the height of the sample before it, also across the end
    // of a row, and the reference height when none has hit yet. Every grid entry is therefore set.
    float previous = reference.y;
    for (int gx = 0; gx < GridSize; ++gx)
    {
        for (int gz = 0; gz < GridSize; ++gz)
        {
            const Vector3f origin(box[0] + static_cast<float>(gx) * stepX, reference.y + GridQueryLift,
                                  box[2] + static_cast<float>(gz) * stepZ);
            GroundHit hit;
            hit.parameter = 1.1f;
            hit.surface = 0;
            // Every surface the query reports is ground: its ids carry no
            // flags that could turn a sample down.
            if (groundQuery->HeightAndNormal(hit, origin, down, GridQueryDistance, flags))
                previous = hit.point.y;
            gridHeights[gx * GridSize + gz] = previous;
        }
    }
    sampled = true;
    std::memcpy(sampledBox, box, sizeof sampledBox);
    sampledHeight = reference.y;
    sampledFlags = flags;
}

// Replaces only y; x and z stay where the projection put them, so the box remains valid throughout
// the loop.
void ShadowMeshController::DrapePlain(Vector3f* vertices, int count, const float box[4]) const
{
    const float rangeX = box[1] - box[0];
    const float rangeZ = box[3] - box[2];
    for (int i = 0; i < count; ++i)
    {
        Vector3f& v = vertices[i];
        // Maps the box onto 0 .. 3: in a box from 10 to 16, x = 13 gives 1.5, halfway through cell
        // 1. A range of zero uses coordinate 0 instead of dividing by zero.
        const float fx = rangeX != 0.0f ? 3.0f * (v.x - box[0]) / rangeX : 0.0f;
        const float fz = rangeZ != 0.0f ? 3.0f * (v.z - box[2]) / rangeZ : 0.0f;
        v.y = DrapedHeight(gridHeights, fx, fz, heightOffset);
    }
}

// Computes both grid coordinates of a vertex at once; the height lookup stays scalar and is shared
// with the plain form.
void ShadowMeshController::DrapeSse(Vector3f* vertices, int count, const float box[4]) const
{
    const float rangeX = box[1] - box[0];
    const float rangeZ = box[3] - box[2];
    const __m128 three = _mm_set1_ps(3.0f);
    const __m128 low = _mm_setr_ps(box[0], box[2], 0.0f, 0.0f);
    // A zero range divides by 1 and its fraction is set to 0 below.
    const __m128 range = _mm_setr_ps(rangeX != 0.0f ? rangeX : 1.0f, rangeZ != 0.0f ? rangeZ : 1.0f, 1.0f, 1.0f);
    alignas(16) float f[4];
    for (int i = 0; i < count; ++i)
    {
        Vector3f& v = vertices[i];
        const __m128 xz = _mm_setr_ps(v.x, v.z, 0.0f, 0.0f);
        _mm_store_ps(f, _mm_div_ps(_mm_mul_ps(three, _mm_sub_ps(xz, low)), range));
        v.y = DrapedHeight(gridHeights, rangeX != 0.0f ? f[0] : 0.0f, rangeZ != 0.0f ? f[1] : 0.0f, heightOffset);
    }
}

void ShadowMeshController::Load(Stream& stream, StreamLink* record)
{
    Controller::Load(stream, record);
    if (stream.HasError())
        return;
    std::uint32_t lightId = 0;
    if (!stream.ReadValue4(lightId))
        return;
    int n = 0;
    if (!stream.ReadCount(n, 4))
        return;
    // The sources and the ground query were saved as raw references of the
    // running program: read and dropped.
    for (int i = 0; i <= n; ++i)
    {
        // Runs n + 1 times, n sources and then the ground query: a count of 2 drops three values.
        std::uint32_t dropped = 0;
        if (!stream.ReadValue4(dropped))
            return;
    }
    // Members change only after all reads have succeeded, so a failed read leaves this class's
    // fields as they were. Clearing sampled keeps heights from an earlier ground from being
    // reused.
    light = nullptr;
    sourceMeshes.RemoveAll();
    groundQuery = nullptr;
    sampled = false;
    if (record)
        record->AddId(lightId);
}

void ShadowMeshController::Link(Stream& stream, StreamLink* record)
{
    Controller::Link(stream, record);
    if (!record)
        return;
    // Ids come back in the order Load added them, so the base class must take its own first. An
    // object that is not a light leaves the controller without one.
    Object* target = stream.GetLinkedObject(record->GetNextId());
    light = target && target->IsKindOf(Light::ClassType()) ? static_cast<Light*>(target) : nullptr;
}

bool ShadowMeshController::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!Controller::Register(stream, owner, streamName))
        return false;
    if (light)
        light->Register(stream, this, streamName);
    return true;
}

void ShadowMeshController::Save(Stream& stream)
{
    Controller::Save(stream);
    stream.WriteLink(light.Get());
    // The count is followed by one more zero than there are sources, the last standing for the
    // ground query, as Load expects.
    stream.WriteValue4(static_cast<std::int32_t>(sourceMeshes.GetQuantity()));
    for (int i = 0; i <= sourceMeshes.GetQuantity(); ++i)
        stream.WriteValue4(std::uint32_t(0));
}

int ShadowMeshController::GetMemorySize() const
{
    // Counts the array's reserved room, not just the slots in use; the meshes themselves are not
    // included.
    return Controller::GetMemorySize() + static_cast<int>(sizeof(ShadowMeshController) - sizeof(Controller)) +
           static_cast<int>(sizeof(Geometry*)) * sourceMeshes.GetMaxQuantity();
}

int ShadowMeshController::GetStreamSize(const StreamFormatVersion& version) const
{
    // The 12 bytes are the light link, the count and the ground query reference, with 4 more per
    // source: two sources take 20. This must change together with Save.
    return Controller::GetStreamSize(version) + 12 + 4 * sourceMeshes.GetQuantity();
}

} // namespace Fm3
