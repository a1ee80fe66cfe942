/*
 * Creates the loaders and settles when a sample is read: by a queued task, or before the call
 * returns. Stream loaders are only constructed.
 */
#include "engine/services/sound/SoundLoaderFactory.h"

#include "engine/services/sound/SampleLoader.h"
#include "engine/services/sound/SoundStreamLoader.h"

namespace Fm3
{

SoundLoaderFactory::SoundLoaderFactory(FileIO* access, TaskQueue* queue) : fileAccess(access), taskQueue(queue)
{
}

SoundLoaderFactory::~SoundLoaderFactory() = default;

Pointer<SoundLoader> SoundLoaderFactory::CreateSampleLoader(SourceBinding* binding, SoundRenderer* renderer)
{
    Pointer<SoundLoader> loader(new SampleLoader(fileAccess.Get(), binding, renderer));
    // The queued task gets a reference of its own, so the loader stays alive even if the caller
    // drops the returned one. Without a queue the load has already been tried here, and the caller
    // can ask IsLoaded at once.
    if (taskQueue)
        taskQueue->AddTask(&SampleLoader::Task, Pointer<Object>(loader.Get()), 0);
    else
        SampleLoader::Task(loader.Get());
    return loader;
}

Pointer<SoundLoader> SoundLoaderFactory::CreateSoundStreamLoader(SourceBinding* binding, SoundRenderer* renderer)
{
    return Pointer<SoundLoader>(new SoundStreamLoader(fileAccess.Get(), binding, renderer));
}

} // namespace Fm3
