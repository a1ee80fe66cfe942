#pragma once

#include "engine/foundation/core/String.h"

#include <cstddef>
#include <cstdint>

namespace Fm3
{

// SHA-256 digests of files and buffers, and their hex text.

// The digest of a file read in 4096-byte pieces: null for a file that cannot
// be opened; 32 zero bytes for no path or a read error. The result stays in
// one buffer, valid until the next call.
const std::uint8_t* Sha256File(const char* path);
// The digest of size bytes at data, in one buffer valid until the next call.
const std::uint8_t* Sha256Buffer(const void* data, std::size_t size);
// 64 lower-case hex digits; null gives "0".
String DigestToHex(const std::uint8_t* digest);

} // namespace Fm3
