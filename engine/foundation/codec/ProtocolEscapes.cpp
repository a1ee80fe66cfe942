/*
 * Maps characters to their escape texts and back through one table, so both directions know the
 * same five characters.
 */
#include "engine/foundation/codec/ProtocolEscapes.h"

namespace Fm3
{

namespace
{

struct EscapeEntry
{
    unsigned int character;
    const char* text;
};

const EscapeEntry escapeTable[] = {
    {'\n', "\\10"}, {'&', "\\38"}, {';', "\\59"}, {'=', "\\61"}, {'\\', "\\92"},
};

} // namespace

const char* FindProtocolEscape(unsigned int character)
{
    for (const EscapeEntry& entry : escapeTable)
    {
        if (entry.character == character)
            return entry.text;
    }
    return nullptr;
}

int DecodeProtocolEscape(unsigned int tens, unsigned int units)
{
    if (tens < '0' || tens > '9' || units < '0' || units > '9')
        return -1;
    const unsigned int code = (tens - '0') * 10 + (units - '0');
    // Two digits are not enough: '3' and '8' give 38, which is '&', but '4' and '1' give 41, which
    // is not in the table.
    for (const EscapeEntry& entry : escapeTable)
    {
        if (entry.character == code)
            return static_cast<int>(code);
    }
    return -1;
}

} // namespace Fm3
