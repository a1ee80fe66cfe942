/*
 * Runs the sound renderer's update against a back end that writes its device calls to a journal.
 * The fixture makes one renderer and one sample; a test binds channels to them, sets a request or
 * a field, advances the clock with Step, and then compares channel state, the journal and the
 * captured log. Requests are carried out at the next update, while 3-D data and slides given after
 * a start wait for a tick, which comes less often than an update, so the step times matter. The
 * renderer does not keep a bound channel alive: the tests hold the references.
 */
#include "engine/services/sound/RecordingSoundBackEnd.h"
#include "engine/services/sound/SoundTestSupport.h"

#include "engine/foundation/log/ServiceLogCategories.h"
#include "engine/services/sound/Channel2d.h"
#include "engine/services/sound/Channel3d.h"
#include "engine/services/sound/Group.h"
#include "engine/services/sound/Listener.h"
#include "engine/services/sound/Sample.h"
#include "engine/services/sound/SoundCreation.h"
#include "engine/services/sound/SoundLoaderFactory.h"
#include "engine/services/sound/SoundNode.h"
#include "engine/scene/graph/Node.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Fm3;
using SoundTesting::CountLines;
using SoundTesting::RecordingSoundBackEnd;
using SoundTesting::SizedFileIO;

namespace
{

// Bindings, the journal, the log and the clock start afresh for each test, because googletest
// makes a new fixture object every time. The level of the log category outlives that object, so
// TearDown has to set it again.
class SoundRendererUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Many tests count log lines of the update, so the level is raised before the renderer
        // exists and can log anything.
        SoundLogCategory.SetLevel(2);
        files = new SizedFileIO();
        // One second of sound at the back end's 1000 bytes a second.
        files->sizes["one.wav"] = 1000;
        renderer = std::make_unique<RecordingSoundBackEnd>(new SoundLoaderFactory(files));
        // With -1 the back end comes up enabled and can play. Init(0), used further down, leaves
        // it initialized but not enabled.
        renderer->Init(-1);
        // This ties the sample to the renderer without reading the file. The read waits for an
        // update, as the check of files->reads before the first Step shows.
        sample = CreateSoundSample(renderer.get(), String("one.wav"));
    }

    void TearDown() override { SoundLogCategory.SetLevel(1); }

    // Makes a channel on the given source, or on the fixture's sample when there is none, and
    // binds it. It loops by default, because the sample lasts one second and a channel that does
    // not loop would stop by itself in a longer test. The caller has to keep the returned pointer:
    // when the last reference goes, the channel is unbound.
    template <typename ChannelType = Channel2d>
    Pointer<ChannelType> Bound(const char* name, bool loop = true, Source* source = nullptr)
    {
        Pointer<ChannelType> channel(new ChannelType(source ? source : sample.Get()));
        channel->SetName(String(name));
        channel->loop = loop;
        renderer->BindChannel(channel);
        return channel;
    }

    // Runs the requests one update each, 0.05 s apart.
    void Run(Channel* channel, const std::vector<int>& requests)
    {
        // A channel holds a single request, so a second one written before the update would
        // replace the first. That is why there is a Step after each; {1, 3} plays in one update
        // and pauses in the next. The numbers are the Channel::Request values.
        for (int request : requests)
        {
            channel->request = request;
            Step();
        }
    }

    // The clock moves before the update, so the first Step runs at 0.05 and not at 0. Tests that
    // pass their own times to renderer->Step leave this clock where it was.
    void Step() { renderer->Step(time += 0.05); }

    // Drops what the preparation wrote, so that later counts cover just the step under test.
    void Forget()
    {
        renderer->journal.clear();
        log.lines.clear();
    }

    // Members are destroyed from the last to the first: the sample goes before the renderer, and
    // the log is still there while both write their last lines.
    CapturedLog log;
    Pointer<SizedFileIO> files;
    std::unique_ptr<RecordingSoundBackEnd> renderer;
    Pointer<Sample> sample;
    double time = 0.0;
};

} // namespace

// Takes one channel through the pairs of state and request. A start from stopped carries "restart"
// in the journal; a resume does not, because the paused channel still holds its playback channel.
// A play while playing frees the held one first and then starts from the beginning.
TEST_F(SoundRendererUpdateTest, RequestsAreCarriedOutByState)
{
    struct Case
    {
        const char* what;
        // Requests that bring the channel into its starting state: empty leaves it stopped, {1}
        // playing, {1, 3} paused.
        std::vector<int> before;
        int request;
        const char* line;
        int state;
        std::vector<std::string> device;
    };
    const Case cases[] = {
        {"stopped + play", {}, 1, "SoundRenderer::Update: play, c", Channel::StatePlaying, {"play c loop restart"}},
        {"paused + play resumes", {1, 3}, 1, "SoundRenderer::Update: resume, c", Channel::StatePlaying,
         {"play c loop"}},
        {"playing + play restarts", {1}, 1, "SoundRenderer::Update: play, c", Channel::StatePlaying,
         {"free c", "play c loop restart"}},
        {"playing + pause", {1}, 3, "SoundRenderer::Update: pause, c", Channel::StatePaused, {"pause c"}},
        {"playing + stop", {1}, 4, "SoundRenderer::Update: stop (active), c", Channel::StateStopped, {"free c"}},
        {"paused + stop", {1, 3}, 4, "SoundRenderer::Update: stop (active), c", Channel::StateStopped, {"free c"}},
    };
    for (const Case& c : cases)
    {
        Pointer<Channel2d> channel = Bound("c");
        // The sample loads in the first update.
        Step();
        Run(channel, c.before);
        Forget();
        channel->request = c.request;
        Step();
        EXPECT_EQ(CountLines(log, c.line), 1) << c.what << "\n" << log.All();
        EXPECT_EQ(channel->state, c.state) << c.what;
        EXPECT_EQ(channel->request, Channel::RequestNone) << c.what;
        // The device lines of the request come first (attributes and 3-D
        // data follow a start).
        ASSERT_GE(renderer->journal.size(), c.device.size()) << c.what;
        for (std::size_t i = 0; i < c.device.size(); ++i)
            EXPECT_EQ(renderer->journal[i], c.device[i]) << c.what;
        // The channels of all cases share a name, so each is unbound before the next is made. This
        // also gives back a playback channel that is still held, which the two zero counts after
        // the loop confirm.
        renderer->UnbindChannel(channel);
    }
    EXPECT_EQ(renderer->GetReservedChannels(), 0);
    EXPECT_EQ(renderer->GetPlaybackChannels(), 0);
}

TEST_F(SoundRendererUpdateTest, AStartSendsTheChannelsAttributesAndItsPendingSlides)
{
    Pointer<Channel2d> channel = Bound("music");
    Step();
    Forget();
    // The start sends this 0.5 as an attribute, and the slide to 0.25 follows it. Were the order
    // reversed, the attribute would overwrite the slide.
    channel->currentVolume = 0.5f;
    channel->SlideVolume(0.25, 2.0);
    channel->SlideFrequency(22050, 1.0);
    // The fields are seconds, start, target and pending. Zero seconds makes it a jump to -1,
    // journaled as "slide pan music 0 -1 0".
    channel->panSlide = {0.0, 0.0, -1.0, true};
    channel->request = Channel::RequestPlay;
    Step();
    const std::vector<std::string> expected = {"play music loop restart", "attributes music 0.5 -2 -1",
                                               "slide volume music -1 0.25 2", "slide frequency music -1 22050 1",
                                               "slide pan music 0 -1 0", "apply3d"};
    EXPECT_EQ(renderer->journal, expected);
    // The fields take the slide's target as soon as it is sent, although the device still needs
    // two seconds to reach it.
    EXPECT_EQ(channel->currentVolume, 0.25f);
    EXPECT_EQ(channel->currentFrequency, 22050);
    EXPECT_FALSE(channel->volumeSlide.pending);
    EXPECT_FALSE(channel->panSlide.pending);

    // Slides given later wait for the next tick.
    channel->SlideVolume(1.0, 0.0);
    Forget();
    // The last update ran at 0.1. At 0.15 no tick is due and the slide stays pending; at 0.25 one
    // is, and it goes out once.
    renderer->Step(0.15);
    EXPECT_EQ(renderer->Count("slide volume"), 0);
    renderer->Step(0.25);
    EXPECT_EQ(renderer->Count("slide volume music -1 1 0"), 1);
}

TEST_F(SoundRendererUpdateTest, PlayFromARandomPositionSetsItOnTheHeldPlaybackChannel)
{
    // Stopped: nothing is held, so the start is from the beginning.
    Pointer<Channel2d> stopped = Bound("stopped");
    stopped->request = Channel::RequestPlayRandom;
    Step();
    EXPECT_EQ(stopped->state, Channel::StatePlaying);
    // A random start needs a held playback channel to set the position on. A stopped channel has
    // none, so the request acts as a plain play.
    EXPECT_EQ(renderer->PlaybackOf(stopped)->position, 0);
    EXPECT_EQ(CountLines(log, "SoundRenderer::Update: play, stopped"), 1);

    // Paused: it resumes where the random position put it, within the sample.
    Pointer<Channel2d> paused = Bound("paused");
    // Play, then pause, so that the playback channel stays reserved for the loop below.
    Run(paused, {1, 3});
    Forget();
    // The position is random, so one pass proves little. Each of the 20 rounds resumes, checks the
    // range and pauses again for the next.
    for (int i = 0; i < 20; ++i)
    {
        paused->request = Channel::RequestPlayRandom;
        Step();
        ASSERT_EQ(paused->state, Channel::StatePlaying);
        const int position = renderer->PlaybackOf(paused)->position;
        EXPECT_GE(position, 0);
        // The sample is 1000 bytes long, and both ends of the range are allowed.
        EXPECT_LE(position, 1000);
        Run(paused, {3});
    }
    EXPECT_EQ(CountLines(log, "SoundRenderer::Update: resume, paused"), 20);
    // The first start did restart, but Forget dropped its line. The 20 rounds after it must all be
    // resumes.
    EXPECT_EQ(renderer->Count("play paused loop restart"), 0);
}

// The request is cleared only when the play succeeds. Two updates with a failing device give two
// attempts, and the third update, with the failure switched off, starts the channel without a new
// request.
TEST_F(SoundRendererUpdateTest, AFailedPlayKeepsItsRequestAndIsTriedAtEveryUpdate)
{
    renderer->playFails = true;
    Pointer<Channel2d> channel = Bound("c");
    channel->request = Channel::RequestPlay;
    Step();
    Step();
    EXPECT_EQ(renderer->Count("play failed c"), 2);
    EXPECT_EQ(channel->request, Channel::RequestPlay);
    EXPECT_EQ(channel->state, Channel::StateStopped);
    renderer->playFails = false;
    Step();
    EXPECT_EQ(channel->state, Channel::StatePlaying);
    EXPECT_EQ(channel->request, Channel::RequestNone);
}

TEST_F(SoundRendererUpdateTest, APositiveTimeoutStopsTheChannelWhenItRunsOut)
{
    // The channel loops, so it cannot stop by reaching its end, and the timeout alone can end it.
    Pointer<Channel2d> channel = Bound("c");
    Run(channel, {1});
    channel->timeout = 0.3;
    // The bound keeps the test from hanging: 20 steps of 0.05 s make one second, well beyond the
    // 0.3 s timeout.
    for (int i = 0; i < 20 && channel->IsPlaying(); ++i)
        Step();
    EXPECT_EQ(channel->state, Channel::StateStopped);
    EXPECT_EQ(CountLines(log, "SoundRenderer::Update: stop (timeout), c"), 1);
    EXPECT_FALSE(renderer->IsChannelReserved(renderer->FindChannelBinding(channel)));

    // A start switches the timeout off.
    channel->timeout = 0.3;
    // The timeout is set before the play on purpose. The start puts it back to -1, the value of a
    // new channel, so an old timeout cannot cut a new sound short.
    Run(channel, {1});
    EXPECT_EQ(channel->timeout, -1.0);
}

TEST_F(SoundRendererUpdateTest, FinishedChannelsAreNoticedAtTheFirstTickAfterTheirEnd)
{
    Pointer<Channel2d> once = Bound("once", false);
    Pointer<Channel2d> released = Bound("released", false);
    Pointer<Channel2d> looping = Bound("looping", true);
    released->releaseWhenFinished = true;
    for (Channel* channel : {once.Get(), released.Get(), looping.Get()})
        channel->request = Channel::RequestPlay;
    // The time is given directly, so that the sound starts at exactly 0 and its end falls on 1.0.
    // Step would start it at 0.05.
    renderer->Step(0.0);
    // The one-second sample ends at 1.0; ticks fall at 0.3, 0.5, 0.7, 0.9
    // and 1.1, so the update at 1.0 is at the end but no tick.
    for (double t : {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0})
    {
        renderer->Step(t);
        EXPECT_EQ(once->state, Channel::StatePlaying) << t;
    }
    EXPECT_EQ(CountLines(log, "SoundRenderer::Update: stop (finished), once"), 0);
    renderer->Step(1.1);
    EXPECT_EQ(once->state, Channel::StateStopped);
    EXPECT_EQ(CountLines(log, "SoundRenderer::Update: stop (finished), once"), 1);
    EXPECT_EQ(CountLines(log, "SoundRenderer::Update: stop (finished), released"), 1);
    EXPECT_EQ(looping->state, Channel::StatePlaying);

    // Released when finished: unbound, and the renderer lets go of it.
    EXPECT_NE(renderer->FindChannelBinding(once), nullptr);
    // A finished channel normally stays bound and can be played again; releaseWhenFinished gives
    // up the binding as well. That leaves two bound channels, "once" and "looping", and one
    // reserved playback channel, that of "looping".
    EXPECT_EQ(renderer->FindChannelBinding(released), nullptr);
    EXPECT_EQ(released->GetRenderer(), nullptr);
    EXPECT_EQ(renderer->GetBoundChannels(), 2);
    EXPECT_EQ(renderer->GetReservedChannels(), 1);
}

TEST_F(SoundRendererUpdateTest, DataGoesToTheDeviceOnlyAtTicksOrRightAfterAStart)
{
    renderer->listener = new Listener();
    Pointer<Channel3d> placed = Bound<Channel3d>("placed");
    placed->request = Channel::RequestPlay;
    const double times[] = {0.0, 0.1, 0.25, 0.3, 1.0};
    const int applied[] = {1, 1, 2, 2, 3};
    const int positions[] = {1, 1, 2, 2, 3};
    for (int i = 0; i < 5; ++i)
    {
        renderer->Step(times[i]);
        EXPECT_EQ(renderer->applyCount, applied[i]) << times[i];
        EXPECT_EQ(renderer->Count("3d position placed"), positions[i]) << times[i];
    }
    // The 3-D parameters and the listener go once, until marked changed.
    EXPECT_EQ(renderer->Count("3d params placed 1 100"), 1);
    EXPECT_EQ(renderer->Count("listener position"), 1);
    EXPECT_EQ(renderer->Count("listener factors 1 1 1"), 1);
    // The flags are how a change reaches the device: without them the next tick would send neither
    // the listener's position nor the channel's parameters again. The position of the channel
    // itself needs no flag and goes out at every tick while there is a listener.
    renderer->listener->positionChanged = true;
    placed->parametersChanged = true;
    renderer->Step(1.3);
    EXPECT_EQ(renderer->Count("listener position"), 2);
    EXPECT_EQ(renderer->Count("3d params placed"), 2);

    // Without a listener no 3-D data goes out; Apply3D still does.
    renderer->listener = nullptr;
    renderer->Step(1.6);
    EXPECT_EQ(renderer->Count("3d position placed"), 4);
    EXPECT_EQ(renderer->applyCount, 5);
}

TEST_F(SoundRendererUpdateTest, SourcesLoadOnceAndSendTheirDefaultsInTheUpdate)
{
    EXPECT_EQ(files->reads, 0);
    Pointer<Channel3d> placed = Bound<Channel3d>("placed");
    // The sample has become a 3-D one through the Channel3d made on it, and this is known before
    // the file is loaded.
    EXPECT_TRUE(sample->is3d);
    EXPECT_STREQ(sample->GetName().GetText(), "one.wav");
    EXPECT_STREQ(placed->GetName().GetText(), "placed");
    Pointer<Channel2d> unnamed(new Channel2d(sample));
    renderer->BindChannel(unnamed);
    // A channel without a name has one made from its source's name by the time it is bound.
    EXPECT_STREQ(unnamed->GetName().GetText(), "one.wav_channel");

    placed->request = Channel::RequestPlay;
    // The second update is there to show that neither the read nor the defaults are repeated.
    Step();
    Step();
    EXPECT_EQ(files->reads, 1);
    EXPECT_EQ(renderer->Count("load one.wav 1000 mono"), 1);
    EXPECT_EQ(renderer->Count("source params one.wav 1 0 -1"), 1);
    EXPECT_EQ(renderer->Count("source 3d one.wav 1 10"), 1);
    EXPECT_EQ(renderer->Count("source limit one.wav 16"), 1);
    EXPECT_EQ(renderer->GetAllocatedSamples(), 1);
    // Loaded in the same update as the request: it starts at once.
    EXPECT_EQ(placed->state, Channel::StatePlaying);
    EXPECT_EQ(renderer->GetPlaybackChannels3d(), 1);
}

// A source allows 16 playback channels. The seventeenth channel keeps its play request, so the
// error is logged once per update until another channel gives up its place.
TEST_F(SoundRendererUpdateTest, TheSeventeenthReservationOfASourceFailsAtEveryAttempt)
{
    std::vector<Pointer<Channel2d>> channels;
    for (int i = 0; i < 17; ++i)
    {
        std::string name = "c";
        name += std::to_string(i);
        channels.push_back(Bound(name.c_str()));
        channels.back()->request = Channel::RequestPlay;
    }
    const std::string limit = "Error: maximum allowed playback channels per source reached";
    Step();
    EXPECT_EQ(CountLines(log, limit), 1);
    Step();
    EXPECT_EQ(CountLines(log, limit), 2);
    int playing = 0;
    for (const Pointer<Channel2d>& channel : channels)
        playing += channel->IsPlaying() ? 1 : 0;
    EXPECT_EQ(playing, 16);
    EXPECT_EQ(renderer->GetReservedChannels(), 16);
    EXPECT_EQ(renderer->SampleOf(sample)->channelsInUse, 16);

    // One stops: the waiting one gets its place.
    for (const Pointer<Channel2d>& channel : channels)
    {
        if (channel->IsPlaying())
        {
            // The break makes it a single stop: 15 channels go on playing, and the waiting one
            // brings the count back to 16.
            channel->request = Channel::RequestStop;
            break;
        }
    }
    // Two updates, so that the result does not depend on whether the waiting channel is visited
    // before or after the one that stops.
    Step();
    Step();
    playing = 0;
    for (const Pointer<Channel2d>& channel : channels)
        playing += channel->IsPlaying() ? 1 : 0;
    EXPECT_EQ(playing, 16);
    EXPECT_EQ(renderer->GetReservedChannels(), 16);
}

// Bound again while it plays, a channel gives its playback channel back
// first, so rebinding never fills the source's limit.
TEST_F(SoundRendererUpdateTest, RebindingAPlayingChannelReleasesItsPlaybackChannel)
{
    Pointer<Channel2d> channel = Bound("c");
    // 20 rounds are more than the limit of 16. If a rebind kept even one playback channel each
    // time, the play in the seventeenth round would fail.
    for (int i = 0; i < 20; ++i)
    {
        Run(channel, {1});
        ASSERT_EQ(channel->state, Channel::StatePlaying) << i;
        renderer->BindChannel(channel);
        EXPECT_EQ(renderer->GetReservedChannels(), 0) << i;
        EXPECT_EQ(renderer->SampleOf(sample)->channelsInUse, 0) << i;
        EXPECT_EQ(renderer->GetPlaybackChannels(), 0) << i;
    }
    EXPECT_EQ(CountLines(log, "Error: maximum allowed playback channels per source reached"), 0);
    EXPECT_EQ(renderer->GetBoundChannels(), 1);
}

TEST_F(SoundRendererUpdateTest, UnbindingASourceStopsItsChannelsAndLeavesThemWithoutASource)
{
    Pointer<Channel2d> first = Bound("first");
    Pointer<Channel2d> second = Bound("second");
    first->request = Channel::RequestPlay;
    second->request = Channel::RequestPlay;
    Step();
    Forget();
    // The fixture's sample still holds a reference here, so the source outlives the unbinding and
    // its renderer can be checked afterwards.
    Source* const source = sample.Get();
    renderer->UnbindSource(source);
    EXPECT_EQ(renderer->Count("free first"), 1);
    EXPECT_EQ(renderer->Count("free second"), 1);
    EXPECT_EQ(renderer->Count("free sample one.wav"), 1);
    EXPECT_EQ(first->GetSource(), nullptr);
    EXPECT_EQ(second->GetSource(), nullptr);
    EXPECT_EQ(renderer->GetBoundSources(), 0);
    EXPECT_EQ(renderer->GetReservedChannels(), 0);
    EXPECT_EQ(renderer->GetAllocatedSamples(), 0);
    EXPECT_EQ(sample->GetRenderer(), nullptr);

    // Later plays stay pending.
    first->request = Channel::RequestPlay;
    Step();
    Step();
    EXPECT_EQ(first->request, Channel::RequestPlay);
    EXPECT_EQ(renderer->Count("play first"), 0);
    // The last reference to the source may go now.
    sample = nullptr;
    // One more update after the source is gone: neither the renderer nor the channels may still
    // reach for it.
    Step();
}

// Pause and Resume go by the state of each channel and just set requests. The Step between them is
// needed: until it has run, the channels still count as playing and Resume would pass them over.
TEST_F(SoundRendererUpdateTest, AGroupResumesOnlyTheChannelsThatWerePlaying)
{
    Pointer<Group> group(new Group());
    Pointer<Channel2d> a = Bound("a");
    Pointer<Channel2d> b = Bound("b");
    Pointer<Channel2d> idle = Bound("idle");
    for (Channel* channel : {a.Get(), b.Get(), idle.Get()})
        group->AddChannel(channel);
    Run(a, {1});
    Run(b, {1});
    group->Pause();
    Step();
    EXPECT_EQ(a->state, Channel::StatePaused);
    EXPECT_EQ(b->state, Channel::StatePaused);
    EXPECT_EQ(idle->state, Channel::StateStopped);
    group->Resume();
    Step();
    EXPECT_EQ(a->state, Channel::StatePlaying);
    EXPECT_EQ(b->state, Channel::StatePlaying);
    EXPECT_EQ(idle->state, Channel::StateStopped);
    EXPECT_EQ(CountLines(log, "SoundRenderer::Update: resume, a"), 1);
    EXPECT_EQ(CountLines(log, "SoundRenderer::Update: play, idle"), 0);
}

TEST_F(SoundRendererUpdateTest, ADestroyedChannelLeavesItsRendererAndItsGroup)
{
    Pointer<Group> group(new Group());
    Pointer<Channel2d> kept = Bound("kept");
    Pointer<Channel2d> gone = Bound("gone");
    group->AddChannel(kept);
    group->AddChannel(gone);
    Run(kept, {1});
    Run(gone, {1});
    EXPECT_EQ(renderer->GetReservedChannels(), 2);
    // This is the last reference, since neither the group nor the renderer holds one. The channel
    // leaves both as it is destroyed, and the group calls below must cope with its empty slot.
    gone = nullptr;
    EXPECT_EQ(renderer->GetBoundChannels(), 1);
    EXPECT_EQ(renderer->GetReservedChannels(), 1);
    EXPECT_EQ(CountLines(log, "SoundRenderer : Unbinding channel gone (2)"), 1);
    group->Pause();
    Step();
    EXPECT_EQ(kept->state, Channel::StatePaused);
    group->Resume();
    Step();
    EXPECT_EQ(kept->state, Channel::StatePlaying);
    group->Stop();
    Step();
    EXPECT_EQ(kept->state, Channel::StateStopped);
}

TEST_F(SoundRendererUpdateTest, WithoutAnEnabledDeviceRequestsWaitWithoutErrors)
{
    RecordingSoundBackEnd silent(new SoundLoaderFactory(files));
    silent.Init(0);
    // Clears whatever the initialization wrote, so that the empty journal at the end speaks for
    // the updates alone.
    silent.journal.clear();
    EXPECT_TRUE(silent.IsInitialized());
    EXPECT_FALSE(silent.IsEnabled());
    Pointer<Sample> quiet = CreateSoundSample(&silent, String("one.wav"));
    Pointer<Channel2d> channel = CreateSoundChannel2d(quiet, &silent);
    channel->request = Channel::RequestPlay;
    Forget();
    for (int i = 0; i < 5; ++i)
        silent.Step(0.3 * i);
    EXPECT_EQ(channel->request, Channel::RequestPlay);
    EXPECT_TRUE(silent.journal.empty());
    EXPECT_EQ(files->reads, 0);
    for (const std::string& line : log.lines)
        EXPECT_EQ(line.find("Error"), std::string::npos) << line;
}

TEST_F(SoundRendererUpdateTest, TheRendererLetsGoOfWhatIsStillBoundWhenItGoes)
{
    Pointer<Channel2d> channel = Bound("c");
    Run(channel, {1});
    // The renderer goes while the channel is playing. It has to clear the back pointers of both
    // objects, or their destructors would later call into a renderer that no longer exists.
    renderer.reset();
    EXPECT_EQ(channel->GetRenderer(), nullptr);
    EXPECT_EQ(sample->GetRenderer(), nullptr);
    // Nothing is left to unbind when they go.
    channel = nullptr;
    sample = nullptr;
}

// The channel is made by hand and not through Bound, so any binding comes from the walk. The sound
// nodes sit two levels below the root, which makes the walk go through an inner node, and one of
// them has no channel at all.
TEST_F(SoundRendererUpdateTest, SoundNodesBindTheirChannelsInTheResourceWalk)
{
    Pointer<Node> root(new Node());
    Pointer<Node> inner(new Node());
    root->AttachChild(inner);
    Pointer<Channel3d> placed(new Channel3d(sample));
    placed->SetName(String("placed"));
    inner->AttachChild(new SoundNode(placed));
    inner->AttachChild(new SoundNode());
    // Without a source there is nothing to bind.
    Pointer<Channel3d> silent(new Channel3d());
    inner->AttachChild(new SoundNode(silent));

    // Without a sound renderer the walk passes the sound nodes and binds nothing.
    root->SelectEffect(nullptr, nullptr);
    EXPECT_EQ(renderer->FindChannelBinding(placed), nullptr);
    root->SelectEffect(nullptr, renderer.get());
    EXPECT_NE(renderer->FindChannelBinding(placed), nullptr);
    EXPECT_EQ(renderer->FindChannelBinding(silent), nullptr);
    EXPECT_EQ(placed->GetRenderer(), renderer.get());
    EXPECT_EQ(renderer->GetBoundChannels(), 1);
    // A second walk leaves the binding as it is.
    root->SelectEffect(nullptr, renderer.get());
    EXPECT_EQ(renderer->GetBoundChannels(), 1);
}
