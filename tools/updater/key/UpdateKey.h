#pragma once

#include "engine/crypto/BigNum.h"

namespace Fm3
{

// The RSA public key that opens the version file: a one-digit exponent and a
// modulus of up to 32 digits (1024 bits), each with its digit count. A key
// that did not load has a modulus count of 0, and decryption refuses it.
struct UpdateKey
{
    static constexpr int ExponentDigits = 1;
    static constexpr int ModulusDigits = 32;

    BigNumDigit exponent[ExponentDigits] = {};
    int exponentCount = 0;
    BigNumDigit modulus[ModulusDigits] = {};
    int modulusCount = 0;
};

// Loads key from the Base64 text of an SSH-format public-key blob (u32
// big-endian length and key type name, then exponent and modulus the same
// way, numbers big-endian). 0 loaded; 1 bad type field; 2 bad exponent field
// (or longer than 4 bytes); 3 bad modulus field (or longer than 128 bytes).
// On any failure the key is left empty.
int LoadUpdateKey(const char* base64Text, UpdateKey& key);

// Loads the build's update key into the updater's key and returns the result
// of LoadUpdateKey.
int InitUpdateKey();
// The updater's key as InitUpdateKey left it.
const UpdateKey& GetUpdateKey();

} // namespace Fm3
