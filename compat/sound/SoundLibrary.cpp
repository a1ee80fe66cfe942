/*
 * Gives the sound back ends a set of free functions over one SoundMixer. Apart from the device
 * names, which are answered from a table here, each call passes its arguments to the mixer's
 * method of the matching name and returns that method's answer, so handles, volumes and playing
 * state all live in the mixer. A caller goes from BASS_Init to BASS_SampleLoad, takes a channel
 * with BASS_SampleGetChannel, and sets up and plays that channel by its handle.
 */
#include "compat/sound/SoundLibrary.h"

#include "compat/sound/SoundMixer.h"

namespace Fm3
{

namespace
{

// The one place where the forwarders get their mixer, so that they all work on the same devices,
// samples and channels.
SoundMixer& Mixer()
{
    return SoundMixer::Instance();
}

// Indexed by device number, so the order must match the devices BASS_Init takes: 0 is silent, 1
// the real output.
const char* const DeviceNames[] = {"No sound", "Default output"};

} // namespace

const char* BASS_GetDeviceDescription(int device)
{
    // The bound follows the table's size. A caller can list the devices by counting up from 0
    // until null comes: 0 and 1 have names, 2 gives null. So does -1, although BASS_Init takes it
    // as the default device.
    if (device < 0 || device >= static_cast<int>(sizeof(DeviceNames) / sizeof(DeviceNames[0])))
        return nullptr;
    return DeviceNames[device];
}

// The window and the identifier are accepted for the callers' sake and dropped; the mixer gets
// neither.
bool BASS_Init(int device, std::uint32_t frequency, std::uint32_t flags, void*, void*)
{
    return Mixer().Init(device, frequency, flags);
}

bool BASS_Free()
{
    return Mixer().Free();
}

bool BASS_Start()
{
    return Mixer().Start();
}

bool BASS_Stop()
{
    return Mixer().Stop();
}

bool BASS_Pause()
{
    return Mixer().Pause();
}

bool BASS_GetInfo(SoundDeviceInfo* info)
{
    return Mixer().GetInfo(info);
}

float BASS_GetCPU()
{
    return Mixer().GetCpu();
}

bool BASS_SetConfig(std::uint32_t option, std::uint32_t value)
{
    return Mixer().SetConfig(option, value);
}

std::uint32_t BASS_GetConfig(std::uint32_t option)
{
    return Mixer().GetConfig(option);
}

bool BASS_SetVolume(std::uint32_t volume)
{
    return Mixer().SetVolume(volume);
}

int BASS_GetVolume()
{
    return Mixer().GetVolume();
}

SoundHandle BASS_SampleLoad(bool inMemory, const void* data, std::uint64_t offset, std::uint32_t length,
                            std::uint32_t maxChannels, std::uint32_t flags)
{
    return Mixer().SampleLoad(inMemory, data, offset, length, maxChannels, flags);
}

bool BASS_SampleFree(SoundHandle sample)
{
    return Mixer().SampleFree(sample);
}

bool BASS_SampleStop(SoundHandle sample)
{
    return Mixer().SampleStop(sample);
}

bool BASS_SampleGetInfo(SoundHandle sample, SoundSampleInfo* info)
{
    return Mixer().SampleGetInfo(sample, info);
}

bool BASS_SampleSetInfo(SoundHandle sample, const SoundSampleInfo* info)
{
    return Mixer().SampleSetInfo(sample, info);
}

// The handle returned is the channel's, not the sample's: the BASS_Channel calls take this one,
// the BASS_Sample calls the other.
SoundHandle BASS_SampleGetChannel(SoundHandle sample, bool onlyNew)
{
    return Mixer().SampleGetChannel(sample, onlyNew);
}

bool BASS_ChannelPlay(SoundHandle channel, bool restart)
{
    return Mixer().ChannelPlay(channel, restart);
}

bool BASS_ChannelStop(SoundHandle channel)
{
    return Mixer().ChannelStop(channel);
}

bool BASS_ChannelPause(SoundHandle channel)
{
    return Mixer().ChannelPause(channel);
}

std::uint32_t BASS_ChannelIsActive(SoundHandle channel)
{
    return Mixer().ChannelIsActive(channel);
}

bool BASS_ChannelGetInfo(SoundHandle channel, SoundChannelInfo* info)
{
    return Mixer().ChannelGetInfo(channel, info);
}

bool BASS_ChannelSetFlags(SoundHandle channel, std::uint32_t flags)
{
    return Mixer().ChannelSetFlags(channel, flags);
}

// Bytes are those of the decoded 16-bit sound, not of the file: frame 1000 of a stereo sample is
// byte 4000, of a mono one byte 2000.
bool BASS_ChannelSetPosition(SoundHandle channel, std::uint64_t bytes)
{
    return Mixer().ChannelSetPosition(channel, bytes);
}

std::uint64_t BASS_ChannelGetPosition(SoundHandle channel)
{
    return Mixer().ChannelGetPosition(channel);
}

double BASS_ChannelBytes2Seconds(SoundHandle channel, std::uint64_t bytes)
{
    return Mixer().ChannelBytes2Seconds(channel, bytes);
}

// The numbers are signed so that the keep values fit: -1 leaves frequency or volume as it is. For
// pan that value is -101, since -1 is a pan of its own.
bool BASS_ChannelSetAttributes(SoundHandle channel, int frequency, int volume, int pan)
{
    return Mixer().ChannelSetAttributes(channel, frequency, volume, pan);
}

bool BASS_ChannelGetAttributes(SoundHandle channel, std::uint32_t* frequency, std::uint32_t* volume, int* pan)
{
    return Mixer().ChannelGetAttributes(channel, frequency, volume, pan);
}

// Takes the same keep values, so one attribute can slide while the others stay.
bool BASS_ChannelSlideAttributes(SoundHandle channel, int frequency, int volume, int pan, std::uint32_t milliseconds)
{
    return Mixer().ChannelSlideAttributes(channel, frequency, volume, pan, milliseconds);
}

bool BASS_ChannelSet3DAttributes(SoundHandle channel, int mode, float minDistance, float maxDistance,
                                 int insideAngle, int outsideAngle, int outsideVolume)
{
    return Mixer().ChannelSet3DAttributes(channel, mode, minDistance, maxDistance, insideAngle, outsideAngle,
                                          outsideVolume);
}

bool BASS_ChannelSet3DPosition(SoundHandle channel, const SoundVector* position, const SoundVector* orientation,
                               const SoundVector* velocity)
{
    return Mixer().ChannelSet3DPosition(channel, position, orientation, velocity);
}

bool BASS_Set3DFactors(float distance, float rolloff, float doppler)
{
    return Mixer().Set3DFactors(distance, rolloff, doppler);
}

bool BASS_Get3DFactors(float* distance, float* rolloff, float* doppler)
{
    return Mixer().Get3DFactors(distance, rolloff, doppler);
}

bool BASS_Set3DPosition(const SoundVector* position, const SoundVector* velocity, const SoundVector* front,
                        const SoundVector* top)
{
    return Mixer().Set3DPosition(position, velocity, front, top);
}

// Call it after a group of 3-D changes, such as a moved listener and several moved channels: they
// are heard from here on, together.
void BASS_Apply3D()
{
    Mixer().Apply3D();
}

} // namespace Fm3
