/*
 * Checks Bass3dRenderer from the outside, through the library's own state, the log and the samples
 * written to a WAV file, so no sound hardware is needed. The fixture serves sound files from
 * memory, and each fixture test calls Init itself because the device or the output path differs
 * between tests. A test sets a request on a channel, and the next Update tries to carry it out; a
 * request that cannot be met stays set. Sound reaches the WAV file only when the mixer is
 * rendered, and the file is read back after the renderer has been destroyed.
 */
#include "engine/platform/sound/BassRendererTestSupport.h"

#include "compat/sound/SoundLibrary.h"
#include "engine/services/sound/Channel2d.h"
#include "engine/services/sound/Channel3d.h"
#include "engine/services/sound/Listener.h"
#include "engine/services/sound/Sample.h"
#include "engine/services/sound/SoundCreation.h"
#include "engine/services/sound/SoundLoaderFactory.h"
#include "engine/platform/sound/Bass3dRenderer.h"
#include "engine/platform/sound/SoundUnits.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Fm3;
using SoundTestFiles::Recording;
using SoundTesting::MemoryFiles;
using SoundTesting::MixerOnWaveFile;

namespace
{

// Values outside an attribute's range come out as -1, or -101 for the pan, which
// BASS_ChannelSetAttributes takes as "leave this one alone". Sample and master volumes are clamped
// instead, as are channel angles.
TEST(SoundUnits, Conversions)
{
    struct Case
    {
        const char* what;
        int got;
        int expected;
    };
    // By exact pi 3.14 radians is 179.9 degrees, so the expected 180 comes from a factor of 180 /
    // 3.14; that factor turns pi into 180.09, cut to 180. Pan 0.255 becomes 25.5 and is cut to 25.
    // The 1e30 row needs the range test before the conversion, since a float too large for an int
    // has no defined result.
    const Case cases[] = {
        {"pan -2 leaves the pan", SoundUnits::AttributePan(-2.0f), -101},
        {"pan -1 is hard left", SoundUnits::AttributePan(-1.0f), -100},
        {"pan 0.255 cuts toward zero", SoundUnits::AttributePan(0.255f), 25},
        {"frequency -1 leaves the frequency", SoundUnits::AttributeFrequency(-1.0f), -1},
        {"frequency below 100 Hz leaves it", SoundUnits::AttributeFrequency(99.0f), -1},
        {"frequency 22050.7 Hz", SoundUnits::AttributeFrequency(22050.7f), 22050},
        {"volume 1.5 leaves the volume", SoundUnits::AttributeVolume(1.5f), -1},
        {"volume 0.5", SoundUnits::AttributeVolume(0.5f), 50},
        {"angle 2 pi", SoundUnits::Degrees(6.2831853f), 360},
        {"angle 3.14", SoundUnits::Degrees(3.14f), 180},
        {"angle pi is a little over 180", SoundUnits::Degrees(3.14159265f), 180},
        {"sample angle above 360", static_cast<int>(SoundUnits::SampleDegrees(7.0f)), 360},
        {"negative sample angle", static_cast<int>(SoundUnits::SampleDegrees(-1.0f)), 360},
        {"channel angle clamped", SoundUnits::ClampedDegrees(-1.0f), 0},
        {"slide of 0.25 s", SoundUnits::Milliseconds(0.25f), 250},
        {"slide of 1.5 s", SoundUnits::Milliseconds(1.5f), 1500},
        {"sample volume above 1", SoundUnits::ClampedVolume(1.7f), 100},
        {"master volume below 0", SoundUnits::ClampedVolume(-0.5f), 0},
        {"huge volume does not overflow", SoundUnits::AttributeVolume(1e30f), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
}

// The renderer is built here but not opened, so a test can still redirect the mixer's output
// before its own Init.
class Bass3dRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        files = new MemoryFiles();
        // A constant level of 0.5 makes any sample read back equal 0.5 times the gain, whatever
        // the moment it is taken at.
        files->files["tone.wav"] = SoundTestFiles::Level(44100, 1, 1.0, 0.5f);
        files->files["stereo.wav"] = SoundTestFiles::Level(44100, 2, 1.0, 0.5f);
        files->files["short.ogg"] =
            SoundTestFiles::Sine(44100, 1, 0.3, 440.0, 0.5f, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
        // 300 bytes of text carry no sound header, so the file is found and read but its format is
        // refused.
        files->files["noise.wav"] = std::string(300, 'x');
        renderer = std::make_unique<Bass3dRenderer>(new SoundLoaderFactory(files));
    }

    // Destroys the renderer while the mixer still has its file device. Tests that read the
    // recording have already reset it, and a second reset does nothing.
    void TearDown() override { renderer.reset(); }

    // The channel comes back with its sample attached but no request set. The function's name does
    // not get in the way of Channel::RequestPlay, because a name before :: is looked up among
    // types and namespaces only.
    Pointer<Channel2d> Channel(const char* file)
    {
        Pointer<Sample> sample = CreateSoundSample(renderer.get(), String(file));
        return CreateSoundChannel2d(sample, renderer.get());
    }

    // One update 0.05 s on, with that much sound rendered after it.
    void Step()
    {
        // The update comes first so that a request made before the step is already heard in the
        // 2205 frames rendered after it.
        renderer->Update(time += 0.05);
        wave.Render(0.05);
    }

    // Declared first, so it is constructed before the renderer and destroyed after it; its
    // destructor takes the mixer off the file and deletes that file.
    MixerOnWaveFile wave;
    Pointer<MemoryFiles> files;
    std::unique_ptr<Bass3dRenderer> renderer;
    // Shared by Step and the tests that call Update directly, so the renderer's clock only moves
    // forward. A direct Update moves it without rendering any sound.
    double time = 0.0;
};

TEST_F(Bass3dRendererTest, SuccessfulInitReportsTheDevice)
{
    ASSERT_TRUE(renderer->Init(-1));
    EXPECT_TRUE(renderer->IsInitialized());
    EXPECT_TRUE(renderer->IsEnabled());
    // The device's capabilities go to the "sound" category, while the success line below goes to
    // the default one, written as an empty category.
    for (const char* line : {"Bass: Mono samples are supported.", "Bass: 16-Bit samples supported.",
                             "Sound device has 0 bytes hardware memory", "Sound device has 256 free sample slots",
                             "Sound device has 256 free 3D sample slots", "Minimum supported sample rate: 100",
                             "Maximum supported sample rate: 100000", "DirectSound Version: 0"})
        EXPECT_EQ(wave.Lines("sound", line), 1) << line << "\n" << wave.log.All();
    EXPECT_EQ(wave.Lines("", "Bass3dRenderer::Init: Sound System successfully initialized"), 1) << wave.log.All();
    EXPECT_EQ(renderer->GetDeviceCount(), 2);
    EXPECT_EQ(std::string(renderer->GetDeviceDescription(0).GetText()), "No sound");
}

// Device 0 is the library's "no sound" device: opening it succeeds, yet the renderer stays
// disabled, so updates neither load the sample nor touch the request.
TEST_F(Bass3dRendererTest, SilentDeviceLeavesTheRendererDisabled)
{
    ASSERT_TRUE(renderer->Init(0));
    EXPECT_TRUE(renderer->IsInitialized());
    EXPECT_FALSE(renderer->IsEnabled());
    Pointer<Channel2d> channel = Channel("tone.wav");
    channel->request = Channel::RequestPlay;
    // Drops the lines from Init and from creating the channel, so the check at the end covers the
    // six steps alone.
    wave.log.lines.clear();
    for (int i = 0; i < 6; ++i)
        Step();
    EXPECT_EQ(channel->request, Channel::RequestPlay);
    EXPECT_EQ(channel->state, Channel::StateStopped);
    EXPECT_EQ(renderer->GetAllocatedSamples(), 0);
    EXPECT_TRUE(wave.log.lines.empty()) << wave.log.All();
}

TEST_F(Bass3dRendererTest, FailedInitStillEnablesAndPlaysNothing)
{
    // The folder does not exist, so the output cannot be opened. This replaces the path set by the
    // fixture and has to come before Init, which opens the device.
    SoundMixer::UseWaveFile("/nonexistent-folder/out.wav", true);
    EXPECT_FALSE(renderer->Init(-1));
    EXPECT_FALSE(renderer->IsInitialized());
    // IsEnabled is true even after a failed Init, so only IsInitialized tells whether there is an
    // output.
    EXPECT_TRUE(renderer->IsEnabled());
    EXPECT_EQ(wave.Lines("sound", "Bass3dRenderer::Init: Sound System not initialized"), 1) << wave.log.All();
    EXPECT_EQ(wave.Lines("sound", "Bass3dRenderer::Init: No available device driver (maybe device is in use)"), 1);
    Pointer<Channel2d> channel = Channel("tone.wav");
    channel->request = Channel::RequestPlay;
    Step();
    Step();
    EXPECT_EQ(channel->request, Channel::RequestPlay);
    EXPECT_EQ(channel->state, Channel::StateStopped);
}

TEST_F(Bass3dRendererTest, AttributesOutOfRangeStayAsTheyWere)
{
    ASSERT_TRUE(renderer->Init(-1));
    Pointer<Channel2d> channel = Channel("tone.wav");
    channel->request = Channel::RequestPlay;
    Step();
    ASSERT_EQ(channel->state, Channel::StatePlaying);
    ChannelBinding* binding = renderer->FindChannelBinding(channel);
    // Set past the renderer to values unlike the defaults, so that any attribute the next call did
    // overwrite would show.
    ASSERT_TRUE(BASS_ChannelSetAttributes(binding->playbackHandle, 22050, 40, 30));

    float volume = 1.5f;
    float pan = -2.0f;
    float frequency = -1.0f;
    renderer->ChannelSetAttributes(binding, volume, pan, frequency);
    std::uint32_t gotFrequency = 0;
    std::uint32_t gotVolume = 0;
    int gotPan = 0;
    ASSERT_TRUE(BASS_ChannelGetAttributes(binding->playbackHandle, &gotFrequency, &gotVolume, &gotPan));
    EXPECT_EQ(gotFrequency, 22050u);
    EXPECT_EQ(gotVolume, 40u);
    EXPECT_EQ(gotPan, 30);

    // Unlike the channel's attributes, these two are clamped: 1.7 becomes 100 and -0.5 becomes 0.
    renderer->SetSampleVolume(1.7f);
    EXPECT_EQ(BASS_GetConfig(SoundConfigSampleVolume), 100u);
    renderer->SetMasterVolume(-0.5f);
    EXPECT_EQ(BASS_GetVolume(), 0);

    // The cone of the sample in degrees through 3.14.
    SourceBinding* source = binding->sourceBinding;
    // 6.2831853 * 180 / 3.14 is 360.18, giving 360; 3.14 gives exactly 180, and the outer volume
    // 0.25 gives 25.
    float minimum = 1.0f, maximum = 50.0f, inner = 6.2831853f, outer = 3.14f, outerVolume = 0.25f;
    bool mute = false;
    renderer->SourceSet3dParams(source, minimum, maximum, inner, outer, outerVolume, mute);
    SoundSampleInfo info;
    ASSERT_TRUE(BASS_SampleGetInfo(source->sampleHandle, &info));
    EXPECT_EQ(info.insideAngle, 360u);
    EXPECT_EQ(info.outsideAngle, 180u);
    EXPECT_EQ(info.outsideVolume, 25u);
    EXPECT_EQ(info.maxDistance, 50.0f);
}

TEST_F(Bass3dRendererTest, VolumeSlides)
{
    ASSERT_TRUE(renderer->Init(-1));
    Pointer<Channel2d> channel = Channel("tone.wav");
    channel->request = Channel::RequestPlay;
    Step();
    ChannelBinding* binding = renderer->FindChannelBinding(channel);
    // Null pointers tell the library that the frequency and the pan are not wanted.
    const auto volume = [&] {
        std::uint32_t got = 0;
        BASS_ChannelGetAttributes(binding->playbackHandle, nullptr, &got, nullptr);
        return got;
    };
    struct Case
    {
        const char* what;
        float from;
        float to;
        float seconds;
        // After 0.1 s of sound, from 80.
        std::uint32_t expected;
    };
    // Halfway through 0.2 s the first row stands at 20 + 40 / 2 = 40, and the second at 80 - 60 /
    // 2 = 50, starting from the 80 set before each row. The third has no duration and is at 60
    // already.
    const Case cases[] = {
        {"from 0.2 to 0.6 over 0.2 s", 0.2f, 0.6f, 0.2f, 40},
        {"a negative start slides from the volume the channel has", -1.0f, 0.2f, 0.2f, 50},
        {"no time sets the target at once", 0.2f, 0.6f, 0.0f, 60},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(BASS_ChannelSetAttributes(binding->playbackHandle, -1, 80, -101));
        float from = c.from, to = c.to, seconds = c.seconds;
        renderer->ChannelSlideVolume(binding, from, to, seconds);
        // No Update is needed here: the mixer itself moves the slide as it renders. The three rows
        // use 0.3 s after the first 0.05 s, well within the one second of tone.wav, so the channel
        // is still playing in each.
        wave.Render(0.1);
        EXPECT_EQ(volume(), c.expected) << c.what;
    }
    // On a channel that is not playing the target is set at once.
    channel->request = Channel::RequestPause;
    // The pause request takes effect only in an update, so the slide below must come after this
    // step.
    Step();
    float from = 0.0f, to = 0.3f, seconds = 1.0f;
    renderer->ChannelSlideVolume(binding, from, to, seconds);
    EXPECT_EQ(volume(), 30u);
}

TEST_F(Bass3dRendererTest, ErrorLines)
{
    ASSERT_TRUE(renderer->Init(-1));

    // The sample's only channel is taken outside the renderer.
    Pointer<Channel2d> crowded = Channel("tone.wav");
    // Set before the first update, which creates the library's sample, so that the sample gets a
    // single channel.
    crowded->GetSource()->channelLimit = 1;
    renderer->Update(time += 0.05);
    SourceBinding* source = renderer->FindSourceBinding(crowded->GetSource());
    ASSERT_NE(source->sampleHandle, 0u);
    // Passing true asks for a new channel rather than a recycled one, which uses up the only one
    // there is.
    ASSERT_NE(BASS_SampleGetChannel(source->sampleHandle, true), 0u);
    crowded->request = Channel::RequestPlay;
    renderer->Update(time += 0.05);
    EXPECT_EQ(wave.Lines("sound", "Bass3dRenderer::SourceGetChannel: no channel could be allocated"), 1)
        << wave.log.All();
    EXPECT_EQ(wave.Lines("sound", "Bass3dRenderer::SourceGetChannel: sample has no free channels available"), 1);
    EXPECT_EQ(wave.Lines("sound", "Bass3dRenderer::ChannelReserve: Channel could not be allocated"), 1);
    // The request survives the failure, and no reservation is left behind.
    EXPECT_EQ(crowded->request, Channel::RequestPlay);
    EXPECT_EQ(renderer->GetReservedChannels(), 0);

    Pointer<Channel2d> broken = Channel("noise.wav");
    renderer->Update(time += 0.05);
    EXPECT_GE(wave.Lines("sound", "Bass3dRenderer::LoadSampleFromMemory: file format not recognized"), 1)
        << wave.log.All();

    // Withdrawn so that the pending request is not tried again in the last stage, which is about
    // the new channel alone.
    crowded->request = Channel::RequestNone;
    renderer->Stop();
    Pointer<Channel2d> stopped = Channel("stereo.wav");
    stopped->request = Channel::RequestPlay;
    renderer->Update(time += 0.05);
    EXPECT_EQ(wave.Lines("sound", "Bass3dRenderer::ChannelPlay: Output is paused or stopped"), 1) << wave.log.All();
    EXPECT_EQ(stopped->request, Channel::RequestPlay);
}

TEST_F(Bass3dRendererTest, PlacedSourcesAreMonoAndPlainOnesKeepTheirChannels)
{
    ASSERT_TRUE(renderer->Init(-1));
    Pointer<Channel2d> plain = Channel("stereo.wav");
    // The same stereo file is loaded a second time as a sample of its own, so the two sources can
    // differ in flags and channel count.
    Pointer<Sample> placedSample = CreateSoundSample(renderer.get(), String("stereo.wav"));
    Pointer<Channel3d> placed = new Channel3d(placedSample);
    renderer->BindChannel(placed);
    renderer->Update(time += 0.05);
    SoundSampleInfo info;
    ASSERT_TRUE(BASS_SampleGetInfo(renderer->FindSourceBinding(plain->GetSource())->sampleHandle, &info));
    EXPECT_EQ(info.channels, 2u);
    EXPECT_EQ(info.flags & SoundSample3d, 0u);
    ASSERT_TRUE(BASS_SampleGetInfo(renderer->FindSourceBinding(placedSample)->sampleHandle, &info));
    EXPECT_EQ(info.channels, 1u);
    EXPECT_EQ(info.flags & (SoundSample3d | SoundSampleMono), SoundSample3d | SoundSampleMono);
}

TEST_F(Bass3dRendererTest, PlacedChannelFollowsDistanceAndSide)
{
    ASSERT_TRUE(renderer->Init(-1));
    renderer->listener = new Listener();
    Pointer<Sample> sample = CreateSoundSample(renderer.get(), String("tone.wav"));
    sample->minDistance = 2.0f;
    sample->maxDistance = 100.0f;
    Pointer<Channel3d> channel = new Channel3d(sample);
    channel->minDistance = 2.0f;
    channel->maxDistance = 100.0f;
    // A full-circle cone, so the direction the channel faces takes nothing off its volume.
    channel->innerAngle = channel->outerAngle = 6.2831853f;
    channel->parametersChanged = true;
    channel->loop = true;
    channel->position = Vector3f(0.0f, 0.0f, 2.0f);
    renderer->BindChannel(channel);
    channel->request = Channel::RequestPlay;

    // 0.05: starts at the minimum distance ahead; 0.25: twice as far;
    // 0.45: to the listener's right (the first column of its orientation).
    Step();
    // With the step above, these fill the file's first 0.2 s; the two later positions fill 0.2 to
    // 0.4 s and 0.4 to 0.6 s. The file runs 0.05 s behind the update clock, because the sound is
    // rendered after each update.
    for (int i = 0; i < 3; ++i)
        Step();
    channel->position = Vector3f(0.0f, 0.0f, 4.0f);
    for (int i = 0; i < 4; ++i)
        Step();
    channel->position = Vector3f(2.0f, 0.0f, 0.0f);
    for (int i = 0; i < 4; ++i)
        Step();
    // The recording is complete only once the renderer has closed the output.
    renderer.reset();
    const Recording out = SoundTestFiles::Read(wave.path);
    ASSERT_GE(out.left.size(), static_cast<std::size_t>(0.55 * 44100));
    // The moments checked, 0.1, 0.3 and 0.5 s, lie in the middle of the three stretches. With a
    // minimum distance of 2 the gain is 1 at 2 and 2 / 4 at 4, so 0.5 becomes 0.25; to the right
    // at 2 the gain is 1 again, with nothing on the left.
    const auto at = [](double seconds) { return static_cast<std::size_t>(seconds * 44100); };
    EXPECT_NEAR(out.left[at(0.1)], 0.5, 0.002);
    EXPECT_NEAR(out.right[at(0.1)], 0.5, 0.002);
    EXPECT_NEAR(out.left[at(0.3)], 0.25, 0.002);
    EXPECT_NEAR(out.right[at(0.3)], 0.25, 0.002);
    EXPECT_NEAR(out.left[at(0.5)], 0.0, 0.002);
    EXPECT_NEAR(out.right[at(0.5)], 0.5, 0.002);
}

TEST_F(Bass3dRendererTest, SampleFileEndsUpInTheWaveFile)
{
    ASSERT_TRUE(renderer->Init(-1));
    Pointer<Channel2d> channel = Channel("short.ogg");
    channel->request = Channel::RequestPlay;
    // 0.6 s of steps for a 0.3 s sound leaves time for the end to be reached and noticed.
    for (int i = 0; i < 12; ++i)
        Step();
    // Played to its end and noticed at a tick.
    EXPECT_EQ(channel->state, Channel::StateStopped);
    EXPECT_EQ(renderer->GetPlaybackChannels(), 0);
    renderer.reset();
    const Recording out = SoundTestFiles::Read(wave.path);
    ASSERT_EQ(out.left.size(), static_cast<std::size_t>(12 * 2205));
    // The sound ends near frame 13230, so the two stretches stop short of it and start after it. A
    // sine of amplitude 0.5 has an RMS of about 0.354; 0.3 leaves room for the lossy encoding.
    EXPECT_GT(SoundTestFiles::Rms(out.left, 0, 13000), 0.3);
    EXPECT_EQ(SoundTestFiles::Rms(out.left, 14000, out.left.size()), 0.0);
}

} // namespace
