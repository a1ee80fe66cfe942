/*
 * Reads the attributes of one XML element into typed outputs and checks presence, encoding, range
 * or membership on the way. Each read runs Prepare first, then looks the attribute up, converts it
 * and records its name through AcceptAttribute. CheckForErrors belongs after the reads: it
 * compares the element's attributes with that record, so a name that no read took up shows as
 * unknown. Problems go through ReportError, whose error flag is never reset, so one reader serves
 * one pass over one element.
 */
#include "engine/foundation/xml/XmlAttributeReader.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/xml/XmlTools.h"
#include "engine/foundation/xml/XmlValues.h"

#include <tinyxml.h>

namespace Fm3
{

namespace
{

// Folds only A to Z, so the result does not depend on the locale and other bytes must match
// exactly. "Red" equals "RED"; "Red" and "Redder" differ where the first one ends.
bool EqualNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        char x = *a;
        char y = *b;
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
        if (x == 0)
            return true;
    }
}

} // namespace

XmlAttributeReader::XmlAttributeReader(const TiXmlElement* element)
    : element(element), consumed(1, 1), error(false)
{
}

XmlAttributeReader::~XmlAttributeReader() = default;

bool XmlAttributeReader::Prepare(const void* out, const String& name)
{
    // Tested before the element and the name, so that a caller can tolerate an attribute without
    // wanting its value.
    if (!out)
    {
        AcceptAttribute(name);
        return false;
    }
    if (!element)
        return ReportError("XML Missing.", name);
    if (name.GetLength() == 0)
        return ReportError("Parameter Missing.", name);
    return true;
}

bool XmlAttributeReader::ReadString(String* out, const String& name, bool mandatory)
{
    if (!Prepare(out, name))
        return false;
    const char* value = element->Attribute(name.GetText());
    if (!value)
    {
        if (mandatory)
            ReportError("Mandatory String-Attribute was not specified.", name);
        return false;
    }
    if (!IsAscii(value))
        return ReportError("String-Attribute has MultiByte Chars.", name);
    *out = String(value);
    // Reached only with a stored value. A rejected one stays off the record, which causes no
    // second report because CheckForErrors returns at the error flag first.
    AcceptAttribute(name);
    return true;
}

bool XmlAttributeReader::ReadUtf8String(std::u16string* out, const String& name, bool mandatory)
{
    if (!Prepare(out, name))
        return false;
    const char* value = element->Attribute(name.GetText());
    if (!value)
    {
        if (mandatory)
            ReportError("Mandatory UTF-String-Attribute was not specified.", name);
        return false;
    }
    if (!Utf8ToWide(*out, value))
        return ReportError("UTF-String-Attribute had problems decoding UTF.", name);
    AcceptAttribute(name);
    return true;
}

bool XmlAttributeReader::ReadFloat(float* out, const String& name, bool mandatory, float minimum,
                                   float maximum)
{
    if (!Prepare(out, name))
        return false;
    const char* value = element->Attribute(name.GetText());
    if (value)
        *out = static_cast<float>(ParseXmlDouble(value));
    // An empty value counts as missing, so an optional attribute with empty text gives false
    // without a range error.
    if (!value || !*value)
    {
        if (mandatory)
            ReportError("Mandatory Float-Attribute was not specified.", name);
        return false;
    }
    if (*out < minimum)
        return ReportError("Float-Attribute was below Minimum.", name);
    if (*out > maximum)
        return ReportError("Float-Attribute was above Maximum.", name);
    AcceptAttribute(name);
    return true;
}

bool XmlAttributeReader::ReadInt(int* out, const String& name, bool mandatory, int minimum, int maximum)
{
    if (!Prepare(out, name))
        return false;
    const char* value = element->Attribute(name.GetText());
    *out = ParseXmlInt(value);
    if (!value || !*value)
    {
        if (mandatory)
            ReportError("Mandatory Integer-Attribute was not specified.", name);
        return false;
    }
    // The value is stored before the limits are tested, so the output may hold a number out of
    // range after a failure; callers must go by the result.
    if (*out < minimum)
        return ReportError("Integer-Attribute was below Minimum.", name);
    if (*out > maximum)
        return ReportError("Integer-Attribute was above Maximum.", name);
    AcceptAttribute(name);
    return true;
}

bool XmlAttributeReader::ReadEnum(int* out, const String& name, const char* const* names, int count,
                                  bool mandatory)
{
    if (!Prepare(out, name))
        return false;
    if (!names || count <= 0)
        return ReportError("Parameter Missing.", name);
    // Marked before the value is looked at, so the name is on record on every path from here, also
    // when an empty value selects index 0.
    AcceptAttribute(name);
    const char* value = element->Attribute(name.GetText());
    if (!value || !*value)
    {
        if (mandatory)
            return ReportError("Mandatory Enum-Attribute was not specified.", name);
        *out = 0;
        return true;
    }
    for (int i = 0; i < count; ++i)
    {
        // Null entries are skipped but keep their index: with the names "a", null, "b" the value
        // "B" gives 2.
        if (names[i] && EqualNoCase(value, names[i]))
        {
            *out = i;
            return true;
        }
    }
    return ReportError("Enum-Attribute has unknown value.", name);
}

void XmlAttributeReader::AcceptAttribute(const String& name)
{
    for (int i = 0; i < consumed.GetQuantity(); ++i)
    {
        if (consumed[i] == name)
            return;
    }
    consumed.Append(name);
}

bool XmlAttributeReader::CheckForErrors()
{
    // An earlier failure ends the check here, so unknown attributes are not searched for on top of
    // it.
    if (error)
        return true;
    if (!element)
        return ReportError("XML Missing.", String("CheckForErrors()"));
    for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute;
         attribute = attribute->Next())
    {
        const String name(attribute->Name());
        bool known = false;
        for (int i = 0; i < consumed.GetQuantity() && !known; ++i)
            known = consumed[i] == name;
        if (!known)
            return ReportError("unknown Attribute.", name);
    }
    return false;
}

bool XmlAttributeReader::ReportError(const char* message, const String& attributeName)
{
    error = true;
    // An empty name is passed on as null, which makes XmlTools::ReportError leave out the quoted
    // name.
    XmlTools::ReportError(message, attributeName.GetLength() > 0 ? attributeName.GetText() : nullptr,
                          element);
    return false;
}

} // namespace Fm3
