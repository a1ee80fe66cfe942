#pragma once

#include "engine/foundation/core/HashTable.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/services/sound/ChannelBinding.h"
#include "engine/services/sound/Listener.h"
#include "engine/services/sound/SourceBinding.h"

#include <cstdint>

namespace Fm3
{

class Channel;
class SoundLoaderFactory;
class Source;
class SystemConfig;

// The sound back end. The sound scene objects never talk to the device: game
// code writes a channel's request, slides and 3-D data, and the renderer
// carries them out once per frame in Update and writes the channel's state
// back. It keeps which sources and channels are bound, which samples are
// loaded and which channels hold a device playback channel.
//
// The device operations are the back end's; here they do nothing (or answer
// false or 0), apart from the bookkeeping parts the back ends build on.
// Operations that touch the device are meant to do nothing unless the
// renderer is initialised and enabled.
//
// The system creates the renderer from the system configuration (option
// "sound": none or one of the back ends) at the start of its run, owns it and
// deletes it; the application updates it once per frame. The platform layer
// registers the creator from a static initialiser; with none registered the
// game runs without sound.
class SoundRenderer
{
public:
    // Takes the loader factory (null: samples are never loaded) and deletes
    // it with itself.
    explicit SoundRenderer(SoundLoaderFactory* loaderFactory = nullptr);
    // Unbinds every channel still bound, then every source, and lets the
    // listener go.
    virtual ~SoundRenderer();

    SoundRenderer(const SoundRenderer&) = delete;
    SoundRenderer& operator=(const SoundRenderer&) = delete;

    // Opens the device; true when it could be initialised.
    virtual bool Init(int device);
    virtual int GetDeviceCount();
    virtual String GetDeviceDescription(int device);
    virtual float GetCpuUsage();
    // Volume of all samples, 0..1.
    virtual void SetSampleVolume(float volume);
    // Output volume, 0..1.
    virtual void SetMasterVolume(float volume);

    // Enters the channel, which has a source, and binds its source. Bound
    // again, the channel lets go of the playback channel it held first.
    virtual void BindChannel(Channel* channel);
    // Enters the source; nothing is loaded before the next update.
    virtual void BindSource(Source* source);
    virtual void UnbindChannel(Channel* channel);
    // Also stops the source's channels and leaves them without a source.
    virtual void UnbindSource(Source* source);

    // The sample is loaded and no load is pending.
    virtual bool IsSourceAllocated(SourceBinding* binding);
    // The binding holds a playback channel.
    virtual bool IsChannelReserved(ChannelBinding* binding);
    virtual void DeAllocate(SourceBinding* binding);
    // Gives back the playback channel the binding holds, if any: the source
    // and the renderer count one fewer. Back ends stop it on the device and
    // then call this part.
    virtual void ChannelFree(ChannelBinding* binding);
    // Starts the load of the source's sample; true once it is loaded.
    virtual bool Allocate(SourceBinding* binding);
    // Counts a playback channel against the source's limit; false with an
    // error line when the source has as many as it may.
    virtual bool ChannelReserve(ChannelBinding* binding);
    virtual void SourceSetParams(SourceBinding* binding, float& volume, float& pan, float& frequency);
    virtual void SourceSet3dParams(SourceBinding* binding, float& minDistance, float& maxDistance, float& innerAngle,
                                   float& outerAngle, float& outerVolume, bool& muteBeyondMax);
    virtual void SourceSetChannelLimit(SourceBinding* binding, int& limit);
    // The source has a device sample.
    virtual bool IsSourceValid(SourceBinding* binding);
    // Bytes; 0 without a sample.
    virtual int GetSampleLength(SourceBinding* binding);
    // Makes the device sample from a file image in memory: the binding's
    // sample handle, 0 when the device refuses the data.
    virtual void LoadSampleFromMemory(SourceBinding* binding, const char* data, int length);
    virtual void OpenStream(SourceBinding* binding, int first, int second);
    // Sets what is in range and leaves the rest.
    virtual void ChannelSetAttributes(ChannelBinding* binding, float& volume, float& pan, float& frequency);
    virtual void ChannelSet3dParams(ChannelBinding* binding, float& minDistance, float& maxDistance,
                                    float& innerAngle, float& outerAngle, float& outerVolume, bool& muteBeyondMax);
    virtual void ChannelSet3dPosition(ChannelBinding* binding, Vector3f& position, Matrix3f& orientation,
                                      Vector3f& velocity);
    virtual void ChannelSlideFrequency(ChannelBinding* binding, int& from, int& to, float& seconds);
    // A negative from slides from the current volume.
    virtual void ChannelSlideVolume(ChannelBinding* binding, float& from, float& to, float& seconds);
    virtual void ChannelSlidePan(ChannelBinding* binding, float& from, float& to, float& seconds);
    // Reserves a playback channel when none is held and starts it.
    virtual bool ChannelPlay(ChannelBinding* binding, bool loop, bool restart);
    virtual void ChannelStop(ChannelBinding* binding);
    virtual void ChannelPause(ChannelBinding* binding);
    // The channel is playing and so is its playback channel on the device.
    virtual bool ChannelIsActive(ChannelBinding* binding);
    // The device's playback channel is in any state but stopped.
    virtual bool ChannelIsPlaying(ChannelBinding* binding);
    virtual void ChannelSetPosition(ChannelBinding* binding, int bytes);
    virtual int GetChannelLength(ChannelBinding* binding);
    virtual float GetChannelSeconds(ChannelBinding* binding);
    // The software 3-D step of a back end without device 3-D sound.
    virtual void Update3dEmulation(ChannelBinding* binding);
    virtual void SetListener3dPosition(Listener* listener, Vector3f& position, Matrix3f& orientation,
                                       Vector3f& velocity);
    virtual void SetListener3dFactors(Listener* listener, float& distance, float& rolloff, float& doppler);
    // Commits the 3-D changes of a tick.
    virtual void Apply3D();
    virtual void Free();
    virtual void Start();
    virtual void Stop();
    virtual void Pause();

    // Once per frame with the application's running time in seconds: loads
    // what bound sources need and sends their defaults, then carries out the
    // channels' requests and timeouts; at the ticks (every 0.2 s) and right
    // after a start it also notices finished channels and sends slides and
    // 3-D data. Nothing while the renderer is not initialised and enabled.
    // Virtual for the frame tests' doubles only.
    virtual void Update(double time);

    using Creator = SoundRenderer* (*)(SystemConfig* config);

    static void RegisterCreator(Creator creator) { creatorFunction = creator; }
    // The back end the configuration asks for, or null.
    static SoundRenderer* Create(SystemConfig* config)
    {
        return creatorFunction ? creatorFunction(config) : nullptr;
    }

    // Seconds between ticks: the single-precision 0.2, widened.
    double GetUpdateInterval() const { return updateInterval; }
    // Time of the last tick; 0 until the first.
    double GetLastTick() const { return lastTick; }

    bool IsInitialized() const { return initialized; }
    bool IsEnabled() const { return enabled; }
    SourceBinding* FindSourceBinding(Source* source);
    ChannelBinding* FindChannelBinding(Channel* channel);
    SoundLoaderFactory* GetLoaderFactory() const { return loaderFactory; }

    int GetBoundSources() const { return boundSources; }
    int GetBoundChannels() const { return boundChannels; }
    int GetAllocatedSamples() const { return allocatedSamples; }
    int GetReservedChannels() const { return reservedChannels; }
    int GetPlaybackChannels() const { return playbackChannels; }
    int GetPlaybackChannels3d() const { return playbackChannels3d; }

    // The 3-D listener; null until a caller installs one.
    Pointer<Listener> listener;

protected:
    // The records of a new binding; a back end with fields of its own makes
    // its own kind.
    virtual SourceBinding* CreateSourceBinding();
    virtual ChannelBinding* CreateChannelBinding();

    // True when an update at this time is a tick: only then are finished
    // channels noticed and attributes and 3-D data sent to the device.
    bool IsTick(double time) const { return time >= lastTick + updateInterval; }
    // Moves the last tick after an update: one interval on at a tick, and
    // never more than one interval behind the time, so the ticks stay on
    // their grid without piling up after a long frame.
    void AdvanceTicks(double time);

    // The device may be used.
    bool IsReady() const { return initialized && enabled; }

    HashTable<Channel*, ChannelBinding*> channelTable;
    HashTable<Source*, SourceBinding*> sourceTable;
    SoundLoaderFactory* loaderFactory;
    bool initialized;
    bool enabled;
    int playbackChannels;
    int playbackChannels3d;
    int boundSources;
    int boundChannels;
    int allocatedSamples;
    int reservedChannels;
    int freeSampleSlots;
    int free3dSlots;
    int hardwareMemory;
    // Never advanced here; the stereo back end stamps its slides with it.
    double slideClock;

private:
    void UpdateSources();
    void UpdateChannels(double time);
    // One channel of the channel pass; true when it started.
    bool UpdateChannel(ChannelBinding* binding, double time, bool tick);

    double updateInterval;
    double lastTick;

    static inline Creator creatorFunction = nullptr;
};

} // namespace Fm3
