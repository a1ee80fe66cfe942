/*
 * Plays generated samples through the BASS_ calls and checks the sound, the channel states and the
 * error codes that come back. The fixture sends the output to a WAV file that grows only when a
 * test calls Render, so a level can be checked at an exact frame. A test loads and plays, changes
 * something, renders, and calls Finish last, because that frees the device before reading the
 * file. The remaining tests open the silent device, SDL's dummy driver or the machine's own
 * output. The device is shared by the whole process and a second BASS_Init fails, so each test has
 * to free what it opened.
 */
#include "compat/sound/SoundTestFiles.h"

#include "compat/sound/SoundLibrary.h"
#include "compat/sound/SoundMixer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace Fm3;
using SoundTestFiles::Read;
using SoundTestFiles::Recording;
using SoundTestFiles::Rms;

namespace
{

// Output and most samples share this rate, so one sample frame gives one output frame and times
// turn into frames directly: 0.2 s are 8820 frames.
constexpr int Rate = 44100;

// The mixer on the WAV-file device, rendered on demand.
class SoundMixerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side from writing to the same file.
        path = "/tmp/fm-mixer-" + std::to_string(::getpid()) + ".wav";
        SoundMixer::UseWaveFile(path, true);
        ASSERT_TRUE(BASS_Init(-1, Rate, SoundInit3d, nullptr, nullptr)) << BASS_ErrorGetCode();
    }

    void TearDown() override
    {
        // After Finish the device is already gone; this call then merely fails, and its result is
        // ignored. Going back to no file keeps later tests from writing to this one.
        BASS_Free();
        SoundMixer::UseWaveFile("", false);
        std::remove(path.c_str());
    }

    // The max argument limits how many channels the sample can have at once: with 1, a second
    // request for a new channel fails.
    SoundHandle Load(const std::string& image, std::uint32_t flags = SoundSampleSoftware, std::uint32_t max = 4)
    {
        return BASS_SampleLoad(true, image.data(), 0, static_cast<std::uint32_t>(image.size()), max, flags);
    }

    // Asks for a new channel each time, so playing one sample twice gives two voices. The checks
    // are EXPECT because ASSERT cannot be used in a function that returns a value.
    SoundHandle Play(SoundHandle sample)
    {
        const SoundHandle channel = BASS_SampleGetChannel(sample, true);
        EXPECT_NE(channel, 0u);
        EXPECT_TRUE(BASS_ChannelPlay(channel, true));
        return channel;
    }

    // Fractions of a frame are cut off: 0.099 s is 4365.9 frames and renders 4365.
    void Render(double seconds) { SoundMixer::Instance().Render(static_cast<int>(seconds * Rate)); }

    Recording Finish()
    {
        // Freed first so that the file is complete when read. Channel handles are of no use
        // afterwards, so states and positions must be asked for before this.
        BASS_Free();
        return Read(path);
    }

    std::string path;
};

TEST_F(SoundMixerTest, HalfTheVolumeHalvesTheLevel)
{
    const SoundHandle channel = Play(Load(SoundTestFiles::Sine(Rate, 1, 0.5, 1000.0, 0.5f)));
    Render(0.2);
    ASSERT_TRUE(BASS_ChannelSetAttributes(channel, SoundKeepFrequency, 50, SoundKeepPan));
    Render(0.2);
    const Recording out = Finish();
    ASSERT_EQ(out.rate, Rate);
    // The volume changed between two renders of 8820 frames, so the halves meet exactly there.
    // Each holds 200 whole periods of the 1000 Hz tone, so no partial period skews the level; a
    // sine of peak 0.5 has an RMS of about 0.354.
    const double full = Rms(out.left, 0, 8820);
    const double half = Rms(out.left, 8820, 17640);
    EXPECT_NEAR(full, 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(half / full, 0.5, 0.01);
}

TEST_F(SoundMixerTest, PanFullyLeftSilencesTheRight)
{
    const SoundHandle channel = Play(Load(SoundTestFiles::Sine(Rate, 1, 0.5, 1000.0, 0.5f)));
    ASSERT_TRUE(BASS_ChannelSetAttributes(channel, SoundKeepFrequency, SoundKeepVolume, -100));
    Render(0.1);
    const Recording out = Finish();
    EXPECT_GT(Rms(out.left, 0, 4410), 0.3);
    // Exactly zero, not just quiet: nothing may leak to the other side.
    EXPECT_EQ(Rms(out.right, 0, 4410), 0.0);
}

TEST_F(SoundMixerTest, VolumeSlideIsALinearRamp)
{
    const SoundHandle channel = Play(Load(SoundTestFiles::Level(Rate, 1, 1.0, 0.5f)));
    // Volume runs from 0 to 100 and the time is in milliseconds. At 0.05 s, for example, a quarter
    // of the way is done and the level is 0.375.
    ASSERT_TRUE(BASS_ChannelSlideAttributes(channel, SoundKeepFrequency, 0, SoundKeepPan, 200));
    Render(0.3);
    const Recording out = Finish();
    // 0.5 × (1 − t / 0.2 s), then silence once it has arrived.
    for (double t : {0.0, 0.05, 0.1, 0.15, 0.19})
    {
        const std::size_t frame = static_cast<std::size_t>(t * Rate);
        EXPECT_NEAR(out.left[frame], 0.5 * (1.0 - t / 0.2), 0.002) << t;
    }
    // Starts one frame after the ramp's end, at 8821, so that rounding in the last step does not
    // count.
    EXPECT_EQ(Rms(out.left, static_cast<std::size_t>(0.2 * Rate) + 1, static_cast<std::size_t>(0.3 * Rate)), 0.0);
}

TEST_F(SoundMixerTest, SlideOfNoTimeSetsTheTargetAtOnce)
{
    const SoundHandle channel = Play(Load(SoundTestFiles::Level(Rate, 1, 1.0, 0.5f)));
    ASSERT_TRUE(BASS_ChannelSlideAttributes(channel, SoundKeepFrequency, 20, SoundKeepPan, 0));
    std::uint32_t volume = 0;
    // Read before anything is rendered, so the slide must have taken effect in the call itself.
    // The level is then 0.5 × 0.2 = 0.1.
    ASSERT_TRUE(BASS_ChannelGetAttributes(channel, nullptr, &volume, nullptr));
    EXPECT_EQ(volume, 20u);
    Render(0.01);
    EXPECT_NEAR(Finish().left[0], 0.1, 0.001);
}

TEST_F(SoundMixerTest, LoopingChannelPlaysOnAndPlainOneEnds)
{
    const SoundHandle sample = Load(SoundTestFiles::Level(Rate, 1, 0.1, 0.25f), SoundSampleSoftware, 2);
    const SoundHandle looping = BASS_SampleGetChannel(sample, true);
    // The flag is set on the channel, not on the sample, so the other channel of the same sample
    // still ends.
    ASSERT_TRUE(BASS_ChannelSetFlags(looping, SoundSampleLoop));
    ASSERT_TRUE(BASS_ChannelPlay(looping, true));
    const SoundHandle once = Play(sample);
    Render(0.3);
    EXPECT_EQ(BASS_ChannelIsActive(looping), SoundPlaying);
    EXPECT_EQ(BASS_ChannelIsActive(once), SoundStopped);
    const Recording out = Finish();
    // Both until the sample's end, then the looping one alone.
    EXPECT_NEAR(out.left[100], 0.5, 0.001);
    // Frame 11025 lies in the third pass of the 4410-frame sample, long after the plain channel
    // has ended.
    EXPECT_NEAR(out.left[static_cast<std::size_t>(0.25 * Rate)], 0.25, 0.001);
}

TEST_F(SoundMixerTest, PausedChannelKeepsItsPlaceAndStates)
{
    const SoundHandle channel = Play(Load(SoundTestFiles::Level(Rate, 2, 1.0, 0.25f)));
    Render(0.1);
    ASSERT_TRUE(BASS_ChannelPause(channel));
    EXPECT_EQ(BASS_ChannelIsActive(channel), SoundPaused);
    const std::uint64_t at = BASS_ChannelGetPosition(channel);
    // Positions count bytes of the sample: 4410 frames of two 16-bit channels are 17640 bytes.
    EXPECT_EQ(at, static_cast<std::uint64_t>(0.1 * Rate) * 4);
    // The output goes on while the channel is paused, but the channel's position must not.
    Render(0.1);
    EXPECT_EQ(BASS_ChannelGetPosition(channel), at);
    // The false asks to go on from the place kept; true would start the sample over.
    ASSERT_TRUE(BASS_ChannelPlay(channel, false));
    EXPECT_EQ(BASS_ChannelIsActive(channel), SoundPlaying);
    EXPECT_DOUBLE_EQ(BASS_ChannelBytes2Seconds(channel, at), 0.1);
}

TEST_F(SoundMixerTest, FrequencyResamplesToTheOutput)
{
    // 22,050 Hz material played at its own rate lasts its time at 44,100.
    const SoundHandle channel = Play(Load(SoundTestFiles::Level(22050, 1, 0.1, 0.25f)));
    // 2205 sample frames last 4410 output frames. The first render stops at 4365, 45 short of the
    // end; the second adds 88 and passes it.
    Render(0.099);
    EXPECT_EQ(BASS_ChannelIsActive(channel), SoundPlaying);
    Render(0.002);
    EXPECT_EQ(BASS_ChannelIsActive(channel), SoundStopped);
}

TEST_F(SoundMixerTest, PlacementFollowsDistanceAndSide)
{
    const SoundHandle sample = Load(SoundTestFiles::Level(Rate, 1, 1.0, 0.5f),
                                    SoundSampleSoftware | SoundSampleMono | SoundSample3d, 4);
    ASSERT_NE(sample, 0u);
    const SoundHandle channel = Play(sample);
    // The minimum distance is 2 and the maximum 100; the cones of 360 degrees leave out any effect
    // of the direction the source faces.
    ASSERT_TRUE(BASS_ChannelSet3DAttributes(channel, Sound3dNormal, 2.0f, 100.0f, 360, 360, 100));
    const SoundVector front = {0.0f, 0.0f, 1.0f};
    const SoundVector top = {0.0f, -1.0f, 0.0f};
    const SoundVector origin = {};
    ASSERT_TRUE(BASS_Set3DPosition(&origin, nullptr, &front, &top));

    struct Case
    {
        SoundVector where;
        float left;
        float right;
    };
    // At the minimum distance ahead: full gain; twice as far: 2/(2+2) = half;
    // to the right: the left side falls silent.
    const Case cases[] = {
        {{0.0f, 0.0f, 2.0f}, 0.5f, 0.5f},
        {{0.0f, 0.0f, 4.0f}, 0.25f, 0.25f},
        {{2.0f, 0.0f, 0.0f}, 0.0f, 0.5f},
        {{-1.0f, 0.0f, 0.0f}, 0.5f, 0.0f},
    };
    for (const Case& c : cases)
    {
        // Each case renders twice: the first 441 frames still have the placement before it, the
        // second 441 the new one. That makes 3528 frames for the four, well within the sample's
        // one second.
        ASSERT_TRUE(BASS_ChannelSet3DPosition(channel, &c.where, nullptr, nullptr));
        // Heard only once applied.
        Render(0.01);
        BASS_Apply3D();
        Render(0.01);
    }
    const Recording out = Finish();
    const std::size_t step = static_cast<std::size_t>(0.01 * Rate);
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        // Start of the second render of case i, plus 10 frames to be clear of the change: for case
        // 1 that is 3 × 441 + 10 = 1333.
        const std::size_t at = (2 * i + 1) * step + 10;
        EXPECT_NEAR(out.left[at], cases[i].left, 0.002) << i;
        EXPECT_NEAR(out.right[at], cases[i].right, 0.002) << i;
    }
    // Before the first Apply3D the channel sounds unplaced.
    EXPECT_NEAR(out.left[10], 0.5, 0.002);
}

TEST_F(SoundMixerTest, ErrorCodes)
{
    // Bytes without the header of any sound format.
    const std::string noise(200, 'x');
    EXPECT_EQ(Load(noise), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), SoundErrorFileFormat);
    // A 3-D sample must be mono.
    EXPECT_EQ(Load(SoundTestFiles::Level(Rate, 2, 0.1, 0.1f), SoundSample3d), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), SoundErrorNo3d);

    const SoundHandle sample = Load(SoundTestFiles::Level(Rate, 1, 0.1, 0.1f), SoundSampleSoftware, 1);
    // Taking the only channel is enough to use it up, even though it is never played.
    ASSERT_NE(BASS_SampleGetChannel(sample, true), 0u);
    EXPECT_EQ(BASS_SampleGetChannel(sample, true), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), SoundErrorNoChannel);

    EXPECT_FALSE(BASS_ChannelPlay(12345, true));
    EXPECT_EQ(BASS_ErrorGetCode(), SoundErrorHandle);
    // An unknown handle counts as stopped, so callers can ask about a channel without checking it
    // first.
    EXPECT_EQ(BASS_ChannelIsActive(12345), SoundStopped);

    // SetUp has already opened the device.
    EXPECT_FALSE(BASS_Init(-1, Rate, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), SoundErrorAlready);

    const SoundHandle other = Load(SoundTestFiles::Level(Rate, 1, 0.1, 0.1f), SoundSampleSoftware, 1);
    const SoundHandle channel = BASS_SampleGetChannel(other, true);
    // With the whole output paused a channel cannot be started; the same call succeeds after
    // BASS_Start.
    ASSERT_TRUE(BASS_Pause());
    EXPECT_FALSE(BASS_ChannelPlay(channel, true));
    EXPECT_EQ(BASS_ErrorGetCode(), SoundErrorOutputStopped);
    ASSERT_TRUE(BASS_Start());
    EXPECT_TRUE(BASS_ChannelPlay(channel, true));
}

TEST(SoundMixerDevices, DeviceListAndBadNumbers)
{
    EXPECT_STREQ(BASS_GetDeviceDescription(0), "No sound");
    EXPECT_NE(BASS_GetDeviceDescription(1), nullptr);
    // A null description marks the end of the list, so 5 below is no device.
    EXPECT_EQ(BASS_GetDeviceDescription(2), nullptr);
    EXPECT_FALSE(BASS_Init(5, Rate, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_ErrorGetCode(), SoundErrorDeviceInvalid);
    EXPECT_FALSE(BASS_Free());
    EXPECT_EQ(BASS_ErrorGetCode(), SoundErrorInit);
}

TEST(SoundMixerDevices, SilentDeviceTakesEverything)
{
    ASSERT_TRUE(BASS_Init(0, Rate, SoundInit3d, nullptr, nullptr));
    const std::string image = SoundTestFiles::Sine(Rate, 1, 0.05, 440.0, 0.5f);
    const SoundHandle sample =
        BASS_SampleLoad(true, image.data(), 0, static_cast<std::uint32_t>(image.size()), 2, SoundSampleSoftware);
    ASSERT_NE(sample, 0u);
    const SoundHandle channel = BASS_SampleGetChannel(sample, true);
    EXPECT_TRUE(BASS_ChannelPlay(channel, true));
    // Nothing is rendered here, yet loading and playing succeed as on a real device.
    EXPECT_EQ(SoundMixer::Instance().Render(100), 0);
    SoundDeviceInfo info;
    ASSERT_TRUE(BASS_GetInfo(&info));
    // Compared with the full mask, so that all four bits must be set and not just one of them.
    EXPECT_EQ(info.flags & 0xF00u, 0xF00u);
    EXPECT_TRUE(BASS_Free());
}

} // namespace

namespace
{

TEST(SoundMixerDevices, SdlOutputPlaysThroughTheDummyDriver)
{
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(BASS_Init(-1, Rate, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
    const std::string image = SoundTestFiles::Level(Rate, 1, 0.05, 0.5f);
    const SoundHandle sample =
        BASS_SampleLoad(true, image.data(), 0, static_cast<std::uint32_t>(image.size()), 1, SoundSampleSoftware);
    // No call to Render follows: SDL's audio thread pulls the sound in its own time. The 0.05 s
    // sample gets up to 200 waits of 10 ms, about 2 s, before the test gives up.
    const SoundHandle channel = BASS_SampleGetChannel(sample, true);
    ASSERT_TRUE(BASS_ChannelPlay(channel, true));
    // The audio thread mixes it to its end.
    for (int i = 0; i < 200 && BASS_ChannelIsActive(channel) == SoundPlaying; ++i)
        ::usleep(10000);
    EXPECT_EQ(BASS_ChannelIsActive(channel), SoundStopped);
    EXPECT_GT(BASS_GetCPU(), 0.0f);
    EXPECT_TRUE(BASS_Free());
    ::unsetenv("SDL_AUDIODRIVER");
}

} // namespace

namespace
{

// What the calls write to standard error while it points at a file of the test's.
class StandardErrorCapture
{
public:
    // Redirects the descriptor and not just the stream, so that libraries writing to descriptor 2
    // directly are caught too. The flush comes first, so text buffered earlier still goes to the
    // old target.
    StandardErrorCapture()
    {
        std::fflush(stderr);
        const char* folder = std::getenv("FM_TEST_TMP");
        std::string name = std::string(folder && *folder ? folder : "/tmp") + "/stderr-XXXXXX";
        ::mkdir(folder && *folder ? folder : "/tmp", 0755);
        // mkstemp writes the final name over the X's, so it needs a writable buffer; the
        // destructor uses that name to remove the file.
        std::snprintf(path, sizeof path, "%s", name.c_str());
        file = ::mkstemp(path);
        saved = ::dup(STDERR_FILENO);
        ::dup2(file, STDERR_FILENO);
    }
    ~StandardErrorCapture()
    {
        Restore();
        ::close(file);
        ::unlink(path);
    }
    // Ends the capture: standard error is put back before reading, and later output is not
    // recorded.
    std::string Text()
    {
        Restore();
        std::string text;
        char buffer[4096];
        ::lseek(file, 0, SEEK_SET);
        // The redirected descriptor shares its offset with this one, so without the seek above
        // reading would begin at the end of the text.
        for (ssize_t n; (n = ::read(file, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }

private:
    // Called by both Text and the destructor; a negative saved marks the work as done. The flush
    // has to come before the switch, or text still buffered would miss the file.
    void Restore()
    {
        if (saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        saved = -1;
    }

    char path[4096];
    int file = -1;
    int saved = -1;
};

// The audio output is probed with SDL's own choice of driver: whatever the
// machine has (a sound server, a card, neither), the libraries' complaints
// about what is missing stay off standard error, and the mixer tells what
// took the sound or why nothing did.
TEST(SoundMixerDevices, TheAudioOutputIsProbedQuietly)
{
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("FM_SOUND_FILE");
    SoundMixer::UseWaveFile("", false);
    StandardErrorCapture capture;
    const bool opened = BASS_Init(-1, Rate, 0, nullptr, nullptr);
    // Taken right after the opening, so that only its output is judged and standard error is back
    // for the rest of the test.
    const std::string told = capture.Text();
    const std::string name = SoundMixer::Instance().GetOutputName();
    EXPECT_EQ(told, "");
    if (opened)
    {
        // rfind from position 0 can match only at the start, so this checks a prefix; what follows
        // it depends on the machine.
        EXPECT_EQ(name.rfind("the audio driver ", 0), 0u) << name;
        EXPECT_TRUE(BASS_Free());
    }
    else
    {
        EXPECT_EQ(name.rfind("none: ", 0), 0u) << name;
    }
    // Outputs chosen on purpose name themselves.
    ASSERT_TRUE(BASS_Init(0, Rate, 0, nullptr, nullptr));
    EXPECT_EQ(SoundMixer::Instance().GetOutputName(), "the silent device");
    EXPECT_TRUE(BASS_Free());
}

} // namespace
