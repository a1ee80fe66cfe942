#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/services/files/FileIO.h"
#include "engine/services/sound/SoundLoader.h"

namespace Fm3
{

class SoundRenderer;
struct SourceBinding;

// Makes the loaders of the sound renderer's sources. With a task queue the
// sample loads run as tasks on its queue 0; without one (the system's case)
// they run at once, inside the renderer's update that needs them.
class SoundLoaderFactory
{
public:
    // The task manager's queues, as the factory sees them.
    class TaskQueue
    {
    public:
        virtual ~TaskQueue() = default;
        virtual int AddTask(bool (*function)(Object*), Pointer<Object> object, int queue) = 0;
    };

    explicit SoundLoaderFactory(FileIO* fileAccess, TaskQueue* taskQueue = nullptr);
    virtual ~SoundLoaderFactory();

    // A sample loader for the binding, its load queued or done.
    virtual Pointer<SoundLoader> CreateSampleLoader(SourceBinding* binding, SoundRenderer* renderer);
    // A stream loader; nothing is read.
    virtual Pointer<SoundLoader> CreateSoundStreamLoader(SourceBinding* binding, SoundRenderer* renderer);

    FileIO* GetFileAccess() const { return fileAccess.Get(); }

private:
    Pointer<FileIO> fileAccess;
    TaskQueue* taskQueue;
};

} // namespace Fm3
