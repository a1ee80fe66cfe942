#pragma once

#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/SceneObject.h"

namespace Fm3
{

class Spatial;

// Pairs an effector that moves with a joint chain with the target it should
// reach, weighed against the chain's other goals. Positions are the two
// objects' world translations.
class IKGoal : public SceneObject
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // Weight 1, no target, no effector.
    IKGoal();
    ~IKGoal() override;

    Vector3f GetTargetPosition() const;
    Vector3f GetEffectorPosition() const;
    Spatial* GetTarget() const { return target; }
    Spatial* GetEffector() const { return effector; }
    float GetWeight() const { return weight; }

    Object* FindObjectNamed(const String& objectName) override;
    void CollectObjectsNamed(const String& objectName, Array<Object*>& found) override;

    // Stream form after the SceneObject part: float weight, link to the
    // target, link to the effector.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

protected:
    float weight;
    Pointer<Spatial> target;
    Pointer<Spatial> effector;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::IKGoal)
