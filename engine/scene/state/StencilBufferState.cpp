/*
 * Holds the stencil test settings and the three stencil operations as a render state and streams
 * two bools and six 4-byte values after the GlobalState part, in the same order both ways.
 */
#include "engine/scene/state/StencilBufferState.h"

#include "engine/foundation/stream/Stream.h"

namespace Fm3
{

// The default for empty StencilBuffer slots has the test and writes off, a mask with all 32 bits
// set and operation 0, keep, for all three outcomes.
FM3_IMPLEMENT_GLOBAL_STATE(StencilBufferState, "Fm3.StencilBufferState")

StencilBufferState::StencilBufferState()
    : enabled(false), writable(false), compare(GlobalState::CompareLessEqual), reference(0),
      mask(0xFFFFFFFFu), onStencilFail(0), onDepthFail(0), onDepthPass(0)
{
}

StencilBufferState::~StencilBufferState() = default;

void StencilBufferState::Load(Stream& stream, StreamLink* record)
{
    GlobalState::Load(stream, record);
    stream.ReadBool(enabled);
    stream.ReadBool(writable);
    stream.ReadValue4(compare);
    stream.ReadValue4(reference);
    stream.ReadValue4(mask);
    // The three operations follow in the order stencil fail, depth fail, depth pass.
    stream.ReadValue4(onStencilFail);
    stream.ReadValue4(onDepthFail);
    stream.ReadValue4(onDepthPass);
}

void StencilBufferState::Save(Stream& stream)
{
    GlobalState::Save(stream);
    stream.WriteBool(enabled);
    stream.WriteBool(writable);
    stream.WriteValue4(compare);
    stream.WriteValue4(reference);
    stream.WriteValue4(mask);
    stream.WriteValue4(onStencilFail);
    stream.WriteValue4(onDepthFail);
    stream.WriteValue4(onDepthPass);
}

int StencilBufferState::GetMemorySize() const
{
    return GlobalState::GetMemorySize() + static_cast<int>(sizeof(StencilBufferState) - sizeof(GlobalState));
}

int StencilBufferState::GetStreamSize(const StreamFormatVersion& version) const
{
    // Two bytes of bools and six 4-byte values: 2 + 24 = 26.
    return GlobalState::GetStreamSize(version) + STREAM_BYTES;
}

} // namespace Fm3
