#include "engine/network/server/ParameterEscaping.h"

#include "engine/foundation/codec/ProtocolEscapes.h"
#include "engine/foundation/core/TextUtils.h"

namespace Fm3
{

String EscapeParameter(std::u16string_view text)
{
    std::u16string escaped;
    escaped.reserve(text.size());
    for (char16_t c : text)
    {
        const char* escape = FindProtocolEscape(c);
        if (!escape)
        {
            escaped += c;
            continue;
        }
        for (const char* p = escape; *p; ++p)
            escaped += static_cast<char16_t>(*p);
    }
    String utf8;
    if (!WideToUtf8String(utf8, escaped))
        return String();
    return utf8;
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
