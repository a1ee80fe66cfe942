#pragma once

#include "compat/sound/SoundLibrary.h"
#include "compat/sound/SoundPlacement.h"
#include "compat/sound/WaveFileWriter.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Fm3
{

// The software mixer behind the sound library calls (SoundLibrary.h, where
// its behaviour is described). One per process; every call locks it, and
// SDL2's audio thread locks it to mix.
class SoundMixer
{
public:
    static SoundMixer& Instance();

    // Chooses the WAV-file device for device 1 from the next BASS_Init on:
    // rendered on demand (Render) or paced by the clock. An empty path goes
    // back to SDL2's output (or the file named by FM_SOUND_FILE).
    static void UseWaveFile(const std::string& path, bool onDemand);
    // Mixes that many frames into the WAV file of a device rendered on
    // demand; the frames mixed (0 on any other device).
    int Render(int frames);

    // What took the sound at the last Init: "the audio driver <SDL's name>",
    // "the WAV file <path>" or "the silent device"; "none: <why>" when the
    // last Init found no output. The driver is probed quietly: the audio
    // libraries' complaints about outputs that are not there stay off
    // standard error.
    std::string GetOutputName();

    // The calls, as SoundLibrary.h declares them; each sets the error code.
    bool Init(int device, std::uint32_t frequency, std::uint32_t flags);
    bool Free();
    bool Start();
    bool Stop();
    bool Pause();
    bool GetInfo(SoundDeviceInfo* info);
    float GetCpu();
    bool SetConfig(std::uint32_t option, std::uint32_t value);
    std::uint32_t GetConfig(std::uint32_t option);
    bool SetVolume(std::uint32_t volume);
    int GetVolume();

    SoundHandle SampleLoad(bool inMemory, const void* data, std::uint64_t offset, std::uint32_t length,
                           std::uint32_t maxChannels, std::uint32_t flags);
    bool SampleFree(SoundHandle sample);
    bool SampleStop(SoundHandle sample);
    bool SampleGetInfo(SoundHandle sample, SoundSampleInfo* info);
    bool SampleSetInfo(SoundHandle sample, const SoundSampleInfo* info);
    SoundHandle SampleGetChannel(SoundHandle sample, bool onlyNew);

    bool ChannelPlay(SoundHandle channel, bool restart);
    bool ChannelStop(SoundHandle channel);
    bool ChannelPause(SoundHandle channel);
    std::uint32_t ChannelIsActive(SoundHandle channel);
    bool ChannelGetInfo(SoundHandle channel, SoundChannelInfo* info);
    bool ChannelSetFlags(SoundHandle channel, std::uint32_t flags);
    bool ChannelSetPosition(SoundHandle channel, std::uint64_t bytes);
    std::uint64_t ChannelGetPosition(SoundHandle channel);
    double ChannelBytes2Seconds(SoundHandle channel, std::uint64_t bytes);
    bool ChannelSetAttributes(SoundHandle channel, int frequency, int volume, int pan);
    bool ChannelGetAttributes(SoundHandle channel, std::uint32_t* frequency, std::uint32_t* volume, int* pan);
    bool ChannelSlideAttributes(SoundHandle channel, int frequency, int volume, int pan, std::uint32_t milliseconds);
    bool ChannelSet3DAttributes(SoundHandle channel, int mode, float minDistance, float maxDistance, int insideAngle,
                                int outsideAngle, int outsideVolume);
    bool ChannelSet3DPosition(SoundHandle channel, const SoundVector* position, const SoundVector* orientation,
                              const SoundVector* velocity);
    bool Set3DFactors(float distance, float rolloff, float doppler);
    bool Get3DFactors(float* distance, float* rolloff, float* doppler);
    bool Set3DPosition(const SoundVector* position, const SoundVector* velocity, const SoundVector* front,
                       const SoundVector* top);
    void Apply3D();

    // Playing channels the mixer takes at once.
    static constexpr int MaxPlaying = 256;

private:
    enum class Device
    {
        None,
        Sdl,
        Wave,
    };

    struct Sample
    {
        std::vector<float> data;
        std::size_t frames = 0;
        SoundSampleInfo info;
        std::uint32_t inUse = 0;
    };

    // An attribute moving in a straight line to its target.
    struct Slide
    {
        bool active = false;
        float start = 0.0f;
        float target = 0.0f;
        std::uint32_t total = 0;
        std::uint32_t done = 0;
    };

    struct Voice
    {
        SoundHandle sample = 0;
        double position = 0.0;
        float frequency = 0.0f;
        float volume = 1.0f;
        float pan = 0.0f;
        std::uint32_t flags = 0;
        std::uint32_t state = SoundStopped;
        Slide frequencySlide;
        Slide volumeSlide;
        Slide panSlide;
        SoundPlacement::Emitter emitter;
        SoundPlacement placed;
    };

    SoundMixer() = default;

    bool Fail(int code);
    bool Succeed();
    Voice* FindVoice(SoundHandle channel);
    // The channel after the clock has been caught up with; null (and the
    // Handle error) when there is none.
    Voice* Reach(SoundHandle channel);
    Sample* FindSample(SoundHandle sample);
    void DropVoice(std::map<SoundHandle, Voice>::iterator voice);
    int PlayingCount() const;
    void StartSlide(Slide& slide, float current, float target, std::uint32_t milliseconds);
    // Mixes frames of 16-bit stereo into out.
    void Mix(short* out, int frames);
    void MixVoice(Voice& voice, const Sample& sample, float* out, int frames, bool& ended);
    // The clocked devices render what the clock has run up since last time.
    void CatchUp();
    void ResetClock();
    static void SdlCallback(void* user, unsigned char* stream, int length);

    std::recursive_mutex lock;
    bool initialized = false;
    bool running = false;
    bool with3d = false;
    Device device = Device::None;
    bool clocked = false;
    int rate = 44100;
    std::uint32_t sdlDevice = 0;
    std::string outputName;
    WaveFileWriter wave;
    std::chrono::steady_clock::time_point clockBase;
    std::uint64_t clockFrames = 0;

    std::uint32_t sampleVolume = 100;
    std::uint32_t masterVolume = 100;
    SoundHandle nextHandle = 1;
    std::map<SoundHandle, Sample> samples;
    std::map<SoundHandle, Voice> voices;
    SoundPlacement::Listener listener;
    std::vector<float> accumulator;
    std::vector<short> outputBlock;

    // Mixing time against the sound time it made.
    double mixSeconds = 0.0;
    std::uint64_t mixFrames = 0;
    float cpu = 0.0f;

    static std::string wavePath;
    static bool waveOnDemand;
};

} // namespace Fm3
