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
    };

    // False when the bytes are no sound file it knows. Mono mixes every
    // channel down to one; more than two channels are always mixed down.
    static bool Decode(const void* data, std::size_t length, bool mono, Sound& sound);
};

} // namespace Fm3
