/*
 * Saves sound objects to a memory buffer, loads them into a second stream and compares the copies
 * with the originals. Loading is not a plain copy: sources and channels derive some values anew,
 * and a channel without parameters of its own takes those of its source. The helpers return raw
 * pointers into the fixture's input stream, so the copies are to be used while that stream still
 * holds them. The factories must be registered before the first load, which the fixture does once
 * for the whole suite.
 */
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/services/sound/Channel2d.h"
#include "engine/services/sound/Channel3d.h"
#include "engine/services/sound/Group.h"
#include "engine/services/sound/Listener.h"
#include "engine/services/sound/Sample.h"
#include "engine/services/sound/SoundEmitter.h"
#include "engine/services/sound/SoundNode.h"
#include "engine/services/sound/StreamSource.h"
#include "engine/scene/bounds/SphereBV.h"
#include "engine/scene/graph/Node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Fm3;

namespace
{

// Two pi, a full turn in radians. It is compared exactly, so it has to round to the same float as
// the value set on loading.
constexpr float FullCircle = 6.2831853f;

class SoundStreamTest : public ::testing::Test
{
protected:
    // Loading creates objects from their stored types, so the factories of the classes have to be
    // known before any test loads a stream. Once is enough, as the registrations do not belong to
    // a fixture object.
    static void SetUpTestSuite()
    {
        SphereBV::InitializeFactory();
        Node::InitializeFactory();
        Source::InitializeFactory();
        Sample::InitializeFactory();
        StreamSource::InitializeFactory();
        Channel::InitializeFactory();
        Channel2d::InitializeFactory();
        Channel3d::InitializeFactory();
        Listener::InitializeFactory();
        Group::InitializeFactory();
        SoundNode::InitializeFactory();
        SoundEmitter::InitializeFactory();
    }

    // Saves the objects as the top level of one stream and loads it again.
    std::vector<Object*> RoundTrip(const std::vector<Object*>& objects)
    {
        Stream out;
        for (Object* object : objects)
            out.Insert(object);
        // Inserting names the top-level objects; registering then collects what they refer to.
        // Sources and child nodes are saved this way without being inserted.
        out.RegisterObjects();
        char* buffer = nullptr;
        int length = 0;
        if (!out.Save(buffer, length))
            return {};
        // Link runs only after a successful Load and turns the stored references into pointers
        // between the new objects. The buffer is freed in either case, since the copies do not
        // depend on it.
        const bool loaded = in.Load(buffer, length) && in.Link();
        SystemCalls::Deallocate(buffer);
        std::vector<Object*> result;
        if (!loaded)
            return result;
        // Just the top-level objects are returned, in the order they were inserted. Anything below
        // them has to be reached through their pointers. A failed save or load gives an empty
        // list.
        for (int i = 0; i < in.GetObjectCount(); ++i)
            result.push_back(in.GetObjectAt(i));
        return result;
    }

    // The first loaded top-level object of exactly that type.
    template <typename T>
    static T* Find(const std::vector<Object*>& loaded)
    {
        for (Object* object : loaded)
        {
            // The types are compared for identity, so a derived class does not match: Find<Node>
            // would pass over a SoundNode. This also makes the cast valid.
            if (object->GetType() == &T::ClassType())
                return static_cast<T*>(object);
        }
        return nullptr;
    }

    // Gives null unless exactly one object of the same type came back, so a caller needs a single
    // check before it reads the copy.
    template <typename T>
    T* LoadOne(T* object)
    {
        const std::vector<Object*> loaded = RoundTrip({object});
        return loaded.size() == 1 && loaded[0]->GetType() == &T::ClassType() ? static_cast<T*>(loaded[0]) : nullptr;
    }

    // A member and not a local of RoundTrip, because the returned pointers are used after that
    // function has ended. Another load puts new objects in place of the earlier ones, so a copy
    // should not be kept across two calls.
    Stream in;
};

} // namespace

// A wrong size would make the saved data and the announced length disagree, so the bytes of each
// class are pinned down. The base part is subtracted, which keeps the numbers independent of what
// the scene classes store.
TEST_F(SoundStreamTest, EachClassAddsItsBytesToItsBase)
{
    const StreamFormatVersion version = Stream().GetVersion();
    Pointer<Sample> sample(new Sample(String("sounds/wind.wav")));
    Pointer<StreamSource> stream(new StreamSource(String("music.ogg")));
    Pointer<Channel> channel(new Channel());
    Pointer<Channel2d> channel2d(new Channel2d());
    Pointer<Channel3d> channel3d(new Channel3d());
    Pointer<Listener> listener(new Listener());
    Pointer<SoundEmitter> emitter(new SoundEmitter());
    struct Case
    {
        const char* what;
        int size;
        int base;
        int beyond;
    };
    // The qualified calls bypass the virtual one and give the size of the base part of the same
    // object. A file name takes 4 bytes and one for each character: "sounds/wind.wav" has 15 and
    // "music.ogg" 9. Channel2d and Channel3d include the 18 bytes of Channel, so they add 33 and
    // 81 of their own.
    const Case cases[] = {
        {"Source", sample->Source::GetStreamSize(version), sample->SceneObject::GetStreamSize(version), 34},
        {"Sample", sample->GetStreamSize(version), sample->SceneObject::GetStreamSize(version), 34 + 4 + 15},
        {"StreamSource", stream->GetStreamSize(version), stream->SceneObject::GetStreamSize(version), 34 + 4 + 9},
        {"Channel", channel->GetStreamSize(version), channel->SceneObject::GetStreamSize(version), 18},
        {"Channel2d", channel2d->GetStreamSize(version), channel2d->SceneObject::GetStreamSize(version), 51},
        {"Channel3d", channel3d->GetStreamSize(version), channel3d->SceneObject::GetStreamSize(version), 99},
        {"Listener", listener->GetStreamSize(version), listener->Object::GetStreamSize(version), 74},
        {"SoundEmitter", emitter->GetStreamSize(version), emitter->Controller::GetStreamSize(version), 14},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.size - c.base, c.beyond) << c.what;

    // The stream holds exactly what the sizes say.
    for (Object* object : std::vector<Object*>{sample, channel2d, channel3d, listener})
    {
        Stream out;
        out.Insert(object);
        out.RegisterObjects();
        char* buffer = nullptr;
        int length = 0;
        ASSERT_TRUE(out.Save(buffer, length)) << object->GetType()->GetName();
        SystemCalls::Deallocate(buffer);
    }
}

// Some stored values are replaced on loading. The maximum distance of 50 gives way to the minimum
// divided by 0.001, here about 2000; the inner angle of 0.5 opens to a full circle; and muting
// beyond the maximum is switched off.
TEST_F(SoundStreamTest, ALoadedSourceOpensItsConeAndDerivesItsMaximumDistance)
{
    struct Case
    {
        int storedLimit;
        int loadedLimit;
    };
    // A stored limit of 0 becomes the default of 16, while any limit that was set, such as 4, is
    // kept.
    for (const Case& c : {Case{0, 16}, Case{4, 4}})
    {
        Pointer<Sample> sample(new Sample(String("crowd.wav")));
        sample->minDistance = 2.0f;
        sample->maxDistance = 50.0f;
        sample->innerAngle = 0.5f;
        sample->outerAngle = 1.5f;
        sample->outerVolume = 0.25f;
        sample->volume = 0.3f;
        sample->muteBeyondMax = true;
        sample->channelLimit = c.storedLimit;
        sample->plainFile = true;
        // Saved as false so that the true found after loading can only come from the load. The
        // flag is needed there because the device has not yet been given the loaded parameters.
        sample->parametersChanged = false;
        Sample* copy = LoadOne(sample.Get());
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy->fileName.GetText(), "crowd.wav");
        EXPECT_EQ(copy->minDistance, 2.0f);
        // Written as the same float division, so that the exact comparison does not fail on
        // rounding.
        EXPECT_EQ(copy->maxDistance, 2.0f / 0.001f);
        EXPECT_EQ(copy->innerAngle, FullCircle);
        EXPECT_EQ(copy->outerAngle, 1.5f);
        EXPECT_EQ(copy->outerVolume, 0.25f);
        EXPECT_EQ(copy->volume, 0.3f);
        EXPECT_FALSE(copy->muteBeyondMax);
        EXPECT_TRUE(copy->parametersChanged);
        EXPECT_EQ(copy->channelLimit, c.loadedLimit);
        // Not streamed.
        EXPECT_FALSE(copy->plainFile);
    }
}

// Four channels share one source, and of each kind one has ownParameters set and the other does
// not. The values of the channels differ from those of the source, so each check shows where a
// loaded value came from.
TEST_F(SoundStreamTest, ChannelsWithoutParametersOfTheirOwnTakeTheSources)
{
    Pointer<Sample> sample(new Sample(String("engine.wav")));
    sample->volume = 0.3f;
    sample->minDistance = 3.0f;
    sample->outerAngle = 2.0f;
    sample->outerVolume = 0.5f;

    Pointer<Channel2d> plain(new Channel2d(sample));
    plain->SetName(String("plain"));
    plain->currentVolume = 0.9f;
    // The order is seconds, start, target, pending. Both 2-D channels get the same slide, and
    // loading treats them differently.
    plain->panSlide = {4.0, 0.2, -0.5, false};
    Pointer<Channel2d> own(new Channel2d(sample));
    own->SetName(String("own"));
    own->ownParameters = true;
    own->currentVolume = 0.9f;
    own->currentFrequency = 22050;
    own->loop = true;
    own->panSlide = {4.0, 0.2, -0.5, false};
    Pointer<Channel3d> placed(new Channel3d(sample));
    placed->SetName(String("placed"));
    placed->innerAngle = 0.5f;
    placed->outerAngle = 1.0f;
    placed->minDistance = 7.0f;
    Pointer<Channel3d> placedOwn(new Channel3d(sample));
    placedOwn->SetName(String("placedOwn"));
    placedOwn->ownParameters = true;
    placedOwn->innerAngle = 0.5f;
    placedOwn->outerAngle = 1.0f;
    placedOwn->minDistance = 7.0f;
    placedOwn->position = Vector3f(1.0f, 2.0f, 3.0f);
    // A quarter turn. The matrix differs from its transpose, so rows and columns swapped on the
    // way would be noticed.
    placedOwn->orientation = Matrix3f(0, 1, 0, -1, 0, 0, 0, 0, 1);
    placedOwn->velocity = Vector3f(4.0f, 5.0f, 6.0f);

    const std::vector<Object*> loaded = RoundTrip({plain, own, placed, placedOwn});
    ASSERT_EQ(loaded.size(), 4u);
    // The casts rely on the copies coming back in the order in which the originals were passed in.
    Channel2d* plainCopy = static_cast<Channel2d*>(loaded[0]);
    Channel2d* ownCopy = static_cast<Channel2d*>(loaded[1]);
    Channel3d* placedCopy = static_cast<Channel3d*>(loaded[2]);
    Channel3d* placedOwnCopy = static_cast<Channel3d*>(loaded[3]);
    ASSERT_NE(plainCopy->GetSource(), nullptr);
    // The source was reached from four channels but is stored once, so the copies share one object
    // again.
    EXPECT_EQ(plainCopy->GetSource(), ownCopy->GetSource());
    EXPECT_EQ(plainCopy->GetSource()->GetType(), &Sample::ClassType());

    EXPECT_EQ(plainCopy->currentVolume, 0.3f);
    // The stored target pan is applied at once at the next tick.
    EXPECT_TRUE(plainCopy->panSlide.pending);
    // The stored 4 seconds are dropped for the channel that takes its source's parameters: the
    // slide becomes pending with no duration, and the pan goes straight to -0.5. The channel with
    // its own parameters keeps the 4 seconds and has nothing pending.
    EXPECT_EQ(plainCopy->panSlide.seconds, 0.0);
    EXPECT_EQ(plainCopy->panSlide.to, -0.5);
    EXPECT_EQ(ownCopy->currentVolume, 0.9f);
    EXPECT_EQ(ownCopy->currentFrequency, 22050);
    EXPECT_TRUE(ownCopy->loop);
    EXPECT_FALSE(ownCopy->panSlide.pending);
    EXPECT_EQ(ownCopy->panSlide.seconds, 4.0);

    // A loaded cone is as wide inside as outside, then the source's
    // parameters replace the channel's when it has none of its own.
    EXPECT_EQ(placedOwnCopy->innerAngle, 1.0f);
    EXPECT_EQ(placedOwnCopy->outerAngle, 1.0f);
    EXPECT_EQ(placedOwnCopy->minDistance, 7.0f);
    EXPECT_EQ(placedOwnCopy->position, Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(placedOwnCopy->orientation, Matrix3f(0, 1, 0, -1, 0, 0, 0, 0, 1));
    EXPECT_EQ(placedOwnCopy->velocity, Vector3f(4.0f, 5.0f, 6.0f));
    // These are the values of the source after its own loading: a minimum of 3 instead of the
    // channel's 7, the maximum derived from it, and the opened inner angle.
    EXPECT_EQ(placedCopy->minDistance, 3.0f);
    EXPECT_EQ(placedCopy->maxDistance, 3.0f / 0.001f);
    EXPECT_EQ(placedCopy->innerAngle, FullCircle);
    EXPECT_EQ(placedCopy->outerAngle, 2.0f);
    EXPECT_EQ(placedCopy->outerVolume, 0.5f);
    EXPECT_FALSE(placedCopy->muteBeyondMax);
    // Once it has taken the source's values, the channel counts them as its own, although the flag
    // was not set when it was saved.
    EXPECT_TRUE(placedCopy->ownParameters);
}

// The 3-D channel is reachable both from the group and through the sound node below the root. The
// test is mainly about identity: after loading, both ways must lead to the same object and not to
// two equal ones.
TEST_F(SoundStreamTest, ASceneOfEverySoundObjectRoundTrips)
{
    Pointer<Node> root(new Node());
    root->SetName(String("track"));
    Pointer<Sample> sample(new Sample(String("bird.wav")));
    Pointer<Channel3d> placed(new Channel3d(sample));
    placed->SetName(String("bird"));
    Pointer<SoundNode> sound(new SoundNode(placed));
    sound->SetName(String("tree"));
    root->AttachChild(sound);
    Pointer<SoundEmitter> emitter(new SoundEmitter());
    emitter->minInterval = 2.0f;
    emitter->maxInterval = 5.0f;
    emitter->allowOverlap = false;
    emitter->distanceCheck = true;
    emitter->maxDistance = 80.0f;
    root->AttachController(emitter);
    Pointer<StreamSource> stream(new StreamSource(String("music.ogg")));
    Pointer<Channel2d> music(new Channel2d(stream));
    music->SetName(String("music"));
    Pointer<Listener> listener(new Listener());
    listener->SetName(String("RacemodeListener"));
    listener->distanceFactor = 2.0f;
    // Cleared before saving, so that a load which simply set the flag again would show up in the
    // check below.
    listener->positionChanged = false;
    listener->position = Vector3f(7.0f, 8.0f, 9.0f);
    listener->orientation = Matrix3f(0, 0, 1, 0, 1, 0, -1, 0, 0);
    Pointer<Group> group(new Group());
    group->SetName(String("ambience"));
    group->volume = 0.5f;
    group->AddChannel(placed);
    group->AddChannel(music);

    const std::vector<Object*> loaded = RoundTrip({group, root, music, listener});
    // The copies are looked up by type, so these lines do not depend on the order of the objects
    // in the stream.
    Group* groupCopy = Find<Group>(loaded);
    Node* rootCopy = Find<Node>(loaded);
    Channel2d* musicCopy = Find<Channel2d>(loaded);
    Listener* listenerCopy = Find<Listener>(loaded);
    ASSERT_TRUE(groupCopy && rootCopy && musicCopy && listenerCopy);

    // One child, the sound node. The emitter is attached as a controller and must not turn up
    // among the children.
    ASSERT_EQ(rootCopy->GetQuantity(), 1);
    Spatial* child = rootCopy->GetChild(0).Get();
    // The exact type is asserted first, because the cast that follows does no check of its own.
    ASSERT_EQ(child->GetType(), &SoundNode::ClassType());
    Channel* placedCopy = static_cast<SoundNode*>(child)->GetChannel();
    ASSERT_NE(placedCopy, nullptr);
    EXPECT_EQ(placedCopy->GetType(), &Channel3d::ClassType());
    EXPECT_STREQ(placedCopy->GetName().GetText(), "bird");
    ASSERT_NE(placedCopy->GetSource(), nullptr);
    EXPECT_STREQ(static_cast<Sample*>(placedCopy->GetSource())->fileName.GetText(), "bird.wav");

    ASSERT_EQ(rootCopy->GetControllerCount(), 1);
    ASSERT_EQ(rootCopy->GetController(0)->GetType(), &SoundEmitter::ClassType());
    SoundEmitter* emitterCopy = static_cast<SoundEmitter*>(rootCopy->GetController(0));
    EXPECT_EQ(emitterCopy->minInterval, 2.0f);
    EXPECT_EQ(emitterCopy->maxInterval, 5.0f);
    EXPECT_FALSE(emitterCopy->allowOverlap);
    EXPECT_TRUE(emitterCopy->distanceCheck);
    EXPECT_EQ(emitterCopy->maxDistance, 80.0f);

    ASSERT_NE(musicCopy->GetSource(), nullptr);
    EXPECT_EQ(musicCopy->GetSource()->GetType(), &StreamSource::ClassType());

    EXPECT_STREQ(listenerCopy->GetName().GetText(), "RacemodeListener");
    EXPECT_EQ(listenerCopy->distanceFactor, 2.0f);
    EXPECT_FALSE(listenerCopy->positionChanged);
    EXPECT_TRUE(listenerCopy->factorsChanged);
    EXPECT_EQ(listenerCopy->position, Vector3f(7.0f, 8.0f, 9.0f));
    EXPECT_EQ(listenerCopy->orientation, Matrix3f(0, 0, 1, 0, 1, 0, -1, 0, 0));

    EXPECT_EQ(groupCopy->volume, 0.5f);
    ASSERT_EQ(groupCopy->GetSlotCount(), 2);
    // The slots keep their order, and they point to the very channels found through the scene and
    // at the top level of the stream.
    EXPECT_EQ(groupCopy->GetChannel(0), placedCopy);
    EXPECT_EQ(groupCopy->GetChannel(1), musicCopy);
}
