/*
 * Turns text into the escaped UTF-8 form of the server batches and decodes it again.
 * AppendEscapedParameter does the encoding; the two functions that return a String go through it
 * and give an empty String on failure, which looks the same as the result for empty input.
 * UnescapeParameter works on UTF-16 units throughout and has no UTF-8 step.
 */
#include "engine/network/server/ParameterEscaping.h"

#include "engine/foundation/codec/ProtocolEscapes.h"
#include "engine/foundation/core/TextUtils.h"

#include <string>

namespace Fm3
{

bool AppendEscapedParameter(std::string& out, std::u16string_view text)
{
    // One pass straight into the output, written through a pointer: run
    // data can be hundreds of kilobytes long. Each unit takes at most three
    // bytes.
    const std::size_t start = out.size();
    // For "a&b" this makes room for 9 bytes, of which 1 + 3 + 1 are used; the resize at the end
    // drops the other 4.
    out.resize(start + text.size() * 3);
    char* at = out.data() + start;
    for (char16_t c : text)
    {
        if (c < 0x80)
        {
            const bool special = c == '\n' || c == '&' || c == ';' || c == '=' || c == '\\';
            // The comparisons spare ordinary characters the table lookup. A further escape would
            // have to be added to them as well as to the table, or it would be written unescaped.
            const char* escape = special ? FindProtocolEscape(c) : nullptr;
            if (escape)
            {
                for (; *escape; ++escape)
                    *at++ = *escape;
            }
            else
            {
                *at++ = static_cast<char>(c);
            }
        }
        else if (c < 0x800)
        {
            *at++ = static_cast<char>(0xC0 | (c >> 6));
            *at++ = static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
        {
            // Only the Basic Multilingual Plane is written.
            out.resize(start);
            return false;
        }
        else
        {
            *at++ = static_cast<char>(0xE0 | (c >> 12));
            *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *at++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out.resize(static_cast<std::size_t>(at - out.data()));
    return true;
}

String EscapeParameter(std::u16string_view text)
{
    std::string escaped;
    if (!AppendEscapedParameter(escaped, text))
        return String();
    return String(static_cast<int>(escaped.size()), escaped.data());
}

String EscapeStringParameter(const String& text)
{
    std::u16string wide;
    if (!NarrowToWide(wide, std::string_view(text.GetText(), static_cast<std::size_t>(text.GetLength()))))
        return String();
    return EscapeParameter(wide);
}

bool UnescapeParameter(std::u16string& out, std::u16string_view escaped)
{
    out.clear();
    out.reserve(escaped.size());
    for (std::size_t i = 0; i < escaped.size(); ++i)
    {
        if (escaped[i] != u'\\')
        {
            out += escaped[i];
            continue;
        }
        // Both digits must exist at i + 1 and i + 2 before they are read. On failure out keeps
        // what was decoded up to here.
        if (i + 2 >= escaped.size())
            return false;
        const int code = DecodeProtocolEscape(escaped[i + 1], escaped[i + 2]);
        if (code < 0)
            return false;
        out += static_cast<char16_t>(code);
        i += 2;
    }
    return true;
}

} // namespace Fm3
