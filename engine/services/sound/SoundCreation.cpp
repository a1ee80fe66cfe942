/*
 * Makes samples and channels and binds them in the same step when a renderer is given.
 */
#include "engine/services/sound/SoundCreation.h"

#include "engine/services/sound/Channel2d.h"
#include "engine/services/sound/Sample.h"
#include "engine/services/sound/SoundRenderer.h"

namespace Fm3
{

Sample* CreateSoundSample(SoundRenderer* renderer, const String& fileName)
{
    Sample* sample = new Sample(fileName);
    if (renderer)
        renderer->BindSource(sample);
    return sample;
}

Channel2d* CreateSoundChannel2d(Source* source, SoundRenderer* renderer)
{
    Channel2d* channel = new Channel2d(source);
    // A channel without a source stays unbound; the caller can set a source and bind it later.
    if (renderer && source)
        renderer->BindChannel(channel);
    return channel;
}

} // namespace Fm3
