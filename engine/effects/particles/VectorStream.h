#pragma once

#include "engine/foundation/math/Vector3d.h"
#include "engine/foundation/stream/Stream.h"

namespace Fm3
{

// Three doubles x, y, z in the object stream.
inline bool ReadVector3d(Stream& stream, Vector3d& v)
{
    return stream.ReadValue8(v.x) && stream.ReadValue8(v.y) && stream.ReadValue8(v.z);
}

inline bool WriteVector3d(Stream& stream, const Vector3d& v)
{
    return stream.WriteValue8(v.x) && stream.WriteValue8(v.y) && stream.WriteValue8(v.z);
}

} // namespace Fm3
