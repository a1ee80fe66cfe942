/*
 * Plays sounds on plain stereo output and works out distance and direction itself, where the base
 * class leaves that to the library. The setters only record parameters, positions and slides in
 * the stereo bindings. Apply3D then goes through the reserved channels, and Update3dEmulation
 * turns the records into a volume, a pan and a frequency for the library. Slides are timed by
 * slideClock, which Update sets at each tick. Pan slides are the exception and go to the library
 * at once.
 */
#include "engine/platform/sound/BassStereoRenderer.h"

#include "compat/sound/SoundLibrary.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/ServiceLogCategories.h"
#include "engine/services/sound/Channel.h"
#include "engine/services/sound/Source.h"
#include "engine/platform/sound/SoundUnits.h"
#include "engine/platform/sound/StereoChannelBinding.h"
#include "engine/platform/sound/StereoSourceBinding.h"

#include <algorithm>
#include <cmath>

namespace Fm3
{

namespace
{

// Exact comparison without tolerance: the smallest movement counts as a change, and so does a NaN,
// which never equals itself.
bool Same(const Vector3f& a, const Vector3f& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool Same(const Matrix3f& a, const Matrix3f& b)
{
    for (int i = 0; i < 9; ++i)
    {
        if (a.GetEntries()[i] != b.GetEntries()[i])
            return false;
    }
    return true;
}

// Cuts toward zero; what an int cannot hold (and NaN) is pinned.
int Truncate(double value)
{
    // Only NaN differs from itself. It must be caught here, because clamp would let it through and
    // converting it to int is undefined.
    if (!(value == value))
        return 0;
    return static_cast<int>(std::clamp(value, -2147483648.0, 2147483647.0));
}

// Replaces whatever slide was recorded before; there is one record per attribute and no queue.
void Record(StereoChannelBinding::Slide& slide, double clock, double from, double to, double seconds)
{
    slide.start = clock;
    slide.end = clock + seconds;
    slide.from = from;
    slide.to = to;
    slide.pending = true;
}

// Where a slide stands at that time: its start value before it, its target
// from its end on (at once for a slide of no time).
double At(const StereoChannelBinding::Slide& slide, double time)
{
    // Testing the end first keeps a slide of no time away from the division below. Halfway through
    // a slide from 1 to 0 between seconds 2 and 4, time 3 gives 1 + (0 - 1) * 1 / 2 = 0.5.
    if (time >= slide.end)
        return slide.to;
    if (time <= slide.start)
        return slide.from;
    return slide.from + (slide.to - slide.from) * (time - slide.start) / (slide.end - slide.start);
}

} // namespace

BassStereoRenderer::BassStereoRenderer(SoundLoaderFactory* factory)
    : Bass3dRenderer(factory, "BassStereoRenderer::", DefaultLogCategory)
{
    logSampleFreed = false;
}

BassStereoRenderer::~BassStereoRenderer()
{
    // Released here while this class's overrides are still in force; in the base destructor
    // virtual calls would reach the base versions.
    ReleaseDevice();
}

// The static_casts to the stereo types throughout this class hold only because both kinds of
// binding are created here.
SourceBinding* BassStereoRenderer::CreateSourceBinding()
{
    return new StereoSourceBinding();
}

ChannelBinding* BassStereoRenderer::CreateChannelBinding()
{
    return new StereoChannelBinding();
}

bool BassStereoRenderer::Init(int device)
{
    // Flags of 0 open the library without its 3-D support, which this back end replaces.
    OpenDevice(device, 22050, 0);
    panEmulation = true;
    dopplerEmulation = true;
    return initialized;
}

bool BassStereoRenderer::IsSourceAllocated(SourceBinding* binding)
{
    return binding && binding->sampleHandle != 0;
}

// Mono without the 3-D flag: a placed sound needs a single signal that the pan can move between
// the speakers.
std::uint32_t BassStereoRenderer::SampleFlags(SourceBinding* binding)
{
    const bool placed = binding->source && binding->source->is3d;
    return SoundSampleSoftware | (placed ? SoundSampleMono : 0u);
}

void BassStereoRenderer::ReportNoPlaybackChannel()
{
    Line(DefaultLogCategory, 0, "ChannelReserve: No channel handle allocated");
}

void BassStereoRenderer::SourceSetParams(SourceBinding*, float&, float&, float&)
{
}

void BassStereoRenderer::SourceSet3dParams(SourceBinding* binding, float& minDistance, float& maxDistance, float&,
                                           float&, float& outerVolume, bool& muteBeyondMax)
{
    if (!IsReady() || !binding || binding->sampleHandle == 0)
        return;
    StereoSourceBinding* stereo = static_cast<StereoSourceBinding*>(binding);
    stereo->minDistance = minDistance;
    stereo->maxDistance = maxDistance;
    stereo->outerVolume = outerVolume;
    stereo->muteBeyondMax = muteBeyondMax;
}

void BassStereoRenderer::ChannelSet3dParams(ChannelBinding* binding, float& minDistance, float& maxDistance, float&,
                                            float&, float& outerVolume, bool& muteBeyondMax)
{
    if (!IsReady() || !binding)
        return;
    StereoChannelBinding* stereo = static_cast<StereoChannelBinding*>(binding);
    // Kept for Update3dEmulation, which reads the distances from the channel and not from its
    // source. The cone angles are not used.
    stereo->minDistance = minDistance;
    stereo->maxDistance = maxDistance;
    stereo->outerVolume = outerVolume;
    stereo->muteBeyondMax = muteBeyondMax;
}

void BassStereoRenderer::ChannelSet3dPosition(ChannelBinding* binding, Vector3f& position, Matrix3f&,
                                              Vector3f& velocity)
{
    if (!IsReady() || !binding)
        return;
    StereoChannelBinding* stereo = static_cast<StereoChannelBinding*>(binding);
    // The flag describes the latest call only, so a channel that has come to rest stops causing
    // recalculation.
    if (Same(stereo->position, position) && Same(stereo->velocity, velocity))
    {
        stereo->positionChanged = false;
        return;
    }
    stereo->position = position;
    stereo->velocity = velocity;
    stereo->positionChanged = true;
}

// Recorded, not sent: Update3dEmulation reads off the value at each tick.
void BassStereoRenderer::ChannelSlideFrequency(ChannelBinding* binding, int& from, int& to, float& seconds)
{
    if (IsReady() && binding)
        Record(static_cast<StereoChannelBinding*>(binding)->frequencySlide, slideClock, from, to, seconds);
}

void BassStereoRenderer::ChannelSlideVolume(ChannelBinding* binding, float& from, float& to, float& seconds)
{
    if (!IsReady() || !binding)
        return;
    // A negative start is the volume the channel has now.
    const double start = from < 0.0f ? VolumeAt(*binding, slideClock) : static_cast<double>(from);
    Record(static_cast<StereoChannelBinding*>(binding)->volumeSlide, slideClock, start, to, seconds);
}

// Sent directly, since no distance gain has to be mixed in. For an unplaced channel
// Update3dEmulation passes SoundKeepPan, which leaves this slide's result alone.
void BassStereoRenderer::ChannelSlidePan(ChannelBinding* binding, float&, float& to, float& seconds)
{
    if (!IsReady() || !binding)
        return;
    const int pan = SoundUnits::ClampedPan(to);
    if (seconds > 0.0f)
        BASS_ChannelSlideAttributes(binding->playbackHandle, SoundKeepFrequency, SoundKeepVolume, pan,
                                    static_cast<std::uint32_t>(SoundUnits::Milliseconds(seconds)));
    else
        BASS_ChannelSetAttributes(binding->playbackHandle, SoundKeepFrequency, SoundKeepVolume, pan);
}

bool BassStereoRenderer::ChannelPlay(ChannelBinding* binding, bool loop, bool restart)
{
    if (!Bass3dRenderer::ChannelPlay(binding, loop, restart))
        return false;
    Line(DefaultLogCategory, 2, "ChannelPlay: open channels %i, cpu %f", playbackChannels, double(GetCpuUsage()));
    SoundDeviceInfo info;
    BASS_GetInfo(&info);
    Line(DefaultLogCategory, 2, "ChannelPlay: %i/%i sample slots, %i/%i 3d slots free", int(info.freeSampleSlots),
         freeSampleSlots, int(info.free3dSlots), free3dSlots);
    // Makes the next Update3dEmulation set the attributes at once, before it begins to slide.
    static_cast<StereoChannelBinding*>(binding)->started = true;
    return true;
}

// A recorded slide has precedence over the channel's own volume, also after its end, when it
// yields its target. Without a channel the volume is 1.
double BassStereoRenderer::VolumeAt(const ChannelBinding& binding, double time)
{
    const StereoChannelBinding::Slide& slide = static_cast<const StereoChannelBinding&>(binding).volumeSlide;
    if (slide.pending)
        return At(slide, time);
    return binding.channel ? static_cast<double>(binding.channel->currentVolume) : 1.0;
}

int BassStereoRenderer::FrequencyAt(const ChannelBinding& binding, double time)
{
    const StereoChannelBinding::Slide& slide = static_cast<const StereoChannelBinding&>(binding).frequencySlide;
    // The keep value is a marker and not a frequency, so it must not enter the interpolation.
    if (!slide.pending || slide.from == SoundKeepFrequency || slide.to == SoundKeepFrequency)
        return SoundKeepFrequency;
    return Truncate(At(slide, time));
}

// Computes gain and pan from the listener's position, then has the library slide there. Returns
// early when nothing moved, started or slides.
void BassStereoRenderer::Update3dEmulation(ChannelBinding* binding)
{
    if (!binding)
        return;
    StereoChannelBinding& channel = *static_cast<StereoChannelBinding*>(binding);
    // Without a listener a placed channel is heard as a plain one.
    const bool placed = channel.placed && listener;
    const bool moved = placed && (channel.positionChanged || listenerChanged);
    if (!moved && !channel.started && !channel.volumeSlide.pending && !channel.frequencySlide.pending)
        return;

    // Worked out at every step, so a channel that stands still keeps its
    // distance and side through its slides and its restarts.
    double gain = 1.0;
    int pan = SoundKeepPan;
    if (placed)
    {
        Vector3f direction = channel.position - listenerPosition;
        // Measured before Normalize below, which scales direction to length 1 in place.
        float distance = direction.Length() * distanceFactor;
        if (distance > channel.maxDistance)
        {
            // Its last volume stays; one that has just started has none yet
            // and is heard as at the maximum distance.
            if (!channel.started)
                return;
            distance = channel.maxDistance;
        }
        float side = 0.0f;
        // A channel right at the listener has no direction: it stays centred.
        if (direction.Normalize() > 0.0f)
        {
            // Column 0 is the listener's right-hand axis. The dot product is 1 fully to the right
            // and -1 fully to the left, which gives pans of 100 and -100; the clamp takes off
            // rounding errors.
            const Vector3f right(listenerOrientation(0, 0), listenerOrientation(1, 0), listenerOrientation(2, 0));
            side = std::clamp(direction.Dot(right), -1.0f, 1.0f);
        }
        if (panEmulation)
            pan = Truncate(static_cast<double>(side) * 100.0);
        // Full volume within the minimum distance.
        const float minimum = channel.minDistance;
        // With a minimum of 2, a distance of 6 and a rolloff of 1 the spread is 2 + 4 * 1 * 2 = 10
        // and the gain 2 / 10 = 0.2. Closer than 2 the spread equals the minimum and the gain is
        // 1.
        const float spread = minimum + (std::max(distance, minimum) - minimum) * rolloffFactor * 2.0f;
        // A minimum and a distance of 0 would divide zero by zero; that case is heard at full
        // volume.
        gain = spread > 0.0f ? minimum / spread : 1.0;
    }

    // Towards where the slides stand at the next tick.
    const double next = slideClock + GetUpdateInterval();
    if (channel.started)
    {
        // A new channel takes its present values immediately, so it does not fade in from the
        // library's defaults. A volume of 1 at a gain of 0.2 is sent as 20.
        BASS_ChannelSetAttributes(channel.playbackHandle, FrequencyAt(channel, slideClock),
                                  Truncate(VolumeAt(channel, slideClock) * gain * 100.0), pan);
        channel.started = false;
    }
    // The 100 is the slide time in milliseconds; gliding to the new values avoids audible steps
    // between ticks.
    BASS_ChannelSlideAttributes(channel.playbackHandle, FrequencyAt(channel, next),
                                Truncate(VolumeAt(channel, next) * gain * 100.0), pan, 100);
}

void BassStereoRenderer::SetListener3dPosition(Listener*, Vector3f& position, Matrix3f& orientation,
                                               Vector3f& velocity)
{
    if (!IsReady())
        return;
    // Compared before the new values are stored, or nothing would ever differ. A change makes
    // every placed channel recalculate.
    listenerChanged = !Same(position, listenerPosition) || !Same(velocity, listenerVelocity) ||
                      !Same(orientation, listenerOrientation);
    listenerPosition = position;
    listenerOrientation = orientation;
    listenerVelocity = velocity;
}

void BassStereoRenderer::SetListener3dFactors(Listener*, float& distance, float& rolloff, float& doppler)
{
    if (!IsReady())
        return;
    // Only stored; the next calculation of each placed channel picks them up.
    distanceFactor = distance;
    rolloffFactor = rolloff;
    dopplerFactor = doppler;
}

// Replaces the library's commit with a pass over all channels; those without a playback handle
// have nothing to set.
void BassStereoRenderer::Apply3D()
{
    if (!IsReady())
        return;
    Channel* key = nullptr;
    for (ChannelBinding** entry = channelTable.GetFirst(&key); entry; entry = channelTable.GetNext(&key))
    {
        if ((*entry)->playbackHandle != 0)
            Update3dEmulation(*entry);
    }
}

void BassStereoRenderer::Update(double time)
{
    // Set before the base update, so that slides recorded or read during it use this tick's time.
    slideClock = time;
    SoundRenderer::Update(time);
}

} // namespace Fm3
