/*
 * Holds a single switch for line drawing as a render state and streams it as one value after the
 * GlobalState part.
 */
#include "engine/scene/state/WireframeState.h"

#include "engine/foundation/stream/Stream.h"

namespace Fm3
{

// Registers a default with the switch off, so an empty Wireframe slot means filled polygons.
FM3_IMPLEMENT_GLOBAL_STATE(WireframeState, "Fm3.WireframeState")

WireframeState::WireframeState() : enabled(false)
{
}

WireframeState::~WireframeState() = default;

void WireframeState::Load(Stream& stream, StreamLink* record)
{
    GlobalState::Load(stream, record);
    stream.ReadBool(enabled);
}

void WireframeState::Save(Stream& stream)
{
    // The base part goes first because Load reads it first.
    GlobalState::Save(stream);
    stream.WriteBool(enabled);
}

int WireframeState::GetMemorySize() const
{
    return GlobalState::GetMemorySize() + static_cast<int>(sizeof(WireframeState) - sizeof(GlobalState));
}

int WireframeState::GetStreamSize(const StreamFormatVersion& version) const
{
    return GlobalState::GetStreamSize(version) + STREAM_BYTES;
}

} // namespace Fm3
