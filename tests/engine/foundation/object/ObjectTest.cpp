/*
 * Checks reference counting, the live-object registry, copying, factory look-up and saving, mostly
 * on objects of the local class Tracked. Its destructor raises a static counter that the fixture
 * resets before each test, so a deletion shows up as a number. The registries belong to the whole
 * process: live counts are therefore compared with one taken at the start of the test, tests that
 * copy or look up install the factories they need, and the test that destroys the live-object
 * registry does so in a child process.
 */
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/object/Object.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamFormatVersion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace Fm3;

namespace
{
// Counts its destructions; may hold another object.
class Tracked : public Object
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    ~Tracked() override { ++destroyed; }
    // A plain int is enough: in the tests with threads, Tracked objects are destroyed only after
    // the threads have been joined.
    static int destroyed;
    Pointer<Object> held;
};
int Tracked::destroyed = 0;

FM3_IMPLEMENT_TYPE(Tracked, "Test.Tracked", Object)
FM3_IMPLEMENT_FACTORY(Tracked)
FM3_REGISTER_FACTORY(Tracked)

// A class whose factory is never installed.
class Unfactoried : public Object
{
    // Declares a type but no factory, so Copy has nothing to create the new object with.
    FM3_DECLARE_TYPE
};
FM3_IMPLEMENT_TYPE(Unfactoried, "Test.Unfactoried", Object)

// A name of the same length as Tracked's, so that both share a registry chain.
class Trackee : public Object
{
    FM3_DECLARE_TYPE

public:
    // Written by hand so that its address differs from Tracked::Factory; the look-up test tells
    // the two entries apart by that address.
    static Object* Factory() { return new Trackee; }
};
FM3_IMPLEMENT_TYPE(Trackee, "Test.Trackee", Object)

class ObjectTest : public ::testing::Test
{
protected:
    void SetUp() override { Tracked::destroyed = 0; }
};
} // namespace

TEST_F(ObjectTest, PointerHeldObjectIsDeletedOnceAndLeavesTheRegistry)
{
    const int before = Object::GetLiveObjectCount();
    {
        Pointer<Tracked> p(new Tracked);
        EXPECT_EQ(p->GetReferences(), 1);
        EXPECT_EQ(Object::GetLiveObjectCount(), before + 1);
        {
            Pointer<Tracked> copy(p);
            Pointer<Object> base(p);
            // One count each for p, copy and base; a pointer to the base class counts on the same
            // object. Leaving the inner scope takes two away again.
            EXPECT_EQ(p->GetReferences(), 3);
        }
        EXPECT_EQ(p->GetReferences(), 1);
        EXPECT_EQ(Tracked::destroyed, 0);
    }
    EXPECT_EQ(Tracked::destroyed, 1);
    EXPECT_EQ(Object::GetLiveObjectCount(), before);
}

TEST_F(ObjectTest, AssigningWhatIsHeldKeepsTheCount)
{
    Pointer<Tracked> p(new Tracked);
    Pointer<Tracked>& alias = p;
    // alias names p itself. An assignment that released the old object before counting the new one
    // would go from 1 to 0 here and delete the object it is about to hold.
    p = alias;
    // The same case through a raw pointer, which takes the other way into the assignment.
    p = p.Get();
    EXPECT_EQ(p->GetReferences(), 1);
    EXPECT_EQ(Tracked::destroyed, 0);

    // A different object: the new one is counted, the old one released.
    Tracked* second = new Tracked;
    p = second;
    EXPECT_EQ(Tracked::destroyed, 1);
    EXPECT_EQ(second->GetReferences(), 1);
    EXPECT_TRUE(p == second);
    p = nullptr;
    EXPECT_EQ(Tracked::destroyed, 2);
    EXPECT_TRUE(p == nullptr);
}

TEST_F(ObjectTest, NeverCountedObjectIsNotDeletedByCounting)
{
    // A new object starts at 0 and is counted only once a Pointer takes it, so until then a plain
    // delete is the way to end it.
    Tracked* raw = new Tracked;
    EXPECT_EQ(raw->GetReferences(), 0);
    Pointer<Tracked> empty;
    empty = static_cast<Tracked*>(nullptr);
    EXPECT_EQ(Tracked::destroyed, 0);
    delete raw;
    EXPECT_EQ(Tracked::destroyed, 1);
}

TEST_F(ObjectTest, ReleaseInsideADestructorReentersTheLock)
{
    Pointer<Tracked> outer(new Tracked);
    outer->held = new Tracked;
    // Builds a chain of three: outer holds the first, the first holds the second, the second holds
    // the third. Releasing outer runs the first destructor, whose held member releases the second,
    // and so on, so each release starts while the one before is unfinished. A lock that the same
    // thread could not take again would hang here.
    static_cast<Tracked*>(outer->held.Get())->held = new Tracked;
    outer = nullptr;
    EXPECT_EQ(Tracked::destroyed, 3);
}

// Each pass takes two counts and gives two back, so three threads make 120000 increments and as
// many decrements on one object. A single lost update would leave a count other than 1 or delete
// the object early. The threads only read shared itself; it is the object's count they compete
// for.
TEST_F(ObjectTest, CountsStayExactUnderConcurrentCopies)
{
    Pointer<Tracked> shared(new Tracked);
    auto churn = [&shared]
    {
        for (int i = 0; i < 20000; ++i)
        {
            Pointer<Tracked> copy(shared);
            Pointer<Object> other;
            other = copy.Get();
        }
    };
    std::thread a(churn), b(churn), c(churn);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(shared->GetReferences(), 1);
    shared = nullptr;
    EXPECT_EQ(Tracked::destroyed, 1);
}

TEST_F(ObjectTest, SharedObjectsSaveOnSeveralThreadsAtOnce)
{
    // Streams of their own on each thread, over the same objects, each
    // stream with the roots in an order of its own: every save writes the
    // bytes of its order saved alone and leaves the objects as they were.
    std::vector<Pointer<Tracked>> objects;
    for (int i = 0; i < 300; ++i)
    {
        objects.emplace_back(new Tracked);
        // The 300 objects share seven names, "0" to "6", so equal names occur many times in each
        // stream.
        objects.back()->SetName(String(std::to_string(i % 7).c_str()));
    }
    auto save = [&objects](std::size_t first, std::string& out)
    {
        for (int round = 0; round < 20; ++round)
        {
            Stream stream;
            // Inserts all objects, starting at first and wrapping round: 97 gives 97 to 299 and
            // then 0 to 96.
            for (std::size_t i = 0; i < objects.size(); ++i)
                stream.Insert(objects[(first + i) % objects.size()].Get());
            // The roots have to be inserted before this call, and the call made before Save.
            stream.RegisterObjects();
            char* buffer = nullptr;
            int length = 0;
            if (!stream.Save(buffer, length))
                return;
            out.assign(buffer, static_cast<std::size_t>(length));
            // Save hands over a buffer that the caller has to free, and with this function; the
            // text was copied out just before.
            SystemCalls::Deallocate(buffer);
        }
    };
    const std::size_t firsts[] = {0, 97, 211};
    std::string alone[3];
    for (int k = 0; k < 3; ++k)
    {
        save(firsts[k], alone[k]);
        ASSERT_FALSE(alone[k].empty());
    }
    // Shows that the order of the roots matters to the bytes: the first root is named "0" in one
    // and "6" in the other, as 97 % 7 is 6. Without a difference the comparisons below could not
    // notice threads mixing up their orders.
    EXPECT_NE(alone[0], alone[1]);
    std::string a, b, c;
    std::thread ta(save, firsts[0], std::ref(a)), tb(save, firsts[1], std::ref(b)),
        tc(save, firsts[2], std::ref(c));
    ta.join();
    tb.join();
    tc.join();
    EXPECT_EQ(a, alone[0]);
    EXPECT_EQ(b, alone[1]);
    EXPECT_EQ(c, alone[2]);
    // The vector's own reference is the only one left, so the streams gave back what they took.
    for (const Pointer<Tracked>& object : objects)
        EXPECT_EQ(object->GetReferences(), 1);
}

TEST_F(ObjectTest, StreamSizeOfANamedObject)
{
    Object object;
    object.SetName(String("a"));
    EXPECT_EQ(object.GetStreamSize(StreamFormatVersion(1, 5)), 23);
    EXPECT_EQ(object.GetStreamSize(StreamFormatVersion(1, 2)), 23);
    // Four bytes more than in the two later formats for the same object, so the size has to be
    // asked for with the version that is being written.
    EXPECT_EQ(object.GetStreamSize(StreamFormatVersion(1, 1)), 27);
}

TEST_F(ObjectTest, FindAndCollectByName)
{
    Object object;
    object.SetName(String("gate"));
    EXPECT_EQ(object.FindObjectNamed(String("gate")), &object);
    // Names are compared with regard to case.
    EXPECT_EQ(object.FindObjectNamed(String("Gate")), nullptr);
    Array<Object*> found;
    object.CollectObjectsNamed(String("gate"), found);
    // Collecting appends to the array: this call finds nothing and must leave the earlier result
    // in place.
    object.CollectObjectsNamed(String("other"), found);
    ASSERT_EQ(found.GetQuantity(), 1);
    EXPECT_EQ(found[0], &object);
}

TEST_F(ObjectTest, CopyMakesADistinctEqualObject)
{
    Object::InstallFactory(Tracked::ClassType(), &Tracked::Factory);
    Pointer<Tracked> original(new Tracked);
    original->SetName(String("skier"));

    Pointer<Object> copy = original->Copy();
    ASSERT_NE(copy.Get(), nullptr);
    EXPECT_NE(copy.Get(), original.Get());
    EXPECT_EQ(copy->GetType(), &Tracked::ClassType());
    EXPECT_STREQ(copy->GetName().GetText(), "skier");
    EXPECT_EQ(copy->GetReferences(), 1);
    // Whatever references copying took on the original are given back by the time it returns.
    EXPECT_EQ(original->GetReferences(), 1);
}

TEST_F(ObjectTest, FindFactoryAnswersAsTheRegistryDoes)
{
    Object::InstallFactory(Tracked::ClassType(), &Tracked::Factory);
    Object::InstallFactory(Trackee::ClassType(), &Trackee::Factory);
    // A second install keeps the first entry, in the registry and the look-up alike.
    Object::InstallFactory(Trackee::ClassType(), &Tracked::Factory);

    // Names are taken by length from a larger buffer, without their NUL.
    const char text[] = "Test.TrackedTest.TrackeeTest.Trackex";
    const struct
    {
        int offset;
        int length;
    } cases[] = {{0, 12}, {12, 12}, {24, 12}, {0, 11}, {12, 13}, {0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(text + c.offset, static_cast<std::size_t>(c.length)));
        // The registry's own answer serves as the expected value, so the look-up must agree with
        // it on hits and misses alike.
        const FactoryFunction* entry =
            Object::GetFactoryRegistry()->Find(String(c.length, text + c.offset));
        EXPECT_EQ(Object::FindFactory(text + c.offset, c.length), entry ? *entry : nullptr);
    }
    // The loop would also pass if the second install had replaced the entry in both places, so the
    // surviving function is checked by address.
    EXPECT_EQ(Object::FindFactory(text + 12, 12), &Trackee::Factory);
    EXPECT_EQ(Object::FindFactory(nullptr, 3), nullptr);
}

TEST_F(ObjectTest, CopyWithoutFactoryIsEmptyAndKeepsTheOriginal)
{
    Object::InstallFactory(Tracked::ClassType(), &Tracked::Factory); // the registry exists
    Pointer<Unfactoried> held(new Unfactoried);
    EXPECT_EQ(held->Copy().Get(), nullptr);
    // The failed copy must not cost the original its one reference.
    EXPECT_EQ(held->GetReferences(), 1);

    // An object nobody holds yet survives its own copy.
    Tracked* loose = new Tracked;
    Pointer<Object> copy = loose->Copy();
    EXPECT_NE(copy.Get(), nullptr);
    // The count starts at 0. Taking a reference for the copy and releasing it in the ordinary way
    // would bring it back to 0 and delete the original.
    EXPECT_EQ(loose->GetReferences(), 0);
    EXPECT_EQ(Tracked::destroyed, 0);
    delete loose;
}

namespace
{
std::string FreshDirectory()
{
    const char* root = std::getenv("FM_TEST_TMP");
    std::string pattern = std::string(root ? root : "/tmp") + "/objectXXXXXX";
    // An empty string reports failure, which the caller asserts on before it builds a file name.
    return mkdtemp(pattern.data()) ? pattern : std::string();
}
} // namespace

TEST_F(ObjectTest, LiveObjectReportFollowsTheBucketOrderOfAPointerSet)
{
    // Enough objects that many of the set's buckets hold several; every third
    // one goes, and new ones take the freed addresses again.
    const int before = Object::GetLiveObjectCount();
    std::vector<Tracked*> objects;
    // Follows the registry step by step: every insert and removal below happens in the same order
    // as the objects are created and deleted, since the order within a bucket can depend on that
    // history. The bucket count is part of the expected order too.
    HashSet<Object*> expected(1021);
    auto add = [&]
    {
        objects.push_back(new Tracked);
        objects.back()->SetName(String(("live-" + std::to_string(objects.size())).c_str()));
        expected.Insert(objects.back());
    };
    for (int i = 0; i < 3000; ++i)
        add();
    for (int i = 0; i < 3000; i += 3)
    {
        expected.Remove(objects[i]);
        delete objects[i];
        // Keeps the slot, so that the final loop deletes a null pointer here, which does nothing.
        objects[i] = nullptr;
    }
    for (int i = 0; i < 500; ++i)
        add();
    // 3000 made, 1000 deleted (every third), 500 made again: 2500 more than before.
    EXPECT_EQ(Object::GetLiveObjectCount(), before + 2500);

    const std::string directory = FreshDirectory();
    ASSERT_FALSE(directory.empty());
    const std::string file = directory + "/leaks.txt";
    ReportLiveObjects(file.c_str(), "left");
    std::vector<std::string> reported;
    std::ifstream in(file);
    std::string line;
    const std::string prefix = "type = Test.Tracked, name = live-";
    while (std::getline(in, line))
    {
        // Skips the heading and other objects that happen to be alive. The prefix ends in "live-",
        // so stepping back five characters keeps the whole name, such as "live-12".
        if (line.compare(0, prefix.size(), prefix) == 0)
            reported.push_back(line.substr(prefix.size() - 5));
    }
    std::vector<std::string> order;
    for (Object** entry = expected.GetFirst(); entry; entry = expected.GetNext())
        order.push_back((*entry)->GetName().GetText());
    EXPECT_EQ(reported, order);

    for (Tracked* object : objects)
        delete object;
    EXPECT_EQ(Object::GetLiveObjectCount(), before);
}

TEST_F(ObjectTest, ObjectsOutlivingTheRegistryAreNotCountedInTheNextOne)
{
    // Destroying the registry is process-wide: a child process does it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // early and other are listed in the registry that is destroyed; late is the first object of
    // the next one. Deleting early must therefore leave the count at 1, and only deleting late
    // brings it to 0. The child cannot report through the framework, so it gathers the results in
    // good and returns them as its exit code.
    EXPECT_EXIT(
        {
            Tracked* early = new Tracked;
            Tracked* other = new Tracked;
            Object::DestroyLiveObjectRegistry();
            bool good = !Object::HasLiveObjectRegistry();
            delete other; // listed nowhere now
            Tracked* late = new Tracked;
            good = good && Object::HasLiveObjectRegistry() && Object::GetLiveObjectCount() == 1;
            delete early;
            good = good && Object::GetLiveObjectCount() == 1;
            delete late;
            good = good && Object::GetLiveObjectCount() == 0;
            std::exit(good ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
