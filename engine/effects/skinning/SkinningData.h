#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/math/Matrix4f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/SceneObject.h"

#include <cstdint>

namespace Fm3
{

class BoundingVolume;
class Node;

// One bone's share of a vertex.
struct SkinningInfluence
{
    std::int32_t bone;
    double weight;
};

using SkinningInfluenceList = Array<SkinningInfluence>;

// The skin of one mesh: its bones with their offset (inverse bind) matrices,
// the bone influences of every vertex and the bound of the mesh in the root
// bone's frame. The bones belong to the skeleton; this holds references.
class SkinningData : public SceneObject
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    SkinningData();
    ~SkinningData() override;

    int GetBoneCount() const { return bones.GetQuantity(); }
    // Bone j, the index clamped; null without bones.
    Pointer<Node> GetBone(int j) const;
    // Offset j (row-major), the index clamped; identity without bones.
    Matrix4f GetOffset(int j) const;
    // Bone j's world transformation as a 4 x 4 matrix (translation in the
    // fourth column) times offset j; the index clamped, identity without
    // bones.
    Matrix4f GetBoneMatrix(int j) const;
    void AppendBone(Node* bone, const Matrix4f& offset);

    // The number of influence lists (one per vertex).
    int GetVertexCount() const { return influences.GetQuantity(); }
    // The influences of a vertex, the index clamped; an empty list without
    // lists.
    const SkinningInfluenceList& GetInfluences(int vertex) const;
    void AppendInfluences(const SkinningInfluenceList& list);

    // The bone whose frame holds the bind bound, clamped; null without bones.
    Pointer<Node> GetRootBone() const;
    int GetRootBoneIndex() const { return rootBone; }
    void SetRootBone(int index) { rootBone = index; }
    BoundingVolume* GetBindBound() const;
    void SetBindBound(BoundingVolume* bound);

    // Stream form after the SceneObject part: int32 bone count n, n x {bone
    // link, 16 offset floats row by row}, int32 list count m, m x {int32
    // influence count k, k x {int32 bone, float64 weight}}, int32 root bone,
    // link of the bind bound. The bones are the skeleton's and are not
    // registered here.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    Array<Pointer<Node>> bones;
    Array<Matrix4f> offsets;
    Array<SkinningInfluenceList> influences;
    std::int32_t rootBone;
    Pointer<BoundingVolume> bindBound;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::SkinningData)
