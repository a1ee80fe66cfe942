#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/SceneObject.h"

namespace Fm3
{

class Group;
class SoundRenderer;
class Source;

// One playback of a sound: what game code asks of it and what the sound
// renderer last did with it. Game code steers a channel only by writing its
// request and slide fields; the renderer carries them out at its next
// update, clears the request and pending marks and keeps the state.
class Channel : public SceneObject
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    enum Request
    {
        RequestNone = 0,
        RequestPlay = 1,
        // Play from a random position in the sample.
        RequestPlayRandom = 2,
        RequestPause = 3,
        RequestStop = 4
    };

    enum State
    {
        StatePlaying = 1,
        StatePaused = 3,
        StateStopped = 4
    };

    // A change of volume over a time: from a negative value the slide starts
    // at the current volume; 0 seconds sets the target at once.
    struct VolumeSlide
    {
        double seconds = 0.0;
        double from = -1.0;
        double to = 1.0;
        bool pending = false;
    };

    // A change of frequency (Hz), applied when the target differs from the
    // current frequency.
    struct FrequencySlide
    {
        double seconds = 0.0;
        int from = -1;
        int to = -1;
        bool pending = false;
    };

    explicit Channel(Source* source = nullptr);
    // Leaves its renderer and its group's list.
    ~Channel() override;

    bool IsPlaying() const { return state == StatePlaying; }
    bool IsPaused() const { return state == StatePaused; }

    // Sets the volume slide and marks it pending; seconds 0 sets the volume
    // at the next update.
    void SlideVolume(double target, double seconds)
    {
        volumeSlide.from = -1.0;
        volumeSlide.to = target;
        volumeSlide.seconds = seconds;
        volumeSlide.pending = true;
    }
    // Sets the frequency slide from the current frequency and marks it
    // pending.
    void SlideFrequency(int target, double seconds)
    {
        frequencySlide.from = currentFrequency;
        frequencySlide.to = target;
        frequencySlide.seconds = seconds;
        frequencySlide.pending = true;
    }

    Group* GetGroup() const { return group; }
    // Called by Group::AddChannel.
    void SetGroup(Group* newGroup);

    Source* GetSource() const;
    // A bound channel is bound again by the caller for the new source to
    // take effect.
    void SetSource(Source* newSource);

    SoundRenderer* GetRenderer() const { return renderer; }
    // Set by the renderer when it binds or unbinds the channel.
    void SetRenderer(SoundRenderer* newRenderer) { renderer = newRenderer; }

    // Keeps the time since the previous call, from the second call on.
    void SetTime(double time);
    double GetElapsed() const { return elapsed; }

    // Stream form after the scene-object part: links to the source and the
    // group (null for none), bytes own parameters, floats current volume,
    // byte loop, int32 current frequency (18 bytes). Without parameters of
    // its own the channel takes the source's volume when linked. The source
    // and the group are registered with it; the group goes to a stream of
    // its own name.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

    // The volume last sent, 0..1.
    float currentVolume;
    // Hz; -1 is the sample's own frequency.
    int currentFrequency;
    bool loop;
    // Seconds until the renderer stops the channel; -1 never. Every start
    // sets it to -1, so a stop-after time is given after the play request.
    double timeout;
    // Written by the renderer only.
    int state;
    // Cleared by the renderer once carried out.
    int request;
    VolumeSlide volumeSlide;
    FrequencySlide frequencySlide;
    // False: the volume (and the 3-D parameters of a placed channel) come
    // from the source when the channel is linked.
    bool ownParameters;
    // The renderer unbinds the channel when it finds it finished.
    bool releaseWhenFinished;

private:
    Pointer<Source> source;
    Pointer<Group> group;
    bool hasGroupLink;
    double previousTime;
    double elapsed;
    SoundRenderer* renderer;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Channel)
