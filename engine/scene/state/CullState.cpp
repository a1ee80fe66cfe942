/*
 * Holds the face-culling settings as a render state and streams a switch and two selector numbers
 * after the GlobalState part, in matching order in Load and Save.
 */
#include "engine/scene/state/CullState.h"

#include "engine/foundation/stream/Stream.h"

namespace Fm3
{

// An empty Cull slot resolves to the constructor values: culling on, counter-clockwise faces in
// front, back faces dropped.
FM3_IMPLEMENT_GLOBAL_STATE(CullState, "Fm3.CullState")

CullState::CullState() : enabled(true), frontFace(0), cullFace(1)
{
}

CullState::~CullState() = default;

void CullState::Load(Stream& stream, StreamLink* record)
{
    GlobalState::Load(stream, record);
    stream.ReadBool(enabled);
    stream.ReadValue4(frontFace);
    stream.ReadValue4(cullFace);
}

void CullState::Save(Stream& stream)
{
    GlobalState::Save(stream);
    stream.WriteBool(enabled);
    stream.WriteValue4(frontFace);
    stream.WriteValue4(cullFace);
}

int CullState::GetMemorySize() const
{
    return GlobalState::GetMemorySize() + static_cast<int>(sizeof(CullState) - sizeof(GlobalState));
}

int CullState::GetStreamSize(const StreamFormatVersion& version) const
{
    // One byte for the bool plus two int32: 1 + 8 = 9.
    return GlobalState::GetStreamSize(version) + STREAM_BYTES;
}

} // namespace Fm3
