#pragma once

#include <cstddef>
#include <vector>

namespace Fm3
{

// Decodes a sound file image in memory (WAV, OGG Vorbis, FLAC, MP3: what
// libsndfile reads) into interleaved floats of one or two channels.
class SampleDecoder
{
public:
    struct Sound
    {
        std::vector<float> samples;
        int channels = 0;
        int frequency = 0;
        std::size_t frames = 0;
        // Set when the decoding was refused for its length.
        bool tooLong = false;
    };

    // The most samples (frames x channels after any mix-down) a sound may
    // decode to: ten minutes of 48 kHz stereo, 230 MB of floats. A sample is
    // held whole in memory; a few compressed kilobytes may declare hours.
    static constexpr std::size_t MaxSamples = static_cast<std::size_t>(48000) * 2 * 600;

    // False when the bytes are no sound file it knows, or (tooLong set) when
    // they declare or decode to more than maxSamples. Mono mixes every
    // channel down to one; more than two channels are always mixed down.
    static bool Decode(const void* data, std::size_t length, bool mono, Sound& sound,
                       std::size_t maxSamples = MaxSamples);
};

} // namespace Fm3
