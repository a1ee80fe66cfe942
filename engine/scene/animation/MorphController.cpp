/*
 * Rebuilds the vertices of a geometry from a base shape plus weighted offset shapes, with the
 * weights interpolated between two keys. Loading takes two steps: Load sizes the arrays and hands
 * the link ids to the record, then Link turns those ids into objects in the same order. A link may
 * come out null, so the code that walks the arrays tests the entries. The stored quantities and
 * the array sizes are separate values, and Update works with the smaller of them.
 */
#include "engine/scene/animation/MorphController.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/animation/KeyframeController.h"
#include "engine/scene/geometry/Geometry.h"

#include <cstdint>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(MorphController, "Fm3.MorphController", Controller)
FM3_IMPLEMENT_FACTORY(MorphController)

namespace
{

// Takes the next id from the record and returns its object as a T. An id is used up even when the
// result is null, so a bad link does not shift the ones after it. A missing object gives null
// silently, while one of another type is logged first.
template <typename T>
T* LinkedAs(Stream& stream, StreamLink* record, const char* owner)
{
    Object* target = stream.GetLinkedObject(record->GetNextId());
    if (!target)
        return nullptr;
    if (!target->IsKindOf(T::ClassType()))
    {
        Log::Error("MorphController::Link %s: a link names a %s, no %s", owner, target->GetType()->GetName(),
                   T::ClassType().GetName());
        return nullptr;
    }
    return static_cast<T*>(target);
}

int Smaller(int a, int b)
{
    return a < b ? a : b;
}

// Weight j of a key's weight array; 0 where the array has none.
float WeightOf(const FloatArray* keyWeights, int j)
{
    if (!keyWeights || j >= keyWeights->GetQuantity())
        return 0.0f;
    return keyWeights->GetData()[j];
}

} // namespace

MorphController::MorphController()
    : vertexQuantity(0), targetQuantity(0), targets(1, 1), keyQuantity(0), weights(1, 1), lastIndex(0)
{
}

MorphController::~MorphController() = default;

Vector3fArray* MorphController::GetTarget(int i) const
{
    return i >= 0 && i < targets.GetQuantity() ? targets[i].Get() : nullptr;
}

FloatArray* MorphController::GetWeights(int key) const
{
    return key >= 0 && key < weights.GetQuantity() ? weights[key].Get() : nullptr;
}

bool MorphController::Update(double applicationTime)
{
    if (!Controller::Update(applicationTime))
        return false;
    SceneObject* target = GetObject();
    if (!target || !target->IsKindOf(Geometry::ClassType()))
        return false;
    Geometry* geometry = static_cast<Geometry*>(target);
    Vector3fArray* vertexArray = geometry->GetVertices();
    Vector3fArray* base = GetTarget(0);
    if (!vertexArray || !base)
        return false;

    Vector3f* vertices = vertexArray->GetData();
    // The smallest count bounds the writes: with vertexQuantity 100, 80 vertices in the geometry
    // and 90 in the base shape, 80 are written and the rest stay untouched.
    const int n = Smaller(Smaller(vertexQuantity, vertexArray->GetQuantity()), base->GetQuantity());
    const Vector3f* baseShape = base->GetData();
    // Starting again from the base shape keeps the offsets of earlier updates from adding up.
    for (int j = 0; j < n; ++j)
        vertices[j] = baseShape[j];

    // Without times or keys the geometry simply shows the base shape.
    const int keys = times ? Smaller(Smaller(keyQuantity, times->GetQuantity()), weights.GetQuantity()) : 0;
    if (keys > 0)
    {
        const float t = static_cast<float>(GetControlTime(applicationTime));
        float u = 0.0f;
        int i0 = 0;
        int i1 = 0;
        // The key indices i0 and i1 are used on weights without a further check, which is why keys
        // is also limited by the size of that array.
        KeyframeController::FindKeyPair(t, keys, times->GetData(), lastIndex, u, i0, i1);
        const float rest = 1.0f - u;
        const int shapes = Smaller(targetQuantity, targets.GetQuantity());
        for (int k = 1; k < shapes; ++k)
        {
            const Vector3fArray* shape = targets[k];
            if (!shape)
                continue;
            // The base shape has no weight, so target k uses weight k - 1. With u = 0.25, a weight
            // of 0.4 at i0 and 0.8 at i1, w is 0.25 * 0.8 + 0.75 * 0.4 = 0.5. A key whose weight
            // array is null counts as 0.
            const float w = u * WeightOf(weights[i1], k - 1) + rest * WeightOf(weights[i0], k - 1);
            const Vector3f* offsets = shape->GetData();
            const int m = Smaller(n, shape->GetQuantity());
            // Targets from 1 up hold offsets from the base shape, not positions: base x 2, offset
            // x 4 and w 0.5 give 4.
            for (int j = 0; j < m; ++j)
                vertices[j] += w * offsets[j];
        }
    }

    // Has to follow the last vertex write, so that it works on the finished shape.
    geometry->UpdateModelData(true);
    return true;
}

// The first match wins, searched in the order base class, targets, times, weights.
Object* MorphController::FindObjectNamed(const String& objectName)
{
    if (Object* found = Controller::FindObjectNamed(objectName))
        return found;
    for (int i = 0; i < targets.GetQuantity(); ++i)
    {
        if (!targets[i])
            continue;
        if (Object* found = targets[i]->FindObjectNamed(objectName))
            return found;
    }
    if (times)
    {
        if (Object* found = times->FindObjectNamed(objectName))
            return found;
    }
    for (int i = 0; i < weights.GetQuantity(); ++i)
    {
        if (!weights[i])
            continue;
        if (Object* found = weights[i]->FindObjectNamed(objectName))
            return found;
    }
    return nullptr;
}

// Appends to found without stopping at a match; an array held by several entries is asked once per
// entry.
void MorphController::CollectObjectsNamed(const String& objectName, Array<Object*>& found)
{
    Controller::CollectObjectsNamed(objectName, found);
    for (int i = 0; i < targets.GetQuantity(); ++i)
    {
        if (targets[i])
            targets[i]->CollectObjectsNamed(objectName, found);
    }
    if (times)
        times->CollectObjectsNamed(objectName, found);
    for (int i = 0; i < weights.GetQuantity(); ++i)
    {
        if (weights[i])
            weights[i]->CollectObjectsNamed(objectName, found);
    }
}

void MorphController::Load(Stream& stream, StreamLink* record)
{
    Controller::Load(stream, record);
    if (stream.HasError())
        return;
    std::int32_t vertices = 0;
    int targetLinks = 0;
    int keyLinks = 0;
    if (!stream.ReadValue4(vertices) || !stream.ReadCount(targetLinks, 4) || !stream.ReadCount(keyLinks, 4))
        return;
    // Both counts and the one link to the times must fit together, at 4 bytes a link: 3 targets
    // and 5 keys need 9 links, or 36 bytes. The sum is made in 64 bits so that two large counts
    // cannot overflow.
    if (std::int64_t(targetLinks) + keyLinks + 1 > stream.GetBytesLeft() / 4)
    {
        stream.Fail();
        return;
    }
    targets.RemoveAll();
    targets.SetQuantity(targetLinks);
    weights.RemoveAll();
    weights.SetQuantity(keyLinks);
    // A size that was not reached shows that the array could not grow, and Link would then take
    // too few ids.
    if (targets.GetQuantity() != targetLinks || weights.GetQuantity() != keyLinks)
    {
        stream.Fail();
        return;
    }
    vertexQuantity = vertices < 0 ? 0 : vertices;
    targetQuantity = targetLinks;
    keyQuantity = keyLinks;
    for (int i = 0; i < targetLinks + 1 + keyLinks; ++i)
    {
        std::uint32_t id = 0;
        if (!stream.ReadValue4(id))
            return;
        // Without a record the ids are still read, which keeps the stream position right.
        if (record)
            record->AddId(id);
    }
}

void MorphController::Link(Stream& stream, StreamLink* record)
{
    Controller::Link(stream, record);
    if (!record)
        return;
    const char* owner = GetName().GetText();
    // The order must match the ids added by Load: with 2 targets and 3 keys, two ids for the
    // targets, one for the times, three for the weights.
    for (int i = 0; i < targets.GetQuantity(); ++i)
        targets[i] = LinkedAs<Vector3fArray>(stream, record, owner);
    times = LinkedAs<FloatArray>(stream, record, owner);
    for (int i = 0; i < weights.GetQuantity(); ++i)
        weights[i] = LinkedAs<FloatArray>(stream, record, owner);
}

bool MorphController::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!Controller::Register(stream, owner, streamName))
        return false;
    for (int i = 0; i < targets.GetQuantity(); ++i)
    {
        if (targets[i])
            targets[i]->Register(stream, this, streamName);
    }
    if (times)
        times->Register(stream, this, streamName);
    for (int i = 0; i < weights.GetQuantity(); ++i)
    {
        if (weights[i])
            weights[i]->Register(stream, this, streamName);
    }
    return true;
}

void MorphController::Save(Stream& stream)
{
    Controller::Save(stream);
    stream.WriteValue4(static_cast<std::int32_t>(vertexQuantity));
    stream.WriteValue4(static_cast<std::int32_t>(targetQuantity));
    stream.WriteValue4(static_cast<std::int32_t>(keyQuantity));
    // One link is written per counted entry, null where GetTarget or GetWeights finds none, so
    // that the links agree with the counts Load reads.
    for (int i = 0; i < targetQuantity; ++i)
        stream.WriteLink(GetTarget(i));
    stream.WriteLink(times.Get());
    for (int i = 0; i < keyQuantity; ++i)
        stream.WriteLink(GetWeights(i));
}

int MorphController::GetMemorySize() const
{
    // Counts the pointer slots, not the arrays they point to.
    return Controller::GetMemorySize() + static_cast<int>(sizeof(MorphController) - sizeof(Controller)) +
           targetQuantity * static_cast<int>(sizeof(Pointer<Vector3fArray>)) +
           keyQuantity * static_cast<int>(sizeof(Pointer<FloatArray>));
}

int MorphController::GetStreamSize(const StreamFormatVersion& version) const
{
    // The 16 bytes are three counts and the link to the times. With 2 targets and 3 keys the sum
    // is 16 + 8 + 12 = 36.
    return Controller::GetStreamSize(version) + 16 + 4 * targetQuantity + 4 * keyQuantity;
}

} // namespace Fm3
