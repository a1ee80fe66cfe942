#pragma once

#include <cstddef>
#include <string>

typedef struct sf_private_tag SNDFILE;

namespace Fm3
{

// Writes 16-bit stereo to a WAV file; the header is right once it closes.
class WaveFileWriter
{
public:
    WaveFileWriter() = default;
    ~WaveFileWriter();

    WaveFileWriter(const WaveFileWriter&) = delete;
    WaveFileWriter& operator=(const WaveFileWriter&) = delete;

    bool Open(const std::string& path, int frequency);
    void Write(const short* frames, std::size_t count);
    void Close();
    bool IsOpen() const { return file != nullptr; }

private:
    SNDFILE* file = nullptr;
};

} // namespace Fm3
