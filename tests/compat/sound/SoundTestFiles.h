/*
 * Makes sound files in memory for tests and measures what a mixer wrote. MakeFile samples a
 * function into a temporary file through libsndfile and hands back the file's raw bytes, header
 * included; Sine and Level only supply that function. In the other direction, Read decodes a file
 * on disk into two float channels, and Rms gives the loudness of a stretch of one of them. A file
 * that cannot be opened gives an empty string or a Recording of rate 0, so callers can check for
 * those.
 */
#pragma once

// Test support: sound files made with libsndfile (a tone, a constant level)
// as file images in memory, and the mixer's WAV output read back.

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace SoundTestFiles
{

// A file image of frames × channels samples, value(frame, channel) each.
inline std::string MakeFile(int rate, int channels, int frames, const std::function<float(int, int)>& value,
                            int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16)
{
    // mkstemp overwrites the six X in place, so this must be a writable array, and it creates the
    // file, so two calls don't share a name.
    char path[] = "/tmp/fm-sound-XXXXXX";
    const int descriptor = ::mkstemp(path);
    if (descriptor < 0)
        return std::string();
    ::close(descriptor);
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    if (!file)
    {
        std::remove(path);
        return std::string();
    }
    // Samples are interleaved by frame: in stereo, frame 3 has its left sample at index 6 and its
    // right at 7.
    std::vector<float> data(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            data[static_cast<std::size_t>(f * channels + c)] = value(f, c);
    sf_writef_float(file, data.data(), frames);
    // Closing completes the header and flushes the samples, so it has to come before the file is
    // read back.
    sf_close(file);
    std::string bytes;
    if (std::FILE* in = std::fopen(path, "rb"))
    {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            bytes.append(buffer, n);
        std::fclose(in);
    }
    std::remove(path);
    return bytes;
}

inline std::string Sine(int rate, int channels, double seconds, double hertz, float amplitude,
                        int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16)
{
    // The frame count is cut to a whole number: 0.5 s at 11025 Hz gives 5512 frames. The channel
    // is ignored, so all channels carry the same tone.
    return MakeFile(rate, channels, static_cast<int>(seconds * rate),
                    [=](int f, int) { return amplitude * static_cast<float>(std::sin(2.0 * M_PI * hertz * f / rate)); },
                    format);
}

inline std::string Level(int rate, int channels, double seconds, float level)
{
    return MakeFile(rate, channels, static_cast<int>(seconds * rate), [=](int, int) { return level; });
}

struct Recording
{
    std::vector<float> left;
    std::vector<float> right;
    int rate = 0;
};

inline Recording Read(const std::string& path)
{
    Recording recording;
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return recording;
    recording.rate = info.samplerate;
    std::vector<float> data(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    sf_readf_float(file, data.data(), info.frames);
    sf_close(file);
    for (sf_count_t f = 0; f < info.frames; ++f)
    {
        recording.left.push_back(data[static_cast<std::size_t>(f * info.channels)]);
        // A mono file fills both sides from its one channel; of more than two channels only the
        // first two are kept.
        recording.right.push_back(data[static_cast<std::size_t>(f * info.channels + (info.channels > 1 ? 1 : 0))]);
    }
    return recording;
}

// Covers the samples from `from` up to but not including `to`, cut to the size; an empty range
// gives 0 instead of a division by zero. A constant level of 0.5 gives 0.5.
inline double Rms(const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    if (to > samples.size())
        to = samples.size();
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

} // namespace SoundTestFiles
