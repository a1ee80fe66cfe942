/*
 * Streams interleaved 16-bit stereo frames through libsndfile into a WAV file, from Open through
 * Write to Close, which the destructor also calls.
 */
#include "compat/sound/WaveFileWriter.h"

#include <sndfile.h>

namespace Fm3
{

WaveFileWriter::~WaveFileWriter()
{
    Close();
}

bool WaveFileWriter::Open(const std::string& path, int frequency)
{
    // Finishes a file still open, whose handle sf_open's result would overwrite.
    Close();
    SF_INFO info = {};
    info.samplerate = frequency;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    file = sf_open(path.c_str(), SFM_WRITE, &info);
    return file != nullptr;
}

void WaveFileWriter::Write(const short* frames, std::size_t count)
{
    if (file && count > 0)
        sf_writef_short(file, frames, static_cast<sf_count_t>(count));
}

void WaveFileWriter::Close()
{
    if (file)
        sf_close(file);
    file = nullptr;
}

} // namespace Fm3
