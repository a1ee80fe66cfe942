/*
 * Streams one point as three float32 values behind the Object part; Load, Save and GetStreamSize
 * share that layout, so a change to one needs the same change in the others.
 */
#include "engine/effects/billboard/Locator.h"

#include "engine/foundation/stream/Stream.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Locator, "Fm3.Locator", Object)
FM3_IMPLEMENT_FACTORY(Locator)

Locator::Locator() : position(Vector3f::ZERO)
{
}

Locator::~Locator() = default;

void Locator::Load(Stream& stream, StreamLink* record)
{
    Object::Load(stream, record);
    if (stream.HasError())
        return;
    // Read into locals first, so a stream that ends after x or y leaves the old position whole.
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    if (stream.ReadValue4(x) && stream.ReadValue4(y) && stream.ReadValue4(z))
        position = Vector3f(x, y, z);
}

void Locator::Save(Stream& stream)
{
    Object::Save(stream);
    stream.WriteValue4(position.x);
    stream.WriteValue4(position.y);
    stream.WriteValue4(position.z);
}

int Locator::GetMemorySize() const
{
    return Object::GetMemorySize() + static_cast<int>(sizeof(Vector3f));
}

int Locator::GetStreamSize(const StreamFormatVersion& version) const
{
    return Object::GetStreamSize(version) + 12;
}

} // namespace Fm3
