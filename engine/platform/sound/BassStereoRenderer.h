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
// The update never calls that step and the slide clock stays at 0, so with
// this back end only pans, the attributes a channel starts with and the
// sample defaults are heard; the step is there for a caller that runs it.
// Everything else is the 3-D back end's, with this back end's name in the
// log lines.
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
    // Volume from the distance (and a volume slide in progress), pan from the
    // direction, sent as one 100 ms slide; nothing beyond the maximum
    // distance. Marks are left as they are.
    void Update3dEmulation(ChannelBinding* binding) override;
    void SetListener3dPosition(Listener* listener, Vector3f& position, Matrix3f& orientation,
                               Vector3f& velocity) override;
    void SetListener3dFactors(Listener* listener, float& distance, float& rolloff, float& doppler) override;
    void Apply3D() override;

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
