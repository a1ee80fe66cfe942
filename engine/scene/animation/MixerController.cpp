/*
 * Carries a pose, a translation and a rotation, from the setters or a stream into the local
 * transformation of the controlled object. Update makes the transfer when that object is a
 * Spatial, and flags a Bone as animated as well. The object seen as a node is cached and worked
 * out on demand, so code that may change the object has to clear nodeSettled.
 */
#include "engine/scene/animation/MixerController.h"

#include "engine/foundation/stream/Stream.h"
#include "engine/scene/animation/Bone.h"
#include "engine/scene/graph/Node.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(MixerController, "Fm3.MixerController", Controller)
FM3_IMPLEMENT_FACTORY(MixerController)

MixerController::MixerController() = default;

MixerController::~MixerController() = default;

void MixerController::SetObject(SceneObject* target)
{
    Controller::SetObject(target);
    nodeSettled = false;
}

void MixerController::SettleNode()
{
    SceneObject* target = GetObject();
    // Null is a settled result too: the flag then keeps GetNode from testing the type again.
    node = target && target->IsKindOf(Node::ClassType()) ? static_cast<Node*>(target) : nullptr;
    nodeSettled = true;
}

bool MixerController::Update(double applicationTime)
{
    if (!Controller::Update(applicationTime))
        return false;
    SceneObject* target = GetObject();
    if (!target || !target->IsKindOf(Spatial::ClassType()))
        return false;
    Spatial* spatial = static_cast<Spatial*>(target);
    spatial->local.SetTranslate(translation);
    spatial->local.SetRotate(rotation);
    if (target->IsKindOf(Bone::ClassType()))
        static_cast<Bone*>(target)->SetAnimated(true);
    return true;
}

void MixerController::Load(Stream& stream, StreamLink* record)
{
    Controller::Load(stream, record);
    if (stream.HasError())
        return;
    float t[3] = {};
    float r[9] = {};
    // Read into locals first, so a failed read leaves the current pose as it was.
    if (!stream.ReadValues4(3, t) || !stream.ReadValues4(9, r))
        return;
    translation = Vector3f(t[0], t[1], t[2]);
    rotation = Matrix3f(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8]);
}

void MixerController::Link(Stream& stream, StreamLink* record)
{
    Controller::Link(stream, record);
    // The base class may have resolved another object, so a cached node is dropped.
    nodeSettled = false;
}

void MixerController::Save(Stream& stream)
{
    Controller::Save(stream);
    const float t[3] = {translation.x, translation.y, translation.z};
    stream.WriteValues4(3, t);
    stream.WriteValues4(9, rotation.GetEntries());
}

int MixerController::GetMemorySize() const
{
    return Controller::GetMemorySize() + static_cast<int>(sizeof(MixerController) - sizeof(Controller));
}

int MixerController::GetStreamSize(const StreamFormatVersion& version) const
{
    // 12 floats of 4 bytes, 3 for the translation and 9 for the rotation.
    return Controller::GetStreamSize(version) + 48;
}

} // namespace Fm3
