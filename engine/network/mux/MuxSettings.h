#pragma once

#include "engine/foundation/core/String.h"

namespace Fm3
{

// What the deployment shares with its multiplexer servers: the 9-byte
// preamble that starts every TCP session (18 hexadecimal digits) and the
// servers' RSA public key (exponent and 1024-bit modulus, hexadecimal).
// Installed once at start-up from the deployment's configuration; the
// transports copy them when they are made. None of them is ever logged.
class MuxSettings
{
public:
    String preamble;
    String rsaExponent;
    String rsaModulus;

    static void Install(const MuxSettings& settings);
    static const MuxSettings& Get();
};

} // namespace Fm3
