/*
 * Holds a single dithering switch as a render state, off by default, and streams it as one value
 * after the GlobalState part.
 */
#include "engine/scene/state/DitherState.h"

#include "engine/foundation/stream/Stream.h"

namespace Fm3
{

FM3_IMPLEMENT_GLOBAL_STATE(DitherState, "Fm3.DitherState")

DitherState::DitherState() : enabled(false)
{
}

DitherState::~DitherState() = default;

void DitherState::Load(Stream& stream, StreamLink* record)
{
    GlobalState::Load(stream, record);
    stream.ReadBool(enabled);
}

void DitherState::Save(Stream& stream)
{
    GlobalState::Save(stream);
    stream.WriteBool(enabled);
}

int DitherState::GetMemorySize() const
{
    // The difference of the two sizes counts only what this class adds, padding included, so it
    // can exceed the single byte streamed.
    return GlobalState::GetMemorySize() + static_cast<int>(sizeof(DitherState) - sizeof(GlobalState));
}

int DitherState::GetStreamSize(const StreamFormatVersion& version) const
{
    return GlobalState::GetStreamSize(version) + STREAM_BYTES;
}

} // namespace Fm3
