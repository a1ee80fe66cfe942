/*
 * Stands in for the sound hardware by keeping each sample's and playback's state in the renderer's
 * own bindings. A handle of 0 in a binding means that the device holds nothing for it. ChannelPlay
 * reserves a playback through ChannelReserve and notes its start time; ChannelIsPlaying later
 * works out from that time, the byte position and the clock whether the sound has ended, so no
 * timer or thread is needed. ChannelFree and DeAllocate give things back and keep the renderer's
 * counters in step.
 */
#pragma once

// Test support: a sound back end that plays on a pretend device. It writes a
// journal line for each device operation and answers as the test scripts it:
// whether Init succeeds, whether the device takes sample data, whether plays
// fail, how many playback channels the device has. Samples last their length
// in bytes divided by the bytes per second; the device clock is the time of
// the last Step.

#include "engine/foundation/core/String.h"
#include "engine/services/sound/Channel.h"
#include "engine/services/sound/ChannelBinding.h"
#include "engine/services/sound/SoundRenderer.h"
#include "engine/services/sound/Source.h"
#include "engine/services/sound/SourceBinding.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace SoundTesting
{

class RecordingSoundBackEnd : public Fm3::SoundRenderer
{
public:
    // The length stays after the sample is freed, but GetSampleLength answers 0 once the handle is
    // 0.
    struct Sample : Fm3::SourceBinding
    {
        int length = 0;
    };

    struct Playback : Fm3::ChannelBinding
    {
        // Clock time at which the sound started, moved forward on resume by the length of the
        // pause.
        double started = 0.0;
        // Has a meaning only while paused is set.
        double pausedAt = 0.0;
        bool paused = false;
        bool looping = false;
        bool running = false;
        // Byte offset in the sample from which the time left to play is counted.
        int position = 0;
    };

    explicit RecordingSoundBackEnd(Fm3::SoundLoaderFactory* factory = nullptr) : Fm3::SoundRenderer(factory) {}

    // Stops and frees what the device still holds, as a back end does.
    ~RecordingSoundBackEnd() override
    {
        // The journal goes away with this object, so lines for the frees below could not be read
        // by anyone.
        recording = false;
        Fm3::Channel* channel = nullptr;
        // Done in this destructor because virtual calls from the base destructor would no longer
        // reach the overrides here. Channels are freed before the samples they play.
        for (Fm3::ChannelBinding** b = channelTable.GetFirst(&channel); b; b = channelTable.GetNext(&channel))
            ChannelFree(*b);
        Fm3::Source* source = nullptr;
        for (Fm3::SourceBinding** b = sourceTable.GetFirst(&source); b; b = sourceTable.GetNext(&source))
            DeAllocate(*b);
    }

    // --- Script ---
    bool initSucceeds = true;
    // A refused sample keeps handle 0, so a channel of that source cannot be reserved later
    // either.
    bool rejectSamples = false;
    // The playback channel is still reserved before the play fails.
    bool playFails = false;
    // Playback channels the device can give at once.
    int deviceChannels = 1000;
    // At 1000, a sample of 500 bytes lasts half a second.
    int bytesPerSecond = 1000;
    // Off: no journal lines (the benchmark's steady state).
    bool recording = true;

    // --- Record ---
    std::vector<std::string> journal;
    // Counts the refused loads as well.
    int sampleLoads = 0;
    // The first bytes of the last data handed over.
    std::string lastHead;
    // Counts on while recording is off.
    int applyCount = 0;
    double now = 0.0;

    // Sets the device clock and runs the renderer's update.
    void Step(double time)
    {
        // Set before the update, so that whatever asks ChannelIsPlaying during it sees the new
        // time.
        now = time;
        Update(time);
    }

    // Lines of the journal that start with the prefix.
    int Count(const std::string& prefix) const
    {
        int n = 0;
        // Compares the start of the line and not whole words: "play" also counts the "play failed"
        // lines, and "free" counts both channels and samples.
        for (const std::string& line : journal)
            n += line.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        return n;
    }

    // The cast holds because CreateChannelBinding makes nothing but Playback objects; a null
    // binding stays null.
    Playback* PlaybackOf(Fm3::Channel* channel) { return static_cast<Playback*>(FindChannelBinding(channel)); }
    Sample* SampleOf(Fm3::Source* source) { return static_cast<Sample*>(FindSourceBinding(source)); }

    bool Init(int device) override
    {
        // The two flags are independent: device 0 turns the sound off, yet Init still returns what
        // the script says.
        initialized = initSucceeds;
        enabled = device != 0;
        Write("init %d", device);
        return initialized;
    }

    bool IsSourceAllocated(Fm3::SourceBinding* binding) override
    {
        // Needs both a sample on the device and the base renderer's own consent.
        return binding && binding->sampleHandle != 0 && Fm3::SoundRenderer::IsSourceAllocated(binding);
    }

    bool IsChannelReserved(Fm3::ChannelBinding* binding) override { return binding && binding->playbackHandle != 0; }

    void DeAllocate(Fm3::SourceBinding* binding) override
    {
        // Makes a second call harmless: no journal line and no second count.
        if (!binding || binding->sampleHandle == 0)
            return;
        Write("free sample %s", NameOf(binding->source));
        // Asked before the handle is cleared. Afterwards the answer would always be false and the
        // count would never go down.
        if (IsSourceAllocated(binding))
            --allocatedSamples;
        binding->sampleHandle = 0;
    }

    void ChannelFree(Fm3::ChannelBinding* binding) override
    {
        // A channel without a playback is passed over, so the counters below cannot drop twice for
        // one reservation.
        if (!binding || binding->playbackHandle == 0)
            return;
        Write("free %s", NameOf(binding->channel));
        Playback* playback = static_cast<Playback*>(binding);
        playback->running = false;
        playback->paused = false;
        --playbackChannels;
        // Mirrors the count in ChannelReserve, so placed must not change while the channel is
        // reserved.
        if (binding->placed)
            --playbackChannels3d;
        Fm3::SoundRenderer::ChannelFree(binding);
    }

    bool ChannelReserve(Fm3::ChannelBinding* binding) override
    {
        // An existing reservation is kept with its position and counts.
        if (binding->playbackHandle != 0)
            return true;
        if (!Fm3::SoundRenderer::ChannelReserve(binding))
            return false;
        if (binding->sourceBinding->sampleHandle == 0 || playbackChannels >= deviceChannels)
        {
            // The base reservation has already counted this channel, so both counts are taken back
            // before failing. The handle is still 0, which is how ChannelPlay notices.
            --binding->sourceBinding->channelsInUse;
            --reservedChannels;
            Write("no channel for %s", NameOf(binding->channel));
            return false;
        }
        // Handles start at 1 because 0 means none.
        binding->playbackHandle = nextPlayback++;
        // A new reservation starts at the beginning, whatever the binding played before.
        static_cast<Playback*>(binding)->position = 0;
        ++playbackChannels;
        if (binding->placed)
            ++playbackChannels3d;
        return true;
    }

    void SourceSetParams(Fm3::SourceBinding* binding, float& volume, float& pan, float& frequency) override
    {
        // The values come by reference but are left unchanged here, as in the other setters below;
        // %g writes 0.5 as 0.5 and 1 as 1.
        Write("source params %s %g %g %g", NameOf(binding->source), volume, pan, frequency);
    }

    void SourceSet3dParams(Fm3::SourceBinding* binding, float& minDistance, float& maxDistance, float&, float&,
                           float&, bool&) override
    {
        Write("source 3d %s %g %g", NameOf(binding->source), minDistance, maxDistance);
    }

    void SourceSetChannelLimit(Fm3::SourceBinding* binding, int& limit) override
    {
        Write("source limit %s %d", NameOf(binding->source), limit);
    }

    int GetSampleLength(Fm3::SourceBinding* binding) override
    {
        return binding && binding->sampleHandle != 0 ? static_cast<Sample*>(binding)->length : 0;
    }

    void LoadSampleFromMemory(Fm3::SourceBinding* binding, const char* data, int length) override
    {
        ++sampleLoads;
        // Keeps up to four bytes, so a test can tell which data arrived; shorter data is taken
        // whole.
        lastHead.assign(data, static_cast<std::size_t>(length < 4 ? length : 4));
        // The suffix marks the sample of a 3d source.
        Write("load %s %d%s", NameOf(binding->source), length, binding->source->is3d ? " mono" : "");
        if (rejectSamples)
        {
            // Clears a handle from an earlier load too, so the source no longer counts as
            // allocated.
            binding->sampleHandle = 0;
            return;
        }
        binding->sampleHandle = nextSample++;
        static_cast<Sample*>(binding)->length = length;
    }

    void ChannelSetAttributes(Fm3::ChannelBinding* binding, float& volume, float& pan, float& frequency) override
    {
        Write("attributes %s %g %g %g", NameOf(binding->channel), volume, pan, frequency);
    }

    void ChannelSet3dParams(Fm3::ChannelBinding* binding, float& minDistance, float& maxDistance, float&, float&,
                            float&, bool&) override
    {
        Write("3d params %s %g %g", NameOf(binding->channel), minDistance, maxDistance);
    }

    void ChannelSet3dPosition(Fm3::ChannelBinding* binding, Fm3::Vector3f& position, Fm3::Matrix3f&,
                              Fm3::Vector3f&) override
    {
        Write("3d position %s %g %g %g", NameOf(binding->channel), position.x, position.y, position.z);
    }

    void ChannelSlideFrequency(Fm3::ChannelBinding* binding, int& from, int& to, float& seconds) override
    {
        Write("slide frequency %s %d %d %g", NameOf(binding->channel), from, to, seconds);
    }

    void ChannelSlideVolume(Fm3::ChannelBinding* binding, float& from, float& to, float& seconds) override
    {
        Write("slide volume %s %g %g %g", NameOf(binding->channel), from, to, seconds);
    }

    void ChannelSlidePan(Fm3::ChannelBinding* binding, float& from, float& to, float& seconds) override
    {
        Write("slide pan %s %g %g %g", NameOf(binding->channel), from, to, seconds);
    }

    bool ChannelPlay(Fm3::ChannelBinding* binding, bool loop, bool restart) override
    {
        // The result is not needed: a failed reservation leaves the handle at 0, which the next
        // line tests.
        ChannelReserve(binding);
        if (binding->playbackHandle == 0 || playFails)
        {
            Write("play failed %s", NameOf(binding->channel));
            return false;
        }
        Playback* playback = static_cast<Playback*>(binding);
        Write("play %s%s%s", NameOf(binding->channel), loop ? " loop" : "", restart ? " restart" : "");
        // Resuming moves the start by the time spent paused. Started at 1, paused at 3 and resumed
        // at 10 gives 1 + 7 = 8, so 2 seconds still count as played.
        if (playback->paused && !restart)
            playback->started += now - playback->pausedAt;
        else
        {
            // Only a restart of a playback already run goes back to the first byte; otherwise a
            // position set after the reservation is kept for this start.
            if (restart && playback->running)
                playback->position = 0;
            playback->started = now;
        }
        playback->paused = false;
        playback->running = true;
        playback->looping = loop;
        return true;
    }

    void ChannelPause(Fm3::ChannelBinding* binding) override
    {
        // Written even when there is nothing to pause, so the journal shows the request and not
        // its effect.
        Write("pause %s", NameOf(binding->channel));
        Playback* playback = static_cast<Playback*>(binding);
        // A second pause must not move pausedAt, or the time already spent paused would count as
        // played on resume.
        if (binding->playbackHandle != 0 && playback->running && !playback->paused)
        {
            playback->paused = true;
            playback->pausedAt = now;
        }
    }

    bool ChannelIsPlaying(Fm3::ChannelBinding* binding) override
    {
        Playback* playback = static_cast<Playback*>(binding);
        // running is not cleared when a sound ends by itself; the time comparison below tells
        // that.
        if (binding->playbackHandle == 0 || !playback->running)
            return false;
        // A loop has no end, and a paused sound still counts as playing. ChannelIsActive is the
        // one that leaves paused sounds out.
        if (playback->looping || playback->paused)
            return true;
        const int length = GetChannelLength(binding);
        // With 3000 bytes, position 1000 and 1000 bytes per second, 2 seconds are left. Started at
        // 5, the sound plays until just before 7 and has ended at exactly 7.
        const double seconds = static_cast<double>(length - playback->position) / bytesPerSecond;
        return now < playback->started + seconds;
    }

    bool ChannelIsActive(Fm3::ChannelBinding* binding) override
    {
        // The channel's own state must agree with the device, so a sound that has run out is not
        // active even if its channel still says playing.
        return binding->channel->IsPlaying() && ChannelIsPlaying(binding) &&
               !static_cast<Playback*>(binding)->paused;
    }

    void ChannelSetPosition(Fm3::ChannelBinding* binding, int bytes) override
    {
        Write("position %s %d", NameOf(binding->channel), bytes);
        // Without a playback the position is dropped, so it has to be set after the channel is
        // reserved.
        if (binding->playbackHandle != 0)
            static_cast<Playback*>(binding)->position = bytes;
    }

    void SetListener3dPosition(Fm3::Listener*, Fm3::Vector3f& position, Fm3::Matrix3f&, Fm3::Vector3f&) override
    {
        Write("listener position %g %g %g", position.x, position.y, position.z);
    }

    void SetListener3dFactors(Fm3::Listener*, float& distance, float& rolloff, float& doppler) override
    {
        Write("listener factors %g %g %g", distance, rolloff, doppler);
    }

    void Apply3D() override
    {
        // A plain counter next to the journal, for callers that switch the journal off.
        ++applyCount;
        Write("apply3d");
    }

protected:
    // The downcasts throughout this class rely on these two being the source of its bindings.
    Fm3::SourceBinding* CreateSourceBinding() override { return new Sample(); }
    Fm3::ChannelBinding* CreateChannelBinding() override { return new Playback(); }

private:
    // A binding may have no object; the dash keeps its journal line readable.
    static const char* NameOf(const Fm3::Object* object) { return object ? object->GetName().GetText() : "-"; }

    // Lets the compiler check the arguments against the format. The numbers are 2 and 3 because
    // the hidden this pointer counts as the first argument.
    void Write(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (!recording)
            return;
        // A longer line is cut to 255 characters and not written past the end.
        char line[256];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(line, sizeof line, format, arguments);
        va_end(arguments);
        journal.emplace_back(line);
    }

    std::uint32_t nextSample = 1;
    std::uint32_t nextPlayback = 1;
};

} // namespace SoundTesting
