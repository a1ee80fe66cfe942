#pragma once

#include "engine/foundation/object/Pointer.h"

#include <cstdint>

namespace Fm3
{

class SoundLoader;
class Source;

// What the sound renderer keeps for a bound source. A back end that keeps
// more per source derives from it and makes its own in
// SoundRenderer::CreateSourceBinding.
struct SourceBinding
{
    virtual ~SourceBinding();

    Source* source = nullptr;
    // The loader filling the sample; null when no load is pending.
    Pointer<SoundLoader> pendingLoader;
    // This source's channels that hold a playback channel.
    int channelsInUse = 0;
    // The device sample; 0 while none is loaded.
    std::uint32_t sampleHandle = 0;
};

} // namespace Fm3
