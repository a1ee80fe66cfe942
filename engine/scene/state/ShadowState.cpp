/*
 * Holds the shadow-casting switch and a second flag as a render state and streams both after the
 * GlobalState part.
 */
#include "engine/scene/state/ShadowState.h"

#include "engine/foundation/stream/Stream.h"

namespace Fm3
{

// With an empty Shadow slot the default applies, and its castsShadow is false.
FM3_IMPLEMENT_GLOBAL_STATE(ShadowState, "Fm3.ShadowState")

ShadowState::ShadowState() : castsShadow(false), secondFlag(false)
{
}

ShadowState::~ShadowState() = default;

void ShadowState::Load(Stream& stream, StreamLink* record)
{
    GlobalState::Load(stream, record);
    stream.ReadBool(castsShadow);
    // This flag has to be read even though it is unused here, because whatever follows in the
    // stream starts after its byte.
    stream.ReadBool(secondFlag);
}

void ShadowState::Save(Stream& stream)
{
    GlobalState::Save(stream);
    stream.WriteBool(castsShadow);
    stream.WriteBool(secondFlag);
}

int ShadowState::GetMemorySize() const
{
    return GlobalState::GetMemorySize() + static_cast<int>(sizeof(ShadowState) - sizeof(GlobalState));
}

int ShadowState::GetStreamSize(const StreamFormatVersion& version) const
{
    return GlobalState::GetStreamSize(version) + STREAM_BYTES;
}

} // namespace Fm3
