#pragma once

#include "engine/foundation/codec/Codecs.h"
#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"

#include <string>

namespace Fm3
{

// An ordered list of name/value pairs: one request line, one answer line or
// one pushed message of the multiplexer road. Names are narrow, values wide.
// On the wire the pairs are "name=value" joined by '&', each side escaped as
// in the server batches and written in UTF-8.
class MmxNameValueList
{
public:
    MmxNameValueList();
    // Decodes the bytes into a new list; pairs before a failure stay.
    explicit MmxNameValueList(const ByteArray& bytes);
    virtual ~MmxNameValueList();
    MmxNameValueList(const MmxNameValueList&) = default;
    MmxNameValueList& operator=(const MmxNameValueList&) = default;

    void Add(const String& name, const std::u16string& value);
    // The value widened from narrow text.
    void AddString(const String& name, const String& value);

    bool HasName(const String& name) const;
    // The value of the first pair with that name; empty when there is none.
    std::u16string GetValue(const String& name) const;

    int GetQuantity() const { return names.GetQuantity(); }
    const String& GetName(int i) const { return names[i]; }
    const std::u16string& GetValueAt(int i) const { return values[i]; }

    // Replaces out's content with the wire form (no terminating zero).
    virtual void Encode(ByteArray& out) const;
    // Appends the decoded pairs; false (with an error line) at the first
    // part that is not UTF-8, not one name=value pair or not unescapable.
    virtual bool Decode(const ByteArray& bytes);

private:
    Array<String> names;
    Array<std::u16string> values;
};

} // namespace Fm3
