/*
 * Stands in for a sound device: the channels handed to Add are walked at each update, their state
 * is changed on the spot and the journal collects the text that tests compare. Times passed to
 * Update are absolute, and lastTime turns them into the elapsed time by which stop-after times run
 * down. No slide takes time here, so one update brings a playing channel to its target.
 */
#pragma once

// Test support: a sound renderer that carries out the requests and slides of
// the channels given to it, but only when the test calls its update, and
// writes a line for each thing it does.

#include "engine/foundation/core/String.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/services/sound/Channel.h"
#include "engine/services/sound/Channel3d.h"
#include "engine/services/sound/SoundRenderer.h"

#include <cstdio>
#include <string>
#include <vector>

namespace SoundTesting
{

class RecordingSoundRenderer : public Fm3::SoundRenderer
{
public:
    std::vector<std::string> journal;

    // Channels are updated and journaled in the order added. One added twice is handled twice per
    // update.
    void Add(Fm3::Channel* channel) { channels.emplace_back(channel); }

    // The sound update: requests first, then the stop-after time, then the
    // slides of playing channels.
    void Update(double time) override
    {
        for (const Fm3::Pointer<Fm3::Channel>& channel : channels)
            UpdateChannel(*channel, time);
        // Set after the loop so that all channels of one update see the same elapsed time.
        lastTime = time;
    }

private:
    // Formats that name fewer than three numbers ignore the rest. A line longer than 255
    // characters is cut.
    void Write(const char* format, const std::string& name, double a = 0.0, double b = 0.0, double c = 0.0)
    {
        char line[256];
        std::snprintf(line, sizeof(line), format, name.c_str(), a, b, c);
        journal.emplace_back(line);
    }

    void UpdateChannel(Fm3::Channel& channel, double time)
    {
        using Fm3::Channel;
        const std::string name = channel.GetName().GetText();
        switch (channel.request)
        {
            case Channel::RequestPlayRandom:
            case Channel::RequestPlay:
                // Looks at the paused state before it is overwritten below, which is what tells a
                // resume from a fresh play.
                Write(channel.request == Channel::RequestPlayRandom
                          ? "restart %s"
                          : (channel.IsPaused() ? "resume %s" : "play %s"),
                      name);
                // A start drops any earlier stop-after time, since only values above zero are
                // counted down.
                channel.timeout = -1.0;
                channel.state = Channel::StatePlaying;
                break;
            case Channel::RequestPause:
                Write("pause %s", name);
                channel.state = Channel::StatePaused;
                break;
            case Channel::RequestStop:
                Write("stop %s", name);
                channel.state = Channel::StateStopped;
                break;
            default:
                break;
        }
        // Cleared so that a request is carried out once and not again at the next update.
        channel.request = Channel::RequestNone;
        if (channel.timeout > 0.0)
        {
            // With 0.5 seconds set, updates at 0.3 and 0.6 leave 0.2 and then -0.1, so the second
            // one stops the channel. The value is then no longer above zero and cannot stop it
            // twice.
            channel.timeout -= time - lastTime;
            if (channel.timeout <= 0.0)
            {
                Write("stop (timeout) %s", name);
                channel.state = Channel::StateStopped;
            }
        }
        // Slides of a paused or stopped channel stay as they are until it plays.
        if (!channel.IsPlaying())
            return;
        if (channel.volumeSlide.pending)
        {
            Write("volume %s from %g to %g over %g", name, channel.volumeSlide.from, channel.volumeSlide.to,
                  channel.volumeSlide.seconds);
            channel.currentVolume = static_cast<float>(channel.volumeSlide.to);
            channel.volumeSlide.pending = false;
        }
        // Goes by the values and not by the pending flag: a slide to the frequency already held
        // writes nothing.
        if (channel.currentFrequency != channel.frequencySlide.to)
        {
            Write("frequency %s from %g to %g over %g", name, channel.frequencySlide.from,
                  channel.frequencySlide.to, channel.frequencySlide.seconds);
            channel.currentFrequency = channel.frequencySlide.to;
            channel.frequencySlide.pending = false;
        }
        // Written at every update while the channel plays, even if the velocity has not changed.
        // The kind check makes the cast below valid.
        if (channel.IsKindOf(Fm3::Channel3d::ClassType()))
        {
            const Fm3::Vector3f& v = static_cast<Fm3::Channel3d&>(channel).velocity;
            Write("velocity %s %g %g %g", name, v.x, v.y, v.z);
        }
    }

    std::vector<Fm3::Pointer<Fm3::Channel>> channels;
    double lastTime = 0.0;
};

// A channel named for the journal.
template <typename ChannelType = Fm3::Channel>
Fm3::Pointer<ChannelType> MakeChannel(const char* name)
{
    Fm3::Pointer<ChannelType> channel(new ChannelType());
    channel->SetName(Fm3::String(name));
    return channel;
}

} // namespace SoundTesting
