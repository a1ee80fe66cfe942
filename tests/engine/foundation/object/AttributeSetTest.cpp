/*
 * Checks the attribute that holds a set of objects, in its plain and its name-sorted form:
 * membership, reference counts, capacity, order, and the way through a stream. Sets are created by
 * type name, so the factories have to be installed before each test. The stream tests either save
 * a node and load it back, or assemble the bytes of a record by hand to reach empty, dangling and
 * damaged values. Elements are compared by name where order matters and by pointer where identity
 * matters.
 */
#include "engine/foundation/LineCapture.h"
#include "engine/foundation/object/AttributeTestSupport.h"
#include "engine/foundation/stream/StreamTestSupport.h"

#include "engine/foundation/object/AttributeSet.h"
#include "engine/foundation/object/AttributeSetSorted.h"
#include "engine/foundation/object/Rtti.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Fm3;
using StreamTesting::Bytes;
using StreamTesting::Header;
using StreamTesting::SaveOrDie;
using StreamTesting::TestNode;

namespace
{

// Installing the factories comes first because CreateAttribute returns null for a type without
// one. After each test the nodes that nothing holds any more are deleted.
class AttributeSetTest : public ::testing::Test
{
protected:
    void SetUp() override { AttributeTesting::InstallAttributeFactories(); }
    void TearDown() override { StreamTesting::DeleteUnheldNodes(); }

    // A set made as the stream makes one: by type name, with a value of its own.
    static Pointer<AttributeSet> MakeSet(const char* typeName)
    {
        // The cast is unchecked, so the name must be that of AttributeSet or a type derived from
        // it. A null result is passed on, and callers can test for it.
        Attribute* made = CreateAttribute(String(typeName));
        Pointer<AttributeSet> set(static_cast<AttributeSet*>(made));
        if (set)
            set->CreateValue();
        return set;
    }

    static Pointer<TestNode> Node(const char* name, int value = 0)
    {
        Pointer<TestNode> node(new TestNode);
        node->SetName(String(name));
        node->value = value;
        return node;
    }
};

std::vector<std::string> NamesIn(const AttributeSet& set)
{
    std::vector<std::string> names;
    for (int i = 0; i < set.GetQuantity(); ++i)
        names.push_back(set.GetElement(i)->GetName().GetText());
    return names;
}

// Returns null when either loading or linking fails; linking is tried only after a successful
// load. The returned Pointer is built before the local stream is destroyed, so the object is held
// without a gap.
Pointer<Object> LoadFirstObject(const std::string& bytes)
{
    Stream stream;
    if (!stream.Load(bytes.data(), static_cast<int>(bytes.size())) || !stream.Link())
        return Pointer<Object>();
    return stream.GetObjectAt(0);
}

// A top-level node named "n" (value 0, no links) with one dynamic set
// attribute "s" whose stored value follows.
std::string SetHolderRecord(const std::string& setValue)
{
    Bytes b{Header()};
    b.I32(0).I32(0).Str("Top Level").Str("StreamTest.Node").U32(1).Str("n").I32(0).I32(0);
    // The attribute count, name and type name come last, because the value is simply appended to
    // these bytes.
    b.I32(1).Str("s").Str("Fm3.AttributeSet");
    return b.data + setValue;
}

} // namespace

TEST_F(AttributeSetTest, TypesWordsAndTheCollectionBase)
{
    const struct
    {
        const char* name;
        const char* word;
        const char* base;
    } cases[] = {
        {"Fm3.AttributeSet", "Set", "Fm3.AttributeCollection"},
        {"Fm3.AttributeSetSorted", "SetSorted", "Fm3.AttributeSet"},
    };
    for (const auto& c : cases)
    {
        Pointer<AttributeSet> set = MakeSet(c.name);
        ASSERT_TRUE(set) << c.name;
        EXPECT_STREQ(set->GetType()->GetName(), c.name);
        EXPECT_STREQ(set->GetTypeWord(), c.word);
        EXPECT_STREQ(set->GetType()->GetBase()->GetName(), c.base);
        EXPECT_TRUE(set->GetType()->InheritsFrom(&AttributeCollection::ClassType()));
        EXPECT_FALSE(set->IsPlain());
    }
    EXPECT_STREQ(AttributeCollection::ClassType().GetBase()->GetName(), "Fm3.Attribute");
    EXPECT_EQ(FindRtti(String("Fm3.AttributeCollection")), &AttributeCollection::ClassType())
        << "one type of the name";
    EXPECT_EQ(CreateAttribute(String("Fm3.AttributeCollection")), nullptr) << "no factory";
}

TEST_F(AttributeSetTest, EachObjectIsHeldOnceAndRemovalSwapsInTheLast)
{
    Pointer<AttributeSet> set = MakeSet("Fm3.AttributeSet");
    Pointer<TestNode> a = Node("a"), b = Node("b"), c = Node("c"), d = Node("d");
    // Counts are compared with this starting value, so the checks don't depend on how many
    // references the test itself holds.
    const int held = a->GetReferences();

    EXPECT_TRUE(set->Add(a));
    EXPECT_FALSE(set->Add(a)) << "already present";
    EXPECT_EQ(a->GetReferences(), held + 1) << "one reference, not two";
    EXPECT_FALSE(set->Add(nullptr));
    EXPECT_EQ(set->GetQuantity(), 1);
    EXPECT_TRUE(set->Contains(a));
    EXPECT_FALSE(set->Contains(b));

    for (TestNode* node : {b.Get(), c.Get(), d.Get()})
        EXPECT_TRUE(set->Add(node));
    EXPECT_EQ(NamesIn(*set), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_TRUE(set->Remove(b));
    // Removing "b" from index 1 moves the last element, "d", into its place. Indices and order are
    // therefore not stable across a removal in the plain set.
    EXPECT_EQ(NamesIn(*set), (std::vector<std::string>{"a", "d", "c"}));
    EXPECT_EQ(b->GetReferences(), held) << "its reference given back";
    EXPECT_FALSE(set->Remove(b));
    EXPECT_FALSE(set->Remove(nullptr));
    EXPECT_TRUE(set->Remove(c)); // the last itself
    EXPECT_EQ(NamesIn(*set), (std::vector<std::string>{"a", "d"}));
    // With two elements, index 7 is taken as 1.
    EXPECT_EQ(set->GetElement(7), d.Get()) << "index clamped";

    // Without a value nothing is held.
    Pointer<AttributeSet> bare(new AttributeSet);
    EXPECT_FALSE(bare->Add(a));
    // Clamping can't help without an array, so the result is null.
    EXPECT_EQ(bare->GetElement(0), nullptr);
}

TEST_F(AttributeSetTest, SettingTheCapacityEmptiesTheSet)
{
    Pointer<AttributeSet> set = MakeSet("Fm3.AttributeSet");
    Pointer<TestNode> a = Node("a"), b = Node("b");
    const int held = a->GetReferences();
    set->Add(a);
    set->Add(b);
    // Fetched once and read after every SetCapacity below, which relies on the set keeping the
    // same array object and changing it in place.
    const auto* items = static_cast<const AttributeSet::Elements*>(set->GetData());

    const struct
    {
        // Zero and negative arguments are raised to 1. With capacity 1 and growth 1, the second
        // Add below has to enlarge the array to 2.
        int capacity, growBy, expectedCapacity, expectedGrowBy;
    } cases[] = {{5, 3, 5, 3}, {0, 0, 1, 1}, {-4, -1, 1, 1}};
    for (const auto& c : cases)
    {
        set->SetCapacity(c.capacity, c.growBy);
        EXPECT_EQ(set->GetQuantity(), 0);
        EXPECT_EQ(items->GetMaxQuantity(), c.expectedCapacity);
        EXPECT_EQ(items->GetGrowBy(), c.expectedGrowBy);
        // Emptying must also give back the references, not just reset the count.
        EXPECT_EQ(a->GetReferences(), held);
        // Still grows from there.
        EXPECT_TRUE(set->Add(a));
        EXPECT_TRUE(set->Add(b));
        EXPECT_EQ(set->GetQuantity(), 2);
    }

    // A bound array that cannot grow refuses instead of overwriting its last.
    AttributeSet::Elements fixed(1, 0);
    // The set works directly on the array it is given, as fixed[0] shows below. The array is
    // declared first so that it outlives the set.
    Pointer<AttributeSet> bound(new AttributeSet);
    bound->SetValue(&fixed);
    EXPECT_TRUE(bound->Add(a));
    // One slot is taken and the growth is 0, so there is no room for a second element.
    EXPECT_FALSE(bound->Add(b));
    EXPECT_EQ(fixed[0].Get(), a.Get());
}

TEST_F(AttributeSetTest, SortedSetKeepsNameOrder)
{
    Pointer<AttributeSet> set = MakeSet("Fm3.AttributeSetSorted");
    Pointer<TestNode> b = Node("b"), a1 = Node("a", 1), c = Node("c"), a2 = Node("a", 2), upper = Node("B");
    for (TestNode* node : {b.Get(), a1.Get(), c.Get(), a2.Get(), upper.Get()})
        EXPECT_TRUE(set->Add(node));
    // Duplicates are judged by identity and not by name: a second node called "a" was accepted,
    // but the same node again is not.
    EXPECT_FALSE(set->Add(a2));
    // Byte order: upper case first; equal names in the order they came.
    EXPECT_EQ(NamesIn(*set), (std::vector<std::string>{"B", "a", "a", "b", "c"}));
    EXPECT_EQ(set->GetElement(1), a1.Get());
    EXPECT_EQ(set->GetElement(2), a2.Get());
    EXPECT_TRUE(set->Remove(a1));
    EXPECT_EQ(NamesIn(*set), (std::vector<std::string>{"B", "a", "b", "c"})) << "removal keeps the order";
    // Both nodes are named "a", so only the pointer shows that the right one was removed.
    EXPECT_EQ(set->GetElement(1), a2.Get());
}

TEST_F(AttributeSetTest, SetsTravelThroughTheStreamAsLinksToRecordsOfTheirOwn)
{
    for (const char* typeName : {"Fm3.AttributeSet", "Fm3.AttributeSetSorted"})
    {
        SCOPED_TRACE(typeName);
        Pointer<TestNode> holder = Node("holder");
        // Added as "shared", then "only", so the sorted set holds them in the opposite order to
        // the plain one.
        Pointer<TestNode> shared = Node("shared", 5), only = Node("only", 6);
        // One element is also the holder's child, the other is held by the set alone.
        holder->children.push_back(Pointer<Object>(shared));
        Pointer<Attribute> attribute = holder->AddAttribute(String("members"), FindRtti(String(typeName)));
        ASSERT_TRUE(attribute);
        auto& set = static_cast<AttributeSet&>(*attribute);
        set.Add(shared);
        set.Add(only);
        // One byte for the ownership flag, four for the count and four for each of the two ids: 13
        // in all.
        EXPECT_EQ(set.GetValueSize(), 1 + 4 + 2 * 4);

        // Only the holder is passed in; its child and the set's elements have to be found through
        // its links.
        const std::string saved = SaveOrDie({holder});
        Pointer<Object> loaded = LoadFirstObject(saved);
        ASSERT_TRUE(loaded);
        auto* loadedHolder = static_cast<TestNode*>(loaded.Get());
        Pointer<Attribute> loadedAttribute = loaded->GetAttribute(String("members"));
        ASSERT_TRUE(loadedAttribute);
        ASSERT_STREQ(loadedAttribute->GetType()->GetName(), typeName);
        const auto& loadedSet = static_cast<const AttributeSet&>(*loadedAttribute);
        ASSERT_EQ(loadedSet.GetQuantity(), 2);
        EXPECT_EQ(NamesIn(loadedSet), NamesIn(set));
        // The shared element is one object, not a copy per holder.
        EXPECT_EQ(loadedSet.Contains(loadedHolder->Child(0)), true);
        // The position of each element depends on the type of set, so the expected value is chosen
        // by name.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(static_cast<TestNode*>(loadedSet.GetElement(i))->value,
                      loadedSet.GetElement(i)->GetName() == String("shared") ? 5 : 6);
        // Saving the loaded graph again must give identical bytes, which also covers the order of
        // elements and ids.
        EXPECT_EQ(SaveOrDie({loaded}), saved);
    }
}

TEST_F(AttributeSetTest, StoredSetValues)
{
    // The ownership flag, a single byte of 1.
    const std::string owned("\x01", 1);
    // An empty set is the flag and a count of 0.
    Pointer<Object> loaded = LoadFirstObject(SetHolderRecord(Bytes{}.Raw(owned).I32(0).data));
    ASSERT_TRUE(loaded);
    Pointer<Attribute> empty = loaded->GetAttribute(String("s"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(static_cast<AttributeSet&>(*empty).GetQuantity(), 0);
    const std::string tail = Bytes{}.Str("s").Str("Fm3.AttributeSet").Raw(owned).I32(0).data;
    const std::string saved = SaveOrDie({loaded});
    ASSERT_GE(saved.size(), tail.size());
    // The attribute is the last thing in the record, so comparing the end of the file is enough
    // and the header can be ignored.
    EXPECT_EQ(saved.substr(saved.size() - tail.size()), tail);

    // An id that names no loaded object is dropped.
    loaded = LoadFirstObject(SetHolderRecord(Bytes{}.Raw(owned).I32(1).U32(99).data));
    ASSERT_TRUE(loaded);
    // The load itself still succeeds; only the link is left out, so the set ends up empty and
    // holds no null element.
    EXPECT_EQ(static_cast<AttributeSet&>(*loaded->GetAttribute(String("s"))).GetQuantity(), 0);

    // Each of these must make the whole load fail, unlike the unknown id above. In the second, a
    // count of 3 promises 12 bytes of ids but only 4 follow.
    const struct
    {
        std::string value;
        const char* why;
    } damaged[] = {
        {Bytes{}.Raw(std::string(1, '\0')).I32(0).data, "stored as not owned"},
        {Bytes{}.Raw(owned).I32(3).U32(2).data, "ids cut short"},
        {Bytes{}.Raw(owned).I32(-1).data, "negative count"},
    };
    for (const auto& c : damaged)
    {
        LineCapture log;
        EXPECT_FALSE(LoadFirstObject(SetHolderRecord(c.value))) << c.why;
    }
}
