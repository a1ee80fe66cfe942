#pragma once

#include "engine/foundation/core/String.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Fm3
{
class MmxNameValueList;
} // namespace Fm3

// How the cash commands and pushes read the values of their lists.
namespace CashFields
{

// The C library's rules: leading white space, a sign, the digits up to the
// first other character; 0 when there are none. Values beyond 32 bits
// stop at its limits.
std::int32_t ToInt(std::u16string_view text);
// True only for a whole decimal integer within 32 bits: an optional sign
// and at least one digit, nothing else.
bool ParseDecimal(std::u16string_view text, std::int32_t& value);

// Each answers whether the list has the name and leaves the value alone
// when it has not. Strings are the wide value narrowed.
bool ReadText(const Fm3::MmxNameValueList& list, const char* name, std::u16string& value);
bool ReadString(const Fm3::MmxNameValueList& list, const char* name, Fm3::String& value);
bool ReadInt(const Fm3::MmxNameValueList& list, const char* name, std::int32_t& value);

} // namespace CashFields
