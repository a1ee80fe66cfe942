#pragma once

#include "tools/updater/key/UpdateKey.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Fm3
{

// The raw public-key step that opens a stored version file. The input is a
// sequence of 128-byte blocks (a last, shorter block is padded with zero
// bytes); each block is read as a 1024-bit little-endian number, raised to
// the key's exponent modulo its modulus, and written as 128 little-endian
// bytes at an output position that advances by 127 bytes per block, so that
// the next block's result overwrites the most significant byte of the one
// before. There is no padding scheme: nothing is verified here, a wrong key
// or damaged data shows up when the result is unpacked.
//
// out receives 128 bytes per input block, zero-filled before the blocks are
// written. False (out empty) for no data ("no data to decrypt" is logged) or
// a key that did not load ("bad key to decrypt data").
bool RsaPublicDecrypt(const void* data, std::size_t size, const UpdateKey& key,
                      std::vector<std::uint8_t>& out);

// The version file's text from its stored form: RsaPublicDecrypt with the
// key, then UnpackBytes of the result (with the length of the stored form).
// False with error "no data decrypted" or "unzip error".
bool OpenStoredVersionFile(const void* data, std::size_t size, const UpdateKey& key, std::string& text,
                           std::string& error);

} // namespace Fm3
