#pragma once

#include <cstdint>

namespace Fm3
{

// Settings fixed at build time and shared with the game server and the
// updater. They identify this build to its peers: never write them to a log.

// The additive constants of the 64 steps of the keyed digest, in step order.
extern const std::uint32_t KeyedMd5StepConstants[64];

// The 4 bytes whose keyed digest (as hexadecimal) is the "magic" access code.
extern const unsigned char MagicBuildConstant[4];

// The five-character hidden code word that switches on the TV mode (upper-case
// letters and digits, as key-release events carry them).
extern const char TvModeCodeWord[6];

// The version hash sent in developer and TV mode: three fields joined by dots,
// 21 characters.
extern const char DeveloperVersionHash[22];

} // namespace Fm3
