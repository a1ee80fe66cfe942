/*
 * Carries the blend and alpha-test settings of one render state to and from a stream; Load and
 * Save run the GlobalState part first and then the same six fields in the same order, so a new
 * field has to go into both and into STREAM_BYTES.
 */
#include "engine/scene/state/AlphaState.h"

#include "engine/foundation/stream/Stream.h"

namespace Fm3
{

// The state registered here stands in for empty Alpha slots, so the constructor values decide what
// they mean: blending and test off, factors 4 and 5 preset for source-alpha transparency.
FM3_IMPLEMENT_GLOBAL_STATE(AlphaState, "Fm3.AlphaState")

AlphaState::AlphaState()
    : blendEnabled(false), sourceBlend(4), destinationBlend(5), testEnabled(false),
      testFunction(GlobalState::CompareAlways), reference(0.0f)
{
}

AlphaState::~AlphaState() = default;

void AlphaState::Load(Stream& stream, StreamLink* record)
{
    GlobalState::Load(stream, record);
    stream.ReadBool(blendEnabled);
    stream.ReadValue4(sourceBlend);
    stream.ReadValue4(destinationBlend);
    stream.ReadBool(testEnabled);
    stream.ReadValue4(testFunction);
    stream.ReadValue4(reference);
}

void AlphaState::Save(Stream& stream)
{
    GlobalState::Save(stream);
    stream.WriteBool(blendEnabled);
    stream.WriteValue4(sourceBlend);
    stream.WriteValue4(destinationBlend);
    stream.WriteBool(testEnabled);
    stream.WriteValue4(testFunction);
    stream.WriteValue4(reference);
}

int AlphaState::GetMemorySize() const
{
    return GlobalState::GetMemorySize() + static_cast<int>(sizeof(AlphaState) - sizeof(GlobalState));
}

int AlphaState::GetStreamSize(const StreamFormatVersion& version) const
{
    // Two one-byte bools and four 4-byte values: 2 + 16 = 18.
    return GlobalState::GetStreamSize(version) + STREAM_BYTES;
}

} // namespace Fm3
