/*
 * Turns watchdog lines into fields and back. Joining escapes each field and puts bare ";" between
 * them, while splitting cuts at the ";" first and decodes afterwards. In this order a ";" inside a
 * field travels as an escape and is not taken for a separator.
 */
#include "engine/platform/watchdog/WatchdogFields.h"

#include "engine/foundation/codec/ProtocolEscapes.h"
#include "engine/foundation/core/TextUtils.h"

#include <string>

namespace Fm3
{

String WatchdogEscape(const String& field)
{
    // Built in a growing buffer: String appends copy the whole text.
    std::string escaped;
    const char* text = field.GetText();
    for (int i = 0; i < field.GetLength(); ++i)
    {
        const char* escape = FindProtocolEscape(static_cast<unsigned char>(text[i]));
        if (escape)
            escaped += escape;
        else
            escaped += text[i];
    }
    return String(static_cast<int>(escaped.size()), escaped.data());
}

bool WatchdogUnescape(const String& field, String& out)
{
    std::string decoded;
    const char* text = field.GetText();
    const int length = field.GetLength();
    bool valid = true;
    for (int i = 0; i < length; ++i)
    {
        if (text[i] != '\\')
        {
            decoded += text[i];
            continue;
        }
        // Both digits must lie inside the field. In "\59" the backslash is at 0 and 2 < 3 holds;
        // in "a\5" it is at 1, 3 < 3 fails and the code is -1.
        const int code = i + 2 < length ? DecodeProtocolEscape(static_cast<unsigned char>(text[i + 1]),
                                                               static_cast<unsigned char>(text[i + 2]))
                                        : -1;
        if (code < 0)
        {
            valid = false;
            break;
        }
        decoded += static_cast<char>(code);
        i += 2;
    }
    out = String(static_cast<int>(decoded.size()), decoded.data());
    return valid;
}

bool WatchdogSplitFields(const String& line, Array<String>& fields)
{
    // The array may already hold fields. Decoding starts behind them, as a second pass could
    // change text that is already plain.
    const int first = fields.GetQuantity();
    SplitString(fields, line, ';', false, 0);
    bool decoded = true;
    for (int i = first; i < fields.GetQuantity(); ++i)
    {
        String field;
        if (!WatchdogUnescape(fields[i], field))
            decoded = false;
        fields[i] = field;
    }
    return decoded;
}

String WatchdogJoinFields(const Array<String>& fields)
{
    String joined;
    for (int i = 0; i < fields.GetQuantity(); ++i)
    {
        if (i > 0)
            joined += ';';
        joined += WatchdogEscape(fields[i]);
    }
    return joined;
}

} // namespace Fm3
