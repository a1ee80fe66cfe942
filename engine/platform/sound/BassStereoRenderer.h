#pragma once

#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/platform/sound/Bass3dRenderer.h"

namespace Fm3
{

// The sound back end without 3-D in the library: every sample plays as a
// plain stereo or mono sample at 22,050 Hz. Sample and channel 3-D data,
// channel positions, the listener and the volume and frequency slides are
// kept instead of sent, for the software step Update3dEmulation, which turns
// distance into volume and direction into pan.
//
// The update keeps the slide clock at the update's time and runs that step
// for every channel holding a playback channel wherever the 3-D changes are
// committed: at the ticks and after a start. Everything else is the 3-D back
// end's, with this back end's name in the log lines.
class BassStereoRenderer : public Bass3dRenderer
{
public:
    explicit BassStereoRenderer(SoundLoaderFactory* loaderFactory = nullptr);
    ~BassStereoRenderer() override;

    // 22,050 Hz without 3-D; the output is not started. Pan and doppler
    // emulation are on afterwards, whether or not the library opened.
    bool Init(int device) override;
    bool IsSourceAllocated(SourceBinding* binding) override;
    void SourceSetParams(SourceBinding* binding, float& volume, float& pan, float& frequency) override;
    void SourceSet3dParams(SourceBinding* binding, float& minDistance, float& maxDistance, float& innerAngle,
                           float& outerAngle, float& outerVolume, bool& muteBeyondMax) override;
    void ChannelSet3dParams(ChannelBinding* binding, float& minDistance, float& maxDistance, float& innerAngle,
                            float& outerAngle, float& outerVolume, bool& muteBeyondMax) override;
    void ChannelSet3dPosition(ChannelBinding* binding, Vector3f& position, Matrix3f& orientation,
                              Vector3f& velocity) override;
    void ChannelSlideFrequency(ChannelBinding* binding, int& from, int& to, float& seconds) override;
    void ChannelSlideVolume(ChannelBinding* binding, float& from, float& to, float& seconds) override;
    void ChannelSlidePan(ChannelBinding* binding, float& from, float& to, float& seconds) override;
    bool ChannelPlay(ChannelBinding* binding, bool loop, bool restart) override;
    // Volume from the distance and the volume slide, pan from the direction
    // (placed channels only), frequency from the frequency slide, sent as one
    // 100 ms slide towards where the slides stand at the next tick; right
    // after a start they are set at once. Nothing beyond the maximum
    // distance, except for a channel just started, which is heard as at the
    // maximum distance. Marks are left as they are.
    void Update3dEmulation(ChannelBinding* binding) override;
    void SetListener3dPosition(Listener* listener, Vector3f& position, Matrix3f& orientation,
                               Vector3f& velocity) override;
    void SetListener3dFactors(Listener* listener, float& distance, float& rolloff, float& doppler) override;
    // Runs the software 3-D step for every channel holding a playback
    // channel.
    void Apply3D() override;
    // The slide clock follows the update's time.
    void Update(double time) override;

    bool IsListenerChanged() const { return listenerChanged; }
    bool IsPanEmulated() const { return panEmulation; }
    bool IsDopplerEmulated() const { return dopplerEmulation; }
    float GetDistanceFactor() const { return distanceFactor; }
    float GetRolloffFactor() const { return rolloffFactor; }
    float GetDopplerFactor() const { return dopplerFactor; }

protected:
    SourceBinding* CreateSourceBinding() override;
    ChannelBinding* CreateChannelBinding() override;
    std::uint32_t SampleFlags(SourceBinding* binding) override;
    void ReportNoPlaybackChannel() override;

private:
    // Where the recorded volume slide stands at that time; before any slide,
    // the channel's own volume.
    static double VolumeAt(const ChannelBinding& binding, double time);
    // Where the recorded frequency slide stands at that time; the sample's
    // own (unchanged) while none is recorded or one of its ends is the
    // sample's own.
    static int FrequencyAt(const ChannelBinding& binding, double time);

    Vector3f listenerPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f listenerVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    Matrix3f listenerOrientation;
    bool listenerChanged = false;
    float distanceFactor = 1.0f;
    float rolloffFactor = 1.0f;
    float dopplerFactor = 1.0f;
    bool panEmulation = false;
    bool dopplerEmulation = false;
};

} // namespace Fm3
