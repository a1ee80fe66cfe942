/*
 * Keeps name/value pairs in two parallel arrays and turns them into one escaped line and back. Add
 * is the one place that appends, to both arrays together, so an index means the same pair in each.
 * Decode splits at '&' and '=' before it unescapes, so an escaped separator inside a value is not
 * taken for a real one. It appends to what the list already holds.
 */
#include "engine/network/mmx/MmxNameValueList.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/ServiceLogCategories.h"
#include "engine/network/server/ParameterEscaping.h"

#include <string_view>

namespace Fm3
{

MmxNameValueList::MmxNameValueList() = default;

MmxNameValueList::MmxNameValueList(const ByteArray& bytes)
{
    // Inside a constructor this runs the Decode of this class, even when a derived class overrides
    // it. The result is dropped, so a failure shows only in the log and in the missing pairs.
    Decode(bytes);
}

MmxNameValueList::~MmxNameValueList() = default;

void MmxNameValueList::Add(const String& name, const std::u16string& value)
{
    names.Append(name);
    values.Append(value);
}

void MmxNameValueList::AddString(const String& name, const String& value)
{
    std::u16string wide;
    NarrowToWide(wide, std::string_view(value.GetText(), static_cast<std::size_t>(value.GetLength())));
    Add(name, wide);
}

bool MmxNameValueList::HasName(const String& name) const
{
    for (int i = 0; i < names.GetQuantity(); ++i)
    {
        if (names[i] == name)
            return true;
    }
    return false;
}

std::u16string MmxNameValueList::GetValue(const String& name) const
{
    for (int i = 0; i < names.GetQuantity(); ++i)
    {
        if (names[i] == name)
            return values[i];
    }
    return std::u16string();
}

void MmxNameValueList::Encode(ByteArray& out) const
{
    std::string wire;
    for (int i = 0; i < names.GetQuantity(); ++i)
    {
        if (i > 0)
            wire += '&';
        const String name = EscapeStringParameter(names[i]);
        wire.append(name.GetText(), static_cast<std::size_t>(name.GetLength()));
        wire += '=';
        AppendEscapedParameter(wire, values[i]);
    }
    out.Assign(wire.data(), static_cast<int>(wire.size()));
}

bool MmxNameValueList::Decode(const ByteArray& bytes)
{
    std::u16string text;
    const std::string_view utf8(reinterpret_cast<const char*>(bytes.GetArray()),
                                static_cast<std::size_t>(bytes.GetQuantity() > 0 ? bytes.GetQuantity() : 0));
    if (!Utf8ToWide(text, utf8))
    {
        Log::CategoryError(NetworkLogCategory, "response not Utf8 coded");
        return false;
    }

    Array<std::u16string> parts;
    SplitWideString(parts, text, u'&', false, 0);
    // An empty line must not pass as an empty list: the empty part added here has no '=' and fails
    // the pair check below.
    if (parts.GetQuantity() == 0)
        parts.Append(std::u16string());
    for (int i = 0; i < parts.GetQuantity(); ++i)
    {
        Array<std::u16string> pieces;
        SplitWideString(pieces, parts[i], u'=', false, 0);
        // "a=b=c" gives three pieces and ends the decoding, so a '=' within a value has to arrive
        // escaped.
        if (pieces.GetQuantity() != 2)
        {
            Log::CategoryError(NetworkLogCategory, "Could not decode response, expected name=value pair");
            return false;
        }
        std::u16string name;
        std::u16string value;
        String narrowName;
        // The pair is added only after all three conversions worked, so no half pair gets in.
        if (!UnescapeParameter(name, pieces[0]) || !UnescapeParameter(value, pieces[1]) ||
            !WideToAsciiString(narrowName, name))
        {
            Log::CategoryError(NetworkLogCategory, "Could not decode name/value strings");
            return false;
        }
        Add(narrowName, value);
    }
    return true;
}

} // namespace Fm3
