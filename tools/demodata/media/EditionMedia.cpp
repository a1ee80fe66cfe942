#include "tools/demodata/media/EditionMedia.h"

#include "compat/sound/WaveFileWriter.h"
#include "engine/scene/graph/Node.h"
#include "tools/demodata/media/JpegFile.h"
#include "tools/demodata/media/TitlePicture.h"
#include "tools/demodata/set/StreamFile.h"
#include "tools/demodata/track/GeneratedMeshes.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace DemoData
{

namespace
{

using namespace Fm3;

constexpr double Pi = 3.14159265358979323846;

bool MakeFolderOf(const std::string& path, std::string& error)
{
    std::error_code code;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), code);
    if (code)
    {
        error = "cannot create the folder of " + path + ": " + code.message();
        return false;
    }
    return true;
}

// Writes interleaved stereo frames as a wave file of that rate.
bool WriteFrames(const std::string& path, int rate, const std::vector<short>& frames, std::string& error)
{
    WaveFileWriter writer;
    if (!writer.Open(path, rate))
    {
        error = "cannot write " + path;
        return false;
    }
    writer.Write(frames.data(), frames.size() / 2);
    writer.Close();
    return true;
}

// A picture of a snowy slope under a sky: the sky's blue darkens upwards,
// the slope's line runs from hill to hill, and the colours are tinted by
// tint (0..1).
std::vector<std::uint8_t> Landscape(int width, int height, double tint)
{
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const double u = static_cast<double>(x) / width;
            const double v = static_cast<double>(y) / height;
            const double ridge = 0.45 + 0.08 * std::sin(2.0 * Pi * (u * 1.5 + tint)) + 0.15 * u;
            std::uint8_t* pixel = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            if (v < ridge)
            {
                pixel[0] = static_cast<std::uint8_t>(40 + 120 * v + 60 * tint);
                pixel[1] = static_cast<std::uint8_t>(90 + 120 * v);
                pixel[2] = static_cast<std::uint8_t>(170 + 80 * v);
            }
            else
            {
                const double shade = 0.85 + 0.15 * std::cos(2.0 * Pi * (u * 3.0 - v * 2.0));
                pixel[0] = static_cast<std::uint8_t>(225 * shade);
                pixel[1] = static_cast<std::uint8_t>(232 * shade);
                pixel[2] = static_cast<std::uint8_t>(245 * shade);
            }
        }
    return rgb;
}

// A tone: frequency in Hz, gliding by glide Hz a second, under an envelope
// that rises over attack seconds and falls to the end; both channels alike
// unless pan is not 0.
bool WriteTone(const std::string& path, double seconds, double frequency, double glide, double attack,
               double pan, double noise, std::string& error)
{
    if (!MakeFolderOf(path, error))
        return false;
    constexpr int Rate = 22050;
    const int count = static_cast<int>(seconds * Rate);
    std::vector<short> frames(static_cast<std::size_t>(count) * 2);
    std::uint32_t random = 12345;
    double phase = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const double t = static_cast<double>(i) / Rate;
        phase += 2.0 * Pi * (frequency + glide * t) / Rate;
        const double envelope = std::fmin(1.0, t / attack) * (1.0 - t / seconds);
        random = random * 1664525u + 1013904223u;
        const double hiss = (static_cast<double>(random >> 8) / 8388608.0 - 1.0) * noise;
        const double value = 0.5 * envelope * ((1.0 - noise) * std::sin(phase) + hiss);
        frames[2 * static_cast<std::size_t>(i)] = static_cast<short>(32767.0 * value * (1.0 - pan));
        frames[2 * static_cast<std::size_t>(i) + 1] = static_cast<short>(32767.0 * value * (1.0 + pan));
    }
    return WriteFrames(path, Rate, frames, error);
}

// A short tune of notes (semitones above 220 Hz), each beat seconds long.
bool WriteTune(const std::string& path, const std::vector<int>& notes, double beat, std::string& error)
{
    if (!MakeFolderOf(path, error))
        return false;
    constexpr int Rate = 22050;
    const int perNote = static_cast<int>(beat * Rate);
    std::vector<short> frames;
    frames.reserve(notes.size() * static_cast<std::size_t>(perNote) * 2);
    for (std::size_t n = 0; n < notes.size(); ++n)
    {
        const double frequency = 220.0 * std::pow(2.0, notes[n] / 12.0);
        for (int i = 0; i < perNote; ++i)
        {
            const double t = static_cast<double>(i) / Rate;
            const double envelope = std::exp(-3.0 * t / beat);
            const double value =
                0.35 * envelope *
                (std::sin(2.0 * Pi * frequency * t) + 0.3 * std::sin(4.0 * Pi * frequency * t));
            const auto sample = static_cast<short>(32767.0 * value);
            frames.push_back(sample);
            frames.push_back(sample);
        }
    }
    return WriteFrames(path, Rate, frames, error);
}

} // namespace

std::vector<std::string> EditionMedia::SkierSamples()
{
    return {"skier/wind.wav",    "skier/jump.wav",    "skier/collision0.wav", "skier/collision1.wav",
            "skier/ground0.wav", "skier/ground1.wav", "skier/ground2.wav"};
}

bool EditionMedia::WritePictures(const std::string& folder, std::string& error)
{
    struct Picture
    {
        const char* name;
        int width;
        int height;
        double tint;
    };
    // The settings window centres its picture in the 290 pixels left of its
    // controls and in its height of 412 (less the frame).
    for (const Picture& picture : {Picture{MenuBackground, 1024, 768, 0.0}, Picture{Launcher, 280, 360, 0.3},
                                   Picture{Splash1, 1024, 768, 0.6}, Picture{Splash2, 1024, 768, 0.9}})
    {
        const std::string path = folder + "/" + picture.name;
        std::vector<std::uint8_t> rgb = Landscape(picture.width, picture.height, picture.tint);
        // The splash pictures name the edition, in the sky above the slope.
        const bool splash = picture.name == Splash1 || picture.name == Splash2;
        if (splash && !TitlePicture::Draw(rgb, picture.width, picture.height, {TitlePicture::EditionTitle()},
                                          picture.height / 7, picture.height / 4, error))
            return false;
        if (!MakeFolderOf(path, error) || !JpegFile::Write(path, picture.width, picture.height, rgb, error))
            return false;
    }
    return true;
}

bool EditionMedia::ClipPicture(bool outro, int width, int height, std::vector<std::uint8_t>& rgb,
                               std::string& error)
{
    // The outro's sky is of the evening.
    rgb = Landscape(width, height, outro ? 0.9 : 0.6);
    return TitlePicture::Draw(rgb, width, height, {TitlePicture::EditionTitle()}, height / 7, height / 4,
                              error);
}

bool EditionMedia::WriteLoadingAnimation(const std::string& folder, std::string& error)
{
    // Twelve bars round a circle, one a frame, like a clock's hand.
    Pointer<Node> animation(new Node(LoadingFrames, 1));
    animation->SetName(String("loading"));
    for (int i = 0; i < LoadingFrames; ++i)
    {
        const double angle = 2.0 * Pi * i / LoadingFrames;
        const auto x = static_cast<float>(std::sin(angle));
        const auto y = static_cast<float>(-std::cos(angle));
        const std::string name = "loading_ani_" + std::to_string(i) + "_shape";
        animation->AttachChild(MakeBox(name.c_str(), Vector3f(x - 0.15f, y - 0.15f, 0.0f),
                                       Vector3f(x + 0.15f, y + 0.15f, 0.1f)));
    }
    animation->UpdateTransformsAndBounds(0.0, true);
    const std::string path = folder + "/" + LoadingAnimation;
    if (!MakeFolderOf(path, error))
        return false;
    return StreamFile::Save(path, {animation.Get()}, error);
}

bool EditionMedia::WriteScreenFiles(const std::string& folder, std::string& error)
{
    return EditionScreens::Write(folder, error);
}

bool EditionMedia::WriteSounds(const std::string& folder, std::string& error)
{
    const std::string sounds = folder + "/sounds/";
    // Two short beeps' worth of one: the start signal.
    if (!WriteTone(sounds + StartBeep, 0.4, 880.0, 0.0, 0.01, 0.0, 0.0, error))
        return false;
    // Wind and the grounds are hiss of several strengths; the knocks and the
    // landing short low thumps.
    struct Sample
    {
        double seconds, frequency, glide, attack, pan, noise;
    };
    const Sample samples[] = {
        {2.0, 200.0, 0.0, 0.5, 0.0, 0.9},       {0.3, 90.0, -60.0, 0.01, 0.0, 0.3},
        {0.25, 140.0, -80.0, 0.005, -0.3, 0.4}, {0.25, 180.0, -80.0, 0.005, 0.3, 0.4},
        {1.5, 300.0, 0.0, 0.2, 0.0, 0.6},       {1.5, 450.0, 0.0, 0.2, 0.0, 0.75},
        {1.5, 600.0, 0.0, 0.2, 0.0, 0.85},
    };
    const std::vector<std::string> names = SkierSamples();
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        const Sample& s = samples[i];
        if (!WriteTone(sounds + names[i], s.seconds, s.frequency, s.glide, s.attack, s.pan, s.noise, error))
            return false;
    }
    // The menu's calm tune, the race's quicker one, and a rising call.
    return WriteTune(sounds + MenuMusic, {0, 4, 7, 12, 7, 4, 0, -5, 0, 4, 7, 4}, 0.4, error) &&
           WriteTune(sounds + RaceMusic, {0, 7, 12, 7, 3, 10, 15, 10, 5, 12, 17, 12, 7, 14, 19, 24}, 0.2,
                     error) &&
           WriteTone(sounds + ExtraRaceSound, 1.0, 440.0, 440.0, 0.05, 0.0, 0.1, error);
}

bool EditionMedia::Write(const std::string& folder, std::string& error)
{
    return WritePictures(folder, error) && WriteLoadingAnimation(folder, error) &&
           WriteScreenFiles(folder, error) && WriteSounds(folder, error);
}

} // namespace DemoData
