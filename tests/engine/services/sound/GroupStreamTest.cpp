#include "engine/services/sound/SoundDoubles.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/services/sound/Channel.h"
#include "engine/services/sound/Group.h"

#include <gtest/gtest.h>

#include <string>

using namespace Fm3;
using SoundTesting::MakeChannel;

namespace
{

std::string Save(Object* root)
{
    Stream stream;
    stream.Insert(root);
    stream.RegisterObjects();
    char* buffer = nullptr;
    int length = 0;
    if (!stream.Save(buffer, length))
        return std::string();
    std::string bytes(buffer, static_cast<std::size_t>(length));
    SystemCalls::Deallocate(buffer);
    return bytes;
}

} // namespace

TEST(GroupStreamTest, AGroupRoundTripsItsNameAndVolume)
{
    Group::InitializeFactory();
    Pointer<Group> group(new Group());
    group->SetName(String("crowd"));
    group->volume = 0.4f;
    const std::string bytes = Save(group);
    ASSERT_FALSE(bytes.empty());

    Stream stream;
    ASSERT_TRUE(stream.Load(bytes.data(), static_cast<int>(bytes.size())));
    ASSERT_TRUE(stream.Link());
    ASSERT_EQ(stream.GetObjectCount(), 1);
    Object* loaded = stream.GetObjectAt(0);
    ASSERT_TRUE(loaded->IsKindOf(Group::ClassType()));
    Group* copy = static_cast<Group*>(loaded);
    EXPECT_STREQ(copy->GetName().GetText(), "crowd");
    EXPECT_EQ(copy->volume, 0.4f);
    EXPECT_EQ(copy->GetSlotCount(), 0);
}

// Every slot is saved, the empty one a destroyed channel left included.
TEST(GroupStreamTest, TheStreamPartIsEightBytesAndALinkPerSlot)
{
    Pointer<Group> group(new Group());
    const StreamFormatVersion version = Stream().GetVersion();
    EXPECT_EQ(group->GetStreamSize(version) - group->Object::GetStreamSize(version), 8);
    Pointer<Channel> kept = MakeChannel("kept");
    Pointer<Channel> gone = MakeChannel("gone");
    group->AddChannel(kept);
    group->AddChannel(gone);
    gone = nullptr;
    EXPECT_EQ(group->GetStreamSize(version) - group->Object::GetStreamSize(version), 8 + 4 * 2);
    EXPECT_FALSE(Save(group).empty());
}

// Referred to by an owner, the group is saved as an external reference to
// a stream of its own name and its channels stay out of the owner's stream.
TEST(GroupStreamTest, AnOwnedGroupRegistersUnderItsOwnName)
{
    Pointer<Group> group(new Group());
    group->SetName(String("skiersounds"));
    Pointer<Channel> channel = MakeChannel("wind");
    group->AddChannel(channel);
    Pointer<Channel> owner = MakeChannel("owner");

    Stream owned;
    EXPECT_FALSE(group->Register(owned, owner, nullptr));
    ASSERT_EQ(owned.GetExternalReferenceCount(), 1);
    String streamName;
    Object* object = nullptr;
    owned.GetExternalReference(0, streamName, object);
    EXPECT_STREQ(streamName.GetText(), "skiersounds");
    EXPECT_EQ(object, group.Get());

    Stream alone;
    EXPECT_TRUE(group->Register(alone, nullptr, nullptr));
    EXPECT_EQ(alone.GetExternalReferenceCount(), 0);
    // The channel was registered with the group: a second registration of it
    // is refused.
    EXPECT_FALSE(channel->Register(alone, nullptr, nullptr));
}
