/*
 * Turns a sound file held in memory into interleaved floats. Decode wraps the bytes in a
 * MemoryFile and hands libsndfile five callbacks that read, seek and tell on it through the user
 * pointer, so no file is opened. It then reads block by block, copying or mixing down each block
 * into a local buffer, and fills the caller's Sound only after the last one.
 */
#include "compat/sound/SampleDecoder.h"

#include <sndfile.h>

#include <cstring>

namespace Fm3
{

namespace
{

// A file image read through libsndfile's virtual I/O.
struct MemoryFile
{
    const unsigned char* data;
    sf_count_t length;
    sf_count_t position;
};

sf_count_t FileLength(void* user)
{
    return static_cast<MemoryFile*>(user)->length;
}

sf_count_t FileSeek(sf_count_t offset, int whence, void* user)
{
    MemoryFile* file = static_cast<MemoryFile*>(user);
    sf_count_t target = offset;
    // SEEK_SET needs no branch, as the offset is then the target already.
    if (whence == SEEK_CUR)
        target += file->position;
    else if (whence == SEEK_END)
        target += file->length;
    // The end itself is a valid position: in a file of 100 bytes 100 is accepted, 101 refused, and
    // a refused seek leaves the position alone.
    if (target < 0 || target > file->length)
        return -1;
    file->position = target;
    return target;
}

sf_count_t FileRead(void* buffer, sf_count_t count, void* user)
{
    MemoryFile* file = static_cast<MemoryFile*>(user);
    sf_count_t left = file->length - file->position;
    // A read across the end is cut to what is left: 50 bytes asked for at position 80 of 100 give
    // 20, and the next read gives 0.
    if (count > left)
        count = left;
    if (count <= 0)
        return 0;
    std::memcpy(buffer, file->data + file->position, static_cast<std::size_t>(count));
    file->position += count;
    return count;
}

sf_count_t FileWrite(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t FileTell(void* user)
{
    return static_cast<MemoryFile*>(user)->position;
}

} // namespace

bool SampleDecoder::Decode(const void* data, std::size_t length, bool mono, Sound& sound, std::size_t maxSamples)
{
    if (!data || length == 0)
        return false;
    // Points at the caller's bytes without copying them, so they must stay in place until
    // sf_close.
    MemoryFile file = {static_cast<const unsigned char*>(data), static_cast<sf_count_t>(length), 0};
    SF_VIRTUAL_IO io = {&FileLength, &FileSeek, &FileRead, &FileWrite, &FileTell};
    SF_INFO info = {};
    SNDFILE* handle = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!handle)
        return false;
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 0)
    {
        sf_close(handle);
        return false;
    }
    const int inChannels = info.channels;
    const bool down = mono || inChannels > 2;
    // The limit is counted after the mix-down: the default of 57600000 samples allows 28800000
    // frames of stereo, but 57600000 of mono.
    const std::size_t outChannels = down ? 1 : static_cast<std::size_t>(inChannels);
    // A declared length beyond the limit is refused before any decoding (the
    // largest count stands for a length not declared); the decoded length
    // is checked block by block, whatever was declared.
    if (info.frames != SF_COUNT_MAX && static_cast<unsigned long long>(info.frames) > maxSamples / outChannels)
    {
        sf_close(handle);
        sound.tooLong = true;
        return false;
    }
    constexpr sf_count_t BlockFrames = 4096;
    std::vector<float> out;
    // Sized by the file's own channels, not outChannels, because sf_readf_float counts frames and
    // delivers every channel of each.
    std::vector<float> block(static_cast<std::size_t>(BlockFrames) * static_cast<std::size_t>(inChannels));
    for (;;)
    {
        const sf_count_t got = sf_readf_float(handle, block.data(), BlockFrames);
        if (got <= 0)
            break;
        const auto frames = static_cast<std::size_t>(got);
        // Tested before the block is added, so out never grows past maxSamples; exactly maxSamples
        // still passes.
        if (out.size() + frames * outChannels > maxSamples)
        {
            sf_close(handle);
            sound.tooLong = true;
            return false;
        }
        if (!down)
        {
            out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(frames * outChannels));
            continue;
        }
        for (std::size_t f = 0; f < frames; ++f)
        {
            float sum = 0.0f;
            for (int c = 0; c < inChannels; ++c)
                sum += block[f * static_cast<std::size_t>(inChannels) + static_cast<std::size_t>(c)];
            // The average, not the sum, keeps the mix within the range of its inputs: 1.0 and 0.5
            // give 0.75.
            out.push_back(sum / static_cast<float>(inChannels));
        }
    }
    sf_close(handle);

    // A file with no frames gets here too and gives true with empty samples.
    sound.frequency = info.samplerate;
    sound.channels = static_cast<int>(outChannels);
    sound.frames = out.size() / outChannels;
    sound.samples = std::move(out);
    return true;
}

} // namespace Fm3
