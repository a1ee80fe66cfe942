/*
 * Holds the timing that controllers share: whether an update is due, and which control time
 * belongs to an application time. The latter is scaled by the frequency, shifted by the phase and
 * then brought into the range from minTime to maxTime according to the repeat type. The controlled
 * object is kept as a plain pointer, which Link restores from the id that Load recorded.
 */
#include "engine/scene/animation/Controller.h"

#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Controller, "Fm3.Controller", SceneObject)
FM3_IMPLEMENT_ABSTRACT_FACTORY(Controller)

Controller::Controller()
    : repeatType(RepeatClamp), minTime(0.0), maxTime(0.0), phase(0.0), frequency(1.0), active(true),
      object(nullptr), lastApplicationTime(0.0)
{
}

Controller::~Controller() = default;

bool Controller::Update(double applicationTime)
{
    if (!active)
        return false;
    // A repeated call with the same time returns false, so the work is done once per time.
    // -DBL_MAX is the exception and forces an update however often it is passed.
    if (applicationTime == -DBL_MAX || applicationTime != lastApplicationTime)
    {
        lastApplicationTime = applicationTime;
        return true;
    }
    return false;
}

bool Controller::UpdateForCamera(Camera*)
{
    return active;
}

void Controller::SetObject(SceneObject* target)
{
    object = target;
}

// With a range of 0 to 2, frequency 1 and phase 0, time 2.5 clamps to 2. Otherwise c is 1.25, so
// one whole period has passed and f is 0.25: wrapping gives 0.5, and the mirrored form, running
// backward in odd periods, gives 1.5.
double Controller::GetControlTime(double applicationTime) const
{
    const double t = frequency * applicationTime + phase;
    if (repeatType == RepeatClamp)
    {
        if (t < minTime)
            return minTime;
        if (t > maxTime)
            return maxTime;
        return t;
    }
    const double range = maxTime - minTime;
    // An empty or reversed range has no period to divide by.
    if (range <= 0.0)
        return minTime;
    const double c = (t - minTime) / range;
    // Rounds down, not toward zero, so that times before minTime repeat properly too: in a range
    // of 0 to 2, time -0.5 has c = -0.25, whole = -1 and f = 0.75, which wraps to 1.5.
    const double whole = std::floor(c);
    const double f = c - whole;
    if (repeatType == RepeatWrap)
        return minTime + f * range;
    // Parity of the period count without converting a possibly huge value.
    if (std::fmod(whole, 2.0) != 0.0)
        return maxTime - f * range;
    return minTime + f * range;
}

void Controller::Load(Stream& stream, StreamLink* record)
{
    SceneObject::Load(stream, record);
    if (stream.HasError())
        return;
    std::int32_t type = 0;
    std::uint32_t objectId = 0;
    if (!stream.ReadValue4(type) || !stream.ReadValue8(minTime) || !stream.ReadValue8(maxTime) ||
        !stream.ReadValue8(phase) || !stream.ReadValue8(frequency) || !stream.ReadBool(active) ||
        !stream.ReadValue4(objectId))
        return;
    repeatType = type;
    if (record)
        record->AddId(objectId);
}

void Controller::Link(Stream& stream, StreamLink* record)
{
    SceneObject::Link(stream, record);
    if (!record)
        return;
    // The object owns this controller: no reference is taken.
    Object* target = stream.GetLinkedObject(record->GetNextId());
    // A target of another type is treated like a missing one and leaves the pointer null.
    object =
        target && target->IsKindOf(SceneObject::ClassType()) ? static_cast<SceneObject*>(target) : nullptr;
}

bool Controller::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!SceneObject::Register(stream, owner, streamName))
        return false;
    if (object)
        object->Register(stream, this, streamName);
    return true;
}

void Controller::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WriteValue4(static_cast<std::int32_t>(repeatType));
    stream.WriteValue8(minTime);
    stream.WriteValue8(maxTime);
    stream.WriteValue8(phase);
    stream.WriteValue8(frequency);
    stream.WriteBool(active);
    stream.WriteLink(object);
}

int Controller::GetMemorySize() const
{
    return SceneObject::GetMemorySize() + static_cast<int>(sizeof(Controller) - sizeof(SceneObject));
}

int Controller::GetStreamSize(const StreamFormatVersion& version) const
{
    // 4 bytes of repeat type, 32 for the four doubles, 1 for the active flag and 4 for the object
    // link.
    return SceneObject::GetStreamSize(version) + 41;
}

} // namespace Fm3
