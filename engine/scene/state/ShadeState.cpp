/*
 * Holds the choice between flat and smooth shading as a render state and streams it as one int32
 * after the GlobalState part.
 */
#include "engine/scene/state/ShadeState.h"

#include "engine/foundation/stream/Stream.h"

namespace Fm3
{

// Empty Shade slots resolve to a state with mode 1, so smooth shading applies unless a state says
// otherwise.
FM3_IMPLEMENT_GLOBAL_STATE(ShadeState, "Fm3.ShadeState")

ShadeState::ShadeState() : mode(1)
{
}

ShadeState::~ShadeState() = default;

void ShadeState::Load(Stream& stream, StreamLink* record)
{
    GlobalState::Load(stream, record);
    stream.ReadValue4(mode);
}

void ShadeState::Save(Stream& stream)
{
    GlobalState::Save(stream);
    stream.WriteValue4(mode);
}

int ShadeState::GetMemorySize() const
{
    return GlobalState::GetMemorySize() + static_cast<int>(sizeof(ShadeState) - sizeof(GlobalState));
}

int ShadeState::GetStreamSize(const StreamFormatVersion& version) const
{
    return GlobalState::GetStreamSize(version) + STREAM_BYTES;
}

} // namespace Fm3
