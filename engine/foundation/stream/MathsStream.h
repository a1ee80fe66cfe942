#pragma once

#include "engine/foundation/math/ColorRGBA.h"
#include "engine/foundation/math/Vector3f.h"

namespace Fm3
{

class Stream;

// Maths values in the object stream: one 4-byte float per component, in
// field order. False when the stream refuses a read or write.
bool ReadVector3f(Stream& stream, Vector3f& v);
bool WriteVector3f(Stream& stream, const Vector3f& v);
bool ReadColorRGBA(Stream& stream, ColorRGBA& c);
bool WriteColorRGBA(Stream& stream, const ColorRGBA& c);

} // namespace Fm3
