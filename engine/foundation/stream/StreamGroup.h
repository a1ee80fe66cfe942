#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/HashTable.h"
#include "engine/foundation/core/String.h"

namespace Fm3
{

class Object;
class Stream;

// Named streams that refer to each other's objects. Saving spreads the
// objects over their streams (DistributeObjects), loading reads the streams
// as their names become known (LoadStream), linking resolves references from
// one stream into another by stream name and object name.
class StreamGroup
{
public:
    explicit StreamGroup(const String& rootName);
    virtual ~StreamGroup();
    StreamGroup(const StreamGroup&) = delete;
    StreamGroup& operator=(const StreamGroup&) = delete;

    String GetRootName() const { return names[0]; }
    Stream* GetStream(const String& name) const;
    // The first top-level object of the named stream with that name.
    Object* FindObject(const String& streamName, const String& objectName) const;

    // The root stream's roots.
    bool Insert(Object* object);
    int GetObjectCount() const;
    Object* GetObjectAt(int index) const;

    // Registers every dirty stream and moves each external reference into a
    // stream of its name until nothing is dirty. Always true.
    bool DistributeObjects();
    // Loads one buffer into the stream of that name and replaces the name by
    // the next stream to load, or by the empty string when none is left.
    bool LoadStream(const char* data, int dataLength, String& name);
    // A stream name read from a file may not lead out of the first stream's
    // directory: false for names holding '/', '\\' or "..".
    static bool IsSafeStreamName(const String& name);
    // Links every stream in name order; on failure GetError names the stream.
    bool Link();
    String GetError() const { return error; }

private:
    struct Entry
    {
        Stream* stream;
        bool dirty;
    };

    Entry* FindEntry(const String& name) const;
    void AddStream(const String& name, bool dirty);

    String error;
    Array<String> names;
    mutable HashTable<String, Entry> streams;
};

} // namespace Fm3
