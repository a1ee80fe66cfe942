/*
 * Rewrites text byte by byte for use in a query, escaping each byte that StaysAsItIs turns down.
 */
#include "engine/foundation/codec/PercentEncode.h"

#include <string>

namespace Fm3
{

namespace
{

// '%' is not in the set, so encoding twice changes the text again: a space gives %20, then %2520.
bool StaysAsItIs(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c)
    {
    case '!':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '-':
    case '.':
    case '_':
    case '~':
        return true;
    default:
        return false;
    }
}

} // namespace

String PercentEncode(const String& text)
{
    static const char Digits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(static_cast<std::size_t>(text.GetLength()));
    for (int i = 0; i < text.GetLength(); ++i)
    {
        // Unsigned, because a negative char would give an index outside Digits; byte 0xC3 gives 12
        // and 3, written %C3.
        const unsigned char c = static_cast<unsigned char>(text.GetText()[i]);
        if (StaysAsItIs(c))
        {
            encoded += static_cast<char>(c);
            continue;
        }
        encoded += '%';
        encoded += Digits[c >> 4];
        encoded += Digits[c & 15];
    }
    return String(static_cast<int>(encoded.size()), encoded.data());
}

} // namespace Fm3
