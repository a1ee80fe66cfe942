#pragma once

// The sound library the sound back ends call: our own software mixer behind
// the calls they make. Samples are decoded from file images with libsndfile
// (WAV, OGG Vorbis, FLAC, MP3) and played on channels got from them; the
// mixer resamples, sets volume and pan, slides them, places 3-D channels
// around the listener and writes 16-bit stereo to the device.
//
// Devices: 0 "No sound" takes every call and plays nothing (its channels run
// on the clock and end as they would). 1 (also -1, the default) is SDL2's
// audio output, or the WAV-file device when one is chosen
// (SoundMixer::UseWaveFile, or a file named by FM_SOUND_FILE in the
// environment): that one is rendered on demand (SoundMixer::Render, the
// tests) or paced by the clock at each call (a game without a sound card).
// Other numbers fail with DeviceInvalid.
//
// Our choices where the callers fix nothing:
// - Every call answers the error code of its own failure through
//   BASS_ErrorGetCode (the last one, per thread); a successful call sets
//   Ok. The output starts with BASS_Init; BASS_Stop and BASS_Pause stop it,
//   and a channel cannot be played then (OutputStopped).
// - Byte positions and lengths count 16-bit samples: frames × channels × 2,
//   whatever the file held. Samples of more than two channels are mixed down
//   to mono, as are all with the mono flag.
// - A sample gives as many channels as its maximum; a channel counts against
//   it from BASS_SampleGetChannel until it is stopped or has played to its
//   end, after which its handle is no longer valid (Handle).
// - Volume is linear (0..100 → 0..1), pan a balance (a side at full, the
//   other falling to silence), frequency resamples linearly. Slides are
//   linear over the given milliseconds; setting an attribute ends its slide.
// - 3-D: the listener's right is front × top. Gain is 1 up to the minimum
//   distance, min / (min + rolloff × (d − min)) beyond it, held from the
//   maximum on; d is the distance times the distance factor. The cone gives
//   full volume inside half the inside angle, the outside volume outside half
//   the outside angle, a linear blend between. Pan is the direction's share
//   along the listener's right. No doppler shift. All of it is worked out at
//   BASS_Apply3D, which is when 3-D changes are heard.
// - BASS_GetInfo: every sample format, no hardware memory, 256 playing
//   channels (free sample slots and free 3-D slots both count what is left
//   of them), rates 100..100000 Hz, version 0. BASS_GetCPU: the mixing time
//   as a percentage of the sound time it made, over the last second mixed.

#include <cstdint>

namespace Fm3
{

using SoundHandle = std::uint32_t;

// Error codes of BASS_ErrorGetCode.
enum SoundError : int
{
    SoundErrorOk = 0,
    SoundErrorMemory = 1,
    SoundErrorFileOpen = 2,
    SoundErrorDriver = 3,
    SoundErrorBufferLost = 4,
    SoundErrorHandle = 5,
    SoundErrorFormat = 6,
    SoundErrorPosition = 7,
    SoundErrorInit = 8,
    SoundErrorOutputStopped = 9,
    SoundErrorAlready = 14,
    SoundErrorNoChannel = 18,
    SoundErrorIllegalParameter = 20,
    SoundErrorNo3d = 21,
    SoundErrorDeviceInvalid = 23,
    SoundErrorNotPlaying = 24,
    SoundErrorNoHardware = 29,
    SoundErrorNotAvailable = 37,
    SoundErrorDecodeChannel = 38,
    SoundErrorTimeGap = 40,
    SoundErrorFileFormat = 41,
    SoundErrorCodec = 44,
    SoundErrorUnknown = -1,
};

// Flags of BASS_Init, BASS_SampleLoad and the channels.
constexpr std::uint32_t SoundInit3d = 4;
constexpr std::uint32_t SoundSampleMono = 0x2;
constexpr std::uint32_t SoundSampleLoop = 0x4;
constexpr std::uint32_t SoundSample3d = 0x8;
constexpr std::uint32_t SoundSampleSoftware = 0x10;
// BASS_SetConfig: the volume of all samples, 0..100.
constexpr std::uint32_t SoundConfigSampleVolume = 4;
// Modes of a 3-D channel.
constexpr int Sound3dNormal = 0;
constexpr int Sound3dRelative = 1;
constexpr int Sound3dOff = 2;
// The values that leave an attribute as it is.
constexpr int SoundKeepFrequency = -1;
constexpr int SoundKeepVolume = -1;
constexpr int SoundKeepPan = -101;
// Answers of BASS_ChannelIsActive.
constexpr std::uint32_t SoundStopped = 0;
constexpr std::uint32_t SoundPlaying = 1;
constexpr std::uint32_t SoundPaused = 3;

// Capability bits of SoundDeviceInfo::flags.
constexpr std::uint32_t SoundCapsMono = 0x100;
constexpr std::uint32_t SoundCapsStereo = 0x200;
constexpr std::uint32_t SoundCaps8Bit = 0x400;
constexpr std::uint32_t SoundCaps16Bit = 0x800;

struct SoundVector
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct SoundDeviceInfo
{
    std::uint32_t flags = 0;
    std::uint32_t hardwareMemory = 0;
    std::uint32_t freeMemory = 0;
    std::uint32_t freeSampleSlots = 0;
    std::uint32_t free3dSlots = 0;
    std::uint32_t minRate = 0;
    std::uint32_t maxRate = 0;
    std::uint32_t version = 0;
    std::uint32_t frequency = 0;
};

// A sample's defaults, which its new channels take.
struct SoundSampleInfo
{
    std::uint32_t frequency = 0;
    std::uint32_t volume = 100;
    int pan = 0;
    std::uint32_t flags = 0;
    std::uint32_t length = 0;
    std::uint32_t maxChannels = 1;
    std::uint32_t channels = 1;
    int mode3d = Sound3dNormal;
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    std::uint32_t insideAngle = 360;
    std::uint32_t outsideAngle = 360;
    std::uint32_t outsideVolume = 100;
};

struct SoundChannelInfo
{
    std::uint32_t frequency = 0;
    std::uint32_t channels = 0;
    std::uint32_t flags = 0;
    SoundHandle sample = 0;
};

int BASS_ErrorGetCode();
// The device's name, null past the last device.
const char* BASS_GetDeviceDescription(int device);
bool BASS_Init(int device, std::uint32_t frequency, std::uint32_t flags, void* window, void* identifier);
bool BASS_Free();
bool BASS_Start();
bool BASS_Stop();
bool BASS_Pause();
bool BASS_GetInfo(SoundDeviceInfo* info);
float BASS_GetCPU();
bool BASS_SetConfig(std::uint32_t option, std::uint32_t value);
std::uint32_t BASS_GetConfig(std::uint32_t option);
bool BASS_SetVolume(std::uint32_t volume);
int BASS_GetVolume();

// From memory (inMemory) the file image at data + offset of length bytes;
// else data is the file's path. 0 on failure.
SoundHandle BASS_SampleLoad(bool inMemory, const void* data, std::uint64_t offset, std::uint32_t length,
                            std::uint32_t maxChannels, std::uint32_t flags);
bool BASS_SampleFree(SoundHandle sample);
bool BASS_SampleStop(SoundHandle sample);
bool BASS_SampleGetInfo(SoundHandle sample, SoundSampleInfo* info);
bool BASS_SampleSetInfo(SoundHandle sample, const SoundSampleInfo* info);
// A new channel of the sample; 0 (NoChannel) when all it may have are in use.
SoundHandle BASS_SampleGetChannel(SoundHandle sample, bool onlyNew);

bool BASS_ChannelPlay(SoundHandle channel, bool restart);
bool BASS_ChannelStop(SoundHandle channel);
bool BASS_ChannelPause(SoundHandle channel);
std::uint32_t BASS_ChannelIsActive(SoundHandle channel);
bool BASS_ChannelGetInfo(SoundHandle channel, SoundChannelInfo* info);
bool BASS_ChannelSetFlags(SoundHandle channel, std::uint32_t flags);
bool BASS_ChannelSetPosition(SoundHandle channel, std::uint64_t bytes);
std::uint64_t BASS_ChannelGetPosition(SoundHandle channel);
double BASS_ChannelBytes2Seconds(SoundHandle channel, std::uint64_t bytes);
bool BASS_ChannelSetAttributes(SoundHandle channel, int frequency, int volume, int pan);
bool BASS_ChannelGetAttributes(SoundHandle channel, std::uint32_t* frequency, std::uint32_t* volume, int* pan);
bool BASS_ChannelSlideAttributes(SoundHandle channel, int frequency, int volume, int pan, std::uint32_t milliseconds);
bool BASS_ChannelSet3DAttributes(SoundHandle channel, int mode, float minDistance, float maxDistance,
                                 int insideAngle, int outsideAngle, int outsideVolume);
bool BASS_ChannelSet3DPosition(SoundHandle channel, const SoundVector* position, const SoundVector* orientation,
                               const SoundVector* velocity);

bool BASS_Set3DFactors(float distance, float rolloff, float doppler);
bool BASS_Get3DFactors(float* distance, float* rolloff, float* doppler);
bool BASS_Set3DPosition(const SoundVector* position, const SoundVector* velocity, const SoundVector* front,
                        const SoundVector* top);
void BASS_Apply3D();

} // namespace Fm3
