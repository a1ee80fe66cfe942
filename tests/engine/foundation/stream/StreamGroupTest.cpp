/*
 * Exercises a StreamGroup, which spreads a graph of objects over several named streams and joins
 * them again. Saving goes from Insert through DistributeObjects to one Save for each stream.
 * Loading starts with the root's name; each LoadStream call replaces that name with the next
 * stream wanted, or empties it when none is left, and only then does Link connect objects across
 * streams. The last test covers Copy, which treats objects of other streams as shared. The fixture
 * checks that each test leaves as many live objects as it found.
 */
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/stream/StreamTestSupport.h"

#include "engine/foundation/stream/StreamGroup.h"

#include <gtest/gtest.h>

using namespace Fm3;
using namespace StreamTesting;

namespace
{

class StreamGroupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallFactories();
        // Taken after the factories are installed, so that objects this step may create are not
        // held against the test.
        liveBefore = Object::GetLiveObjectCount();
    }
    // Runs once the test body has returned and its local Pointers have let go; an object still
    // counted here is held by something else, such as a cycle.
    void TearDown() override { EXPECT_EQ(Object::GetLiveObjectCount(), liveBefore) << "objects left alive"; }

    int liveBefore = 0;
};

// For a TestGroup the name matters beyond lookup: in these tests it is also the name of the stream
// the object is saved to.
template <typename T>
Pointer<T> Make(const char* name, int value)
{
    Pointer<T> node(new T);
    node->SetName(String(name));
    node->value = value;
    return node;
}

std::string SaveStream(StreamGroup& group, const char* name)
{
    Stream* stream = group.GetStream(String(name));
    EXPECT_NE(stream, nullptr) << name;
    if (!stream)
        return std::string();
    char* buffer = nullptr;
    int length = 0;
    EXPECT_TRUE(stream->Save(buffer, length)) << name;
    // A failed save may leave the buffer null, which std::string must not be given.
    std::string bytes(buffer ? buffer : "", static_cast<std::size_t>(length));
    SystemCalls::Deallocate(buffer);
    return bytes;
}

// name goes in as the stream these bytes belong to and comes out as the next one to load. A failed
// load leaves it unchanged.
bool LoadInto(StreamGroup& group, const std::string& bytes, String& name)
{
    return group.LoadStream(bytes.data(), static_cast<int>(bytes.size()), name);
}

} // namespace

TEST_F(StreamGroupTest, ExternalReferenceResolvesOnlyThroughTheGroup)
{
    std::string mainBytes, soundBytes;
    {
        Pointer<TestNode> node = Make<TestNode>("n", 1);
        node->children = {Pointer<Object>(Make<TestGroup>("snd", 9))};
        StreamGroup group(String("main"));
        group.Insert(node);
        group.GetStream(String("main"))->RegisterObjects();
        // Distribution creates the stream snd for the TestGroup child and puts that very object in
        // it, not a copy, as the next checks show.
        EXPECT_TRUE(group.DistributeObjects());
        ASSERT_NE(group.GetStream(String("snd")), nullptr);
        EXPECT_EQ(group.GetStream(String("snd"))->GetObjectAt(0), node->Child(0));
        mainBytes = SaveStream(group, "main");
        soundBytes = SaveStream(group, "snd");
    }

    {
        StreamGroup group(String("main"));
        String name("main");
        ASSERT_TRUE(LoadInto(group, mainBytes, name));
        EXPECT_EQ(name, String("snd"));
        ASSERT_TRUE(LoadInto(group, soundBytes, name));
        EXPECT_EQ(name, String());
        // Linking waits until name is empty; before that, a stream that holds referenced objects
        // could still be absent.
        ASSERT_TRUE(group.Link());
        auto* node = static_cast<TestNode*>(group.GetObjectAt(0));
        ASSERT_NE(node, nullptr);
        // The stream's name comes first, then the object's. Either one being unknown gives null,
        // as the two lookups at the end of this block show.
        Object* sound = group.FindObject(String("snd"), String("snd"));
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(node->Child(0), sound);
        EXPECT_EQ(node->Child(0)->value, 9);
        EXPECT_EQ(group.FindObject(String("snd"), String("other")), nullptr);
        EXPECT_EQ(group.FindObject(String("none"), String("snd")), nullptr);
    }

    {
        // The same main stream linked alone: the reference stays null.
        Stream stream;
        ASSERT_TRUE(stream.Load(mainBytes.data(), static_cast<int>(mainBytes.size())));
        ASSERT_TRUE(stream.Link());
        // A missing external object is no error for a single Stream: Link succeeds and the child
        // slot remains, holding null. The group below treats the same gap as a failure.
        EXPECT_EQ(static_cast<TestNode*>(stream.GetObjectAt(0))->Child(0), nullptr);
    }

    {
        // The sound stream lacks the object: linking fails, naming the stream.
        const std::string empty = SaveOrDie({});
        StreamGroup group(String("main"));
        String name("main");
        ASSERT_TRUE(LoadInto(group, mainBytes, name));
        // After the first load name holds snd, so the stream without objects is taken in under
        // that name.
        ASSERT_TRUE(LoadInto(group, empty, name));
        EXPECT_FALSE(group.Link());
        // The error names main, the stream that holds the reference, and not snd, where the object
        // was looked for.
        EXPECT_EQ(group.GetError(), String("Error linking main"));
    }
}

TEST_F(StreamGroupTest, StreamsLoadOnceInTheOrderOfTheirFirstReference)
{
    // Stream a refers to c and b; c refers to b as well.
    std::string a, b, c;
    {
        Pointer<TestGroup> gb = Make<TestGroup>("b", 2);
        Pointer<TestGroup> gc = Make<TestGroup>("c", 3);
        gc->children = {Pointer<Object>(gb)};
        Pointer<TestNode> root = Make<TestNode>("root", 1);
        // c stands before b here, and that order decides which stream is asked for first. The
        // reference from c to b must not make the group ask for b twice.
        root->children = {Pointer<Object>(gc), Pointer<Object>(gb)};
        StreamGroup group(String("a"));
        group.Insert(root);
        EXPECT_TRUE(group.DistributeObjects());
        a = SaveStream(group, "a");
        b = SaveStream(group, "b");
        c = SaveStream(group, "c");
    }

    StreamGroup group(String("a"));
    String name("a");
    ASSERT_TRUE(LoadInto(group, a, name));
    EXPECT_EQ(name, String("c"));
    ASSERT_TRUE(LoadInto(group, c, name));
    EXPECT_EQ(name, String("b"));
    ASSERT_TRUE(LoadInto(group, b, name));
    EXPECT_EQ(name, String());
    ASSERT_TRUE(group.Link());

    auto* root = static_cast<TestNode*>(group.GetObjectAt(0));
    Object* gb = group.FindObject(String("b"), String("b"));
    Object* gc = group.FindObject(String("c"), String("c"));
    ASSERT_NE(gb, nullptr);
    ASSERT_NE(gc, nullptr);
    EXPECT_EQ(root->Child(0), gc);
    EXPECT_EQ(root->Child(1), gb);
    // Both references to b, from the root and from c, must meet in one object.
    EXPECT_EQ(static_cast<TestNode*>(gc)->Child(0), gb);

    // An unknown name or a damaged buffer fails and leaves the name alone.
    String unknown("zzz");
    EXPECT_FALSE(LoadInto(group, a, unknown));
    EXPECT_EQ(unknown, String("zzz"));
    String again("a");
    // Cut to 20 bytes, the buffer cannot be loaded even under a name the group knows.
    EXPECT_FALSE(LoadInto(group, a.substr(0, 20), again));
    EXPECT_EQ(again, String("a"));
}

TEST_F(StreamGroupTest, RootWithoutReferencesLoadsInOneCall)
{
    Pointer<TestNode> lone = Make<TestNode>("lone", 4);
    StreamGroup save(String("ROOT"));
    save.Insert(lone);
    EXPECT_TRUE(save.DistributeObjects());
    // A plain TestNode stays in the root stream, so no stream is created under its name.
    EXPECT_EQ(save.GetStream(String("lone")), nullptr);
    const std::string bytes = SaveStream(save, "ROOT");

    StreamGroup group(String("ROOT"));
    EXPECT_EQ(group.GetRootName(), String("ROOT"));
    String name("ROOT");
    ASSERT_TRUE(LoadInto(group, bytes, name));
    EXPECT_EQ(name, String());
    ASSERT_TRUE(group.Link());
    ASSERT_EQ(group.GetObjectCount(), 1);
    EXPECT_EQ(group.GetObjectAt(0)->GetName(), String("lone"));
}

TEST_F(StreamGroupTest, CopyIsDistinctAndEqualAndSharesExternalObjects)
{
    Pointer<TestNode> original = Make<TestNode>("orig", 5);
    Pointer<TestGroup> shared = Make<TestGroup>("snd", 6);
    // One child of each kind: a node of the same stream, an object of another stream, and an empty
    // slot that the copy must keep in its place.
    original->children = {Pointer<Object>(Make<TestNode>("kid", 7)), Pointer<Object>(shared),
                          Pointer<Object>()};

    Pointer<Object> copied = original->Copy();
    ASSERT_NE(copied.Get(), nullptr);
    ASSERT_NE(copied.Get(), original.Get());
    auto* copy = static_cast<TestNode*>(copied.Get());
    ASSERT_EQ(copy->GetType(), &TestNode::ClassType());
    EXPECT_EQ(copy->GetName(), String("orig"));
    EXPECT_EQ(copy->value, 5);
    ASSERT_EQ(copy->children.size(), 3u);
    ASSERT_NE(copy->Child(0), nullptr);
    // A different object with the same name and value: children in the same stream are copied
    // along with their parent.
    EXPECT_NE(copy->Child(0), original->Child(0));
    EXPECT_EQ(copy->Child(0)->GetName(), String("kid"));
    EXPECT_EQ(copy->Child(0)->value, 7);
    EXPECT_EQ(copy->Child(1), shared.Get()) << "objects of other streams are shared, not copied";
    EXPECT_EQ(copy->Child(2), nullptr);
    // The one reference left is the local Pointer; a higher count would mean that Copy or the new
    // object still holds the original.
    EXPECT_EQ(original->GetReferences(), 1) << "the copy hands back its hold on the original";

    // No factory, or one that creates nothing: no copy.
    Pointer<Object> plain(new Object);
    // Copy reports failure through a null Pointer, so callers have to test the result before using
    // it.
    EXPECT_EQ(plain->Copy().Get(), nullptr);
    Pointer<SkewedNode> unregistered(new SkewedNode(0));
    EXPECT_EQ(unregistered->Copy().Get(), nullptr);
}
