#pragma once

#include "engine/foundation/core/String.h"

#include <cstddef>
#include <cstdint>

namespace Fm3
{

// MD5 (RFC 1321) and the program's keyed variant, which differs from it only
// in the 64 additive step constants (BuildConfig). The game server and the
// updater compute the same digests.

struct Md5Context
{
    std::uint32_t state[4];
    // Message length in bits, low word first.
    std::uint32_t count[2];
    unsigned char buffer[64];
};

// Applies one 64-byte block to the state.
using Md5TransformFunction = void (*)(std::uint32_t state[4], const unsigned char block[64]);

// MD5's own step constants.
extern const std::uint32_t Md5StepConstants[64];

// The MD5 block transform with the given step constants.
void Md5TransformWith(std::uint32_t state[4], const unsigned char block[64],
                      const std::uint32_t constants[64]);
void Md5Transform(std::uint32_t state[4], const unsigned char block[64]);
void KeyedMd5Transform(std::uint32_t state[4], const unsigned char block[64]);

void Md5Init(Md5Context& context);
void Md5Update(Md5Context& context, const void* data, std::size_t length, Md5TransformFunction transform);
// Pads, writes the digest as 16 little-endian bytes and zeroes the context.
void Md5Final(unsigned char digest[16], Md5Context& context, Md5TransformFunction transform);

void ComputeMd5(unsigned char digest[16], const void* data, std::size_t length);
void ComputeKeyedMd5(unsigned char digest[16], const void* data, std::size_t length);
// The keyed digest as 32 lower-case hexadecimal digits; null data or length 0
// give 32 '0' digits.
String ComputeKeyedMd5Hex(const void* data, std::size_t length);

} // namespace Fm3
