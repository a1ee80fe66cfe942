#pragma once

#include "engine/services/sound/SoundLoader.h"
#include "engine/services/sound/SourceBinding.h"

namespace Fm3
{

// A source of the stereo back end: its 3-D defaults are kept here, not sent.
struct StereoSourceBinding : SourceBinding
{
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    float outerVolume = 0.0f;
    bool muteBeyondMax = false;
};

} // namespace Fm3
