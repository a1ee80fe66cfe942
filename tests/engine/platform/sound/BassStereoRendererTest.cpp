#include "engine/platform/sound/BassRendererTestSupport.h"

#include "compat/sound/SoundLibrary.h"
#include "engine/services/sound/Channel2d.h"
#include "engine/services/sound/Channel3d.h"
#include "engine/services/sound/Listener.h"
#include "engine/services/sound/Sample.h"
#include "engine/services/sound/SoundCreation.h"
#include "engine/services/sound/SoundLoaderFactory.h"
#include "engine/platform/sound/Bass3dRenderer.h"
#include "engine/platform/sound/BassStereoRenderer.h"
#include "engine/platform/sound/StereoChannelBinding.h"
#include "engine/platform/sound/StereoSourceBinding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Fm3;
using SoundTesting::MemoryFiles;
using SoundTesting::MixerOnWaveFile;

namespace
{

constexpr int Rate = 22050;

// Counts the output starts that Init asks for.
template <class BackEnd>
class CountingStarts : public BackEnd
{
public:
    using BackEnd::BackEnd;
    void Start() override
    {
        ++starts;
        BackEnd::Start();
    }
    int starts = 0;
};

TEST(BassRendererStart, OnlyTheThreeDimensionalBackEndStartsTheOutput)
{
    MixerOnWaveFile wave;
    {
        CountingStarts<Bass3dRenderer> placed;
        ASSERT_TRUE(placed.Init(-1));
        EXPECT_EQ(placed.starts, 1);
    }
    {
        // Also after a failed opening.
        SoundMixer::UseWaveFile("/nonexistent-folder/out.wav", true);
        CountingStarts<Bass3dRenderer> placed;
        EXPECT_FALSE(placed.Init(-1));
        EXPECT_EQ(placed.starts, 1);
        SoundMixer::UseWaveFile(wave.path, true);
    }
    CountingStarts<BassStereoRenderer> stereo;
    ASSERT_TRUE(stereo.Init(-1));
    EXPECT_EQ(stereo.starts, 0);
    EXPECT_TRUE(stereo.IsPanEmulated());
    EXPECT_TRUE(stereo.IsDopplerEmulated());
    SoundDeviceInfo info;
    ASSERT_TRUE(BASS_GetInfo(&info));
    EXPECT_EQ(info.frequency, 22050u);
    // Opened without 3-D.
    EXPECT_EQ(info.free3dSlots, 0u);
    EXPECT_EQ(wave.Lines("", "BassStereoRenderer::Init: Sound System successfully initialized"), 1);
    EXPECT_EQ(wave.Lines("", "Sound device has 256 free sample slots"), 1) << wave.log.All();
}

TEST(BassRendererStart, FailedStereoInitLines)
{
    MixerOnWaveFile wave;
    SoundMixer::UseWaveFile("/nonexistent-folder/out.wav", true);
    BassStereoRenderer renderer;
    EXPECT_FALSE(renderer.Init(-1));
    EXPECT_TRUE(renderer.IsEnabled());
    EXPECT_TRUE(renderer.IsPanEmulated());
    EXPECT_EQ(wave.Lines("sound", "BassStereoRenderer::Init: Sound System not initialized"), 1) << wave.log.All();
    EXPECT_EQ(wave.Lines("", "BassStereoRenderer::Init: No available device driver (maybe device is in use)"), 1);
}

class BassStereoRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        files = new MemoryFiles();
        files->files["tone.wav"] = SoundTestFiles::Level(Rate, 1, 2.0, 0.5f);
        files->files["stereo.wav"] = SoundTestFiles::Level(Rate, 2, 2.0, 0.5f);
        renderer = std::make_unique<BassStereoRenderer>(new SoundLoaderFactory(files));
        ASSERT_TRUE(renderer->Init(-1));
        renderer->listener = new Listener();
    }

    void TearDown() override { renderer.reset(); }

    // A placed channel of tone.wav, playing.
    Pointer<Channel3d> PlayingPlaced()
    {
        Pointer<Sample> sample = CreateSoundSample(renderer.get(), String("tone.wav"));
        Pointer<Channel3d> channel = new Channel3d(sample);
        channel->loop = true;
        renderer->BindChannel(channel);
        channel->request = Channel::RequestPlay;
        renderer->Update(time += 0.05);
        EXPECT_EQ(channel->state, Channel::StatePlaying);
        return channel;
    }

    StereoChannelBinding* Binding(Channel* channel)
    {
        return static_cast<StereoChannelBinding*>(renderer->FindChannelBinding(channel));
    }

    struct Attributes
    {
        std::uint32_t frequency = 0;
        std::uint32_t volume = 0;
        int pan = 0;
    };

    Attributes Read(Channel* channel)
    {
        Attributes got;
        EXPECT_TRUE(BASS_ChannelGetAttributes(Binding(channel)->playbackHandle, &got.frequency, &got.volume, &got.pan));
        return got;
    }

    void Render(double seconds) { SoundMixer::Instance().Render(static_cast<int>(seconds * Rate)); }

    MixerOnWaveFile wave;
    Pointer<MemoryFiles> files;
    std::unique_ptr<BassStereoRenderer> renderer;
    double time = 0.0;
};

TEST_F(BassStereoRendererTest, PlacedSamplesAreMonoWithoutThreeDimensions)
{
    Pointer<Channel3d> channel = PlayingPlaced();
    SourceBinding* source = Binding(channel)->sourceBinding;
    SoundSampleInfo info;
    ASSERT_TRUE(BASS_SampleGetInfo(source->sampleHandle, &info));
    EXPECT_EQ(info.flags, SoundSampleSoftware | SoundSampleMono);
    EXPECT_EQ(info.channels, 1u);

    // The update sent the source's 3-D defaults: recorded, not sent.
    const StereoSourceBinding* stereo = static_cast<StereoSourceBinding*>(source);
    EXPECT_EQ(stereo->minDistance, channel->GetSource()->minDistance);
    EXPECT_EQ(stereo->maxDistance, channel->GetSource()->maxDistance);
    EXPECT_EQ(info.minDistance, SoundSampleInfo().minDistance);

    float minimum = 3.0f, maximum = 30.0f, inner = 1.0f, outer = 2.0f, outerVolume = 0.25f;
    bool mute = true;
    renderer->ChannelSet3dParams(Binding(channel), minimum, maximum, inner, outer, outerVolume, mute);
    EXPECT_EQ(Binding(channel)->minDistance, 3.0f);
    EXPECT_EQ(Binding(channel)->maxDistance, 30.0f);
    EXPECT_EQ(Binding(channel)->outerVolume, 0.25f);
    EXPECT_TRUE(Binding(channel)->muteBeyondMax);

    wave.log.lines.clear();
    float distance = 2.0f, rolloff = 0.5f, doppler = 3.0f;
    renderer->SetListener3dFactors(nullptr, distance, rolloff, doppler);
    EXPECT_EQ(renderer->GetDistanceFactor(), 2.0f);
    EXPECT_EQ(renderer->GetRolloffFactor(), 0.5f);
    EXPECT_EQ(renderer->GetDopplerFactor(), 3.0f);
    EXPECT_TRUE(wave.log.lines.empty()) << wave.log.All();
}

TEST_F(BassStereoRendererTest, PositionsAndListenerMarkOnlyChanges)
{
    Pointer<Channel3d> channel = PlayingPlaced();
    Vector3f position(1.0f, 2.0f, 3.0f);
    Vector3f velocity(0.0f, 0.0f, 1.0f);
    Matrix3f orientation = Matrix3f::IDENTITY;
    renderer->ChannelSet3dPosition(Binding(channel), position, orientation, velocity);
    EXPECT_TRUE(Binding(channel)->positionChanged);
    renderer->ChannelSet3dPosition(Binding(channel), position, orientation, velocity);
    EXPECT_FALSE(Binding(channel)->positionChanged);
    velocity = Vector3f(0.0f, 0.0f, 2.0f);
    renderer->ChannelSet3dPosition(Binding(channel), position, orientation, velocity);
    EXPECT_TRUE(Binding(channel)->positionChanged);

    // The update installed the listener as it stands; the same again is no change.
    Listener* heard = renderer->listener.Get();
    renderer->SetListener3dPosition(heard, heard->position, heard->orientation, heard->velocity);
    EXPECT_FALSE(renderer->IsListenerChanged());
    Matrix3f turned = heard->orientation;
    turned(0, 1) = 0.5f;
    renderer->SetListener3dPosition(heard, heard->position, turned, heard->velocity);
    EXPECT_TRUE(renderer->IsListenerChanged());
    renderer->SetListener3dPosition(heard, heard->position, turned, heard->velocity);
    EXPECT_FALSE(renderer->IsListenerChanged());
}

TEST_F(BassStereoRendererTest, SlidesAreRecordedAndPanIsSentWithoutPlayingTest)
{
    Pointer<Channel3d> channel = PlayingPlaced();
    const Attributes before = Read(channel);
    float from = 0.2f, to = 0.9f, seconds = 1.5f;
    renderer->ChannelSlideVolume(Binding(channel), from, to, seconds);
    int fromHz = 11025, toHz = 30000;
    renderer->ChannelSlideFrequency(Binding(channel), fromHz, toHz, seconds);
    // Stamped with the slide clock: the time of the last update.
    const StereoChannelBinding::Slide& volume = Binding(channel)->volumeSlide;
    EXPECT_TRUE(volume.pending);
    EXPECT_EQ(volume.start, time);
    EXPECT_EQ(volume.end, time + 1.5);
    EXPECT_EQ(volume.from, static_cast<double>(0.2f));
    EXPECT_EQ(volume.to, static_cast<double>(0.9f));
    const StereoChannelBinding::Slide& frequency = Binding(channel)->frequencySlide;
    EXPECT_TRUE(frequency.pending);
    EXPECT_EQ(frequency.to, 30000.0);
    Render(0.1);
    EXPECT_EQ(Read(channel).volume, before.volume);
    EXPECT_EQ(Read(channel).frequency, before.frequency);

    // A negative start is where the slide in progress stands: a third of
    // the way from 0.2 to 0.9 half a second in.
    renderer->Update(time += 0.5);
    float current = -1.0f, down = 0.0f;
    renderer->ChannelSlideVolume(Binding(channel), current, down, seconds);
    EXPECT_NEAR(volume.from, 0.2 + 0.7 / 3.0, 1e-6);
    EXPECT_EQ(volume.start, time);

    // Paused, a plain channel is not active; the pan slides all the same,
    // and resuming it leaves the pan to that slide.
    Pointer<Sample> sample = CreateSoundSample(renderer.get(), String("stereo.wav"));
    Pointer<Channel2d> plain = CreateSoundChannel2d(sample, renderer.get());
    plain->loop = true;
    plain->request = Channel::RequestPlay;
    renderer->Update(time += 0.05);
    plain->request = Channel::RequestPause;
    renderer->Update(time += 0.05);
    float panFrom = 0.0f, panTo = -0.5f, panSeconds = 0.2f;
    renderer->ChannelSlidePan(Binding(plain), panFrom, panTo, panSeconds);
    plain->request = Channel::RequestPlay;
    renderer->Update(time += 0.05);
    EXPECT_EQ(Read(plain).pan, 0);
    Render(0.1);
    EXPECT_EQ(Read(plain).pan, -25);
    Render(0.15);
    EXPECT_EQ(Read(plain).pan, -50);
}

TEST_F(BassStereoRendererTest, EmulationTurnsDistanceIntoVolumeAndDirectionIntoPan)
{
    Pointer<Channel3d> channel = PlayingPlaced();
    StereoChannelBinding* binding = Binding(channel);
    binding->minDistance = 2.0f;
    binding->maxDistance = 50.0f;
    float distanceFactor = 2.0f, rolloff = 0.5f, doppler = 1.0f;
    renderer->SetListener3dFactors(nullptr, distanceFactor, rolloff, doppler);
    // A steady volume slide of level 1, so the volume shows the gain.
    float one = 1.0f, slide = 1.0f;
    renderer->ChannelSlideVolume(binding, one, one, slide);

    struct Case
    {
        const char* what;
        Vector3f where;
        int volume;
        int pan;
    };
    // Scaled distance 2 = minimum: gain 1; scaled 2 + 2 / (2 × 0.5) = 4: 0.5.
    const Case cases[] = {
        {"at the minimum, ahead", Vector3f(0.0f, 0.0f, 1.0f), 100, 0},
        {"at the half-gain distance", Vector3f(0.0f, 0.0f, 2.0f), 50, 0},
        {"to the right, scaled 10 away", Vector3f(3.0f, 0.0f, 4.0f), 20, 60},
        {"to the left", Vector3f(-1.0f, 0.0f, 0.0f), 100, -100},
    };
    Vector3f still(0.0f, 0.0f, 0.0f);
    Matrix3f orientation = Matrix3f::IDENTITY;
    for (const Case& c : cases)
    {
        Vector3f where = c.where;
        renderer->ChannelSet3dPosition(binding, where, orientation, still);
        renderer->Update3dEmulation(binding);
        EXPECT_TRUE(binding->positionChanged) << c.what;
        Render(0.11);
        EXPECT_EQ(Read(channel).volume, static_cast<std::uint32_t>(c.volume)) << c.what;
        EXPECT_EQ(Read(channel).pan, c.pan) << c.what;
    }

    // Beyond the maximum: nothing changes.
    ASSERT_TRUE(BASS_ChannelSetAttributes(binding->playbackHandle, -1, 40, 10));
    Vector3f far(0.0f, 0.0f, 30.0f);
    renderer->ChannelSet3dPosition(binding, far, orientation, still);
    renderer->Update3dEmulation(binding);
    Render(0.11);
    EXPECT_EQ(Read(channel).volume, 40u);
    EXPECT_EQ(Read(channel).pan, 10);
}

TEST_F(BassStereoRendererTest, EmulationSendsOneSlideOfATenthOfASecond)
{
    Pointer<Channel3d> channel = PlayingPlaced();
    StereoChannelBinding* binding = Binding(channel);
    binding->minDistance = 1.0f;
    binding->maxDistance = 100.0f;
    ASSERT_TRUE(BASS_ChannelSetAttributes(binding->playbackHandle, 30000, 100, 0));
    float zero = 0.0f, seconds = 1.0f;
    renderer->ChannelSlideVolume(binding, zero, zero, seconds);
    Vector3f where(1.0f, 0.0f, 0.0f);
    Vector3f still(0.0f, 0.0f, 0.0f);
    Matrix3f orientation = Matrix3f::IDENTITY;
    renderer->ChannelSet3dPosition(binding, where, orientation, still);
    renderer->Update3dEmulation(binding);
    // Halfway through the 100 ms to volume 0 and pan 100; the frequency stays.
    Render(0.05);
    EXPECT_EQ(Read(channel).volume, 50u);
    EXPECT_EQ(Read(channel).pan, 50);
    EXPECT_EQ(Read(channel).frequency, 30000u);
    // Nothing to do without a mark.
    Listener* heard = renderer->listener.Get();
    renderer->SetListener3dPosition(heard, heard->position, heard->orientation, heard->velocity);
    ASSERT_FALSE(renderer->IsListenerChanged());
    binding->positionChanged = false;
    binding->volumeSlide = StereoChannelBinding::Slide();
    ASSERT_TRUE(BASS_ChannelSetAttributes(binding->playbackHandle, -1, 70, -101));
    renderer->Update3dEmulation(binding);
    Render(0.11);
    EXPECT_EQ(Read(channel).volume, 70u);
}

// What the stereo back end makes heard of 3-D channels and slides: the
// updates of a run of frames, each frame rendered after its update into the
// mixer's WAV file, which is read back once the renderer closes it. The
// sound is a constant level of 0.5, so a stretch's RMS is its volume.
class BassStereoRendererHeard : public BassStereoRendererTest
{
protected:
    static constexpr double Frame = 0.02;

    void SetUp() override
    {
        BassStereoRendererTest::SetUp();
        // Where the race hears from: 10 m along x, facing +x, so its right
        // is +z.
        Listener* heard = renderer->listener.Get();
        heard->SetName(String("RacemodeListener"));
        heard->position = Vector3f(10.0f, 0.0f, 0.0f);
        heard->orientation.SetColumn(0, Vector3f(0.0f, 0.0f, 1.0f));
        heard->orientation.SetColumn(1, Vector3f(0.0f, 1.0f, 0.0f));
        heard->orientation.SetColumn(2, Vector3f(-1.0f, 0.0f, 0.0f));
        heard->positionChanged = true;
    }

    // Placed at that offset from the listener and asked to play.
    Pointer<Channel3d> Placed(const Vector3f& offset)
    {
        Pointer<Sample> sample = CreateSoundSample(renderer.get(), String("tone.wav"));
        Pointer<Channel3d> channel = new Channel3d(sample);
        channel->loop = true;
        renderer->BindChannel(channel);
        channel->position = renderer->listener->position + offset;
        channel->request = Channel::RequestPlay;
        return channel;
    }

    // Frames of updates and output; the frame the run stopped at.
    std::size_t Run(double seconds)
    {
        for (int n = static_cast<int>(seconds / Frame + 0.5); n > 0; --n)
        {
            renderer->Update(time += Frame);
            Render(Frame);
            frames += static_cast<std::size_t>(Frame * Rate);
        }
        return frames;
    }

    // Closes the output and reads it back.
    SoundTestFiles::Recording Heard()
    {
        renderer.reset();
        SoundTestFiles::Recording recording = SoundTestFiles::Read(wave.path);
        EXPECT_EQ(recording.rate, Rate);
        EXPECT_EQ(recording.left.size(), frames);
        return recording;
    }

    static std::size_t Frames(double seconds) { return static_cast<std::size_t>(seconds * Rate); }
    // The RMS heard at that share of the volume: the library takes whole
    // hundredths.
    static double Level(double gain) { return 0.5 * std::floor(gain * 100.0) / 100.0; }

    // Playing at full volume on the right or in the middle, heard at that
    // share of it, the channel is asked to fade out in a second, at a moment
    // off the update's grid of ticks.
    void ExpectSlideOfASecond(Channel* channel, double gain)
    {
        const std::size_t asked = Run(0.5);
        // The listener is handed over again where it stands: nothing moves
        // while the channel fades.
        renderer->listener->positionChanged = true;
        channel->SlideVolume(0.0, 1.0);
        Run(1.5);
        const SoundTestFiles::Recording out = Heard();

        // The level in 20 ms stretches from the request on; the slide ends
        // where the silence begins.
        std::vector<double> levels;
        for (std::size_t at = asked; at + Frames(Frame) <= frames; at += Frames(Frame))
            levels.push_back(SoundTestFiles::Rms(out.right, at, at + Frames(Frame)));
        ASSERT_EQ(levels.size(), 75u);
        std::size_t end = levels.size();
        while (end > 0 && levels[end - 1] < 0.0005)
            --end;
        EXPECT_GE(static_cast<double>(end) * Frame, 0.85);
        EXPECT_LE(static_cast<double>(end) * Frame, 1.2);
        // Down by about half halfway, and falling all the way.
        EXPECT_NEAR(SoundTestFiles::Rms(out.right, asked - Frames(0.2), asked), Level(gain), 0.0005);
        const double left = SoundTestFiles::Rms(out.left, 0, frames);
        if (channel->IsKindOf(Channel3d::ClassType()))
            EXPECT_EQ(left, 0.0);
        else
            EXPECT_NEAR(left, SoundTestFiles::Rms(out.right, 0, frames), 1e-9);
        EXPECT_NEAR(levels[25], Level(gain) / 2.0, Level(gain) / 3.0);
        for (std::size_t i = 5; i < 45; i += 5)
            EXPECT_LT(levels[i + 5], levels[i]) << i;
    }

    std::size_t frames = 0;
};

TEST_F(BassStereoRendererHeard, NearIsLouderThanFarFromTheFirstSample)
{
    // Minimum distance 1, rolloff 1: 1 / 99 of the volume at 50 m, 1 / 9 at
    // 5 m; within the minimum distance the whole volume.
    Pointer<Channel3d> channel = Placed(Vector3f(-50.0f, 0.0f, 0.0f));
    const std::size_t farFrom = frames;
    const std::size_t farTo = Run(0.6);
    channel->position = renderer->listener->position + Vector3f(5.0f, 0.0f, 0.0f);
    const std::size_t nearTo = Run(0.6);
    channel->position = renderer->listener->position + Vector3f(0.25f, 0.0f, 0.0f);
    Run(0.6);
    const SoundTestFiles::Recording out = Heard();

    const double far = SoundTestFiles::Rms(out.left, farFrom + Frames(0.3), farTo);
    const double near = SoundTestFiles::Rms(out.left, nearTo - Frames(0.3), nearTo);
    EXPECT_NEAR(far, Level(1.0 / 99.0), 0.0005);
    EXPECT_NEAR(near, Level(1.0 / 9.0), 0.0005);
    // Ahead: the same on both sides.
    EXPECT_NEAR(SoundTestFiles::Rms(out.right, nearTo - Frames(0.3), nearTo), near, 0.001);
    // Started far away, it is quiet from its first sample on.
    EXPECT_NEAR(SoundTestFiles::Rms(out.left, farFrom, farFrom + Frames(0.05)), far, 0.001);
    EXPECT_NEAR(SoundTestFiles::Rms(out.left, frames - Frames(0.3), frames), Level(1.0), 0.0005);
}

TEST_F(BassStereoRendererHeard, TheSideTheChannelIsOnIsLouder)
{
    struct Case
    {
        const char* what;
        Vector3f offset;
        // The part of the volume on each side: a pan p takes 1 - p off the
        // left for p > 0, 1 + p off the right for p < 0.
        double left;
        double right;
    };
    const Case cases[] = {
        {"on its right", Vector3f(0.0f, 0.0f, 5.0f), 0.0, 1.0},
        {"on its left", Vector3f(0.0f, 0.0f, -5.0f), 1.0, 0.0},
        {"ahead", Vector3f(5.0f, 0.0f, 0.0f), 1.0, 1.0},
        {"behind", Vector3f(-5.0f, 0.0f, 0.0f), 1.0, 1.0},
        {"ahead and to the right", Vector3f(3.0f, 0.0f, 4.0f), 0.2, 1.0},
    };
    Pointer<Channel3d> channel = Placed(cases[0].offset);
    std::vector<std::size_t> ends;
    for (const Case& c : cases)
    {
        channel->position = renderer->listener->position + c.offset;
        ends.push_back(Run(0.6));
    }
    // Started again where it stands, with the listener handed over again
    // where it stands: nothing moved, and it is heard as before.
    renderer->listener->positionChanged = true;
    Run(0.2);
    channel->request = Channel::RequestPlay;
    const std::size_t restarted = Run(0.4);
    const SoundTestFiles::Recording out = Heard();
    // 5 m away: 1 / 9 of the volume.
    const double level = Level(1.0 / 9.0);
    for (std::size_t i = 0; i < ends.size(); ++i)
    {
        const std::size_t from = ends[i] - Frames(0.3);
        EXPECT_NEAR(SoundTestFiles::Rms(out.left, from, ends[i]), cases[i].left * level, 0.0005) << cases[i].what;
        EXPECT_NEAR(SoundTestFiles::Rms(out.right, from, ends[i]), cases[i].right * level, 0.0005) << cases[i].what;
    }
    const Case& last = cases[ends.size() - 1];
    EXPECT_NEAR(SoundTestFiles::Rms(out.left, restarted - Frames(0.38), restarted), last.left * level, 0.0005);
    EXPECT_NEAR(SoundTestFiles::Rms(out.right, restarted - Frames(0.38), restarted), last.right * level, 0.0005);
}

TEST_F(BassStereoRendererHeard, BeyondTheMaximumDistanceTheLastVolumeStays)
{
    Pointer<Channel3d> channel = Placed(Vector3f(5.0f, 0.0f, 0.0f));
    channel->maxDistance = 30.0f;
    channel->parametersChanged = true;
    const std::size_t nearTo = Run(0.6);
    channel->position = renderer->listener->position + Vector3f(0.0f, 0.0f, 31.0f);
    const std::size_t beyondTo = Run(0.6);
    // The listener moving away does not change it either.
    renderer->listener->position = renderer->listener->position + Vector3f(-20.0f, 0.0f, 0.0f);
    renderer->listener->positionChanged = true;
    Run(0.6);
    // Back within it, the distance counts again: 29 m, 1 / 57.
    renderer->listener->position = Vector3f(10.0f, 0.0f, 2.0f);
    renderer->listener->positionChanged = true;
    Run(0.6);
    const SoundTestFiles::Recording out = Heard();

    const double near = SoundTestFiles::Rms(out.left, nearTo - Frames(0.3), nearTo);
    EXPECT_NEAR(near, Level(1.0 / 9.0), 0.0005);
    EXPECT_NEAR(SoundTestFiles::Rms(out.left, nearTo, beyondTo), near, 0.0001);
    EXPECT_NEAR(SoundTestFiles::Rms(out.right, nearTo, frames - Frames(0.6)), near, 0.0001);
    EXPECT_NEAR(SoundTestFiles::Rms(out.right, frames - Frames(0.3), frames), Level(1.0 / 57.0), 0.0005);
    EXPECT_LT(SoundTestFiles::Rms(out.left, frames - Frames(0.3), frames), 0.001);
}

TEST_F(BassStereoRendererHeard, StartedBeyondTheMaximumDistanceItIsHeardAsAtIt)
{
    // 30 m at most, 1 / 59 there; started 40 m ahead, it never had a volume.
    Pointer<Channel3d> channel = Placed(Vector3f(40.0f, 0.0f, 0.0f));
    channel->maxDistance = 30.0f;
    channel->parametersChanged = true;
    Run(0.4);
    const SoundTestFiles::Recording out = Heard();
    EXPECT_NEAR(SoundTestFiles::Rms(out.left, 0, frames), Level(1.0 / 59.0), 0.0002);
    EXPECT_NEAR(SoundTestFiles::Rms(out.right, 0, frames), Level(1.0 / 59.0), 0.0002);
}

TEST_F(BassStereoRendererHeard, AVolumeSlideOfASecondEndsAfterAboutASecond)
{
    // Placed within the minimum distance, so the distance takes nothing off,
    // on the right, where it stays while it fades.
    ExpectSlideOfASecond(Placed(Vector3f(0.0f, 0.0f, 0.75f)), 1.0);
}

TEST_F(BassStereoRendererHeard, AFadingChannelKeepsItsDistance)
{
    ExpectSlideOfASecond(Placed(Vector3f(0.0f, 0.0f, 5.0f)), 1.0 / 9.0);
}

TEST_F(BassStereoRendererHeard, APlainChannelSlidesAsWell)
{
    Pointer<Sample> sample = CreateSoundSample(renderer.get(), String("tone.wav"));
    Pointer<Channel2d> channel = CreateSoundChannel2d(sample, renderer.get());
    channel->loop = true;
    channel->request = Channel::RequestPlay;
    ExpectSlideOfASecond(channel, 1.0);
}

TEST_F(BassStereoRendererHeard, AFrequencySlideArrivesWithTheTime)
{
    Pointer<Channel3d> channel = Placed(Vector3f(0.5f, 0.0f, 0.0f));
    channel->currentFrequency = 22050;
    channel->frequencySlide.to = 22050;
    Run(0.5);
    EXPECT_EQ(Read(channel).frequency, 22050u);
    channel->SlideFrequency(11025, 1.0);
    Run(0.5);
    const std::uint32_t halfway = Read(channel).frequency;
    EXPECT_GT(halfway, 11025u + 2000u);
    EXPECT_LT(halfway, 22050u - 2000u);
    Run(0.8);
    EXPECT_EQ(Read(channel).frequency, 11025u);
}

TEST_F(BassStereoRendererTest, PlayLines)
{
    Pointer<Sample> sample = CreateSoundSample(renderer.get(), String("stereo.wav"));
    Pointer<Channel2d> first = CreateSoundChannel2d(sample, renderer.get());
    first->request = Channel::RequestPlay;
    renderer->Update(time += 0.05);
    ASSERT_EQ(first->state, Channel::StatePlaying);
    EXPECT_EQ(wave.Lines("", "BassStereoRenderer::ChannelPlay: 255/256 sample slots, 0/0 3d slots free"), 1)
        << wave.log.All();
    bool cpuLine = false;
    for (const std::string& line : wave.log.lines)
        cpuLine = cpuLine || line.rfind("||BassStereoRenderer::ChannelPlay: open channels 1, cpu ", 0) == 0;
    EXPECT_TRUE(cpuLine) << wave.log.All();

    // The sample's last channel taken outside the renderer: the library's
    // refusal goes to the default category.
    SourceBinding* source = renderer->FindSourceBinding(sample);
    SoundSampleInfo info;
    ASSERT_TRUE(BASS_SampleGetInfo(source->sampleHandle, &info));
    info.maxChannels = 2;
    ASSERT_TRUE(BASS_SampleSetInfo(source->sampleHandle, &info));
    ASSERT_NE(BASS_SampleGetChannel(source->sampleHandle, true), 0u);
    Pointer<Channel2d> second = CreateSoundChannel2d(sample, renderer.get());
    second->request = Channel::RequestPlay;
    renderer->Update(time += 0.05);
    EXPECT_EQ(wave.Lines("", "BassStereoRenderer::ChannelReserve: No channel handle allocated"), 1)
        << wave.log.All();
    EXPECT_EQ(wave.Lines("sound", "BassStereoRenderer::SourceGetChannel: sample has no free channels available"), 1);

    // The per-source limit line stays in "sound".
    sample->channelLimit = 1;
    renderer->Update(time += 0.05);
    EXPECT_EQ(wave.Lines("sound", "Error: maximum allowed playback channels per source reached"), 1)
        << wave.log.All();
    EXPECT_EQ(second->request, Channel::RequestPlay);
}

} // namespace
