/*
 * Passes the request to open a stream source on to the sound renderer, using the renderer and
 * binding that the base loader keeps.
 */
#include "engine/services/sound/SoundStreamLoader.h"

#include "engine/services/sound/SoundRenderer.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(SoundStreamLoader, "Sound.SoundStreamLoader", SoundLoader)

SoundStreamLoader::SoundStreamLoader(FileIO* access, SourceBinding* binding, SoundRenderer* owner)
    : SoundLoader(access, binding, owner)
{
}

SoundStreamLoader::~SoundStreamLoader() = default;

bool SoundStreamLoader::OpenStream()
{
    if (!renderer || !sourceBinding)
        return false;
    renderer->OpenStream(sourceBinding, 0, 0);
    // True says only that the renderer was asked.
    return true;
}

} // namespace Fm3
