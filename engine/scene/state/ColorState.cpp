/*
 * Keeps one RGBA colour as a render state and streams it after the GlobalState part as four
 * separate floats, in the order r, g, b, a in both directions.
 */
#include "engine/scene/state/ColorState.h"

#include "engine/foundation/stream/Stream.h"

namespace Fm3
{

// Also queues the default state, so an empty Color slot stands for the opaque white set in the
// constructor.
FM3_IMPLEMENT_GLOBAL_STATE(ColorState, "Fm3.ColorState")

ColorState::ColorState() : color(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f))
{
}

ColorState::~ColorState() = default;

void ColorState::Load(Stream& stream, StreamLink* record)
{
    GlobalState::Load(stream, record);
    stream.ReadValue4(color.r);
    stream.ReadValue4(color.g);
    stream.ReadValue4(color.b);
    stream.ReadValue4(color.a);
}

void ColorState::Save(Stream& stream)
{
    GlobalState::Save(stream);
    stream.WriteValue4(color.r);
    stream.WriteValue4(color.g);
    stream.WriteValue4(color.b);
    stream.WriteValue4(color.a);
}

int ColorState::GetMemorySize() const
{
    return GlobalState::GetMemorySize() + static_cast<int>(sizeof(ColorState) - sizeof(GlobalState));
}

int ColorState::GetStreamSize(const StreamFormatVersion& version) const
{
    // Four floats of 4 bytes each give the 16.
    return GlobalState::GetStreamSize(version) + STREAM_BYTES;
}

} // namespace Fm3
