#pragma once

#include "engine/foundation/core/String.h"

namespace Fm3
{

class Channel2d;
class Sample;
class SoundRenderer;
class Source;

// A new sample of that file, bound to the renderer (when there is one). The
// caller holds it by reference.
Sample* CreateSoundSample(SoundRenderer* renderer, const String& fileName);

// A new channel of the source, bound to the renderer (when there is one). The
// caller holds it by reference.
Channel2d* CreateSoundChannel2d(Source* source, SoundRenderer* renderer);

} // namespace Fm3
