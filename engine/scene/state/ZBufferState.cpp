/*
 * Holds the depth-test and depth-write settings as a render state and streams two bools and a
 * comparison number after the GlobalState part.
 */
#include "engine/scene/state/ZBufferState.h"

#include "engine/foundation/stream/Stream.h"

namespace Fm3
{

// The default for empty ZBuffer slots tests and writes depth and uses CompareLessEqual, so a
// fragment at equal depth still passes.
FM3_IMPLEMENT_GLOBAL_STATE(ZBufferState, "Fm3.ZBufferState")

ZBufferState::ZBufferState() : enabled(true), writable(true), compare(GlobalState::CompareLessEqual)
{
}

ZBufferState::~ZBufferState() = default;

void ZBufferState::Load(Stream& stream, StreamLink* record)
{
    GlobalState::Load(stream, record);
    stream.ReadBool(enabled);
    stream.ReadBool(writable);
    stream.ReadValue4(compare);
}

void ZBufferState::Save(Stream& stream)
{
    GlobalState::Save(stream);
    stream.WriteBool(enabled);
    stream.WriteBool(writable);
    stream.WriteValue4(compare);
}

int ZBufferState::GetMemorySize() const
{
    return GlobalState::GetMemorySize() + static_cast<int>(sizeof(ZBufferState) - sizeof(GlobalState));
}

int ZBufferState::GetStreamSize(const StreamFormatVersion& version) const
{
    // Two one-byte bools and one int32: 2 + 4 = 6.
    return GlobalState::GetStreamSize(version) + STREAM_BYTES;
}

} // namespace Fm3
