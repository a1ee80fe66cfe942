#pragma once

#include "engine/foundation/codec/Codecs.h"

#include <cstdint>

namespace Fm3
{

// Triple DES in cipher-block chaining with padding, in the form the
// multiplexer's peers use: the chain starts from the encrypted IV, E(IV),
// not from the IV itself. Both build a TripleDes from the 24-byte key for
// the call; in and out may be the same array.

// Pads with p bytes of value p (1 to 8), so the output is the input's length
// rounded up to the next multiple of 8, at least 8. Returns 0 (1 only when
// the output cannot be allocated; it is then empty).
int TripleDesCbcEncrypt(const std::uint8_t key[24], const std::uint8_t iv[8], const ByteArray& in,
                        ByteArray& out);

// Decrypts and removes the padding: 0 with the output shortened by the pad
// length n. 2 when the last plaintext byte n is not 1 to 8 or, with strict
// set, one of the n - 1 bytes before it is not n; the output then keeps the
// input's full length. An input whose length is 0 or not a multiple of 8
// also gives 2, with an empty output and nothing decrypted.
int TripleDesCbcDecrypt(const std::uint8_t key[24], const std::uint8_t iv[8], const ByteArray& in,
                        ByteArray& out, bool strict);

} // namespace Fm3
