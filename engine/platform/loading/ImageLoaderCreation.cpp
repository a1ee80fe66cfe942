#include "engine/platform/loading/ImageLoaderCreation.h"

#include "engine/runtime/system/TaskManager.h"

namespace Fm3
{

Pointer<ImageLoader> CreateImageLoader(FileIO* fileIO, SceneObject* definition, int mipmapsToOmit, int maxTextureSize,
                                       bool compressionSupported, TaskManager* taskManager)
{
    Pointer<ImageLoader> loader(
        new ImageLoader(fileIO, definition, mipmapsToOmit, maxTextureSize, compressionSupported));
    if (taskManager)
        taskManager->AddTask(&ImageLoader::Task, Pointer<Object>(loader.Get()), 0);
    else
        loader->Load();
    return loader;
}

} // namespace Fm3
