#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Fm3
{
class WmfMixedEncoder;
}

namespace DemoData
{

// The race videos' own clips, made by our encoders: music as an ASF file
// with one WMA v2 stream, and short Windows Media clips (video over that
// music) through the game's mixed encoder. The edition's "videoencoder/"
// folder holds an intro, an outro and the music; the video tests make
// their clips the same way.
class VideoFiles
{
public:
    // An ASF file with one WMA v2 stream (44.1 kHz, mono) holding a sine of
    // the given length; 0 seconds gives a file with the stream and no
    // samples. Empty on failure.
    static std::vector<std::uint8_t> MakeMusic(double seconds);

    // Encodes frames (at 25 a second) of a moving pattern at width x height
    // over the music into the file through the encoder, whose own settings
    // (header, streams) the caller has made; false when a step fails.
    static bool Encode(Fm3::WmfMixedEncoder& encoder, const std::string& path, int width, int height,
                       int bitRate, int frames, const std::vector<std::uint8_t>& music);

    // Writes "videoencoder/" + intro, outro and music below the folder;
    // false with a reason on failure.
    static bool Write(const std::string& folder, std::string& error);

    static constexpr const char* Folder = "videoencoder/";
    static constexpr const char* Intro = "intro.wmv";
    static constexpr const char* Outro = "outro.wmv";
    static constexpr const char* Music = "music.wma";
    // The race videos' size and bit rate (without the high-quality option).
    static constexpr int ClipWidth = 640;
    static constexpr int ClipHeight = 480;
    static constexpr int ClipBitRate = 2048000;
};

} // namespace DemoData
