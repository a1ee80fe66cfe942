#pragma once

#include <cstdint>

namespace Fm3
{

class Channel;
struct SourceBinding;

// What the sound renderer keeps for a bound channel. A back end that keeps
// more per channel derives from it and makes its own in
// SoundRenderer::CreateChannelBinding.
struct ChannelBinding
{
    virtual ~ChannelBinding();

    Channel* channel = nullptr;
    // The binding of the channel's source; null once the source is unbound.
    SourceBinding* sourceBinding = nullptr;
    // The device playback channel; 0 while none is held.
    std::uint32_t playbackHandle = 0;
    // Whether the channel is placed in the world (a Channel3d), noted when it
    // is bound so that it still holds while the channel is destroyed.
    bool placed = false;
};

} // namespace Fm3
