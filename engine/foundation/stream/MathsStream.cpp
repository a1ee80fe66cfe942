/*
 * Moves vectors and colours through a stream component by component, writing in the order of
 * reading so that values load back unchanged.
 */
#include "engine/foundation/stream/MathsStream.h"

#include "engine/foundation/stream/Stream.h"

namespace Fm3
{

bool ReadVector3f(Stream& stream, Vector3f& v)
{
    // Separate results keep all three reads running; chaining the calls with && would skip the
    // rest after a refusal.
    const bool x = stream.ReadValue4(v.x);
    const bool y = stream.ReadValue4(v.y);
    const bool z = stream.ReadValue4(v.z);
    return x && y && z;
}

bool WriteVector3f(Stream& stream, const Vector3f& v)
{
    const bool x = stream.WriteValue4(v.x);
    const bool y = stream.WriteValue4(v.y);
    const bool z = stream.WriteValue4(v.z);
    return x && y && z;
}

bool ReadColorRGBA(Stream& stream, ColorRGBA& c)
{
    const bool r = stream.ReadValue4(c.r);
    const bool g = stream.ReadValue4(c.g);
    const bool b = stream.ReadValue4(c.b);
    const bool a = stream.ReadValue4(c.a);
    return r && g && b && a;
}

bool WriteColorRGBA(Stream& stream, const ColorRGBA& c)
{
    // Four components take 16 bytes, which the stated stream size of an object saving a colour
    // must include.
    const bool r = stream.WriteValue4(c.r);
    const bool g = stream.WriteValue4(c.g);
    const bool b = stream.WriteValue4(c.b);
    const bool a = stream.WriteValue4(c.a);
    return r && g && b && a;
}

} // namespace Fm3
