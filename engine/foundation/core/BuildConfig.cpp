#include "engine/foundation/core/BuildConfig.h"

namespace Fm3
{

// Step constant i is the first four bytes, read big-endian, of the SHA-256 of
// the ASCII text "keyed-md5-step-NN" with NN = i as two decimal digits:
//   python3 -c "import hashlib; print([hex(int.from_bytes(hashlib.sha256(
//       b'keyed-md5-step-%02d' % i).digest()[:4], 'big')) for i in range(64)])"
// All 64 differ from each other and from MD5's own constants (checked by the
// tests). Changing one breaks every digest the server checks.
const std::uint32_t KeyedMd5StepConstants[64] = {
    0x8102f987, 0x2a137256, 0xf1622ce7, 0x410658e4, 0xf9c562ec, 0x5d118470, 0xa52197d7, 0xef9dff2a,
    0x21d9b411, 0x67f1e7e7, 0x5ce57b9c, 0xf5f31311, 0x07187658, 0xa3f4ddc1, 0x28f6f3dd, 0x6ce06e0a,
    0x336040de, 0xfcc2ce70, 0xfd215dce, 0x545221d7, 0xbf04c1ec, 0x56dd8098, 0x0270482d, 0x13d90e51,
    0x292ae8be, 0xe17c8b63, 0xfe7037e5, 0x39303369, 0x1b4bb8ca, 0x039cea5b, 0x0ba95936, 0x7b86c0e7,
    0x52501eea, 0x9ab11669, 0x93296364, 0xa31f0c02, 0x56ff936d, 0x856becea, 0x9f0ed607, 0x29e3fa88,
    0xe0e7dfe3, 0x571414e8, 0xf3557dfe, 0xbedbb024, 0x58bb7de2, 0xfb3e8d72, 0x62fcf41d, 0x9e02995f,
    0xd75aca31, 0x36d662b6, 0x833ebeb3, 0x275eb9fb, 0x3672372b, 0x0d98b5b3, 0x4f246c64, 0x38bad13c,
    0x41f04aec, 0xedf7c9b7, 0x273466fa, 0xcea496c4, 0x688b952f, 0x06ffb5aa, 0x6fd303dc, 0x747b1a6f,
};

// The first four bytes of the SHA-256 of the ASCII text "magic-build-constant".
const unsigned char MagicBuildConstant[4] = {0x4d, 0x3b, 0xc4, 0xb1};

// Chosen by hand; upper-case letters and digits only.
const char TvModeCodeWord[6] = "TV7X3";

// A setting of the build (FM_DEVELOPER_VERSION).
static_assert(sizeof(FM_DEVELOPER_VERSION) == sizeof(DeveloperVersionHash),
              "the developer version is 21 characters");
const char DeveloperVersionHash[22] = FM_DEVELOPER_VERSION;

} // namespace Fm3
