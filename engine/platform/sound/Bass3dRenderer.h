#pragma once

#include "engine/services/sound/SoundRenderer.h"

#include <cstdint>

namespace Fm3
{

class LogCategory;

// The sound back end on the sound library (compat/sound), which places the
// 3-D channels itself: samples of 3-D sources are made mono with 3-D
// support, channel and listener positions go to the library and take effect
// at Apply3D. Device operations do nothing unless the renderer is
// initialised and enabled, apart from those that say otherwise.
//
// The stereo back end derives from it and shares all but its own
// operations; the log lines carry the back end's name as their prefix.
class Bass3dRenderer : public SoundRenderer
{
public:
    explicit Bass3dRenderer(SoundLoaderFactory* loaderFactory = nullptr);
    // Stops every playback channel, frees every sample and lets the library
    // go; the bindings themselves go with the base part.
    ~Bass3dRenderer() override;

    // 44,100 Hz with 3-D support. Device 0 is the silent device: the
    // renderer opens it but stays disabled. The output is started in every
    // case; true when the library was opened.
    bool Init(int device) override;
    int GetDeviceCount() override;
    String GetDeviceDescription(int device) override;
    float GetCpuUsage() override;
    void SetSampleVolume(float volume) override;
    void SetMasterVolume(float volume) override;

    bool IsSourceAllocated(SourceBinding* binding) override;
    bool IsChannelReserved(ChannelBinding* binding) override;
    void DeAllocate(SourceBinding* binding) override;
    void ChannelFree(ChannelBinding* binding) override;
    bool ChannelReserve(ChannelBinding* binding) override;
    void SourceSetParams(SourceBinding* binding, float& volume, float& pan, float& frequency) override;
    void SourceSet3dParams(SourceBinding* binding, float& minDistance, float& maxDistance, float& innerAngle,
                           float& outerAngle, float& outerVolume, bool& muteBeyondMax) override;
    int GetSampleLength(SourceBinding* binding) override;
    void LoadSampleFromMemory(SourceBinding* binding, const char* data, int length) override;
    void ChannelSetAttributes(ChannelBinding* binding, float& volume, float& pan, float& frequency) override;
    void ChannelSet3dParams(ChannelBinding* binding, float& minDistance, float& maxDistance, float& innerAngle,
                            float& outerAngle, float& outerVolume, bool& muteBeyondMax) override;
    void ChannelSet3dPosition(ChannelBinding* binding, Vector3f& position, Matrix3f& orientation,
                              Vector3f& velocity) override;
    void ChannelSlideFrequency(ChannelBinding* binding, int& from, int& to, float& seconds) override;
    void ChannelSlideVolume(ChannelBinding* binding, float& from, float& to, float& seconds) override;
    void ChannelSlidePan(ChannelBinding* binding, float& from, float& to, float& seconds) override;
    bool ChannelPlay(ChannelBinding* binding, bool loop, bool restart) override;
    void ChannelPause(ChannelBinding* binding) override;
    bool ChannelIsActive(ChannelBinding* binding) override;
    bool ChannelIsPlaying(ChannelBinding* binding) override;
    void ChannelSetPosition(ChannelBinding* binding, int bytes) override;
    float GetChannelSeconds(ChannelBinding* binding) override;
    void SetListener3dPosition(Listener* listener, Vector3f& position, Matrix3f& orientation,
                               Vector3f& velocity) override;
    void SetListener3dFactors(Listener* listener, float& distance, float& rolloff, float& doppler) override;
    void Apply3D() override;
    void Free() override;
    void Start() override;
    void Stop() override;
    void Pause() override;

protected:
    // prefix: the back end's name and "::", which begins its log lines;
    // lines: the category of its device report and its error lines.
    Bass3dRenderer(SoundLoaderFactory* loaderFactory, const char* prefix, const LogCategory& lines);

    // Opens the library and sets initialized and enabled; writes the device
    // report and the success line, or the failure lines.
    bool OpenDevice(int device, std::uint32_t frequency, std::uint32_t flags);
    // The library's flags for the sample of this source.
    virtual std::uint32_t SampleFlags(SourceBinding* binding);
    // The line written when the library has no channel for a reservation.
    virtual void ReportNoPlaybackChannel();
    // What the destructors share: every playback channel stopped, every
    // sample freed, the library let go.
    void ReleaseDevice();
    // A line that begins with the prefix.
    void Line(const LogCategory& category, int level, const char* format, ...) __attribute__((format(printf, 4, 5)));

    const char* prefix;
    const LogCategory& lineCategory;
    // Off in the stereo back end, which frees its samples without a line.
    bool logSampleFreed = true;

private:
    // A new playback channel of the sample, never one that plays already;
    // 0 with the error lines.
    std::uint32_t SourceGetChannel(SourceBinding* binding);
    void ReportDevice();
};

} // namespace Fm3
