#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"

#include <cstdint>

namespace Fm3
{

// The engine's dynamic array of bytes.
using ByteArray = Array<std::uint8_t>;

// Two lower-case hexadecimal digits per byte; an empty array gives "".
void BytesToHex(String& out, const ByteArray& bytes);
// BytesToHex into a new String; the array is consumed: its storage is freed
// and it is left empty.
String BytesToHexString(ByteArray&& bytes);
// Pairs of digits to bytes; any character other than 0-9, a-f, A-F counts as
// 0; an odd last digit is the high half of a final byte.
void HexToBytes(ByteArray& out, const String& text);

// Standard alphabet, '=' padding, no line breaks; length 0 gives "".
void Base64EncodeBytes(String& out, const void* data, int length);
void Base64Encode(String& out, const ByteArray& bytes);
// Base64EncodeBytes of the array's bytes, into a new String.
String Base64EncodeArray(const ByteArray& bytes);
// Decodes the text in groups of four; invalid groups (including a last group
// cut short by the end of the text) are skipped.
void Base64Decode(ByteArray& out, const String& text);
// 1 to 3 decoded bytes, or 0 when the group is invalid.
int Base64DecodeQuad(const char group[4], std::uint8_t out[3]);

} // namespace Fm3
