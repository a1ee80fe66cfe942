/*
 * Holds the fog settings as a render state and streams them after the GlobalState part; the values
 * carry no tags, so Load has to read them in exactly the order Save writes them.
 */
#include "engine/scene/state/FogState.h"

#include "engine/foundation/stream/Stream.h"

namespace Fm3
{

// The default for empty Fog slots is built by the constructor: fog off, with a linear black fog
// from 0 to 1 preset.
FM3_IMPLEMENT_GLOBAL_STATE(FogState, "Fm3.FogState")

FogState::FogState()
    : enabled(false), start(0.0f), end(1.0f), density(1.0f), color(ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f)),
      densityFunction(0), quality(0)
{
}

FogState::~FogState() = default;

void FogState::Load(Stream& stream, StreamLink* record)
{
    GlobalState::Load(stream, record);
    stream.ReadBool(enabled);
    stream.ReadValue4(start);
    stream.ReadValue4(end);
    stream.ReadValue4(density);
    // The colour sits between the density and the two selector numbers in the stream.
    stream.ReadValue4(color.r);
    stream.ReadValue4(color.g);
    stream.ReadValue4(color.b);
    stream.ReadValue4(color.a);
    stream.ReadValue4(densityFunction);
    stream.ReadValue4(quality);
}

void FogState::Save(Stream& stream)
{
    GlobalState::Save(stream);
    stream.WriteBool(enabled);
    stream.WriteValue4(start);
    stream.WriteValue4(end);
    stream.WriteValue4(density);
    stream.WriteValue4(color.r);
    stream.WriteValue4(color.g);
    stream.WriteValue4(color.b);
    stream.WriteValue4(color.a);
    stream.WriteValue4(densityFunction);
    stream.WriteValue4(quality);
}

int FogState::GetMemorySize() const
{
    return GlobalState::GetMemorySize() + static_cast<int>(sizeof(FogState) - sizeof(GlobalState));
}

int FogState::GetStreamSize(const StreamFormatVersion& version) const
{
    // One bool, three floats, four colour floats and two int32: 1 + 12 + 16 + 8 = 37.
    return GlobalState::GetStreamSize(version) + STREAM_BYTES;
}

} // namespace Fm3
