#pragma once

#include <string>

namespace Fm3
{

// Locale-independent number texts of XML attribute values.

// The leading decimal integer of text (after white space, with an optional
// sign); 0 when there is none or text is null. Values beyond the int range
// are clamped to it.
int ParseXmlInt(const char* text);
// The leading decimal floating-point number of text; 0 when there is none
// or text is null.
double ParseXmlDouble(const char* text);
// The value with three decimals, as printf "%.3f" in the C locale.
std::string FormatXmlDouble(double value);

} // namespace Fm3
