#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/SceneObject.h"

namespace Fm3
{

class Group;

// One playback of a sound: what game code asks of it and what the sound
// renderer last did with it. Game code steers a channel only by writing its
// request and slide fields; the renderer carries them out at its next
// update, clears the request and pending marks and keeps the state.
class Channel : public SceneObject
{
    FM3_DECLARE_TYPE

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

    Channel();
    // Leaves its group's list.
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

private:
    Pointer<Group> group;
};

} // namespace Fm3
