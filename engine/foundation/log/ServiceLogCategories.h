#pragma once

#include "engine/foundation/log/LogCategory.h"

namespace Fm3
{

// The log categories of the platform services and the network, created at
// program start. Sound, video and network write their level-2 lines only
// when raised ("loglevel", "logcategory"); texture and image loading do.
extern LogCategory SoundLogCategory;       // "sound", threshold 1
extern LogCategory VideoLogCategory;       // "video", threshold 1
extern LogCategory NetworkLogCategory;     // "network", threshold 1
extern LogCategory TextureLogCategory;     // "texture", threshold 2
extern LogCategory ImageLoaderLogCategory; // "imageloader", threshold 2

} // namespace Fm3
