#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/animation/Controller.h"
#include "engine/scene/animation/IKGoal.h"
#include "engine/scene/animation/IKJoint.h"

namespace Fm3
{

// Bends a chain of joints so that effectors approach their targets, by
// cyclic coordinate descent: each iteration visits the joints in order (or
// from the last when reverseOrder) and takes, per allowed axis, the best
// single-axis step within the joint's limits when it brings the effectors
// closer.
class IKController : public Controller
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // No iterations, no joints, no goals, forward order.
    IKController();
    ~IKController() override;

    bool Update(double applicationTime) override;

    int GetIterations() const { return iterations; }
    bool IsReverseOrder() const { return reverseOrder; }
    int GetJointCount() const { return jointCount; }
    IKJoint* GetJoint(int i) const;
    int GetGoalCount() const { return goalCount; }
    IKGoal* GetGoal(int i) const;

    // The controller, then its joints (with their objects) and goals; a
    // search that comes back here through a joint's object ends.
    Object* FindObjectNamed(const String& objectName) override;
    void CollectObjectsNamed(const String& objectName, Array<Object*>& found) override;

    // Stream form after the Controller part: int32 joint count, goal count
    // and iterations, one byte reverseOrder, a link per joint, a link per
    // goal.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

protected:
    // World rotation and translation of joints first .. last.
    void UpdateWorldRTFrom(int first);

    int iterations;
    bool reverseOrder;
    int jointCount;
    Array<Pointer<IKJoint>> joints;
    int goalCount;
    Array<Pointer<IKGoal>> goals;

private:
    // Set while a name search runs through the chain: a joint's object is
    // often the object this controller drives, which would lead the search
    // back here.
    bool searching;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::IKController)
