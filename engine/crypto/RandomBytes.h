#pragma once

#include "engine/foundation/codec/Codecs.h"

namespace Fm3
{

// The system's random-byte source (session keys, System::GetRandomBytes):
// fills the array's whole quantity from the operating system's random source
// without blocking on a timer. Returns the number of bytes filled, or -1 when
// the source fails (the array's content is then undefined).
int FillRandomBytes(ByteArray& bytes);
// The same for count bytes at buffer.
int FillRandomBytes(void* buffer, int count);

} // namespace Fm3
