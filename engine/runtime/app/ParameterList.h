#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"

namespace Fm3
{

// Name/value pairs kept in insertion order (name, value, name, value, ...).
// Names are compared without regard to case and keep the spelling they were
// first set with. Holds the application's start-up parameters and text tokens.
class ParameterList
{
public:
    ParameterList();

    // Index of the first name at start, start + 2, ... equal to name without
    // regard to case; -1 when absent.
    int FindKey(const String& name, int start = 0) const;
    String GetValue(const String& name) const;
    bool Has(const String& name) const;
    void Set(const String& name, const String& value);

    bool FirstPair(String& name, String& value);
    bool NextPair(String& name, String& value);

private:
    Array<String> pairs;
    int index;
};

} // namespace Fm3
