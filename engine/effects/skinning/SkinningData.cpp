/*
 * Stores a skin as parallel arrays, offset j belonging to bone j, plus one influence list per
 * vertex, and computes the matrix that carries bind-pose points along with a bone. Loading takes
 * two passes: Load reads the numbers, leaves the bones and the bound null and notes their ids in
 * the record, and Link then fetches the objects in the same order. Load, Save and GetStreamSize
 * describe one layout, so a change to one of them must be made in the others.
 */
#include "engine/effects/skinning/SkinningData.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/bounds/BoundingVolume.h"
#include "engine/scene/graph/Node.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(SkinningData, "Fm3.SkinningData", SceneObject)
FM3_IMPLEMENT_FACTORY(SkinningData)

namespace
{

// Bytes of one bone record and of one influence in the stream.
constexpr int BoneRecordSize = 4 + 16 * 4;
// An int32 bone and a float64 weight without padding. The struct in memory may be larger, so
// sizeof(SkinningInfluence) can't replace this.
constexpr int InfluenceSize = 4 + 8;

// Writes only the diagonal; the zeros elsewhere have to come from Matrix4f's default constructor.
Matrix4f Identity()
{
    Matrix4f m;
    for (int i = 0; i < 4; ++i)
        m(i, i) = 1.0f;
    return m;
}

// Takes the next id from the record even if the object is absent or of the wrong type, so later
// links stay matched with their ids. Both cases give null, but only the wrong type is logged.
template <typename T>
T* LinkedAs(Stream& stream, StreamLink* record, const String& owner)
{
    Object* target = stream.GetLinkedObject(record->GetNextId());
    if (!target)
        return nullptr;
    if (!target->IsKindOf(T::ClassType()))
    {
        Log::Error("SkinningData::Link %s: a link names a %s, no %s", owner.GetText(),
                   target->GetType()->GetName(), T::ClassType().GetName());
        return nullptr;
    }
    return static_cast<T*>(target);
}

} // namespace

SkinningData::SkinningData() : bones(1, 1), offsets(1, 1), rootBone(-1)
{
}

SkinningData::~SkinningData() = default;

Pointer<Node> SkinningData::GetBone(int j) const
{
    return bones.GetQuantity() > 0 ? bones[j] : Pointer<Node>();
}

Matrix4f SkinningData::GetOffset(int j) const
{
    return offsets.GetQuantity() > 0 ? offsets[j] : Identity();
}

// For column vectors the offset acts first, taking a bind-pose point into the bone's frame, and
// the world matrix then places it. With an offset moving x by -2 and a bone at x = 5, the product
// moves x by 3: a point at 2, on the bone in the bind pose, lands at 5.
Matrix4f SkinningData::GetBoneMatrix(int j) const
{
    if (bones.GetQuantity() == 0)
        return Identity();
    Matrix4f world = Identity();
    // A null bone, as Load leaves them until Link, keeps the identity, so the result is the offset
    // alone.
    if (const Node* bone = bones[j])
        bone->world.GetHomogeneous(world);
    const Matrix4f offset = GetOffset(j);
    Matrix4f product;
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            product(r, c) = world(r, 0) * offset(0, c) + world(r, 1) * offset(1, c) +
                            world(r, 2) * offset(2, c) + world(r, 3) * offset(3, c);
        }
    }
    return product;
}

// Both arrays grow together; appending to just one would pair later bones with the wrong offsets.
void SkinningData::AppendBone(Node* bone, const Matrix4f& offset)
{
    bones.Append(Pointer<Node>(bone));
    offsets.Append(offset);
}

const SkinningInfluenceList& SkinningData::GetInfluences(int vertex) const
{
    // Static, because the method returns a reference that must outlive the call.
    static const SkinningInfluenceList none;
    return influences.GetQuantity() > 0 ? influences[vertex] : none;
}

void SkinningData::AppendInfluences(const SkinningInfluenceList& list)
{
    influences.Append(list);
}

// The index starts at -1, which the clamping in GetBone turns into the first bone.
Pointer<Node> SkinningData::GetRootBone() const
{
    return GetBone(rootBone);
}

BoundingVolume* SkinningData::GetBindBound() const
{
    return bindBound;
}

void SkinningData::SetBindBound(BoundingVolume* bound)
{
    bindBound = bound;
}

void SkinningData::Load(Stream& stream, StreamLink* record)
{
    SceneObject::Load(stream, record);
    if (stream.HasError())
        return;
    const char* name = GetName().GetText();
    int boneCount = 0;
    if (!stream.ReadCount(boneCount, BoneRecordSize))
    {
        Log::Error("SkinningData::Load %s: bad bone count", name);
        return;
    }
    // Loading replaces earlier contents; without this the new records would follow the old ones.
    bones.RemoveAll();
    offsets.RemoveAll();
    bones.SetCapacity(boneCount > 0 ? boneCount : 1, false);
    offsets.SetCapacity(boneCount > 0 ? boneCount : 1, false);
    for (int j = 0; j < boneCount; ++j)
    {
        std::uint32_t id = 0;
        Matrix4f offset;
        if (!stream.ReadValue4(id) || !stream.ReadValues4(16, offset.entry))
            return;
        // The ids enter the record in bone order, the bound's last, and Link depends on that
        // order.
        if (record)
            record->AddId(id);
        // A null placeholder keeps bones as long as offsets until Link fills the slot.
        bones.Append(Pointer<Node>());
        offsets.Append(offset);
    }
    int vertexCount = 0;
    // Four bytes is the least a vertex takes: the count of an empty list.
    if (!stream.ReadCount(vertexCount, 4))
    {
        Log::Error("SkinningData::Load %s: bad vertex count", name);
        return;
    }
    influences.RemoveAll();
    influences.SetCapacity(vertexCount > 0 ? vertexCount : 1, false);
    for (int i = 0; i < vertexCount; ++i)
    {
        int k = 0;
        if (!stream.ReadCount(k, InfluenceSize))
        {
            Log::Error("SkinningData::Load %s: bad influence count of vertex %d", name, i);
            return;
        }
        // Append returns the stored list, so the loop below fills it in place; null means it could
        // not be stored.
        SkinningInfluenceList* list = influences.Append(SkinningInfluenceList(k > 0 ? k : 1, 1));
        if (!list)
        {
            Log::Error("SkinningData::Load %s: no memory for vertex %d", name, i);
            // Marks the stream as failed, since the data read so far were valid and had raised no
            // error.
            stream.Fail();
            return;
        }
        for (int n = 0; n < k; ++n)
        {
            SkinningInfluence influence{0, 0.0};
            if (!stream.ReadValue4(influence.bone) || !stream.ReadValue8(influence.weight))
                return;
            list->Append(influence);
        }
    }
    std::uint32_t boundId = 0;
    if (!stream.ReadValue4(rootBone) || !stream.ReadValue4(boundId))
        return;
    bindBound = nullptr;
    if (record)
        record->AddId(boundId);
}

void SkinningData::Link(Stream& stream, StreamLink* record)
{
    SceneObject::Link(stream, record);
    if (!record)
        return;
    for (int j = 0; j < bones.GetQuantity(); ++j)
        bones[j] = LinkedAs<Node>(stream, record, GetName());
    bindBound = LinkedAs<BoundingVolume>(stream, record, GetName());
}

bool SkinningData::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!SceneObject::Register(stream, owner, streamName))
        return false;
    if (bindBound)
        bindBound->Register(stream, this, streamName);
    return true;
}

void SkinningData::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WriteValue4(static_cast<std::int32_t>(bones.GetQuantity()));
    for (int j = 0; j < bones.GetQuantity(); ++j)
    {
        stream.WriteLink(bones[j].Get());
        stream.WriteValues4(16, offsets[j].entry);
    }
    stream.WriteValue4(static_cast<std::int32_t>(influences.GetQuantity()));
    for (int i = 0; i < influences.GetQuantity(); ++i)
    {
        const SkinningInfluenceList& list = influences[i];
        stream.WriteValue4(static_cast<std::int32_t>(list.GetQuantity()));
        for (int n = 0; n < list.GetQuantity(); ++n)
        {
            stream.WriteValue4(list[n].bone);
            stream.WriteValue8(list[n].weight);
        }
    }
    stream.WriteValue4(rootBone);
    stream.WriteLink(bindBound.Get());
}

int SkinningData::GetMemorySize() const
{
    // Counts reserved slots rather than used ones, because unused capacity takes memory too.
    int size = SceneObject::GetMemorySize() + static_cast<int>(sizeof(SkinningData) - sizeof(SceneObject)) +
               static_cast<int>(sizeof(void*)) * bones.GetMaxQuantity() +
               static_cast<int>(sizeof(Matrix4f)) * offsets.GetMaxQuantity() +
               static_cast<int>(sizeof(SkinningInfluenceList)) * influences.GetMaxQuantity();
    for (int i = 0; i < influences.GetQuantity(); ++i)
        size += static_cast<int>(sizeof(SkinningInfluence)) * influences[i].GetMaxQuantity();
    return size;
}

int SkinningData::GetStreamSize(const StreamFormatVersion& version) const
{
    // The first 8 bytes are the bone and list counts, the last 8 the root bone and the bound's
    // link. Two bones and one vertex with four influences add 8 + 136 + 4 + 48 + 8 = 204 bytes to
    // the base part.
    int size = SceneObject::GetStreamSize(version) + 8 + BoneRecordSize * bones.GetQuantity();
    for (int i = 0; i < influences.GetQuantity(); ++i)
        size += 4 + InfluenceSize * influences[i].GetQuantity();
    return size + 8;
}

} // namespace Fm3
