/*
 * Builds the image loader for a definition and either queues its work on a task manager or does it
 * on the calling thread.
 */
#include "engine/platform/loading/ImageLoaderCreation.h"

#include "engine/services/image/SlicedImageDefinition.h"
#include "engine/runtime/system/TaskManager.h"

namespace Fm3
{

Pointer<ImageLoader> CreateImageLoader(FileIO* fileIO, SceneObject* definition, int mipmapsToOmit, int maxTextureSize,
                                       bool compressionSupported, TaskManager* taskManager)
{
    // A slice is cut from a picture already scaled to its target size.
    if (definition && definition->IsKindOf(SlicedImageDefinition::ClassType()))
        mipmapsToOmit = 0;
    // The count of omitted levels is fixed here, so the slice case has to be settled before: a
    // slice requested with 2 gets 0.
    Pointer<ImageLoader> loader(
        new ImageLoader(fileIO, definition, mipmapsToOmit, maxTextureSize, compressionSupported));
    if (taskManager)
        taskManager->AddTask(&ImageLoader::Task, Pointer<Object>(loader.Get()), 0);
    else
        loader->Load();
    return loader;
}

} // namespace Fm3
