/*
 * Turns attribute text into numbers and numbers into text without letting the locale choose the
 * decimal point. Both parsers skip blanks, take the sign by hand and stop at the first character
 * that does not fit, so trailing text is ignored.
 */
#include "engine/foundation/xml/XmlValues.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Fm3
{

namespace
{

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

int ParseXmlInt(const char* text)
{
    if (!text)
        return 0;
    while (IsBlank(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
    {
        negative = *text == '-';
        ++text;
    }
    std::int64_t magnitude = 0;
    while (*text >= '0' && *text <= '9')
    {
        // Once past 2147483648 the magnitude stops growing while the digits are still consumed, so
        // it cannot overflow 64 bits; the clamps below then decide. 2147483648 itself must be
        // reachable, since with a minus sign it is INT_MIN.
        if (magnitude <= std::int64_t(INT_MAX) + 1)
            magnitude = magnitude * 10 + (*text - '0');
        ++text;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

double ParseXmlDouble(const char* text)
{
    if (!text)
        return 0.0;
    while (IsBlank(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
    {
        negative = *text == '-';
        ++text;
    }
    const char* end = text + std::strlen(text);
    double value = 0.0;
    // from_chars accepts neither leading blanks nor a plus sign, hence the steps above.
    const std::from_chars_result result = std::from_chars(text, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
    {
        // Overflow to infinity or underflow to zero, as the C library does;
        // the decimal point does not matter for the magnitude here.
        value = std::strtod(text, nullptr);
    }
    else if (result.ec != std::errc())
    {
        value = 0.0;
    }
    return negative ? -value : value;
}

std::string FormatXmlDouble(double value)
{
    // The largest double has 309 digits before the point, so 400 characters suffice.
    char buffer[400];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 3);
    if (result.ec != std::errc())
        return std::string();
    return std::string(buffer, result.ptr);
}

} // namespace Fm3
