/*
 * Drives sampled sound through the BASS library, which does the 3-D placing itself. A source
 * binding gets a sample handle when its data is loaded, and a channel binding borrows a playback
 * handle from that sample when it is reserved or first played. Handle 0 means "none" in both, and
 * most operations test it or IsReady before calling the library. Volumes, pans, angles and times
 * pass through SoundUnits on the way. Positions and 3-D factors are handed over one by one and
 * committed together by Apply3D. Teardown runs from channels to samples to the device.
 */
#include "engine/platform/sound/Bass3dRenderer.h"

#include "compat/sound/SoundLibrary.h"
#include "compat/sound/SoundMixer.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/ServiceLogCategories.h"
#include "engine/services/sound/Channel.h"
#include "engine/services/sound/Sample.h"
#include "engine/services/sound/SoundLoader.h"
#include "engine/services/sound/Source.h"
#include "engine/platform/sound/SoundUnits.h"

#include <cstdarg>
#include <cstdio>

namespace Fm3
{

namespace
{

// Pairs a number with a line of text; the tables below are searched by error code or, for the
// capabilities, tested bit by bit.
struct ErrorText
{
    // An error number of the library or, in CapabilityLines, a mask with one bit set.
    int code;
    const char* text;
};

constexpr ErrorText InitErrors[] = {
    {1, "Out of memory"},
    {3, "No available device driver (maybe device is in use)"},
    {6, "The specified format is not available"},
    {14, "Device already initialized"},
    {21, "Device has no 3D sound support"},
    {23, "Device number invalid"},
    {-1, "Unknown error"},
};

constexpr ErrorText LoadErrors[] = {
    {1, "insufficient memory"},
    {2, "File could not be opened"},
    {6, "file format not supported"},
    {8, "BASS system not initialized"},
    {20, "Illegal length"},
    {21, "could not initialize 3D support for sample"},
    {37, "Sample functions not available (no sound device?)"},
    {41, "file format not recognized"},
    {44, "codec not available"},
    {-1, "unknown error"},
};

constexpr ErrorText PlayErrors[] = {
    {4, "Buffer lost, invalid window handle?"},
    {5, "Invalid channel handle"},
    {9, "Output is paused or stopped"},
    {29, "No hardware voices available"},
    {38, "Channel is a decoding channel"},
};

// Linear search for an exact match. A code that is not listed gives null, and the callers then
// write no line; the -1 entries match only a reported -1 and do not act as a default.
template <std::size_t N>
const char* FindText(const ErrorText (&table)[N], int code)
{
    for (const ErrorText& entry : table)
    {
        if (entry.code == code)
            return entry.text;
    }
    return nullptr;
}

// Here the code is a bit of the device flags, so several entries can apply at once: flags of 0x300
// give both the mono and the stereo line.
constexpr ErrorText CapabilityLines[] = {
    {0x20, "Bass: no DirectSound support in driver."},
    {0x40, "Bass: Driver is certified."},
    {0x100, "Bass: Mono samples are supported."},
    {0x200, "Bass: Stereo samples are supported."},
    {0x400, "Bass: 8-Bit samples supported."},
    {0x800, "Bass: 16-Bit samples supported."},
};

SoundVector ToVector(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}

// A column of a row-major 3×3 matrix.
SoundVector Column(const Matrix3f& m, int column, float sign = 1.0f)
{
    // With the identity matrix, column 1 and sign -1 this gives (0, -1, 0).
    return {sign * m(0, column), sign * m(1, column), sign * m(2, column)};
}

// Compares type descriptors by address, so only the exact Sample type matches, not a type derived
// from it. Null gives false.
bool IsSample(const Source* source)
{
    return source && source->GetType() == &Sample::ClassType();
}

} // namespace

Bass3dRenderer::Bass3dRenderer(SoundLoaderFactory* factory)
    : Bass3dRenderer(factory, "Bass3dRenderer::", SoundLogCategory)
{
}

Bass3dRenderer::Bass3dRenderer(SoundLoaderFactory* factory, const char* name, const LogCategory& lines)
    : SoundRenderer(factory), prefix(name), lineCategory(lines)
{
}

Bass3dRenderer::~Bass3dRenderer()
{
    ReleaseDevice();
}

// Can run twice for one object, from a derived destructor and again from this class's own.
// DeAllocate leaves each sample handle at 0 and initialized is cleared at the end, so the second
// run neither frees a sample nor closes the library again.
void Bass3dRenderer::ReleaseDevice()
{
    Channel* channel = nullptr;
    // Channels are stopped before their samples are freed, because a playback handle belongs to
    // its sample and is no longer valid once the sample is gone.
    for (ChannelBinding** entry = channelTable.GetFirst(&channel); entry; entry = channelTable.GetNext(&channel))
        ChannelFree(*entry);
    Source* source = nullptr;
    for (SourceBinding** entry = sourceTable.GetFirst(&source); entry; entry = sourceTable.GetNext(&source))
    {
        DeAllocate(*entry);
        (*entry)->pendingLoader = nullptr;
    }
    // The bindings stay for the base part, which unbinds them so that no
    // channel or source keeps pointing at this renderer.
    if (initialized)
        Free();
    // From here on Start, Stop and Pause no longer reach the library.
    initialized = false;
}

void Bass3dRenderer::Line(const LogCategory& category, int level, const char* format, ...)
{
    // Longer messages are cut to 1023 characters plus the terminator; vsnprintf never writes past
    // the size it is given.
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
    // The finished message goes in as an argument, not as the format, so a percent sign in it is
    // printed as it stands.
    Log::CategoryAtLevel(category, level, "%s%s", prefix, message);
}

// --- The device ----------------------------------------------------------------------

bool Bass3dRenderer::Init(int device)
{
    const bool opened = OpenDevice(device, 44100, SoundInit3d);
    // Start tests initialized itself, so after a failed open this call does nothing.
    Start();
    return opened;
}

// Sets the two flags independently: initialized says whether the library opened, enabled only
// whether a device other than 0 was asked for. Device 0 can therefore be initialized but not
// enabled, and a failed open of device 1 is enabled but not initialized.
bool Bass3dRenderer::OpenDevice(int device, std::uint32_t frequency, std::uint32_t flags)
{
    initialized = BASS_Init(device, frequency, flags, nullptr, nullptr);
    enabled = device != 0;
    Log::Info("sound output: %s", SoundMixer::Instance().GetOutputName().c_str());
    if (initialized)
    {
        ReportDevice();
        Line(DefaultLogCategory, 2, "Init: Sound System successfully initialized");
    }
    else
    {
        Line(SoundLogCategory, 3, "Init: Sound System not initialized\n");
        // The reason is written only for a listed code; the line above appears for every failure.
        if (const char* text = FindText(InitErrors, BASS_ErrorGetCode()))
            Line(lineCategory, 0, "Init: %s\n", text);
    }
    return initialized;
}

// Logs what the opened device can do and keeps three of the figures. It asks the library about the
// current device, so OpenDevice calls it only after a successful BASS_Init.
void Bass3dRenderer::ReportDevice()
{
    SoundDeviceInfo info;
    BASS_GetInfo(&info);
    for (const ErrorText& capability : CapabilityLines)
    {
        if (info.flags & static_cast<std::uint32_t>(capability.code))
            Log::CategoryAtLevel(lineCategory, 2, "%s", capability.text);
    }
    Log::CategoryAtLevel(lineCategory, 2, "Sound device has %i bytes hardware memory", int(info.hardwareMemory));
    Log::CategoryAtLevel(lineCategory, 2, "Sound device has %i bytes free memory", int(info.freeMemory));
    Log::CategoryAtLevel(lineCategory, 2, "Sound device has %i free sample slots", int(info.freeSampleSlots));
    Log::CategoryAtLevel(lineCategory, 2, "Sound device has %i free 3D sample slots", int(info.free3dSlots));
    Log::CategoryAtLevel(lineCategory, 2, "Minimum supported sample rate: %i", int(info.minRate));
    Log::CategoryAtLevel(lineCategory, 2, "Maximum supported sample rate: %i", int(info.maxRate));
    Log::CategoryAtLevel(lineCategory, 2, "DirectSound Version: %i", int(info.version));
    // Kept as the state at opening time; the stereo back end prints the slot figures beside the
    // current ones when a channel starts.
    freeSampleSlots = static_cast<int>(info.freeSampleSlots);
    free3dSlots = static_cast<int>(info.free3dSlots);
    hardwareMemory = static_cast<int>(info.hardwareMemory);
}

// Device numbers run without gaps from 0, so the first number without a description is the count:
// descriptions for 0, 1 and 2 and null for 3 give 3. Device 0, the silent one, is counted too.
int Bass3dRenderer::GetDeviceCount()
{
    int count = 0;
    while (BASS_GetDeviceDescription(count))
        ++count;
    return count;
}

String Bass3dRenderer::GetDeviceDescription(int device)
{
    const char* text = BASS_GetDeviceDescription(device);
    // The library returns null for a number with no device; that becomes an empty string.
    return String(text ? text : "");
}

float Bass3dRenderer::GetCpuUsage()
{
    return BASS_GetCPU();
}

// Sets the library's global level for samples, which leaves the volume attribute of each channel
// as it is.
void Bass3dRenderer::SetSampleVolume(float volume)
{
    if (IsReady())
        BASS_SetConfig(SoundConfigSampleVolume, static_cast<std::uint32_t>(SoundUnits::ClampedVolume(volume)));
}

void Bass3dRenderer::SetMasterVolume(float volume)
{
    if (IsReady())
        BASS_SetVolume(static_cast<std::uint32_t>(SoundUnits::ClampedVolume(volume)));
}

// Does not test initialized; ReleaseDevice does that before calling it.
void Bass3dRenderer::Free()
{
    BASS_Free();
}

// Start, Stop and Pause act on the whole output. They ask for initialized alone, not IsReady, so
// they also work on the opened but disabled device 0.
void Bass3dRenderer::Start()
{
    if (initialized)
        BASS_Start();
}

void Bass3dRenderer::Stop()
{
    if (initialized)
        BASS_Stop();
}

void Bass3dRenderer::Pause()
{
    if (initialized)
        BASS_Pause();
}

// --- Samples -----------------------------------------------------------------------

bool Bass3dRenderer::IsSourceAllocated(SourceBinding* binding)
{
    // The handle is tested before the base is asked, so a source whose load failed counts as not
    // allocated.
    return binding && binding->sampleHandle != 0 && SoundRenderer::IsSourceAllocated(binding);
}

bool Bass3dRenderer::IsChannelReserved(ChannelBinding* binding)
{
    return binding && binding->playbackHandle != 0;
}

void Bass3dRenderer::DeAllocate(SourceBinding* binding)
{
    if (!binding)
        return;
    if (binding->sampleHandle != 0 && IsSample(binding->source))
    {
        // Stops every channel playing this sample before its memory is released.
        BASS_SampleStop(binding->sampleHandle);
        BASS_SampleFree(binding->sampleHandle);
        if (logSampleFreed)
            Line(SoundLogCategory, 2, "DeAllocate: sample freed");
        SoundRenderer::DeAllocate(binding);
    }
    // Cleared in every case, so a second call finds nothing to free and IsSourceAllocated turns
    // false.
    binding->sampleHandle = 0;
}

// Called through the virtual table while loading, which lets the stereo back end choose other
// flags without its own loader. 3-D support in the library needs mono data, hence the two flags
// together.
std::uint32_t Bass3dRenderer::SampleFlags(SourceBinding* binding)
{
    const bool placed = binding->source && binding->source->is3d;
    return SoundSampleSoftware | (placed ? SoundSampleMono | SoundSample3d : 0u);
}

// Turns an encoded file held in memory into a library sample. The source's channelLimit becomes
// the number of channels that may play the sample at once, which is what SourceGetChannel later
// runs up against.
void Bass3dRenderer::LoadSampleFromMemory(SourceBinding* binding, const char* data, int length)
{
    if (!binding)
        return;
    const int limit = binding->source ? binding->source->channelLimit : 0;
    // The leading true says that data is a memory block and not a file name; the 0 is the offset
    // into it.
    binding->sampleHandle = BASS_SampleLoad(true, data, 0, static_cast<std::uint32_t>(length),
                                            static_cast<std::uint32_t>(limit), SampleFlags(binding));
    // A failed load leaves the handle at 0, and the other sample operations then treat the binding
    // as having no sample.
    if (binding->sampleHandle == 0)
    {
        if (const char* text = FindText(LoadErrors, BASS_ErrorGetCode()))
            Line(lineCategory, 0, "LoadSampleFromMemory: %s", text);
    }
}

// Only logs the values; what is heard is set on each channel by ChannelSetAttributes and the
// slides.
void Bass3dRenderer::SourceSetParams(SourceBinding* binding, float& volume, float& pan, float& frequency)
{
    if (binding && binding->sampleHandle != 0)
        Line(SoundLogCategory, 2, "SourceSetParams: vol:%f, pan:%f, frq:%f", double(volume), double(pan),
             double(frequency));
}

void Bass3dRenderer::SourceSet3dParams(SourceBinding* binding, float& minDistance, float& maxDistance,
                                       float& innerAngle, float& outerAngle, float& outerVolume, bool&)
{
    if (!IsReady() || !binding || binding->sampleHandle == 0)
        return;
    Line(SoundLogCategory, 2, "SourceSet3dParams: minDist:%f, maxDist:%f, inAng:%f, outAng:%f, outVol:%f",
         double(minDistance), double(maxDistance), double(innerAngle), double(outerAngle), double(outerVolume));
    SoundSampleInfo info;
    // Read, change, write back: BASS_SampleSetInfo takes the whole structure, so the fields not
    // set here must first be filled with their present values. Channels obtained from the sample
    // later start with these defaults.
    BASS_SampleGetInfo(binding->sampleHandle, &info);
    info.minDistance = minDistance;
    info.maxDistance = maxDistance;
    info.insideAngle = SoundUnits::SampleDegrees(innerAngle);
    info.outsideAngle = SoundUnits::SampleDegrees(outerAngle);
    info.outsideVolume = static_cast<std::uint32_t>(SoundUnits::Volume(outerVolume));
    BASS_SampleSetInfo(binding->sampleHandle, &info);
}

// Length in bytes of the decoded sample data, not of the file it was loaded from. A missing sample
// and a failed query both give 0.
int Bass3dRenderer::GetSampleLength(SourceBinding* binding)
{
    if (!binding || binding->sampleHandle == 0)
        return 0;
    SoundSampleInfo info;
    if (!BASS_SampleGetInfo(binding->sampleHandle, &info))
        return 0;
    return static_cast<int>(info.length);
}

// --- Playback channels ---------------------------------------------------------------

std::uint32_t Bass3dRenderer::SourceGetChannel(SourceBinding* binding)
{
    // The true asks for an unused channel only, so a sample at its channel limit fails here and
    // does not cut off one of its playing channels.
    const std::uint32_t channel = BASS_SampleGetChannel(binding->sampleHandle, true);
    if (channel != 0)
        return channel;
    Line(SoundLogCategory, 0, "SourceGetChannel: no channel could be allocated");
    switch (BASS_ErrorGetCode())
    {
        case 5:
            Line(SoundLogCategory, 0, "SourceGetChannel: invalid sample handle %d", int(binding->sampleHandle));
            break;
        case 18:
            Line(SoundLogCategory, 0, "SourceGetChannel: sample has no free channels available");
            break;
        case 40:
            Line(SoundLogCategory, 0, "SourceGetChannel: minimum time gap has not passed sinca last play");
            break;
        default:
            break;
    }
    return 0;
}

void Bass3dRenderer::ReportNoPlaybackChannel()
{
    Line(SoundLogCategory, 0, "ChannelReserve: Channel could not be allocated");
}

// Reserves in two stages: first the engine's own bookkeeping in the base, then a playback handle
// from the library. Both must succeed. A binding that already has a handle returns true at once,
// so repeated calls do not count twice.
bool Bass3dRenderer::ChannelReserve(ChannelBinding* binding)
{
    if (binding && binding->playbackHandle != 0)
        return true;
    if (!IsReady() || !SoundRenderer::ChannelReserve(binding))
        return false;
    SourceBinding* source = binding->sourceBinding;
    const std::uint32_t channel = source->sampleHandle != 0 ? SourceGetChannel(source) : 0;
    if (channel == 0)
    {
        // The base has already counted this channel, so a failure in the second stage must take
        // both counts back; otherwise each failed try would use up one place for good.
        --source->channelsInUse;
        --reservedChannels;
        ReportNoPlaybackChannel();
        return false;
    }
    binding->playbackHandle = channel;
    ++playbackChannels;
    // ChannelFree reads the same flag to count down, so placed must not change while the binding
    // holds a handle.
    if (binding->placed)
        ++playbackChannels3d;
    return true;
}

// Undoes ChannelReserve. Without a handle it returns before touching any count, so a channel that
// was never reserved cannot drive the counts below their true value.
void Bass3dRenderer::ChannelFree(ChannelBinding* binding)
{
    if (!binding || binding->playbackHandle == 0)
        return;
    BASS_ChannelStop(binding->playbackHandle);
    --playbackChannels;
    if (binding->placed)
        --playbackChannels3d;
    // Comes last, after the handle and the placed flag have been used for stopping and counting.
    SoundRenderer::ChannelFree(binding);
}

// Starts a channel and reserves it on demand, so callers need not reserve beforehand. With restart
// true playback begins at the start of the sample, with false it goes on from the current
// position.
bool Bass3dRenderer::ChannelPlay(ChannelBinding* binding, bool loop, bool restart)
{
    if (!IsReady() || !binding)
        return false;
    ChannelReserve(binding);
    if (loop)
    {
        SoundChannelInfo info;
        // The flags are set as a whole, so the present ones are read first and the loop bit is
        // added to them.
        BASS_ChannelGetInfo(binding->playbackHandle, &info);
        BASS_ChannelSetFlags(binding->playbackHandle, info.flags | SoundSampleLoop);
    }
    if (BASS_ChannelPlay(binding->playbackHandle, restart))
        return true;
    if (const char* text = FindText(PlayErrors, BASS_ErrorGetCode()))
        Line(lineCategory, 0, "ChannelPlay: %s", text);
    return false;
}

void Bass3dRenderer::ChannelPause(ChannelBinding* binding)
{
    if (IsReady() && binding)
        BASS_ChannelPause(binding->playbackHandle);
}

// Active needs both sides to agree: the engine's channel is in its playing state and the library
// reports playing. The slides use this to choose between a gradual and an immediate change.
bool Bass3dRenderer::ChannelIsActive(ChannelBinding* binding)
{
    return IsReady() && binding && binding->channel && binding->channel->state == Channel::StatePlaying &&
           BASS_ChannelIsActive(binding->playbackHandle) == SoundPlaying;
}

// Wider than ChannelIsActive: whatever the library does not call stopped counts. A paused channel
// is therefore playing here but not active there.
bool Bass3dRenderer::ChannelIsPlaying(ChannelBinding* binding)
{
    return IsReady() && binding && BASS_ChannelIsActive(binding->playbackHandle) != SoundStopped;
}

void Bass3dRenderer::ChannelSetPosition(ChannelBinding* binding, int bytes)
{
    // The value is widened with its sign before it becomes unsigned, so a negative position turns
    // into a huge one: -1 becomes 2^64 - 1.
    if (IsReady() && binding)
        BASS_ChannelSetPosition(binding->playbackHandle, static_cast<std::uint64_t>(static_cast<std::int64_t>(bytes)));
}

// The library converts bytes to seconds with the channel's own sample format. A length of 0
// returns before the handle is read.
float Bass3dRenderer::GetChannelSeconds(ChannelBinding* binding)
{
    const int length = GetChannelLength(binding);
    if (length == 0)
        return 0.0f;
    return static_cast<float>(BASS_ChannelBytes2Seconds(binding->playbackHandle, static_cast<std::uint64_t>(length)));
}

// --- Attributes ----------------------------------------------------------------------

void Bass3dRenderer::ChannelSetAttributes(ChannelBinding* binding, float& volume, float& pan, float& frequency)
{
    if (!binding)
        return;
    BASS_ChannelSetAttributes(binding->playbackHandle, SoundUnits::AttributeFrequency(frequency),
                              SoundUnits::AttributeVolume(volume), SoundUnits::AttributePan(pan));
}

// The value -1 at either end means "no frequency given", and nothing is changed. The start value
// is otherwise unused: a slide sets out from the frequency the channel has.
void Bass3dRenderer::ChannelSlideFrequency(ChannelBinding* binding, int& from, int& to, float& seconds)
{
    if (!IsReady() || !binding || from == -1 || to == -1)
        return;
    // A channel that is not active, or a time of 0, jumps straight to the target.
    if (seconds > 0.0f && ChannelIsActive(binding))
        BASS_ChannelSlideAttributes(binding->playbackHandle, to, SoundKeepVolume, SoundKeepPan,
                                    static_cast<std::uint32_t>(SoundUnits::Milliseconds(seconds)));
    else
        BASS_ChannelSetAttributes(binding->playbackHandle, to, SoundKeepVolume, SoundKeepPan);
}

void Bass3dRenderer::ChannelSlideVolume(ChannelBinding* binding, float& from, float& to, float& seconds)
{
    if (!IsReady() || !binding)
        return;
    // Clamping also alters a negative start, so the test below looks at the original from and not
    // at this value.
    const int start = SoundUnits::ClampedVolume(from);
    const int target = SoundUnits::ClampedVolume(to);
    if (seconds > 0.0f && ChannelIsActive(binding))
    {
        // A negative start slides from the volume the channel has.
        if (from >= 0.0f)
            BASS_ChannelSetAttributes(binding->playbackHandle, SoundKeepFrequency, start, SoundKeepPan);
        BASS_ChannelSlideAttributes(binding->playbackHandle, SoundKeepFrequency, target, SoundKeepPan,
                                    static_cast<std::uint32_t>(SoundUnits::Milliseconds(seconds)));
    }
    else
        BASS_ChannelSetAttributes(binding->playbackHandle, SoundKeepFrequency, target, SoundKeepPan);
}

// The start value is ignored; the slide sets out from the present pan.
void Bass3dRenderer::ChannelSlidePan(ChannelBinding* binding, float&, float& to, float& seconds)
{
    if (!IsReady() || !binding)
        return;
    const int pan = SoundUnits::ClampedPan(to);
    if (seconds > 0.0f && ChannelIsActive(binding))
        BASS_ChannelSlideAttributes(binding->playbackHandle, SoundKeepFrequency, SoundKeepVolume, pan,
                                    static_cast<std::uint32_t>(SoundUnits::Milliseconds(seconds)));
    else
        BASS_ChannelSetAttributes(binding->playbackHandle, SoundKeepFrequency, SoundKeepVolume, pan);
}

// --- 3-D -----------------------------------------------------------------------------

void Bass3dRenderer::ChannelSet3dParams(ChannelBinding* binding, float& minDistance, float& maxDistance,
                                        float& innerAngle, float& outerAngle, float& outerVolume, bool&)
{
    if (!IsReady() || !binding)
        return;
    Line(SoundLogCategory, 2, "ChannelSet3dParams");
    // Angles are limited on the way in. Like the positions, these values wait for the next
    // Apply3D.
    BASS_ChannelSet3DAttributes(binding->playbackHandle, Sound3dNormal, minDistance, maxDistance,
                                SoundUnits::ClampedDegrees(innerAngle), SoundUnits::ClampedDegrees(outerAngle),
                                SoundUnits::ClampedVolume(outerVolume));
}

void Bass3dRenderer::ChannelSet3dPosition(ChannelBinding* binding, Vector3f& position, Matrix3f& orientation,
                                          Vector3f& velocity)
{
    if (!IsReady() || !binding)
        return;
    const SoundVector where = ToVector(position);
    // Column 2 is the forward axis of the orientation, the same axis SetListener3dPosition uses
    // for the listener's front.
    const SoundVector heading = Column(orientation, 2);
    const SoundVector speed = ToVector(velocity);
    BASS_ChannelSet3DPosition(binding->playbackHandle, &where, &heading, &speed);
}

void Bass3dRenderer::SetListener3dPosition(Listener*, Vector3f& position, Matrix3f& orientation, Vector3f& velocity)
{
    if (!IsReady())
        return;
    const SoundVector where = ToVector(position);
    const SoundVector speed = ToVector(velocity);
    const SoundVector front = Column(orientation, 2);
    // The engine's second axis points down, so it is negated to give the library its top vector:
    // an identity orientation faces (0, 0, 1) with its top at (0, -1, 0).
    const SoundVector top = Column(orientation, 1, -1.0f);
    // Velocity comes second here but last in BASS_ChannelSet3DPosition; both take SoundVector
    // pointers, so the compiler would not notice a swap.
    BASS_Set3DPosition(&where, &speed, &front, &top);
}

void Bass3dRenderer::SetListener3dFactors(Listener*, float& distance, float& rolloff, float& doppler)
{
    if (!IsReady())
        return;
    Log::CategoryAtLevel(SoundLogCategory, 2, "Bass3dRenderer: SetListener3dFactors: dist:%f, roll:%f, dopp:%f",
                         double(distance), double(rolloff), double(doppler));
    BASS_Set3DFactors(distance, rolloff, doppler);
}

// The library collects 3-D changes and recalculates once here, so a whole frame of moved channels
// costs one calculation. Without this call the changes are not heard.
void Bass3dRenderer::Apply3D()
{
    if (IsReady())
        BASS_Apply3D();
}

} // namespace Fm3
