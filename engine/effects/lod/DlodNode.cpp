/*
 * Chooses the active child of a switch by the distance to a camera. ComputeWorldTransform runs the
 * node update and then SelectLevelOfDetail, which scales the model ranges to world ranges,
 * measures from the world centre to the viewer and takes the first range that holds the distance.
 * The range arrays may be shorter than the child list, which the helpers at the top allow for.
 * Streams carry the model ranges but only the counts of the world ranges, since the selection
 * computes those again.
 */
#include "engine/effects/lod/DlodNode.h"

#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/camera/Camera.h"

#include <cstdint>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(DlodNode, "Fm3.DlodNode", SwitchNode)
FM3_IMPLEMENT_FACTORY_WITH(DlodNode, new DlodNode(1, 1))

namespace
{

// Entry i; beyond the last entry the last one. Callers check for an empty
// array first.
float EntryOrLast(const Array<float>& values, int i)
{
    // With 2 entries, i = 5 reads entry 1, so surplus children share the last range.
    const int last = values.GetQuantity() - 1;
    return values[i < last ? i : last];
}

void Store(Array<float>& values, int index, float value)
{
    // Closes the gap before the index with zeros. With 1 entry and index 3, entries 1 and 2 become
    // 0 and the value goes to 3, right at the end.
    while (values.GetQuantity() < index)
        values.Append(0.0f);
    values.SetElement(index, value);
}

float EntryOrZero(const Array<float>& values, int i)
{
    return i >= 0 && i < values.GetQuantity() ? values[i] : 0.0f;
}

void ReadFloats(Stream& stream, Array<float>& values)
{
    int count = 0;
    stream.ReadCount(count, 4);
    // Starts a fresh array that keeps the growth step; the capacity is at least 1 even for a count
    // of zero. If a read fails later, the values read so far remain.
    values = Array<float>(count > 0 ? count : 1, values.GetGrowBy());
    for (int i = 0; i < count; ++i)
    {
        float value = 0.0f;
        if (!stream.ReadValue4(value))
            return;
        values.Append(value);
    }
}

void ZeroFilled(Array<float>& values, int count)
{
    values = Array<float>(count > 0 ? count : 1, values.GetGrowBy());
    for (int i = 0; i < count; ++i)
        values.Append(0.0f);
}

void WriteFloats(Stream& stream, const Array<float>& values)
{
    stream.WriteValue4(static_cast<std::int32_t>(values.GetQuantity()));
    for (int i = 0; i < values.GetQuantity(); ++i)
        stream.WriteValue4(values[i]);
}

} // namespace

DlodNode::DlodNode(int capacity, int growBy)
    : SwitchNode(capacity, growBy), modelCenter(Vector3f::ZERO), worldCenter(Vector3f::ZERO), offset(0.0f),
      modelMinimum(capacity, growBy), modelMaximum(capacity, growBy), worldMinimum(capacity, growBy),
      worldMaximum(capacity, growBy)
{
}

DlodNode::~DlodNode() = default;

void DlodNode::SetModelDistance(int index, float minimum, float maximum)
{
    if (index < 0)
        return;
    Store(modelMinimum, index, minimum);
    Store(modelMaximum, index, maximum);
    // The world arrays take the model values unscaled for now; SelectLevelOfDetail overwrites them
    // for the node's children.
    Store(worldMinimum, index, minimum);
    Store(worldMaximum, index, maximum);
}

float DlodNode::GetModelMinimum(int index) const
{
    return EntryOrZero(modelMinimum, index);
}

float DlodNode::GetModelMaximum(int index) const
{
    return EntryOrZero(modelMaximum, index);
}

float DlodNode::GetWorldMinimum(int index) const
{
    return EntryOrZero(worldMinimum, index);
}

float DlodNode::GetWorldMaximum(int index) const
{
    return EntryOrZero(worldMaximum, index);
}

void DlodNode::SetCamera(Camera* newCamera)
{
    camera = newCamera;
}

void DlodNode::SelectLevelOfDetail(Camera* viewer)
{
    worldCenter = world.ApplyForward(modelCenter);
    const Vector3f& scale = world.GetScale();
    // The largest component is used so that uneven scaling still gives one factor: a scale of (1,
    // 3, 2) turns the model range 10 to 20 into 30 to 60.
    float s = scale.x;
    if (scale.y > s)
        s = scale.y;
    if (scale.z > s)
        s = scale.z;

    // Cleared first, so each return before a match leaves no child active.
    activeChild = NoActiveChild;
    // Without a range in either array no level can be chosen.
    if (modelMinimum.GetQuantity() == 0 || modelMaximum.GetQuantity() == 0)
        return;
    const int levels = GetQuantity();
    for (int i = 0; i < levels; ++i)
    {
        // Stored before the viewer is checked, so the world ranges are current even without one.
        // It also gives both arrays an entry for each level, which the unchecked indexing further
        // down relies on.
        Store(worldMinimum, i, s * EntryOrLast(modelMinimum, i));
        Store(worldMaximum, i, s * EntryOrLast(modelMaximum, i));
    }
    if (GetUsedChildCount() == 0 || !viewer)
        return;

    // The offset shifts the switching points: with an offset of 5, a viewer 20 away counts as 25
    // away. A negative offset could push the sum below zero, so it is held at 0, where a range
    // starting at 0 still matches.
    float distance = (worldCenter - viewer->world.GetTranslate()).Length() + offset;
    if (distance < 0.0f)
        distance = 0.0f;
    for (int i = 0; i < levels; ++i)
    {
        // The upper end is excluded, so touching ranges never both match: with 0 to 10 and 10 to
        // 30, a distance of 10 takes child 1. Where ranges overlap, the lower index wins.
        if (worldMinimum[i] <= distance && distance < worldMaximum[i])
        {
            activeChild = i;
            return;
        }
    }
}

void DlodNode::ComputeWorldTransform(double time)
{
    // Has to come before the selection, which reads the node's world transformation.
    Node::ComputeWorldTransform(time);
    if (camera)
        SelectLevelOfDetail(camera);
}

void DlodNode::Load(Stream& stream, StreamLink* record)
{
    SwitchNode::Load(stream, record);
    float values[4] = {};
    stream.ReadValues4(4, values);
    modelCenter = Vector3f(values[0], values[1], values[2]);
    worldCenter = Vector3f::ZERO;
    offset = values[3];
    // The world values follow from the level selection; only their counts
    // are saved.
    int minimumCount = 0;
    int maximumCount = 0;
    stream.ReadCount(minimumCount, 1);
    stream.ReadCount(maximumCount, 1);
    ZeroFilled(worldMinimum, minimumCount);
    ZeroFilled(worldMaximum, maximumCount);
    ReadFloats(stream, modelMinimum);
    ReadFloats(stream, modelMaximum);
    std::uint32_t id = 0;
    stream.ReadValue4(id);
    if (record)
        record->AddId(id);
}

void DlodNode::Link(Stream& stream, StreamLink* record)
{
    SwitchNode::Link(stream, record);
    if (!record)
        return;
    Object* target = stream.GetLinkedObject(record->GetNextId());
    camera = target && target->IsKindOf(Camera::ClassType()) ? static_cast<Camera*>(target) : nullptr;
}

bool DlodNode::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!SwitchNode::Register(stream, owner, streamName))
        return false;
    if (camera)
        camera->Register(stream, this, streamName);
    return true;
}

void DlodNode::Save(Stream& stream)
{
    SwitchNode::Save(stream);
    const float values[4] = {modelCenter.x, modelCenter.y, modelCenter.z, offset};
    stream.WriteValues4(4, values);
    stream.WriteValue4(static_cast<std::int32_t>(worldMinimum.GetQuantity()));
    stream.WriteValue4(static_cast<std::int32_t>(worldMaximum.GetQuantity()));
    WriteFloats(stream, modelMinimum);
    WriteFloats(stream, modelMaximum);
    stream.WriteLink(camera.Get());
}

int DlodNode::GetMemorySize() const
{
    // Counts the reserved capacity of the arrays, not just the entries in use.
    return SwitchNode::GetMemorySize() + static_cast<int>(sizeof(DlodNode) - sizeof(SwitchNode)) +
           static_cast<int>(sizeof(float)) * (modelMinimum.GetMaxQuantity() + modelMaximum.GetMaxQuantity() +
                                              worldMinimum.GetMaxQuantity() + worldMaximum.GetMaxQuantity());
}

int DlodNode::GetStreamSize(const StreamFormatVersion& version) const
{
    // Four floats, four counts and the camera link give 16 + 16 + 4 = 36. Three minimum and three
    // maximum distances add 24, for 60 bytes; world distances add nothing beyond their counts.
    return SwitchNode::GetStreamSize(version) + 36 +
           4 * (modelMinimum.GetQuantity() + modelMaximum.GetQuantity());
}

} // namespace Fm3
