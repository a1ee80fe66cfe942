/*
 * Defines the shared category objects once for the whole program, each with its name and starting
 * threshold.
 */
#include "engine/foundation/log/ServiceLogCategories.h"

namespace Fm3
{

LogCategory SoundLogCategory("sound", 1);
LogCategory VideoLogCategory("video", 1);
LogCategory NetworkLogCategory("network", 1);
LogCategory TextureLogCategory("texture", 2);
LogCategory ImageLoaderLogCategory("imageloader", 2);

} // namespace Fm3
