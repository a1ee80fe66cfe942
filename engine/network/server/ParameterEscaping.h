#pragma once

#include "engine/foundation/core/String.h"

#include <string>
#include <string_view>

namespace Fm3
{

// The escaping of names and values in the server batches: five characters
// are written as a backslash and their two-digit decimal code (see
// ProtocolEscapes.h).

// The escaped text in UTF-8; empty when the text cannot be written in UTF-8
// without loss.
String EscapeParameter(std::u16string_view text);
// Appends the escaped text in UTF-8 to out; false (out as it was) when the
// text cannot be written in UTF-8 without loss.
bool AppendEscapedParameter(std::string& out, std::u16string_view text);
// Widens the text first; empty when that loses characters.
String EscapeStringParameter(const String& text);
// Decodes the five escapes into out; false on any other backslash sequence
// (also one cut off by the end).
bool UnescapeParameter(std::u16string& out, std::u16string_view escaped);

} // namespace Fm3
