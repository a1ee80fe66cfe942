#include "engine/foundation/stream/StreamFormatVersion.h"

#include <cstring>

namespace Fm3
{

namespace
{

const char HeaderPrefix[] = "Frost Magic Object File ";
constexpr std::size_t HeaderPrefixLength = sizeof(HeaderPrefix) - 1;
constexpr std::size_t HeaderTextLength = 28;

} // namespace

StreamFormatVersion StreamFormatVersion::Parse(const char* text)
{
    if (!text)
        return StreamFormatVersion(-1, -1);
    // strnlen stops at the 29th byte, which must be the terminator.
    if (strnlen(text, HeaderTextLength + 1) != HeaderTextLength)
        return StreamFormatVersion(-1, -1);
    if (std::memcmp(text, HeaderPrefix, HeaderPrefixLength) != 0)
        return StreamFormatVersion(-1, -1);
    // The point at offset 25 is not examined.
    const int major = text[24] - '0';
    const int minor = 10 * (text[26] - '0') + (text[27] - '0');
    return StreamFormatVersion(major, minor);
}

} // namespace Fm3
