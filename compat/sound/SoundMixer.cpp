/*
 * Mixes loaded samples into 16-bit stereo and sends the result to an SDL audio device, a WAV file
 * or a silent device. A sample holds decoded floats, and channels made from it are voices with
 * their own position, volume, pan and slides. SDL pulls blocks through its callback, a clocked
 * device is brought up to date by CatchUp when calls arrive, and an on-demand WAV file advances
 * only through Render. All three end in Mix, which drops voices that finish. A recursive lock
 * guards the shared state, and Init must succeed before samples can be loaded.
 */
#include "compat/sound/SoundMixer.h"

#include "compat/sound/QuietStandardError.h"
#include "compat/sound/SampleDecoder.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace Fm3
{

namespace
{

// Kept per thread, so a failure on one thread does not overwrite the code another thread is about
// to read.
thread_local int lastError = SoundErrorOk;

// Limits for the output rate in Init and for sample and channel frequencies; they are also what
// GetInfo reports.
constexpr int MinFrequency = 100;
constexpr int MaxFrequency = 100000;
// Largest number of frames handed to one Mix call by CatchUp and Render, and the buffer size asked
// of SDL.
constexpr int BlockFrames = 1024;

// Byte lengths and positions count 16-bit samples, although the data is held as floats: a mono
// frame is 2 bytes and a stereo frame 4. Use this for every conversion between bytes and frames,
// or lengths and positions stop agreeing.
std::uint32_t BytesPerFrame(const SoundSampleInfo& info)
{
    return info.channels * 2;
}

} // namespace

std::string SoundMixer::wavePath;
bool SoundMixer::waveOnDemand = false;

SoundMixer& SoundMixer::Instance()
{
    // Never destroyed: SDL2's audio thread may still call in at exit.
    static SoundMixer* mixer = new SoundMixer();
    return *mixer;
}

// The path and mode are only stored here; Init reads them, so a change made while a device is open
// has no effect until the next successful Free and Init.
void SoundMixer::UseWaveFile(const std::string& path, bool onDemand)
{
    std::lock_guard<std::recursive_mutex> guard(Instance().lock);
    wavePath = path;
    waveOnDemand = onDemand;
}

// Returns false so that a bool method can record the code and leave in one statement. Methods that
// return a handle or a number call it first and then return their own failure value.
bool SoundMixer::Fail(int code)
{
    lastError = code;
    return false;
}

// Clears the calling thread's code, so a successful call wipes out the error of the one before it.
bool SoundMixer::Succeed()
{
    lastError = SoundErrorOk;
    return true;
}

int BASS_ErrorGetCode()
{
    return lastError;
}

// --- The device ----------------------------------------------------------------------

bool SoundMixer::Init(int number, std::uint32_t frequency, std::uint32_t flags)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (initialized)
        return Fail(SoundErrorAlready);
    // Set before the checks, so an Init that is refused early leaves "none" as the output name;
    // later failures replace it with a reason.
    outputName = "none";
    // Device -1 means the default, which is 1, the audible output or WAV file; 0 is the silent
    // device.
    if (number == -1)
        number = 1;
    if (number < 0 || number > 1)
        return Fail(SoundErrorDeviceInvalid);
    // Zero asks for the default of 44100 frames a second; the range check comes after this so that
    // zero is not refused.
    if (frequency == 0)
        frequency = 44100;
    if (frequency < static_cast<std::uint32_t>(MinFrequency) || frequency > static_cast<std::uint32_t>(MaxFrequency))
        return Fail(SoundErrorFormat);
    rate = static_cast<int>(frequency);
    with3d = (flags & SoundInit3d) != 0;

    std::string path = wavePath;
    bool onDemand = waveOnDemand;
    // A path given to UseWaveFile wins over the environment variable. A file named by the variable
    // always follows the clock, because the program has not agreed to call Render.
    if (path.empty())
    {
        const char* named = std::getenv("FM_SOUND_FILE");
        if (named && *named)
        {
            path = named;
            onDemand = false;
        }
    }
    // True when CatchUp must produce the frames from elapsed time. It stays false for SDL, whose
    // callback sets the pace, and for an on-demand file, where Render does.
    clocked = false;
    if (number == 0)
    {
        // Voices are still mixed on the silent device so that positions advance and finished
        // channels disappear; the mixed frames are just not written anywhere.
        device = Device::None;
        clocked = true;
        outputName = "the silent device";
    }
    else if (!path.empty())
    {
        if (!wave.Open(path, rate))
        {
            outputName = "none: the WAV file " + path + " cannot be written";
            return Fail(SoundErrorDriver);
        }
        outputName = "the WAV file " + path;
        device = Device::Wave;
        clocked = !onDemand;
    }
    else
    {
        // SDL would take SIGINT and SIGTERM for an event nobody reads.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The drivers SDL tries in turn report their failures on standard
        // error; the probe keeps them off the player's terminal.
        QuietStandardError quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        {
            outputName = std::string("none: ") + SDL_GetError();
            return Fail(SoundErrorDriver);
        }
        // Two channels of native-endian 16-bit samples are exactly what Mix writes. The last
        // argument of the open call is 0, so SDL converts for the hardware instead of handing back
        // a different format.
        SDL_AudioSpec want = {};
        want.freq = rate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = BlockFrames;
        want.callback = &SoundMixer::SdlCallback;
        want.userdata = this;
        SDL_AudioSpec have = {};
        sdlDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (sdlDevice == 0)
        {
            // The driver name and error text are read before the subsystem is shut down, since SDL
            // has no current driver afterwards.
            const char* driver = SDL_GetCurrentAudioDriver();
            outputName = std::string("none: the audio driver ") + (driver ? driver : "(none)") +
                         " opened no device: " + SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return Fail(SoundErrorDriver);
        }
        const char* driver = SDL_GetCurrentAudioDriver();
        outputName = std::string("the audio driver ") + (driver ? driver : "(unnamed)");
        device = Device::Sdl;
    }
    // Reached only once an output is open, so a failed Init leaves the mixer uninitialized and can
    // be tried again.
    initialized = true;
    running = true;
    listener = SoundPlacement::Listener();
    sampleVolume = 100;
    masterVolume = 100;
    mixSeconds = 0.0;
    mixFrames = 0;
    cpu = 0.0f;
    // Starts the clock after the device is open, so time spent opening it is not owed as sound.
    ResetClock();
    // SDL opens a device paused. It is released last, when the state its callback uses has been
    // set, although the callback would also wait for the lock held here.
    if (device == Device::Sdl)
        SDL_PauseAudioDevice(sdlDevice, 0);
    return Succeed();
}

// Works in two locked stages with the SDL shutdown between them. The callback takes the same lock,
// so waiting for it with the lock held would deadlock.
bool SoundMixer::Free()
{
    std::uint32_t closing = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (!initialized)
            return Fail(SoundErrorInit);
        // Mixes what is still owed while the voices exist and a WAV file is still open.
        CatchUp();
        // Taking the device number and zeroing the field in one locked step means that a second
        // call arriving meanwhile finds nothing to close.
        closing = sdlDevice;
        sdlDevice = 0;
    }
    // Outside the lock: closing waits for the audio thread's last callback.
    if (closing != 0)
    {
        SDL_CloseAudioDevice(closing);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Voices and samples go only now, because a last SDL callback may have been reading them until
    // the device was closed.
    wave.Close();
    voices.clear();
    samples.clear();
    initialized = false;
    running = false;
    device = Device::None;
    return Succeed();
}

bool SoundMixer::Start()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!initialized)
        return Fail(SoundErrorInit);
    // The clock restarts only if the output was stopped, so the pause itself is not owed as sound.
    // Resetting it while running would lose frames already due.
    if (!running)
    {
        running = true;
        ResetClock();
        if (device == Device::Sdl)
            SDL_PauseAudioDevice(sdlDevice, 0);
    }
    return Succeed();
}

bool SoundMixer::Stop()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Pause takes the lock again, which the recursive mutex allows, and has already recorded the
    // error when it returns false.
    if (!Pause())
        return false;
    // Stopping the output stops every channel.
    for (auto voice = voices.begin(); voice != voices.end();)
        DropVoice(voice++);
    return Succeed();
}

// Halts the output but keeps the voices with their positions, so Start carries on where they were.
// Stop goes further and drops them.
bool SoundMixer::Pause()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!initialized)
        return Fail(SoundErrorInit);
    // Must come before running is cleared, because CatchUp does nothing on a stopped output and
    // the sound due up to this moment would be lost.
    CatchUp();
    running = false;
    if (device == Device::Sdl)
        SDL_PauseAudioDevice(sdlDevice, 1);
    return Succeed();
}

bool SoundMixer::GetInfo(SoundDeviceInfo* info)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!initialized)
        return Fail(SoundErrorInit);
    if (!info)
        return Fail(SoundErrorIllegalParameter);
    // Lets voices that have ended by now be dropped first, so that they are not counted as
    // occupying slots.
    CatchUp();
    *info = SoundDeviceInfo();
    info->flags = SoundCapsMono | SoundCapsStereo | SoundCaps8Bit | SoundCaps16Bit;
    // Only playing voices use up a slot; paused ones do not. The same limit is enforced in
    // ChannelPlay.
    const std::uint32_t free = static_cast<std::uint32_t>(MaxPlaying - PlayingCount());
    info->freeSampleSlots = free;
    info->free3dSlots = with3d ? free : 0;
    info->minRate = MinFrequency;
    info->maxRate = MaxFrequency;
    info->frequency = static_cast<std::uint32_t>(rate);
    return Succeed();
}

float SoundMixer::GetCpu()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    Succeed();
    // Mix publishes a figure once a full second of frames has been mixed. Until then this works
    // out a provisional one from the running totals: 0.005 s spent on 11025 frames at 44100 is
    // 0.005 / 0.25, or 2 percent.
    if (cpu == 0.0f && mixFrames > 0)
        return static_cast<float>(mixSeconds / (static_cast<double>(mixFrames) / rate) * 100.0);
    return cpu;
}

bool SoundMixer::SetConfig(std::uint32_t option, std::uint32_t value)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (option != SoundConfigSampleVolume)
        return Fail(SoundErrorIllegalParameter);
    // Too large a value is cut to 100 here, whereas SetVolume refuses it. Init puts both volumes
    // back to 100.
    sampleVolume = std::min<std::uint32_t>(value, 100);
    return Succeed();
}

std::uint32_t SoundMixer::GetConfig(std::uint32_t option)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (option != SoundConfigSampleVolume)
    {
        Fail(SoundErrorIllegalParameter);
        return static_cast<std::uint32_t>(-1);
    }
    Succeed();
    return sampleVolume;
}

bool SoundMixer::SetVolume(std::uint32_t volume)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!initialized)
        return Fail(SoundErrorInit);
    if (volume > 100)
        return Fail(SoundErrorIllegalParameter);
    masterVolume = volume;
    return Succeed();
}

int SoundMixer::GetVolume()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!initialized)
    {
        Fail(SoundErrorInit);
        return -1;
    }
    Succeed();
    return static_cast<int>(masterVolume);
}

// --- Samples -----------------------------------------------------------------------

SoundMixer::Sample* SoundMixer::FindSample(SoundHandle sample)
{
    auto found = samples.find(sample);
    return found == samples.end() ? nullptr : &found->second;
}

// Decodes the whole sound up front and returns a handle, or 0 with the error code set. Nothing is
// stored until all checks have passed, so a failed load leaves the mixer unchanged.
SoundHandle SoundMixer::SampleLoad(bool inMemory, const void* data, std::uint64_t offset, std::uint32_t length,
                                   std::uint32_t maxChannels, std::uint32_t flags)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!initialized)
        {
            Fail(SoundErrorInit);
            return 0;
        }
    if (!data || maxChannels < 1 || maxChannels > 65535)
        {
            Fail(SoundErrorIllegalParameter);
            return 0;
        }
    if ((flags & SoundSample3d) && !with3d)
        {
            Fail(SoundErrorNo3d);
            return 0;
        }
    // Declared outside the branch because image points into it until decoding is done.
    std::vector<char> file;
    const void* image = nullptr;
    std::size_t size = 0;
    if (inMemory)
    {
        // A length is required for memory, where the end of the data cannot be known; for a file,
        // 0 means up to its end.
        if (length == 0)
            {
            Fail(SoundErrorIllegalParameter);
            return 0;
        }
        image = static_cast<const char*>(data) + offset;
        size = length;
    }
    else
    {
        // For a file, data is the path as a C string, not sound data.
        std::ifstream in(static_cast<const char*>(data), std::ios::binary);
        if (!in)
            {
            Fail(SoundErrorFileOpen);
            return 0;
        }
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (offset > file.size())
            {
            Fail(SoundErrorIllegalParameter);
            return 0;
        }
        // The length is limited to what the file holds. With 1000 bytes and offset 100, length 0
        // gives 900, length 500 gives 500 and length 2000 gives 900.
        size = file.size() - offset;
        if (length != 0 && length < size)
            size = length;
        image = file.data() + offset;
    }
    SampleDecoder::Sound sound;
    if (!SampleDecoder::Decode(image, size, (flags & SoundSampleMono) != 0, sound))
        {
            // Too long to hold in memory, or no sound file known.
            Fail(sound.tooLong ? SoundErrorMemory : SoundErrorFileFormat);
            return 0;
        }
    // A 3D sample must be mono once decoded, since its place is expressed as one gain and one pan.
    if ((flags & SoundSample3d) && sound.channels != 1)
        {
            Fail(SoundErrorNo3d);
            return 0;
        }
    // MixVoice reads the frame at position 0 and wraps by the length, so an empty sample must
    // never be stored.
    if (sound.frames == 0)
        {
            Fail(SoundErrorFileFormat);
            return 0;
        }

    Sample sample;
    sample.frames = sound.frames;
    sample.data = std::move(sound.samples);
    sample.info.frequency = static_cast<std::uint32_t>(sound.frequency);
    sample.info.flags = flags;
    sample.info.channels = static_cast<std::uint32_t>(sound.channels);
    sample.info.length = static_cast<std::uint32_t>(sound.frames) * BytesPerFrame(sample.info);
    sample.info.maxChannels = maxChannels;
    // Samples and channels draw their handles from the same counter, and 0 is what the
    // handle-returning methods give on failure.
    const SoundHandle handle = nextHandle++;
    samples.emplace(handle, std::move(sample));
    Succeed();
    return handle;
}

// Voices are stopped before the sample is erased. Many methods use the result of FindSample for a
// voice without testing it, so no voice may outlive its sample.
bool SoundMixer::SampleFree(SoundHandle sample)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!SampleStop(sample))
        return false;
    samples.erase(sample);
    return Succeed();
}

bool SoundMixer::SampleStop(SoundHandle sample)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Brings a clocked output up to the present first, so the part of the sound already due is
    // still mixed.
    CatchUp();
    if (!FindSample(sample))
        return Fail(SoundErrorHandle);
    for (auto voice = voices.begin(); voice != voices.end();)
    {
        // The iterator moves on before the erase, which invalidates only the entry removed from a
        // map.
        if (voice->second.sample == sample)
            DropVoice(voice++);
        else
            ++voice;
    }
    return Succeed();
}

bool SoundMixer::SampleGetInfo(SoundHandle handle, SoundSampleInfo* info)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    Sample* sample = FindSample(handle);
    if (!sample)
        return Fail(SoundErrorHandle);
    if (!info)
        return Fail(SoundErrorIllegalParameter);
    *info = sample->info;
    return Succeed();
}

// Changes the defaults for channels made later; existing voices keep the volume, pan, flags and 3D
// settings they copied. Length and channel count are not taken over, as they describe the stored
// data.
bool SoundMixer::SampleSetInfo(SoundHandle handle, const SoundSampleInfo* info)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    Sample* sample = FindSample(handle);
    if (!sample)
        return Fail(SoundErrorHandle);
    if (!info)
        return Fail(SoundErrorIllegalParameter);
    SoundSampleInfo& own = sample->info;
    // A frequency out of range leaves the old one in place, while the volume, pan and angles below
    // are clamped.
    if (info->frequency >= static_cast<std::uint32_t>(MinFrequency) &&
        info->frequency <= static_cast<std::uint32_t>(MaxFrequency))
        own.frequency = info->frequency;
    own.volume = std::min<std::uint32_t>(info->volume, 100);
    own.pan = std::clamp(info->pan, -100, 100);
    // Only the loop bit can be changed; the 3D bit must go on matching what was checked at load.
    own.flags = (own.flags & ~SoundSampleLoop) | (info->flags & SoundSampleLoop);
    own.maxChannels = std::max<std::uint32_t>(info->maxChannels, 1);
    own.mode3d = info->mode3d;
    own.minDistance = info->minDistance;
    own.maxDistance = info->maxDistance;
    own.insideAngle = std::min<std::uint32_t>(info->insideAngle, 360);
    own.outsideAngle = std::min<std::uint32_t>(info->outsideAngle, 360);
    own.outsideVolume = std::min<std::uint32_t>(info->outsideVolume, 100);
    return Succeed();
}

// Creates a voice from the sample's defaults. When the sample has reached its channel limit, it
// either fails, if only a new channel will do, or gives up the oldest one.
SoundHandle SoundMixer::SampleGetChannel(SoundHandle handle, bool onlyNew)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Voices that have ended by now give back their places before the limit is tested.
    CatchUp();
    Sample* sample = FindSample(handle);
    if (!sample)
        {
            Fail(SoundErrorHandle);
            return 0;
        }
    if (sample->inUse >= sample->info.maxChannels)
    {
        if (onlyNew)
            {
            Fail(SoundErrorNoChannel);
            return 0;
        }
        // Takes over the sample's oldest channel.
        for (auto voice = voices.begin(); voice != voices.end(); ++voice)
        {
            // The map is ordered by handle and handles rise, so the first match is the oldest:
            // with voices 5 and 8 on this sample, 5 goes, even if it is still playing. The loop
            // must end there because the iterator is no longer valid.
            if (voice->second.sample == handle)
            {
                DropVoice(voice);
                break;
            }
        }
    }
    Voice voice;
    voice.sample = handle;
    voice.frequency = static_cast<float>(sample->info.frequency);
    voice.volume = static_cast<float>(sample->info.volume) / 100.0f;
    voice.pan = static_cast<float>(sample->info.pan) / 100.0f;
    voice.flags = sample->info.flags;
    voice.emitter.mode = sample->info.mode3d;
    voice.emitter.minDistance = sample->info.minDistance;
    voice.emitter.maxDistance = sample->info.maxDistance;
    voice.emitter.insideAngle = static_cast<int>(sample->info.insideAngle);
    voice.emitter.outsideAngle = static_cast<int>(sample->info.outsideAngle);
    voice.emitter.outsideVolume = static_cast<int>(sample->info.outsideVolume);
    // Counts paused and unplayed channels as well as playing ones; DropVoice takes the count back.
    ++sample->inUse;
    const SoundHandle channel = nextHandle++;
    voices.emplace(channel, voice);
    Succeed();
    return channel;
}

// --- Channels ----------------------------------------------------------------------

SoundMixer::Voice* SoundMixer::FindVoice(SoundHandle channel)
{
    auto found = voices.find(channel);
    return found == voices.end() ? nullptr : &found->second;
}

// The usual way from a handle to a voice, called with the lock held. Catching up comes first, so a
// sound that has ended by now is already gone and its handle fails. The error is recorded here,
// and callers just return their failure value.
SoundMixer::Voice* SoundMixer::Reach(SoundHandle channel)
{
    CatchUp();
    Voice* voice = FindVoice(channel);
    if (!voice)
        Fail(SoundErrorHandle);
    return voice;
}

// Voices should be removed one at a time through here, as it keeps the sample's inUse count right;
// a missed decrement would use up its channel limit for good. The iterator passed in is invalid
// afterwards.
void SoundMixer::DropVoice(std::map<SoundHandle, Voice>::iterator voice)
{
    if (Sample* sample = FindSample(voice->second.sample); sample && sample->inUse > 0)
        --sample->inUse;
    voices.erase(voice);
}

int SoundMixer::PlayingCount() const
{
    int playing = 0;
    for (const auto& voice : voices)
    {
        if (voice.second.state == SoundPlaying)
            ++playing;
    }
    return playing;
}

bool SoundMixer::ChannelPlay(SoundHandle channel, bool restart)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    Voice* voice = Reach(channel);
    if (!voice)
        return false;
    if (!running)
        return Fail(SoundErrorOutputStopped);
    // A channel that is already playing holds its slot, so it may be played again even at the
    // limit.
    if (voice->state != SoundPlaying && PlayingCount() >= MaxPlaying)
        return Fail(SoundErrorNoHardware);
    // Without restart the voice goes on from its current position, which is how a paused channel
    // is resumed.
    if (restart)
        voice->position = 0.0;
    voice->state = SoundPlaying;
    return Succeed();
}

// Stopping destroys the channel, so its handle fails from then on. The lookup is done here rather
// than through Reach because DropVoice needs the iterator.
bool SoundMixer::ChannelStop(SoundHandle channel)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    CatchUp();
    auto found = voices.find(channel);
    if (found == voices.end())
        return Fail(SoundErrorHandle);
    DropVoice(found);
    return Succeed();
}

bool SoundMixer::ChannelPause(SoundHandle channel)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    Voice* voice = Reach(channel);
    if (!voice)
        return false;
    if (voice->state != SoundPlaying)
        return Fail(SoundErrorNotPlaying);
    // Mix skips a paused voice, so its position and any slides stand still until it plays again.
    voice->state = SoundPaused;
    return Succeed();
}

std::uint32_t SoundMixer::ChannelIsActive(SoundHandle channel)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    Voice* voice = Reach(channel);
    // A channel that played to its end has been dropped, so it reports stopped here together with
    // a handle error.
    if (!voice)
        return SoundStopped;
    Succeed();
    return voice->state;
}

bool SoundMixer::ChannelGetInfo(SoundHandle channel, SoundChannelInfo* info)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    Voice* voice = Reach(channel);
    if (!voice)
        return false;
    if (!info)
        return Fail(SoundErrorIllegalParameter);
    info->frequency = static_cast<std::uint32_t>(voice->frequency);
    info->channels = FindSample(voice->sample)->info.channels;
    info->flags = voice->flags;
    info->sample = voice->sample;
    return Succeed();
}

bool SoundMixer::ChannelSetFlags(SoundHandle channel, std::uint32_t flags)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    Voice* voice = Reach(channel);
    if (!voice)
        return false;
    voice->flags = flags;
    return Succeed();
}

bool SoundMixer::ChannelSetPosition(SoundHandle channel, std::uint64_t bytes)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    Voice* voice = Reach(channel);
    if (!voice)
        return false;
    const Sample& sample = *FindSample(voice->sample);
    // Rounds down to a whole frame: byte 10 of a stereo sample is 10 / 4, frame 2. A position at
    // or past the end is refused because MixVoice indexes the data without a check.
    const std::uint64_t frame = bytes / BytesPerFrame(sample.info);
    if (frame >= sample.frames)
        return Fail(SoundErrorPosition);
    voice->position = static_cast<double>(frame);
    return Succeed();
}

std::uint64_t SoundMixer::ChannelGetPosition(SoundHandle channel)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    Voice* voice = Reach(channel);
    if (!voice)
        return static_cast<std::uint64_t>(-1);
    Succeed();
    // The position may lie between two frames; the fraction is dropped before scaling, so the
    // result falls on a frame boundary.
    return static_cast<std::uint64_t>(voice->position) * BytesPerFrame(FindSample(voice->sample)->info);
}

double SoundMixer::ChannelBytes2Seconds(SoundHandle channel, std::uint64_t bytes)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    Voice* voice = Reach(channel);
    if (!voice)
        return -1.0;
    Succeed();
    const SoundSampleInfo& info = FindSample(voice->sample)->info;
    // Uses the sample's default frequency, not the channel's current one. For stereo at 44100,
    // 176400 bytes are 44100 frames, or 1 second.
    return static_cast<double>(bytes / BytesPerFrame(info)) / info.frequency;
}

bool SoundMixer::ChannelSetAttributes(SoundHandle channel, int frequency, int volume, int pan)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    Voice* voice = Reach(channel);
    if (!voice)
        return false;
    // Each attribute has its own value meaning "leave as it is". Setting one also ends its slide,
    // which would otherwise overwrite the new value on the next mixed frame.
    if (frequency != SoundKeepFrequency)
    {
        // Zero goes back to the sample's default frequency; other values are clamped to the
        // allowed range.
        voice->frequency = frequency == 0 ? static_cast<float>(FindSample(voice->sample)->info.frequency)
                                          : static_cast<float>(std::clamp(frequency, MinFrequency, MaxFrequency));
        voice->frequencySlide.active = false;
    }
    if (volume != SoundKeepVolume)
    {
        voice->volume = static_cast<float>(std::clamp(volume, 0, 100)) / 100.0f;
        voice->volumeSlide.active = false;
    }
    if (pan != SoundKeepPan)
    {
        voice->pan = static_cast<float>(std::clamp(pan, -100, 100)) / 100.0f;
        voice->panSlide.active = false;
    }
    return Succeed();
}

bool SoundMixer::ChannelGetAttributes(SoundHandle channel, std::uint32_t* frequency, std::uint32_t* volume, int* pan)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    Voice* voice = Reach(channel);
    if (!voice)
        return false;
    // Each pointer may be null to skip that value. During a slide these are the values reached so
    // far, rounded back to the integer scales of ChannelSetAttributes.
    if (frequency)
        *frequency = static_cast<std::uint32_t>(std::lround(voice->frequency));
    if (volume)
        *volume = static_cast<std::uint32_t>(std::lround(voice->volume * 100.0f));
    if (pan)
        *pan = static_cast<int>(std::lround(voice->pan * 100.0f));
    return Succeed();
}

void SoundMixer::StartSlide(Slide& slide, float current, float target, std::uint32_t milliseconds)
{
    slide.start = current;
    slide.target = target;
    // Converts the time to output frames: 250 ms at 44100 is 11025. The product is formed in 64
    // bits because 200000 ms times 44100 no longer fits in 32.
    slide.total = static_cast<std::uint32_t>(static_cast<std::uint64_t>(milliseconds) * rate / 1000);
    slide.done = 0;
    // A slide too short for a single frame never becomes active; the caller must then set the
    // target itself, as ChannelSlideAttributes does.
    slide.active = slide.total > 0;
}

bool SoundMixer::ChannelSlideAttributes(SoundHandle channel, int frequency, int volume, int pan,
                                        std::uint32_t milliseconds)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    Voice* voice = Reach(channel);
    if (!voice)
        return false;
    if (frequency != SoundKeepFrequency)
    {
        const float target = frequency == 0 ? static_cast<float>(FindSample(voice->sample)->info.frequency)
                                            : static_cast<float>(std::clamp(frequency, MinFrequency, MaxFrequency));
        // Starts from the value reached now, so a new slide replaces a running one without a jump.
        StartSlide(voice->frequencySlide, voice->frequency, target, milliseconds);
        if (!voice->frequencySlide.active)
            voice->frequency = target;
    }
    if (volume != SoundKeepVolume)
    {
        const float target = static_cast<float>(std::clamp(volume, 0, 100)) / 100.0f;
        StartSlide(voice->volumeSlide, voice->volume, target, milliseconds);
        if (!voice->volumeSlide.active)
            voice->volume = target;
    }
    if (pan != SoundKeepPan)
    {
        const float target = static_cast<float>(std::clamp(pan, -100, 100)) / 100.0f;
        StartSlide(voice->panSlide, voice->pan, target, milliseconds);
        if (!voice->panSlide.active)
            voice->pan = target;
    }
    return Succeed();
}

// Values outside the accepted range, such as a negative distance or angle, leave that setting
// alone. The mixer goes on using the old placement until Apply3D works it out again.
bool SoundMixer::ChannelSet3DAttributes(SoundHandle channel, int mode, float minDistance, float maxDistance,
                                        int insideAngle, int outsideAngle, int outsideVolume)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    Voice* voice = Reach(channel);
    if (!voice)
        return false;
    // Looks at the sample's flags, since ChannelSetFlags can replace the channel's own.
    if (!(FindSample(voice->sample)->info.flags & SoundSample3d))
        return Fail(SoundErrorNo3d);
    SoundPlacement::Emitter& emitter = voice->emitter;
    if (mode >= Sound3dNormal && mode <= Sound3dOff)
        emitter.mode = mode;
    if (minDistance >= 0.0f)
        emitter.minDistance = minDistance;
    if (maxDistance >= 0.0f)
        emitter.maxDistance = maxDistance;
    if (insideAngle >= 0)
        emitter.insideAngle = std::min(insideAngle, 360);
    if (outsideAngle >= 0)
        emitter.outsideAngle = std::min(outsideAngle, 360);
    if (outsideVolume >= 0)
        emitter.outsideVolume = std::min(outsideVolume, 100);
    return Succeed();
}

bool SoundMixer::ChannelSet3DPosition(SoundHandle channel, const SoundVector* position,
                                      const SoundVector* orientation, const SoundVector*)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    Voice* voice = Reach(channel);
    if (!voice)
        return false;
    if (!(FindSample(voice->sample)->info.flags & SoundSample3d))
        return Fail(SoundErrorNo3d);
    if (position)
        voice->emitter.position = *position;
    if (orientation)
        voice->emitter.orientation = *orientation;
    return Succeed();
}

// --- The listener ------------------------------------------------------------------

bool SoundMixer::Set3DFactors(float distance, float rolloff, float doppler)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!initialized)
        return Fail(SoundErrorInit);
    if (!with3d)
        return Fail(SoundErrorNo3d);
    // The distance factor must be above zero, while zero is accepted for the other two. A value
    // that is refused keeps the old setting and the call still succeeds.
    if (distance > 0.0f)
        listener.distanceFactor = distance;
    if (rolloff >= 0.0f)
        listener.rolloffFactor = rolloff;
    if (doppler >= 0.0f)
        listener.dopplerFactor = doppler;
    return Succeed();
}

bool SoundMixer::Get3DFactors(float* distance, float* rolloff, float* doppler)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!initialized)
        return Fail(SoundErrorInit);
    if (distance)
        *distance = listener.distanceFactor;
    if (rolloff)
        *rolloff = listener.rolloffFactor;
    if (doppler)
        *doppler = listener.dopplerFactor;
    return Succeed();
}

bool SoundMixer::Set3DPosition(const SoundVector* position, const SoundVector*, const SoundVector* front,
                               const SoundVector* top)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!initialized)
        return Fail(SoundErrorInit);
    if (!with3d)
        return Fail(SoundErrorNo3d);
    if (position)
        listener.position = *position;
    // The two directions are taken only as a pair; one given alone is ignored.
    if (front && top)
    {
        listener.front = *front;
        listener.top = *top;
    }
    return Succeed();
}

// Recomputes the gain and pan of each 3D voice from the listener and its emitter. Position and
// factor changes are only stored until this is called, so several can take effect together.
void SoundMixer::Apply3D()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Frames already due are mixed with the old placement before it changes.
    CatchUp();
    for (auto& entry : voices)
    {
        Voice& voice = entry.second;
        if (FindSample(voice.sample)->info.flags & SoundSample3d)
            voice.placed = SoundPlacement::Place(listener, voice.emitter);
    }
    Succeed();
}

// --- Mixing ------------------------------------------------------------------------

namespace
{

// One step along a slide; false once it has arrived.
float SlideStep(bool& active, float start, float target, std::uint32_t total, std::uint32_t& done)
{
    ++done;
    // The last step returns the target itself, so rounding cannot leave it slightly off. From 0 to
    // 1 over 4 frames the values are 0.25, 0.5, 0.75 and then exactly 1.
    if (done >= total)
    {
        active = false;
        return target;
    }
    return start + (target - start) * static_cast<float>(done) / static_cast<float>(total);
}

} // namespace

// Adds one voice to the interleaved stereo buffer, resampling from its own frequency to the output
// rate. At the end of a sound that does not loop it sets ended and leaves the rest of the buffer
// untouched; Mix removes the voice, as it owns the iteration.
void SoundMixer::MixVoice(Voice& voice, const Sample& sample, float* out, int frames, bool& ended)
{
    const float* data = sample.data.data();
    const std::size_t length = sample.frames;
    const bool stereo = sample.info.channels == 2;
    const bool loop = (voice.flags & SoundSampleLoop) != 0;
    const float global = static_cast<float>(sampleVolume) / 100.0f;
    const double outRate = static_cast<double>(rate);
    for (int f = 0; f < frames; ++f)
    {
        // Slides advance once per output frame, before the gains are worked out, so changes are
        // smooth within a block.
        if (voice.volumeSlide.active)
            voice.volume = SlideStep(voice.volumeSlide.active, voice.volumeSlide.start, voice.volumeSlide.target,
                                     voice.volumeSlide.total, voice.volumeSlide.done);
        if (voice.panSlide.active)
            voice.pan = SlideStep(voice.panSlide.active, voice.panSlide.start, voice.panSlide.target,
                                  voice.panSlide.total, voice.panSlide.done);
        if (voice.frequencySlide.active)
            voice.frequency = SlideStep(voice.frequencySlide.active, voice.frequencySlide.start,
                                        voice.frequencySlide.target, voice.frequencySlide.total,
                                        voice.frequencySlide.done);
        const float gain = voice.volume * global * voice.placed.gain;
        // The channel's own pan and the 3D pan are added, and the sum is clamped so that neither
        // side's gain below can turn negative.
        const float pan = std::clamp(voice.pan + voice.placed.pan, -1.0f, 1.0f);
        // Panning only lowers the far side: at 0.5 the left gain is halved and the right stays
        // whole, and at 0 both are full.
        const float leftGain = gain * (pan > 0.0f ? 1.0f - pan : 1.0f);
        const float rightGain = gain * (pan < 0.0f ? 1.0f + pan : 1.0f);

        const std::size_t index = static_cast<std::size_t>(voice.position);
        // The fraction blends two neighbouring frames: position 2.25 takes frame 2 plus a quarter
        // of the step to frame 3.
        const float fraction = static_cast<float>(voice.position - static_cast<double>(index));
        std::size_t next = index + 1;
        // The last frame has no successor. A loop blends into frame 0 so the seam is smooth;
        // otherwise the last frame is blended with itself, which avoids reading past the data.
        if (next >= length)
            next = loop ? 0 : index;
        if (stereo)
        {
            const float left = data[2 * index] + (data[2 * next] - data[2 * index]) * fraction;
            const float right = data[2 * index + 1] + (data[2 * next + 1] - data[2 * index + 1]) * fraction;
            out[2 * f] += left * leftGain;
            out[2 * f + 1] += right * rightGain;
        }
        else
        {
            const float value = data[index] + (data[next] - data[index]) * fraction;
            out[2 * f] += value * leftGain;
            out[2 * f + 1] += value * rightGain;
        }

        // A sound at 22050 on a 44100 output moves half a frame each time; one at 88200 moves two.
        voice.position += static_cast<double>(voice.frequency) / outRate;
        if (voice.position >= static_cast<double>(length))
        {
            if (!loop)
            {
                ended = true;
                return;
            }
            // Keeps the overshoot so a loop does not drift: 1000.5 in a sound of 1000 frames
            // becomes 0.5. The remainder also covers a step longer than the whole sound.
            voice.position = std::fmod(voice.position, static_cast<double>(length));
        }
    }
}

// Fills out with the given number of stereo frames; the caller must hold the lock. While the
// output is stopped it gives silence and the voices do not move.
void SoundMixer::Mix(short* out, int frames)
{
    const auto began = std::chrono::steady_clock::now();
    // Voices are summed as floats, so a sum above full scale can still be brought down by the
    // master volume before it is clamped.
    accumulator.assign(static_cast<std::size_t>(frames) * 2, 0.0f);
    if (running)
    {
        for (auto voice = voices.begin(); voice != voices.end();)
        {
            bool ended = false;
            if (voice->second.state == SoundPlaying)
                MixVoice(voice->second, *FindSample(voice->second.sample), accumulator.data(), frames, ended);
            if (ended)
                DropVoice(voice++);
            else
                ++voice;
        }
    }
    const float master = static_cast<float>(masterVolume) / 100.0f;
    for (std::size_t i = 0; i < accumulator.size(); ++i)
    {
        const float value = std::clamp(accumulator[i] * master, -1.0f, 1.0f);
        // Scaling by 32767 keeps both ends within a short: 1 becomes 32767 and -1 becomes -32767.
        out[i] = static_cast<short>(std::lrint(value * 32767.0f));
    }

    mixSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    mixFrames += static_cast<std::uint64_t>(frames);
    // The load figure compares time spent mixing with the playing time of the frames, and starts
    // afresh after at least one second of them.
    if (mixFrames >= static_cast<std::uint64_t>(rate))
    {
        cpu = static_cast<float>(mixSeconds / (static_cast<double>(mixFrames) / rate) * 100.0);
        mixSeconds = 0.0;
        mixFrames = 0;
    }
}

std::string SoundMixer::GetOutputName()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    return outputName;
}

// Writes the next frames of an on-demand WAV file and returns how many were written. It returns 0
// for other outputs, whose frames come from the clock or from SDL. A paused output still writes
// frames, but silent ones.
int SoundMixer::Render(int frames)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!initialized || device != Device::Wave || clocked || frames <= 0)
        return 0;
    int done = 0;
    while (done < frames)
    {
        const int block = std::min(BlockFrames, frames - done);
        outputBlock.resize(static_cast<std::size_t>(block) * 2);
        Mix(outputBlock.data(), block);
        wave.Write(outputBlock.data(), static_cast<std::size_t>(block));
        done += block;
    }
    return done;
}

// Base time and frame count must be reset together, as CatchUp takes the difference between frames
// due since the base and frames already accounted for.
void SoundMixer::ResetClock()
{
    clockBase = std::chrono::steady_clock::now();
    clockFrames = 0;
}

// Mixes the frames that real time has made due since the last call, with the lock held. After half
// a second at 44100, 22050 are due; if 20000 were done, 2050 are owed and go out as blocks of
// 1024, 1024 and 2.
void SoundMixer::CatchUp()
{
    if (!initialized || !clocked || !running)
        return;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - clockBase).count();
    const std::uint64_t due = static_cast<std::uint64_t>(elapsed * rate);
    if (due <= clockFrames)
        return;
    std::uint64_t owed = due - clockFrames;
    // After a long stall only the last second is mixed; the rest is skipped.
    if (owed > static_cast<std::uint64_t>(rate))
        owed = static_cast<std::uint64_t>(rate);
    // Counts the skipped frames as done too, so they are not owed again on the next call.
    clockFrames = due;
    while (owed > 0)
    {
        const int block = static_cast<int>(std::min<std::uint64_t>(owed, BlockFrames));
        outputBlock.resize(static_cast<std::size_t>(block) * 2);
        Mix(outputBlock.data(), block);
        // The silent device stops here: mixing has already moved the voices on.
        if (device == Device::Wave)
            wave.Write(outputBlock.data(), static_cast<std::size_t>(block));
        owed -= static_cast<std::uint64_t>(block);
    }
}

// Runs on SDL's audio thread, so it waits for the lock whenever another thread is inside the
// mixer; long work under that lock can delay the sound.
void SoundMixer::SdlCallback(void* user, unsigned char* stream, int length)
{
    SoundMixer* mixer = static_cast<SoundMixer*>(user);
    std::lock_guard<std::recursive_mutex> guard(mixer->lock);
    // SDL gives the length in bytes, and a stereo frame of 16-bit samples takes 4: 4096 bytes are
    // 1024 frames.
    mixer->Mix(reinterpret_cast<short*>(stream), length / 4);
}

} // namespace Fm3
