#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/scene/animation/Mixer.h"
#include "engine/scene/graph/Node.h"

namespace Fm3
{

// A node of a skeleton. All bones of a skeleton share one mixer; the bone
// with index 0 runs it once per world update, before its own controllers.
class Bone : public Node
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // Index -1, not animated, named "not initialized".
    Bone();
    ~Bone() override;

    Pointer<Mixer> GetMixer() const { return mixer; }
    int GetBoneIndex() const { return boneIndex; }
    // Set each time the bone's mixer controller writes its transformation.
    bool IsAnimated() const { return animated; }
    void SetAnimated(bool value) { animated = value; }
    // When false the bone with index 0 leaves the mixer alone during the
    // world update (its owner then runs it itself). Not saved.
    bool GetUpdateMixer() const { return updateMixer; }
    void SetUpdateMixer(bool value) { updateMixer = value; }

    // The bone with index 0 first runs the mixer; then the node's work.
    void ComputeWorldTransform(double time) override;

    // Stream form after the Node part: int32 bone index, one byte animated,
    // link to the mixer. Linking refuses a link that names no mixer.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

protected:
    Pointer<Mixer> mixer;
    int boneIndex;
    bool updateMixer;
    bool animated;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Bone)
