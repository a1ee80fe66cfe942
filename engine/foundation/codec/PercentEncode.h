#pragma once

#include "engine/foundation/core/String.h"

namespace Fm3
{

// The value of an address's query (RFC 3986): letters, digits and
// ! ' ( ) * - . _ ~ stay, every other byte becomes '%' and two upper-case
// hex digits of its value. Texts are taken byte by byte, so UTF-8 stays
// UTF-8.
String PercentEncode(const String& text);

} // namespace Fm3
