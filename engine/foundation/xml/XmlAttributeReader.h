#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"

#include <string>

class TiXmlElement;

namespace Fm3
{

// Validating reader of one element's attributes. It remembers which
// attributes were consumed, so that CheckForErrors can report any other
// attribute of the element. Every read returns true when it stored a valid
// value; each problem is reported through ReportError with the element's
// place in its document.
//
// Usage: construct, read each known attribute, call CheckForErrors (true
// means a failure: a read failed before, or this check found one and
// reported it; the first call after such a finding still returns false).
class XmlAttributeReader
{
public:
    explicit XmlAttributeReader(const TiXmlElement* element);
    ~XmlAttributeReader();

    XmlAttributeReader(const XmlAttributeReader&) = delete;
    XmlAttributeReader& operator=(const XmlAttributeReader&) = delete;

    // A null output only marks the name consumed and gives false.
    // ASCII values only.
    virtual bool ReadString(String* out, const String& name, bool mandatory);
    // The value decoded from UTF-8.
    virtual bool ReadUtf8String(std::u16string* out, const String& name, bool mandatory);
    // Limits are inclusive. A missing attribute leaves the output unchanged.
    virtual bool ReadFloat(float* out, const String& name, bool mandatory, float minimum, float maximum);
    // Limits are inclusive. A missing attribute stores 0.
    virtual bool ReadInt(int* out, const String& name, bool mandatory, int minimum, int maximum);
    // The index of the value among names (case-insensitive); a missing
    // optional value gives index 0 and true.
    virtual bool ReadEnum(int* out, const String& name, const char* const* names, int count, bool mandatory);
    virtual void AcceptAttribute(const String& name);
    virtual bool CheckForErrors();
    // Sets the error flag, logs the message with the element's place and
    // returns false.
    virtual bool ReportError(const char* message, const String& attributeName);

private:
    // The checks every read starts with; false when a problem was found
    // (reported unless only the output was missing).
    bool Prepare(const void* out, const String& name);

    const TiXmlElement* element;
    Array<String> consumed;
    bool error;
};

} // namespace Fm3
