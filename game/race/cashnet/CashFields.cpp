/*
 * Turns the texts of a name-value list into strings and 32-bit integers. ToInt and ParseDecimal
 * share ReadNumber, which scans sign and digits: the first is lenient and clamps, the second
 * rejects whatever is not entirely a number in range. The list readers build on ReadText, which
 * tells a missing name from a present value.
 */
#include "game/race/cashnet/CashFields.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/network/mmx/MmxNameValueList.h"

#include <limits>

namespace CashFields
{

namespace
{

// The limits are 64-bit so that Highest + 1 and the range checks below cannot overflow.
constexpr std::int64_t Lowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t Highest = std::numeric_limits<std::int32_t>::max();

bool IsSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The sign and digits from at; at moves past them. False without a digit.
// The magnitude stops growing once it is beyond 32 bits.
bool ReadNumber(std::u16string_view text, std::size_t& at, std::int64_t& value)
{
    bool negative = false;
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+'))
    {
        negative = text[at] == u'-';
        ++at;
    }
    const std::size_t first = at;
    std::int64_t magnitude = 0;
    while (at < text.size() && IsDigit(text[at]))
    {
        // Highest + 1 is the magnitude of Lowest, so -2147483648 is read exactly. For
        // "99999999999" the magnitude stops at 9999999999, which is out of range yet fits 64 bits,
        // and the last digit is only skipped.
        if (magnitude <= Highest + 1)
            magnitude = magnitude * 10 + (text[at] - u'0');
        ++at;
    }
    value = negative ? -magnitude : magnitude;
    // A lone "-" moves at to 1, but first is 1 as well, so it is no number.
    return at > first;
}

} // namespace

std::int32_t ToInt(std::u16string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && IsSpace(text[at]))
        ++at;
    std::int64_t value = 0;
    // What follows the digits is ignored: " 12ab" gives 12.
    if (!ReadNumber(text, at, value))
        return 0;
    if (value < Lowest)
        return static_cast<std::int32_t>(Lowest);
    if (value > Highest)
        return static_cast<std::int32_t>(Highest);
    return static_cast<std::int32_t>(value);
}

bool ParseDecimal(std::u16string_view text, std::int32_t& value)
{
    std::size_t at = 0;
    std::int64_t number = 0;
    // White space is not skipped, so " 12" finds no digit and "12 " ends before the text does. On
    // failure the caller's value stays untouched.
    if (!ReadNumber(text, at, number) || at != text.size() || number < Lowest || number > Highest)
        return false;
    value = static_cast<std::int32_t>(number);
    return true;
}

bool ReadText(const Fm3::MmxNameValueList& list, const char* name, std::u16string& value)
{
    const Fm3::String key(name);
    if (!list.HasName(key))
        return false;
    value = list.GetValue(key);
    return true;
}

bool ReadString(const Fm3::MmxNameValueList& list, const char* name, Fm3::String& value)
{
    std::u16string wide;
    if (!ReadText(list, name, wide))
        return false;
    Fm3::WideToAsciiString(value, wide);
    return true;
}

bool ReadInt(const Fm3::MmxNameValueList& list, const char* name, std::int32_t& value)
{
    std::u16string wide;
    if (!ReadText(list, name, wide))
        return false;
    // A present value such as "abc" stores 0 and still answers true; only a missing name gives
    // false.
    value = ToInt(wide);
    return true;
}

} // namespace CashFields
