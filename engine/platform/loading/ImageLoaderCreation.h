#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/services/image/ImageLoader.h"

namespace Fm3
{

class FileIO;
class SceneObject;
class TaskManager;

// A loader for the image definition (a slice always with no levels to
// omit). With a task manager it is queued there
// (queue 0) and loads on the worker; without one it loads before returning.
Pointer<ImageLoader> CreateImageLoader(FileIO* fileIO, SceneObject* definition, int mipmapsToOmit, int maxTextureSize,
                                       bool compressionSupported, TaskManager* taskManager);

} // namespace Fm3
