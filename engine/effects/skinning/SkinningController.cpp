/*
 * Deforms a geometry's vertices and normals to follow a set of bones. Each update marks how the
 * geometry's arrays are used, refits the model bound to the root bone, and then either lets a
 * vertex shader take the bone data or skins on the processor. Processor skinning computes from a
 * copy of the bind pose taken once, and writes into the geometry's own arrays, so errors do not
 * build up from update to update. SkinSse and SkinPlain do the same weighted sum, and the bone
 * count and the processor decide between them.
 */
#include "engine/effects/skinning/SkinningController.h"

#include "engine/effects/skinning/SkinningData.h"
#include "engine/effects/skinning/SkinningShader.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/StatisticsTimer.h"
#include "engine/foundation/math/Maths.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/bounds/BoundingVolume.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/effect/ShaderEffect.h"
#include "engine/scene/geometry/Geometry.h"
#include "engine/scene/graph/Node.h"

#include <emmintrin.h>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(SkinningController, "Fm3.SkinningController", Controller)
FM3_IMPLEMENT_FACTORY(SkinningController)

namespace
{

constexpr char TimerRegion[] = "SkinningController::Update";

int Smaller(int a, int b)
{
    return a < b ? a : b;
}

// Keeps a bone index from the data inside the matrix array: with 4 bones, 7 becomes 3 and -1
// becomes 0. There must be at least one bone, since a count of 0 still answers 0.
int ClampBone(int bone, int count)
{
    if (bone >= count)
        bone = count - 1;
    return bone < 0 ? 0 : bone;
}

// The transposed bone matrices of one SSE update, shared by all controllers
// of the thread: column c of bone j is columns[j][c].
struct alignas(16) SseBoneBuffer
{
    __m128 columns[SkinningController::MaxSseBones][4];
};

// Each SkinSse refills the entries it reads, so nothing carries over between controllers, and a
// buffer per thread keeps parallel updates from overwriting each other.
thread_local SseBoneBuffer sseBones;

// Ends the timed region however the update leaves.
class TimedRegion
{
public:
    explicit TimedRegion(StatisticsTimer* timer) : timer(timer)
    {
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

} // namespace

// Empty bind arrays mean that the bind pose has not been captured yet.
SkinningController::SkinningController() : bindPositions(1, 1), bindNormals(1, 1), useSse(IsSseSupported())
{
}

SkinningController::~SkinningController() = default;

SkinningData* SkinningController::GetData() const
{
    return data;
}

void SkinningController::SetData(SkinningData* value)
{
    data = value;
}

// False means that the base class declined the update or the target is not a geometry; having
// nothing to skin still answers true.
bool SkinningController::Update(double applicationTime)
{
    if (!Controller::Update(applicationTime))
        return false;
    SceneObject* target = GetObject();
    if (!target || !target->IsKindOf(Geometry::ClassType()))
        return false;
    auto* geometry = static_cast<Geometry*>(target);
    TimedRegion timed(geometry->GetProfilingTimer());

    // The renderer keeps the moving arrays as changing data and the rest as
    // static device buffers.
    if (Vector3fArray* vertices = geometry->GetVertices())
        vertices->SetUsage(0);
    if (Vector3fArray* normals = geometry->GetNormals())
        normals->SetUsage(0);
    if (IntArray* indices = geometry->GetIndices())
        indices->SetUsage(1);
    if (Effect* first = geometry->GetEffect(0))
    {
        for (int i = 0; i < first->GetTextureCoordinateCount(); ++i)
        {
            if (Vector2fArray* coordinates = first->GetTextureCoordinates(i))
                coordinates->SetUsage(1);
        }
    }
    // The usage marks above are set even when there is no skinning data.
    if (!data)
        return true;

    BoundingVolume* modelBound = geometry->GetModelBound();
    BoundingVolume* bindBound = data->GetBindBound();
    // The bound is moved as a whole with the root bone rather than fitted to the skinned vertices.
    // It is done before the choice between shader and processor, so both get it.
    Pointer<Node> root = data->GetRootBone();
    if (modelBound && bindBound && root)
        bindBound->TransformBy(root->world, modelBound);

    Effect* active = geometry->GetActiveEffect();
    if (active && active->IsKindOf(ShaderEffect::ClassType()))
    {
        // With a vertex shader present the processor never skins, whatever kind the shader is. A
        // shader effect without one falls through to the code below.
        if (VertexShader* shader = static_cast<ShaderEffect*>(active)->GetVertexShader())
        {
            // A program of another kind takes no bone data: the mesh stays
            // as it is for this update.
            if (shader->IsKindOf(SkinningShader::ClassType()))
                static_cast<SkinningShader*>(shader)->UpdateConstants();
            return true;
        }
    }

    // Without bones even a clamped index of 0 would lie outside the matrix array.
    if (data->GetBoneCount() == 0)
        return true;
    // The copy must be taken before the first skinning overwrites the vertices. It holds whatever
    // the geometry contains at that moment, so the vertices must still be in the bind pose then.
    if (bindPositions.GetQuantity() == 0)
        CaptureBindPose(geometry);
    // The SSE buffer has a fixed size; larger skeletons take the plain path, whose matrix array
    // grows with the bone count.
    if (useSse && data->GetBoneCount() <= MaxSseBones)
        SkinSse(geometry);
    else
        SkinPlain(geometry);
    return true;
}

// Positions and normals are copied separately, and a geometry without normals leaves bindNormals
// empty, which later gives a normal count of 0.
void SkinningController::CaptureBindPose(Geometry* geometry)
{
    if (const Vector3fArray* vertices = geometry->GetVertices())
    {
        bindPositions.SetQuantity(vertices->GetQuantity());
        for (int i = 0; i < bindPositions.GetQuantity(); ++i)
            bindPositions[i] = vertices->GetData()[i];
    }
    if (const Vector3fArray* normals = geometry->GetNormals())
    {
        bindNormals.SetQuantity(normals->GetQuantity());
        for (int i = 0; i < bindNormals.GetQuantity(); ++i)
            bindNormals[i] = normals->GetData()[i];
    }
}

// Each vertex becomes the sum, over its influences, of the weight times the bind position moved by
// that bone. Two bones that would put x at 4 and 8, with weights 0.25 and 0.75, give 7. Weights
// are used as stored and are not scaled to add up to 1.
void SkinningController::SkinPlain(Geometry* geometry)
{
    Vector3fArray* vertexArray = geometry->GetVertices();
    if (!vertexArray)
        return;
    const int bones = data->GetBoneCount();
    boneMatrices.resize(static_cast<std::size_t>(bones));
    // Each matrix is fetched once here, since many vertices share the same bone.
    for (int j = 0; j < bones; ++j)
        boneMatrices[static_cast<std::size_t>(j)] = data->GetBoneMatrix(j);

    Vector3fArray* normalArray = geometry->GetNormals();
    Vector3f* positions = vertexArray->GetData();
    Vector3f* normals = normalArray && normalArray->GetQuantity() > 0 ? normalArray->GetData() : nullptr;
    // The geometry's arrays may have changed size since the capture; the smaller count keeps both
    // the reads and the writes in range.
    const int vertexCount = Smaller(vertexArray->GetQuantity(), bindPositions.GetQuantity());
    const int normalCount = normals ? Smaller(normalArray->GetQuantity(), bindNormals.GetQuantity()) : 0;
    for (int i = 0; i < vertexCount; ++i)
    {
        const SkinningInfluenceList& list = data->GetInfluences(i);
        const int influenceCount = list.GetQuantity();
        // A vertex without influences keeps its current position and normal; summing nothing would
        // send it to the origin.
        if (influenceCount == 0)
            continue;
        const SkinningInfluence* influences = list.GetArray();
        const Vector3f p = bindPositions[i];
        float px = 0.0f, py = 0.0f, pz = 0.0f;
        for (int k = 0; k < influenceCount; ++k)
        {
            const Matrix4f& b = boneMatrices[static_cast<std::size_t>(ClampBone(influences[k].bone, bones))];
            const float w = static_cast<float>(influences[k].weight);
            // The matrix is stored row by row with the translation in entries 3, 7 and 11. The
            // fourth row is not used.
            px += w * (b.entry[0] * p.x + b.entry[1] * p.y + b.entry[2] * p.z + b.entry[3]);
            py += w * (b.entry[4] * p.x + b.entry[5] * p.y + b.entry[6] * p.z + b.entry[7]);
            pz += w * (b.entry[8] * p.x + b.entry[9] * p.y + b.entry[10] * p.z + b.entry[11]);
        }
        positions[i] = Vector3f(px, py, pz);
        // There may be fewer normals than vertices; the remaining vertices only move.
        if (i >= normalCount)
            continue;
        const Vector3f n = bindNormals[i];
        float nx = 0.0f, ny = 0.0f, nz = 0.0f;
        for (int k = 0; k < influenceCount; ++k)
        {
            const Matrix4f& b = boneMatrices[static_cast<std::size_t>(ClampBone(influences[k].bone, bones))];
            const float w = static_cast<float>(influences[k].weight);
            // A normal is a direction, so the translation entries are left out.
            nx += w * (b.entry[0] * n.x + b.entry[1] * n.y + b.entry[2] * n.z);
            ny += w * (b.entry[4] * n.x + b.entry[5] * n.y + b.entry[6] * n.z);
            nz += w * (b.entry[8] * n.x + b.entry[9] * n.y + b.entry[10] * n.z);
        }
        normals[i] = Vector3f(nx, ny, nz);
    }
}

// The sum of SkinPlain with x, y and z computed side by side. The caller must have checked that
// the bone count fits the shared buffer.
void SkinningController::SkinSse(Geometry* geometry)
{
    Vector3fArray* vertexArray = geometry->GetVertices();
    if (!vertexArray)
        return;
    const int bones = data->GetBoneCount();
    for (int j = 0; j < bones; ++j)
    {
        const Matrix4f b = data->GetBoneMatrix(j);
        // Each register holds one matrix column, so b[0] * x + b[1] * y + b[2] * z + b[3] yields
        // all output coordinates at once, with no sums across lanes.
        for (int c = 0; c < 4; ++c)
            sseBones.columns[j][c] = _mm_setr_ps(b(0, c), b(1, c), b(2, c), b(3, c));
    }

    Vector3fArray* normalArray = geometry->GetNormals();
    Vector3f* positions = vertexArray->GetData();
    Vector3f* normals = normalArray && normalArray->GetQuantity() > 0 ? normalArray->GetData() : nullptr;
    const int vertexCount = Smaller(vertexArray->GetQuantity(), bindPositions.GetQuantity());
    const int normalCount = normals ? Smaller(normalArray->GetQuantity(), bindNormals.GetQuantity()) : 0;
    alignas(16) float lanes[4];
    for (int i = 0; i < vertexCount; ++i)
    {
        const SkinningInfluenceList& list = data->GetInfluences(i);
        const int influenceCount = list.GetQuantity();
        if (influenceCount == 0)
            continue;
        const SkinningInfluence* influences = list.GetArray();
        const Vector3f& p = bindPositions[i];
        const __m128 x = _mm_set1_ps(p.x);
        const __m128 y = _mm_set1_ps(p.y);
        const __m128 z = _mm_set1_ps(p.z);
        const bool withNormal = i < normalCount;
        // Past the last normal this is only a placeholder: withNormal keeps it out of the sum and
        // of the store.
        const Vector3f n = withNormal ? bindNormals[i] : Vector3f();
        const __m128 nx = _mm_set1_ps(n.x);
        const __m128 ny = _mm_set1_ps(n.y);
        const __m128 nz = _mm_set1_ps(n.z);
        __m128 position = _mm_setzero_ps();
        __m128 normal = _mm_setzero_ps();
        for (int k = 0; k < influenceCount; ++k)
        {
            const __m128* b = sseBones.columns[ClampBone(influences[k].bone, bones)];
            const __m128 w = _mm_set1_ps(static_cast<float>(influences[k].weight));
            const __m128 linear =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(b[0], x), _mm_mul_ps(b[1], y)), _mm_mul_ps(b[2], z));
            // The translation column joins before weighting, so each bone's offset counts by its
            // share. The normal sum below uses linear terms only.
            position = _mm_add_ps(position, _mm_mul_ps(w, _mm_add_ps(linear, b[3])));
            if (withNormal)
            {
                const __m128 turned =
                    _mm_add_ps(_mm_add_ps(_mm_mul_ps(b[0], nx), _mm_mul_ps(b[1], ny)), _mm_mul_ps(b[2], nz));
                normal = _mm_add_ps(normal, _mm_mul_ps(w, turned));
            }
        }
        // Stored through an aligned array because a vertex has room for three floats only; the
        // fourth lane is dropped.
        _mm_store_ps(lanes, position);
        positions[i] = Vector3f(lanes[0], lanes[1], lanes[2]);
        if (withNormal)
        {
            _mm_store_ps(lanes, normal);
            normals[i] = Vector3f(lanes[0], lanes[1], lanes[2]);
        }
    }
}

Object* SkinningController::FindObjectNamed(const String& objectName)
{
    // The controller's own search comes first, and the data is asked only when that finds nothing.
    if (Object* found = Controller::FindObjectNamed(objectName))
        return found;
    return data ? data->FindObjectNamed(objectName) : nullptr;
}

void SkinningController::CollectObjectsNamed(const String& objectName, Array<Object*>& found)
{
    Controller::CollectObjectsNamed(objectName, found);
    if (data)
        data->CollectObjectsNamed(objectName, found);
}

void SkinningController::Load(Stream& stream, StreamLink* record)
{
    Controller::Load(stream, record);
    if (stream.HasError())
        return;
    std::uint32_t id = 0;
    if (!stream.ReadValue4(id))
        return;
    // The old data is dropped now; the new one is known only by its id until Link looks it up.
    data = nullptr;
    if (record)
        record->AddId(id);
}

void SkinningController::Link(Stream& stream, StreamLink* record)
{
    Controller::Link(stream, record);
    if (!record)
        return;
    // Must follow the base class's Link, because ids are taken in the order in which Load added
    // them.
    Object* target = stream.GetLinkedObject(record->GetNextId());
    // A link to an object of another type is logged and treated as no data, which keeps the cast
    // below valid. A null target passes through without a message.
    if (target && !target->IsKindOf(SkinningData::ClassType()))
    {
        Log::Error("SkinningController::Link %s: the data link names a %s", GetName().GetText(),
                   target->GetType()->GetName());
        target = nullptr;
    }
    data = static_cast<SkinningData*>(target);
}

bool SkinningController::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!Controller::Register(stream, owner, streamName))
        return false;
    if (data)
        data->Register(stream, this, streamName);
    return true;
}

void SkinningController::Save(Stream& stream)
{
    Controller::Save(stream);
    // Only the link is written. The bind pose is not saved, so a newly loaded controller captures
    // it from its geometry the first time it skins on the processor.
    stream.WriteLink(data.Get());
}

int SkinningController::GetMemorySize() const
{
    // Counts the reserved room of both bind arrays, which can exceed the number of vertices held.
    return Controller::GetMemorySize() + static_cast<int>(sizeof(SkinningController) - sizeof(Controller)) +
           static_cast<int>(sizeof(Vector3f)) *
               (bindPositions.GetMaxQuantity() + bindNormals.GetMaxQuantity());
}

int SkinningController::GetStreamSize(const StreamFormatVersion& version) const
{
    // The 4 bytes are the data link, the one value Save adds to the base class's part.
    return Controller::GetStreamSize(version) + 4;
}

} // namespace Fm3
