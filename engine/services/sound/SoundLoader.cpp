/*
 * Sets up what loaders share: the file access, binding and renderer given, and a not-loaded flag.
 */
#include "engine/services/sound/SoundLoader.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(SoundLoader, "Sound.SoundLoader", Object)

SoundLoader::SoundLoader(FileIO* access, SourceBinding* binding, SoundRenderer* owner)
    : fileAccess(access), sourceBinding(binding), renderer(owner), loaded(false)
{
}

SoundLoader::~SoundLoader() = default;

} // namespace Fm3
