#pragma once

#include "engine/foundation/codec/Codecs.h"
#include "engine/foundation/core/String.h"

namespace Fm3
{

// The packed byte format shared with the updater and the game server:
// '1', the unpacked length as 4 little-endian bytes, then one bzip2 stream
// of the data (block size 9, work factor 30).

// The packed form of the data; an empty array when compression fails.
void PackBytes(ByteArray& out, const ByteArray& data);
// PackBytes of the String's characters, without the terminator.
void PackString(ByteArray& out, const String& text);

// The largest unpacked length a packet may state: never more than 64 MiB,
// nor more than 100 times the packet's size (packets up to 1 MiB unpacked
// are always allowed).
std::uint32_t GetUnpackLimit(int packedLength);

// Reads a packet: more than 7 bytes, '1', a stream beginning "BZh" that
// holds exactly the stated length of data. A stated length above
// GetUnpackLimit fails before anything is allocated. The data is followed by
// a NUL byte in the array's storage (not counted in its quantity). On
// failure out is empty and false returned.
bool UnpackBytes(ByteArray& out, const void* packet, int packetLength);

} // namespace Fm3
