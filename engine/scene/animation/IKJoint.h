#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/animation/IKGoal.h"
#include "engine/scene/graph/SceneObject.h"

namespace Fm3
{

class Spatial;

// One link of an IK chain: the spatial object it moves, along and about
// which axes of the object's parent it may move and within which limits,
// and the goals it serves.
class IKJoint : public SceneObject
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // Nothing allowed; translations within the finite floats, rotations
    // within [-pi, pi]; no object and no goals.
    IKJoint();
    ~IKJoint() override;

    // Column i of the parent's world rotation; the unit axis i without a
    // parent.
    Vector3f GetAxis(int i) const;
    // The object's world transformation from its parent's and its local one.
    void UpdateWorldSRT();
    // Only the world rotation and translation.
    void UpdateWorldRT();
    // One step along, respectively about, axis i towards the goals, clamped
    // to the limits; kept (true) only when it brings the effectors closer.
    bool UpdateLocalT(int i);
    bool UpdateLocalR(int i);

    Spatial* GetObject() const { return object; }
    int GetGoalCount() const { return goalCount; }
    IKGoal* GetGoal(int i) const;
    bool IsTranslationAllowed(int i) const { return allowTranslation[i]; }
    bool IsRotationAllowed(int i) const { return allowRotation[i]; }

    Object* FindObjectNamed(const String& objectName) override;
    void CollectObjectsNamed(const String& objectName, Array<Object*>& found) override;

    // Stream form after the SceneObject part: the translation flags (3
    // bytes), minimum and maximum translation (3 floats each), the rotation
    // flags, minimum and maximum rotation, int32 goal count, a link to the
    // object (no reference taken), a link per goal.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

protected:
    bool allowTranslation[3];
    float minTranslation[3];
    float maxTranslation[3];
    bool allowRotation[3];
    float minRotation[3];
    float maxRotation[3];
    // Held without a reference: the hierarchy owns it.
    Spatial* object;
    int goalCount;
    Array<Pointer<IKGoal>> goals;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::IKJoint)
