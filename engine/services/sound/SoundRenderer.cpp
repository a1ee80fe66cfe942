/*
 * Carries out what game code writes into channels and sources, and does the counting that back
 * ends build on. Binding gives a source or channel a record in a hash table; Update then walks the
 * sources first and the channels second. UpdateChannel takes each channel through its request, its
 * timeout, the check for its end and its slides, in that order, and reaches the device through
 * virtual operations that are mostly empty here. The playback channel counts go up in
 * ChannelReserve and come down in ChannelFree, and the tick clock moves on only after the whole
 * channel walk.
 */
#include "engine/services/sound/SoundRenderer.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/ServiceLogCategories.h"
#include "engine/services/sound/Channel.h"
#include "engine/services/sound/Channel2d.h"
#include "engine/services/sound/Channel3d.h"
#include "engine/services/sound/Sample.h"
#include "engine/services/sound/SoundLoader.h"
#include "engine/services/sound/SoundLoaderFactory.h"
#include "engine/services/sound/SoundRandom.h"
#include "engine/services/sound/Source.h"
#include "engine/services/sound/StreamSource.h"

#include <vector>

namespace Fm3
{

namespace
{

constexpr int TableSize = 128;

// Compares the exact type, so a class derived from Sample does not count as one. Null answers
// false.
bool IsSample(const Source* source)
{
    return source && source->GetType() == &Sample::ClassType();
}

bool IsStreamSource(const Source* source)
{
    return source && source->GetType() == &StreamSource::ClassType();
}

} // namespace

// Starts neither initialised nor enabled, and nothing in this class sets either flag. Update
// returns at once until a derived class has set both.
SoundRenderer::SoundRenderer(SoundLoaderFactory* factory)
    : channelTable(TableSize), sourceTable(TableSize), loaderFactory(factory), initialized(false), enabled(false),
      playbackChannels(0), playbackChannels3d(0), boundSources(0), boundChannels(0), allocatedSamples(0),
      reservedChannels(0), freeSampleSlots(0), free3dSlots(0), hardwareMemory(0), slideClock(0.0),
      updateInterval(static_cast<double>(0.2f)), lastTick(0.0)
{
}

SoundRenderer::~SoundRenderer()
{
    // The loop ends only because UnbindChannel removes the entry it is given. Channels go before
    // sources, so UnbindSource finds no channel left to cut off from its source. Virtual calls
    // made in a destructor reach this class's versions, so a back end that must stop device
    // channels has to do so in its own destructor.
    while (channelTable.GetQuantity() > 0)
    {
        Channel* channel = nullptr;
        channelTable.GetFirst(&channel);
        UnbindChannel(channel);
    }
    while (sourceTable.GetQuantity() > 0)
    {
        Source* source = nullptr;
        sourceTable.GetFirst(&source);
        UnbindSource(source);
    }
    listener = nullptr;
    delete loaderFactory;
}

// --- Device operations the back ends implement -------------------------------------

bool SoundRenderer::Init(int)
{
    return false;
}

int SoundRenderer::GetDeviceCount()
{
    return 0;
}

String SoundRenderer::GetDeviceDescription(int)
{
    return String();
}

float SoundRenderer::GetCpuUsage()
{
    return 0.0f;
}

void SoundRenderer::SetSampleVolume(float)
{
}

void SoundRenderer::SetMasterVolume(float)
{
}

void SoundRenderer::SourceSetParams(SourceBinding*, float&, float&, float&)
{
}

void SoundRenderer::SourceSet3dParams(SourceBinding*, float&, float&, float&, float&, float&, bool&)
{
}

void SoundRenderer::SourceSetChannelLimit(SourceBinding*, int&)
{
}

bool SoundRenderer::IsSourceValid(SourceBinding* binding)
{
    // The handle is the whole test: a play request waits in UpdateChannel for as long as it is
    // zero.
    return binding && binding->sampleHandle != 0;
}

int SoundRenderer::GetSampleLength(SourceBinding*)
{
    return 0;
}

void SoundRenderer::LoadSampleFromMemory(SourceBinding*, const char*, int)
{
}

void SoundRenderer::OpenStream(SourceBinding*, int, int)
{
}

void SoundRenderer::ChannelSetAttributes(ChannelBinding*, float&, float&, float&)
{
}

void SoundRenderer::ChannelSet3dParams(ChannelBinding*, float&, float&, float&, float&, float&, bool&)
{
}

void SoundRenderer::ChannelSet3dPosition(ChannelBinding*, Vector3f&, Matrix3f&, Vector3f&)
{
}

void SoundRenderer::ChannelSlideFrequency(ChannelBinding*, int&, int&, float&)
{
}

void SoundRenderer::ChannelSlideVolume(ChannelBinding*, float&, float&, float&)
{
}

void SoundRenderer::ChannelSlidePan(ChannelBinding*, float&, float&, float&)
{
}

bool SoundRenderer::ChannelPlay(ChannelBinding*, bool, bool)
{
    return false;
}

// Only the bookkeeping half of a stop. The channel's state and request are left to the caller.
void SoundRenderer::ChannelStop(ChannelBinding* binding)
{
    if (IsReady())
        ChannelFree(binding);
}

void SoundRenderer::ChannelPause(ChannelBinding*)
{
}

bool SoundRenderer::ChannelIsActive(ChannelBinding*)
{
    return false;
}

bool SoundRenderer::ChannelIsPlaying(ChannelBinding*)
{
    return false;
}

void SoundRenderer::ChannelSetPosition(ChannelBinding*, int)
{
}

int SoundRenderer::GetChannelLength(ChannelBinding* binding)
{
    // Without a source the length is 0, which makes a random start begin at position 0.
    return binding && binding->sourceBinding ? GetSampleLength(binding->sourceBinding) : 0;
}

float SoundRenderer::GetChannelSeconds(ChannelBinding*)
{
    return 0.0f;
}

void SoundRenderer::Update3dEmulation(ChannelBinding*)
{
}

void SoundRenderer::SetListener3dPosition(Listener*, Vector3f&, Matrix3f&, Vector3f&)
{
}

void SoundRenderer::SetListener3dFactors(Listener*, float&, float&, float&)
{
}

void SoundRenderer::Apply3D()
{
}

void SoundRenderer::Free()
{
}

void SoundRenderer::Start()
{
}

void SoundRenderer::Stop()
{
}

void SoundRenderer::Pause()
{
}

// --- Bindings ---------------------------------------------------------------------

SourceBinding* SoundRenderer::CreateSourceBinding()
{
    return new SourceBinding();
}

ChannelBinding* SoundRenderer::CreateChannelBinding()
{
    return new ChannelBinding();
}

// Find answers the address of the table's slot, or null for an unknown key; the binding pointer is
// copied out so callers never hold on to the slot.
SourceBinding* SoundRenderer::FindSourceBinding(Source* source)
{
    SourceBinding** found = sourceTable.Find(source);
    return found ? *found : nullptr;
}

ChannelBinding* SoundRenderer::FindChannelBinding(Channel* channel)
{
    ChannelBinding** found = channelTable.Find(channel);
    return found ? *found : nullptr;
}

// Binding a source twice is harmless: the second call returns before anything is logged, created
// or counted.
void SoundRenderer::BindSource(Source* source)
{
    if (!source || sourceTable.Find(source))
        return;
    source->SetRenderer(this);
    if (source->GetName().GetLength() == 0)
    {
        if (IsSample(source))
            source->SetName(static_cast<Sample*>(source)->fileName);
        else if (IsStreamSource(source))
            source->SetName(static_cast<StreamSource*>(source)->fileName);
    }
    // The number is the count before this source is added, so the first one logs 0. Unbinding logs
    // the count before it is lowered, so the same source, if it is the only one, logs 1 on its way
    // out.
    Log::CategoryInfo(SoundLogCategory, "SoundRenderer: Binding source %s (%i)", source->GetName().GetText(),
                      boundSources);
    SourceBinding* binding = CreateSourceBinding();
    binding->source = source;
    sourceTable.Insert(source, binding);
    ++boundSources;
}

void SoundRenderer::BindChannel(Channel* channel)
{
    if (!channel || !channel->GetSource())
        return;
    Source* source = channel->GetSource();
    ChannelBinding* binding = FindChannelBinding(channel);
    if (!binding)
    {
        channel->SetRenderer(this);
        if (channel->GetName().GetLength() == 0)
            channel->SetName(String(source->GetName().GetText()) + String("_channel"));
        Log::CategoryInfo(SoundLogCategory, "SoundRenderer: Binding channel %s (%i)", channel->GetName().GetText(),
                          boundChannels);
        binding = CreateChannelBinding();
        binding->channel = channel;
        // Again the exact type. UpdateChannel relies on this flag for its cast to Channel3d, so it
        // must stay false for other channels.
        binding->placed = channel->GetType() == &Channel3d::ClassType();
        if (binding->placed)
        {
            source->is3d = true;
            // Makes the next source pass send the source's parameters again, now that it is marked
            // as 3-D.
            source->parametersChanged = true;
        }
        channelTable.Insert(channel, binding);
        ++boundChannels;
    }
    else if (binding->playbackHandle != 0)
    {
        // Bound again (to the same source or another): the playback channel
        // it held goes back, or the source would count it for ever.
        ChannelFree(binding);
    }
    binding->playbackHandle = 0;
    // The binding still points at the former source up to here, so the ChannelFree above lowered
    // the right source's count. BindSource returns early for a source already bound, and either
    // way the lookup that follows finds a record.
    BindSource(source);
    binding->sourceBinding = FindSourceBinding(source);
}

void SoundRenderer::UnbindChannel(Channel* channel)
{
    ChannelBinding* binding = FindChannelBinding(channel);
    if (!binding)
        return;
    Log::CategoryInfo(SoundLogCategory, "SoundRenderer : Unbinding channel %s (%i)", channel->GetName().GetText(),
                      boundChannels);
    // Must come before the delete, because ChannelFree reads the handle and the source from this
    // record. After the call the binding is gone, and a caller such as UpdateChannel may not touch
    // it again.
    ChannelFree(binding);
    delete binding;
    channelTable.Remove(channel);
    --boundChannels;
    channel->SetRenderer(nullptr);
}

void SoundRenderer::UnbindSource(Source* source)
{
    SourceBinding* binding = FindSourceBinding(source);
    if (!binding)
        return;
    Log::CategoryInfo(SoundLogCategory, "SoundRenderer: Unbinding source %s (%i)", source->GetName().GetText(),
                      boundSources);
    binding->pendingLoader = nullptr;
    std::vector<Channel*> orphans;
    Channel* channel = nullptr;
    for (ChannelBinding** entry = channelTable.GetFirst(&channel); entry; entry = channelTable.GetNext(&channel))
    {
        ChannelBinding* channelBinding = *entry;
        if (channelBinding->sourceBinding != binding)
            continue;
        // Freed while sourceBinding is still set, because ChannelFree lowers the source's count
        // through it. The pointer is then cleared since the record behind it is deleted below. The
        // channel itself stays bound, and with a null source binding IsSourceValid is false, so
        // later play requests wait until it is bound to a source again.
        ChannelFree(channelBinding);
        channelBinding->sourceBinding = nullptr;
        orphans.push_back(channel);
    }
    DeAllocate(binding);
    delete binding;
    sourceTable.Remove(source);
    --boundSources;
    source->SetRenderer(nullptr);
    // Last: dropping the channels' references may destroy the source.
    for (Channel* orphan : orphans)
        orphan->SetSource(nullptr);
}

// --- Bookkeeping parts --------------------------------------------------------------

bool SoundRenderer::IsSourceAllocated(SourceBinding* binding)
{
    if (!binding)
        return false;
    // Only a sample with a loader is looked at further; a stream source answers true whatever its
    // loader has done.
    if (!binding->pendingLoader || !IsSample(binding->source))
        return true;
    if (binding->pendingLoader->IsLoaded())
    {
        // The question has a side effect: a finished loader is let go here, so the next call
        // answers true by the test above.
        binding->pendingLoader = nullptr;
        return true;
    }
    return false;
}

bool SoundRenderer::IsChannelReserved(ChannelBinding*)
{
    return true;
}

void SoundRenderer::DeAllocate(SourceBinding* binding)
{
    if (IsSourceAllocated(binding))
        --allocatedSamples;
}

// May be called repeatedly: once the handle is 0, further calls change nothing. UpdateChannel
// depends on this when it frees a finished channel and UnbindChannel then frees it again.
void SoundRenderer::ChannelFree(ChannelBinding* binding)
{
    if (!binding || binding->playbackHandle == 0)
        return;
    if (binding->sourceBinding)
        --binding->sourceBinding->channelsInUse;
    --reservedChannels;
    binding->playbackHandle = 0;
}

bool SoundRenderer::Allocate(SourceBinding* binding)
{
    if (IsSourceAllocated(binding))
        return true;
    // A null binding gets this far, as IsSourceAllocated answers false for it. A loader already at
    // work is not replaced by a second one.
    if (!binding || binding->pendingLoader || !loaderFactory)
        return false;
    if (IsSample(binding->source))
    {
        binding->pendingLoader = loaderFactory->CreateSampleLoader(binding, this);
        // A sample the device refused keeps its finished loader, so it is not
        // read again every frame while it stays bound.
        if (binding->pendingLoader && binding->pendingLoader->IsLoaded() && IsSourceValid(binding))
        {
            ++allocatedSamples;
            binding->pendingLoader = nullptr;
            return true;
        }
        return false;
    }
    if (IsStreamSource(binding->source))
        binding->pendingLoader = loaderFactory->CreateSoundStreamLoader(binding, this);
    return false;
}

// Counts only, and leaves playbackHandle alone. The caller has to store a nonzero handle
// afterwards, because ChannelFree ignores a binding whose handle is 0 and would never take the
// counts back. With a channelLimit of 2, the first two calls succeed and the third is refused
// until one channel is freed.
bool SoundRenderer::ChannelReserve(ChannelBinding* binding)
{
    SourceBinding* sourceBinding = binding ? binding->sourceBinding : nullptr;
    if (!sourceBinding || !sourceBinding->source)
        return false;
    if (sourceBinding->channelsInUse == sourceBinding->source->channelLimit)
    {
        Log::CategoryError(SoundLogCategory, "Error: maximum allowed playback channels per source reached");
        return false;
    }
    ++sourceBinding->channelsInUse;
    ++reservedChannels;
    return true;
}

// --- The update ----------------------------------------------------------------------

void SoundRenderer::AdvanceTicks(double time)
{
    // With the last tick at 0 and an interval of 0.2, an update at 0.25 moves it to 0.2 rather
    // than 0.25, so the next tick is due at 0.4. If the next update comes only at 1.0, this line
    // gives 0.4 and the one below lifts it to 0.8, so the lost ticks are skipped and not made up
    // one by one.
    if (time >= lastTick + updateInterval)
        lastTick += updateInterval;
    if (time - updateInterval > lastTick)
        lastTick = time - updateInterval;
}

void SoundRenderer::Update(double time)
{
    if (!IsReady())
        return;
    // Sources go first, so a sample whose load finishes in this pass can be started by a waiting
    // play request in the same update.
    UpdateSources();
    UpdateChannels(time);
}

void SoundRenderer::UpdateSources()
{
    Source* source = nullptr;
    SourceBinding** entry = sourceTable.GetFirst(&source);
    while (entry)
    {
        SourceBinding* binding = *entry;
        // This overwrites source with the next key, so the loop body has to take the current
        // source from the binding.
        entry = sourceTable.GetNext(&source);
        if (!IsSourceAllocated(binding))
            Allocate(binding);
        Source* bound = binding->source;
        // Asked again after Allocate, as a load without a task queue may be complete already.
        // While a load is pending parametersChanged stays set, so changes made in the meantime are
        // sent once it is done.
        if (!IsSourceAllocated(binding) || !bound->parametersChanged)
            continue;
        // Copies are passed because the operations take plain references: whatever a back end
        // writes into them does not reach the source's own settings.
        float volume = bound->volume;
        float pan = 0.0f;
        float frequency = -1.0f;
        SourceSetParams(binding, volume, pan, frequency);
        float minDistance = bound->minDistance;
        float maxDistance = bound->maxDistance;
        float innerAngle = bound->innerAngle;
        float outerAngle = bound->outerAngle;
        float outerVolume = bound->outerVolume;
        bool mute = bound->muteBeyondMax;
        SourceSet3dParams(binding, minDistance, maxDistance, innerAngle, outerAngle, outerVolume, mute);
        int limit = bound->channelLimit;
        SourceSetChannelLimit(binding, limit);
        bound->parametersChanged = false;
    }
}

void SoundRenderer::UpdateChannels(double time)
{
    // Decided once for the whole walk, so all channels of one update agree on whether it is a
    // tick.
    const bool tick = IsTick(time);
    bool anyStarted = false;
    Channel* channel = nullptr;
    ChannelBinding** entry = channelTable.GetFirst(&channel);
    while (entry)
    {
        ChannelBinding* binding = *entry;
        // Taken first: a finished channel may unbind itself.
        entry = channelTable.GetNext(&channel);
        if (UpdateChannel(binding, time, tick))
            anyStarted = true;
    }

    // Runs after the walk, so that Apply3D commits the channel positions and the listener's
    // together. A start between two ticks brings it forward, and the new sound is then placed at
    // once instead of waiting for the next tick.
    if (tick || anyStarted)
    {
        if (Listener* heard = listener.Get())
        {
            if (heard->positionChanged)
                SetListener3dPosition(heard, heard->position, heard->orientation, heard->velocity);
            if (heard->factorsChanged)
                SetListener3dFactors(heard, heard->distanceFactor, heard->rolloffFactor, heard->dopplerFactor);
            heard->positionChanged = false;
            heard->factorsChanged = false;
        }
        Apply3D();
    }
    // Has to be last: IsTick and the timeouts in UpdateChannel both measure from the previous
    // lastTick.
    AdvanceTicks(time);
}

bool SoundRenderer::UpdateChannel(ChannelBinding* binding, double time, bool tick)
{
    Channel* channel = binding->channel;
    bool started = false;
    // A local copy, so a random start becomes a plain play for this pass only. If the play does
    // not succeed, the channel still holds RequestPlayRandom and the next update draws a new
    // position.
    int request = channel->request;
    if (request == Channel::RequestPlayRandom)
    {
        const int r = SoundRandom();
        const int length = GetChannelLength(binding);
        // The cast comes first, so the product is formed in double and cannot overflow an int. A
        // length of 65534 with r at 16383 gives position 32766; r at 32767 gives the full length.
        ChannelSetPosition(binding, static_cast<int>(static_cast<double>(length) * r / 32767.0));
        request = Channel::RequestPlay;
    }
    switch (request)
    {
        case Channel::RequestPlay:
            // The request is cleared only after ChannelPlay succeeds. Without a device sample, or
            // when the play is refused, it stays and is tried again in the next update.
            if (IsSourceValid(binding->sourceBinding))
            {
                const bool wasPaused = channel->state == Channel::StatePaused;
                // A channel that is already playing is stopped first, which gives back its
                // playback channel before ChannelPlay asks for one. A paused channel is not
                // stopped, and the restart argument is false for it, so it resumes.
                if (channel->state == Channel::StatePlaying)
                    ChannelStop(binding);
                if (ChannelPlay(binding, channel->loop, !wasPaused))
                {
                    // Only values above zero are counted down, so this switches off a timeout left
                    // from before the start.
                    channel->timeout = -1.0;
                    Log::CategoryInfo(SoundLogCategory,
                                      wasPaused ? "SoundRenderer::Update: resume, %s" : "SoundRenderer::Update: play, %s",
                                      channel->GetName().GetText());
                    channel->request = Channel::RequestNone;
                    channel->state = Channel::StatePlaying;
                    started = true;
                }
            }
            break;
        case Channel::RequestPause:
            // There is no ChannelFree in this case, unlike in a stop: the paused channel can go on
            // counting against its source's limit.
            ChannelPause(binding);
            channel->request = Channel::RequestNone;
            channel->state = Channel::StatePaused;
            Log::CategoryInfo(SoundLogCategory, "SoundRenderer::Update: pause, %s", channel->GetName().GetText());
            break;
        case Channel::RequestStop:
            ChannelStop(binding);
            channel->request = Channel::RequestNone;
            channel->state = Channel::StateStopped;
            Log::CategoryInfo(SoundLogCategory, "SoundRenderer::Update: stop (active), %s",
                              channel->GetName().GetText());
            break;
        default:
            break;
    }

    if (channel->timeout > 0.0)
    {
        channel->timeout -= time - lastTick;
        if (channel->timeout <= 0.0)
        {
            Log::CategoryInfo(SoundLogCategory, "SoundRenderer::Update: stop (timeout), %s",
                              channel->GetName().GetText());
            ChannelStop(binding);
            channel->state = Channel::StateStopped;
            // Also drops a play request that was still waiting for its sample when the time ran
            // out.
            channel->request = Channel::RequestNone;
        }
    }

    // The rest talks to the device about a playing sound, so it is limited to ticks and to the
    // update that starts the channel. Requests and timeouts above are handled in every update.
    if (!((channel->state == Channel::StatePlaying && tick) || started))
        return started;

    // Looked at before any slide or position is sent, so a sound that has ended gets none. The
    // state must be written before the unbinding, which deletes the binding; that is why the
    // branch returns straight after it.
    if (!ChannelIsActive(binding))
    {
        Log::CategoryInfo(SoundLogCategory, "SoundRenderer::Update: stop (finished), %s",
                          channel->GetName().GetText());
        channel->state = Channel::StateStopped;
        channel->request = Channel::RequestNone;
        ChannelFree(binding);
        if (channel->releaseWhenFinished)
            UnbindChannel(channel);
        return started;
    }
    // Sent before the slides, so a slide handed over in the same update is applied on top of these
    // values.
    if (started)
    {
        float volume = channel->currentVolume;
        float pan = -2.0f;
        float frequency = static_cast<float>(channel->currentFrequency);
        ChannelSetAttributes(binding, volume, pan, frequency);
    }
    if (channel->volumeSlide.pending)
    {
        float from = static_cast<float>(channel->volumeSlide.from);
        float to = static_cast<float>(channel->volumeSlide.to);
        float seconds = static_cast<float>(channel->volumeSlide.seconds);
        ChannelSlideVolume(binding, from, to, seconds);
        // Takes the target as soon as the slide is handed over, not when the device gets there. A
        // restart in the middle of a slide therefore begins at the target volume.
        channel->currentVolume = to;
        channel->volumeSlide.pending = false;
    }
    // Goes by the difference in values and not by the pending flag. With 22050 current and 44100
    // as target the slide is sent once; after that both are equal and nothing more goes out until
    // the target changes.
    if (channel->currentFrequency != channel->frequencySlide.to)
    {
        int from = channel->frequencySlide.from;
        int to = channel->frequencySlide.to;
        float seconds = static_cast<float>(channel->frequencySlide.seconds);
        ChannelSlideFrequency(binding, from, to, seconds);
        channel->currentFrequency = to;
        channel->frequencySlide.pending = false;
    }
    // The exact type again, so the cast holds. The slide is taken by reference because clearing
    // pending has to reach the channel itself.
    if (channel->GetType() == &Channel2d::ClassType())
    {
        Channel2d::PanSlide& pan = static_cast<Channel2d*>(channel)->panSlide;
        if (pan.pending)
        {
            float from = static_cast<float>(pan.from);
            float to = static_cast<float>(pan.to);
            float seconds = static_cast<float>(pan.seconds);
            ChannelSlidePan(binding, from, to, seconds);
            pan.pending = false;
        }
    }
    else if (binding->placed && listener)
    {
        Channel3d* placed = static_cast<Channel3d*>(channel);
        // The distances and cone angles are sent only when changed. Without a listener this branch
        // is not entered and the flag stays set until there is one.
        if (placed->parametersChanged)
        {
            ChannelSet3dParams(binding, placed->minDistance, placed->maxDistance, placed->innerAngle,
                               placed->outerAngle, placed->outerVolume, placed->muteBeyondMax);
            placed->parametersChanged = false;
        }
        // Sent without a changed flag, since SoundNode writes position and orientation straight
        // into the channel and marks nothing.
        ChannelSet3dPosition(binding, placed->position, placed->orientation, placed->velocity);
    }
    return started;
}

} // namespace Fm3
