/*
 * Turns the comma-separated text of a server list into entries. The text is split once, then
 * walked in steps of five fields, with ReadNumber and ReadWhole turning the number fields into
 * values.
 */
#include "engine/runtime/app/GhostList.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/xml/XmlValues.h"

#include <climits>
#include <cmath>

namespace Fm3
{

namespace
{

constexpr int FieldsPerRow = 5;

// The leading decimal number of a field; 0 when it has none.
double ReadNumber(const std::u16string& field)
{
    std::string narrow;
    narrow.reserve(field.size());
    for (char16_t c : field)
    {
        // Only ASCII can be part of a number; anything else ends it.
        if (c == 0 || c >= 0x80)
            break;
        narrow += static_cast<char>(c);
    }
    return ParseXmlDouble(narrow.c_str());
}

std::int32_t ReadWhole(const std::u16string& field)
{
    const double value = std::trunc(ReadNumber(field));
    // NaN fails both range tests below, and converting it or a value out of range to an integer is
    // undefined behaviour. So 3000000000 gives INT_MAX, while -7.9 has already become -7.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<std::int32_t>(value);
}

} // namespace

void ParseGhostList(const std::u16string& text, Array<GhostListEntry>& list)
{
    Array<std::u16string> fields;
    SplitWideString(fields, text, u',', false, u'"');
    // With 12 fields, rows start at 0 and 5; 10 + 5 exceeds 12, so the last two are left out.
    for (int first = 0; first + FieldsPerRow <= fields.GetQuantity(); first += FieldsPerRow)
    {
        GhostListEntry entry;
        entry.first = ReadWhole(fields[first]);
        entry.name = fields[first + 1];
        entry.second = ReadWhole(fields[first + 2]);
        entry.value = static_cast<float>(ReadNumber(fields[first + 3]));
        entry.third = ReadWhole(fields[first + 4]);
        list.Append(entry);
    }
}

} // namespace Fm3
