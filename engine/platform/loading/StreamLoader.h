#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/object/Object.h"
#include "engine/foundation/object/Pointer.h"

#include <atomic>

namespace Fm3
{

class FileIO;
class StreamGroup;
class TaskManager;

// Loads one object-stream file (".fmof") and every stream file it refers to,
// as one stream group, links them and keeps the top-level objects of the
// first one. It runs as a task on the task manager's worker thread or at once
// on the calling thread; users poll IsLoaded and HasFailed and take the
// objects only after they saw IsLoaded.
//
// Stream names read from a file's external references become file names in
// the same directory; a name holding '/', '\' or ".." is refused, so that no
// file can make the loader read outside its directory.
class StreamLoader : public Object
{
    FM3_DECLARE_TYPE

public:
    // The path without the ".fmof" ending; it splits at its last '/' or
    // '\' into the directory and the base name (no separator: an empty
    // directory and the whole path).
    StreamLoader(FileIO* fileIO, const String& path);
    ~StreamLoader() override;

    // The directory, "/" and the base name.
    String GetPath() const;
    const String& GetBaseName() const { return baseName; }
    const String& GetDirectory() const { return directory; }
    // The first stream's top-level objects in stream order; valid once
    // IsLoaded answers true.
    const Array<Pointer<Object>>& GetObjects() const { return objects; }
    bool IsLoaded() const { return loaded.load(std::memory_order_acquire); }
    bool HasFailed() const { return failed.load(std::memory_order_acquire); }

    // The loading itself: every stream of the group, then the link; true on
    // success. Run once, by the task.
    bool Load();
    // The task: loads, drops the stream group and publishes the result.
    static bool Task(Object* loader);

    // Whether a stream name read from a file may become a file name.

private:
    bool LoadPart(String& name);

    String baseName;
    String directory;
    Pointer<FileIO> fileIO;
    StreamGroup* group;
    std::atomic<bool> loaded;
    std::atomic<bool> failed;
    Array<Pointer<Object>> objects;
};

// A loader for the object-stream file set of the path (given without
// ".fmof"). With a task manager its loading is queued there (queue 0);
// without one it loads before returning.
Pointer<StreamLoader> CreateStreamLoader(FileIO* fileIO, const String& path, TaskManager* taskManager);

} // namespace Fm3
