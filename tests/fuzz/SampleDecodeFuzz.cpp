// Fuzzes our side of the sound sample decoding: the file image read through
// the decoding library's virtual I/O, the length limit checked block by
// block and the channels mixed down. The first byte chooses mono; the rest
// is the file. The library itself is not instrumented. The limit is kept
// small here so that each input decodes quickly; the check is the same.
//
// Seeds (FM_FUZZ_SEEDS): short sounds in the formats the library writes.

#include "FuzzSeeds.h"

#include "compat/sound/SampleDecoder.h"

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace Fm3;

namespace
{

constexpr std::size_t FuzzMaxSamples = std::size_t(1) << 20;

// A file image written in memory through the virtual I/O.
struct MemoryFile
{
    std::string bytes;
    sf_count_t position = 0;
};

sf_count_t Length(void* user)
{
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size());
}

sf_count_t Seek(sf_count_t offset, int whence, void* user)
{
    auto* file = static_cast<MemoryFile*>(user);
    sf_count_t target = offset;
    if (whence == SEEK_CUR)
        target += file->position;
    else if (whence == SEEK_END)
        target += static_cast<sf_count_t>(file->bytes.size());
    if (target < 0)
        return -1;
    file->position = target;
    return target;
}

sf_count_t Read(void* buffer, sf_count_t count, void* user)
{
    auto* file = static_cast<MemoryFile*>(user);
    const sf_count_t left = static_cast<sf_count_t>(file->bytes.size()) - file->position;
    count = count < left ? count : left;
    if (count <= 0)
        return 0;
    std::memcpy(buffer, file->bytes.data() + file->position, static_cast<std::size_t>(count));
    file->position += count;
    return count;
}

sf_count_t Write(const void* buffer, sf_count_t count, void* user)
{
    auto* file = static_cast<MemoryFile*>(user);
    const auto end = static_cast<std::size_t>(file->position + count);
    if (file->bytes.size() < end)
        file->bytes.resize(end);
    std::memcpy(file->bytes.data() + file->position, buffer, static_cast<std::size_t>(count));
    file->position += count;
    return count;
}

sf_count_t Tell(void* user)
{
    return static_cast<MemoryFile*>(user)->position;
}

std::string Sound(int format, int channels, int rate, int frames)
{
    MemoryFile file;
    SF_VIRTUAL_IO io = {&Length, &Seek, &Read, &Write, &Tell};
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* handle = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (!handle)
        return std::string();
    std::vector<float> samples(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    sf_writef_float(handle, samples.data(), frames);
    sf_close(handle);
    return file.bytes;
}

} // namespace

// The decoding library and its codecs leak some of their blocks on their
// error paths: not ours to mend, so not reported.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libsndfile.so\nleak:libvorbis\nleak:libogg.so\nleak:libFLAC.so\nleak:libopus.so\n"
           "leak:libmpg123.so\nleak:libmp3lame.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    struct Seed
    {
        int format;
        int channels;
    };
    const Seed seeds[] = {
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1},  {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 3},   {SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 2},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2}, {SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2},
        {SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1}, {SF_FORMAT_AU | SF_FORMAT_ULAW, 1},
    };
    int n = 0;
    for (const Seed& seed : seeds)
    {
        const std::string file = Sound(seed.format, seed.channels, 8000, 600);
        if (file.empty())
            continue;
        const char mono = static_cast<char>(n & 1);
        FuzzSeeds::Write("sound" + std::to_string(n++) + ".bin", std::string(1, mono) + file);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    SampleDecoder::Sound sound;
    if (SampleDecoder::Decode(data + 1, size - 1, (data[0] & 1) != 0, sound, FuzzMaxSamples))
    {
        // What is handed out holds frames x channels samples.
        const std::size_t count = sound.frames * static_cast<std::size_t>(sound.channels);
        if (sound.samples.size() != count || count > FuzzMaxSamples || sound.channels < 1 || sound.channels > 2)
            __builtin_trap();
    }
    return 0;
}
