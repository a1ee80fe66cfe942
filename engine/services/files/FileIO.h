#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/object/Object.h"

namespace Fm3
{

// File access over search paths: every data file is looked up in the paths
// in order and read whole; a file found in a path of installed files is
// descrambled with a key from the name it was asked for. Shared by
// reference. Paths are added before any loading thread starts and never
// change afterwards, so lookups need no lock.
class FileIO : public Object
{
public:
    // A directory prefix, glued to the requested name as it stands (so it
    // ends in '/' itself), and whether files found there are scrambled.
    struct SearchPath
    {
        String prefix;
        bool scrambled = false;
    };

    FileIO();

    // Appends a search path.
    void AddSearchPath(const String& prefix, bool scrambled);

    // Looks the name up in every search path; the last path holding it wins.
    // A '\' in the name is a folder separator. False when no path holds it;
    // path and scrambled are then left alone.
    bool Find(const String& name, String& path, bool& scrambled) const;
    bool Exists(const String& name) const;

    // A new buffer holding the whole file (freed by the caller with
    // SystemCalls::Deallocate) and its length, descrambled with the name as
    // given when it came from a scrambled path. False when the file is
    // missing (without a log line) or unreadable (SystemCalls::Load logs
    // why). Virtual for test doubles.
    virtual bool Load(const String& name, char*& data, int& length);

    int GetSearchPathCount() const { return searchPaths.GetQuantity(); }
    const SearchPath& GetSearchPath(int index) const { return searchPaths[index]; }

private:
    Array<SearchPath> searchPaths;
};

} // namespace Fm3
