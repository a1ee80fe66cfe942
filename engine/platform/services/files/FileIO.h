#pragma once

#include "engine/foundation/core/String.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/object/Object.h"

namespace Fm3
{

// File access over the search paths: finds a data file and reads it whole,
// descrambling it when it came from a scrambled path. Shared by reference.
class FileIO : public Object
{
public:
    // A new buffer holding the whole file (freed by the caller with
    // SystemCalls::Deallocate) and its length; false when the file is missing or
    // unreadable.
    virtual bool Load(const String& name, char*& data, int& length) = 0;
};

} // namespace Fm3
