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
    // The deployment's file, read through the file access:
    //   <muxconfig preamble="18 hex digits" exponent="hex digits"
    //              modulus="256 hex digits"/>
    static constexpr const char* FileName = "MuxConfig.xml";

    String preamble;
    String rsaExponent;
    String rsaModulus;

    // An 18-digit preamble, an exponent of 1 to 256 digits and a 256-digit
    // modulus, all hexadecimal (an odd count of digits reads with a leading
    // 0). Each setting that is not logs an error line with its name.
    bool IsComplete() const;

    static void Install(const MuxSettings& settings);
    static const MuxSettings& Get();
    // Reads the file through the running system's file access and installs
    // its values when they are complete; otherwise an error line and the
    // installed values stay.
    static bool Load(const String& fileName);
    // Reads the file that Load was given last again (a server that came
    // back with new keys rewrites it, or writes it for the first time);
    // nothing when settings were installed by hand since, or no file was
    // given. False when the file gives no complete settings, which then
    // stay as they were.
    static bool Reload();
};

} // namespace Fm3
