/*
 * Holds the place and the factors that 3-D sound is heard with, and streams them. Nothing here
 * reaches the device: code that changes a value sets the matching mark, and the renderer picks the
 * value up at its tick. Both marks start true, so a new listener is sent in full. Load and Save
 * must keep the same field order.
 */
#include "engine/services/sound/Listener.h"

#include "engine/foundation/stream/Stream.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Listener, "Sound.Listener", Object)
FM3_IMPLEMENT_FACTORY(Listener)

Listener::Listener()
    : factorsChanged(true), positionChanged(true), distanceFactor(1.0f), rolloffFactor(1.0f), dopplerFactor(1.0f),
      position(0.0f, 0.0f, 0.0f), orientation(Matrix3f::IDENTITY), velocity(0.0f, 0.0f, 0.0f)
{
}

Listener::~Listener() = default;

void Listener::Load(Stream& stream, StreamLink* record)
{
    Object::Load(stream, record);
    // The marks are streamed like the values, so the saved state replaces the true set by the
    // constructor.
    stream.ReadBool(factorsChanged);
    stream.ReadBool(positionChanged);
    stream.ReadValue4(distanceFactor);
    stream.ReadValue4(rolloffFactor);
    stream.ReadValue4(dopplerFactor);
    stream.ReadValue4(position.x);
    stream.ReadValue4(position.y);
    stream.ReadValue4(position.z);
    // The entries pass through an array because the matrix is built from all nine at once, in the
    // order Save writes them.
    float entries[9] = {};
    stream.ReadValues4(9, entries);
    orientation = Matrix3f(entries[0], entries[1], entries[2], entries[3], entries[4], entries[5], entries[6],
                           entries[7], entries[8]);
    stream.ReadValue4(velocity.x);
    stream.ReadValue4(velocity.y);
    stream.ReadValue4(velocity.z);
}

void Listener::Save(Stream& stream)
{
    Object::Save(stream);
    stream.WriteBool(factorsChanged);
    stream.WriteBool(positionChanged);
    stream.WriteValue4(distanceFactor);
    stream.WriteValue4(rolloffFactor);
    stream.WriteValue4(dopplerFactor);
    stream.WriteValue4(position.x);
    stream.WriteValue4(position.y);
    stream.WriteValue4(position.z);
    stream.WriteValues4(9, orientation.GetEntries());
    stream.WriteValue4(velocity.x);
    stream.WriteValue4(velocity.y);
    stream.WriteValue4(velocity.z);
}

int Listener::GetStreamSize(const StreamFormatVersion& version) const
{
    // Two bool bytes and 18 floats: 2 + 18 * 4 = 74.
    return Object::GetStreamSize(version) + 74;
}

} // namespace Fm3
