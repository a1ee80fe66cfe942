#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/core/SystemCalls.h"

namespace Fm3
{

// A list of heap strings for building long reports. Every string is
// allocated with SystemCalls::Allocate and owned by the list.
class StringList
{
public:
    StringList() = default;
    ~StringList();
    StringList(const StringList&) = delete;
    StringList& operator=(const StringList&) = delete;

    // Formats into a new string of exactly the needed size and appends it.
    void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

    int GetQuantity() const { return strings.GetQuantity(); }
    // The string at index (clamped), or null when the list is empty.
    const char* GetString(int index) const;

    // All strings in order, concatenated into out (replacing its value) or
    // appended to target.
    void Join(String& out) const;
    void JoinInto(String& target) const;

private:
    Array<char*> strings;
};

} // namespace Fm3
