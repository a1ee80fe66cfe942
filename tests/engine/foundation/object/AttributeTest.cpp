/*
 * Checks how attributes hold values and how streams save and load them, both for members described
 * on a class and for attributes added to one object at run time. The fixture installs factories
 * and member descriptors before each test, because loading creates objects and attributes from
 * type names in the data. Tests save real objects with SaveOrDie or spell the bytes out with Bytes
 * and NodeRecord, then read them back through LoadFirst or a Stream of their own. Several compare
 * whole saves byte by byte, so a lost, repeated or reordered value shows up. The hand-written data
 * depends on the exact stream layout.
 */
#include "engine/foundation/LineCapture.h"
#include "engine/foundation/object/AttributeTestSupport.h"
#include "engine/foundation/stream/StreamTestSupport.h"

#include "engine/foundation/object/AttributeArray.h"
#include "engine/foundation/object/AttributeBool.h"
#include "engine/foundation/object/AttributeDouble.h"
#include "engine/foundation/object/AttributeFloat.h"
#include "engine/foundation/object/AttributeHashTable.h"
#include "engine/foundation/object/AttributeInt.h"
#include "engine/foundation/object/AttributeObject.h"
#include "engine/foundation/object/AttributeString.h"
#include "engine/foundation/object/DynamicAttributeDescriptor.h"
#include "engine/foundation/object/MemberDescriptor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Fm3;
using StreamTesting::Bytes;
using StreamTesting::Header;
using StreamTesting::SaveOrDie;
using StreamTesting::TestNode;

namespace
{

// A class with reflected members; its own stream data is Object's only.
class MemberNode : public Object
{
    FM3_DECLARE_TYPE

public:
    // Makes the object that a loaded record of this type is read into. The result is a raw pointer
    // that nothing holds yet.
    static Object* Factory() { return new MemberNode; }

    // The defaults matter: SchemaMembersLoadById expects grip to stay 2.5 and label to stay "init"
    // when the data brings no usable value for them.
    std::int32_t speed = 11;
    float grip = 2.5f;
    String label = String("init");
    // Starts without elements: the two ones are not values in it, which is why
    // StorageIsOwnedOrBound counts 2 after two appends.
    Array<int> scores{1, 1};
};

// The quoted name, not the C++ class name, is what the schema and the records carry, so
// hand-written bytes must spell it exactly.
FM3_IMPLEMENT_TYPE(MemberNode, "AttributeTest.Members", Object)

// A class of its own in the language that keeps its base's type: saved
// and loaded as a MemberNode.
class UntypedMemberNode : public MemberNode
{
};

// Gives the distance in bytes from the node's Object base to one of its members. The member must
// lie inside that same node, or the subtraction means nothing.
int OffsetOf(const MemberNode& node, const void* member)
{
    // The node is converted to Object first, so the offset stays right even if Object does not
    // start at the node's own address.
    return static_cast<int>(static_cast<const char*>(member) -
                            reinterpret_cast<const char*>(static_cast<const Object*>(&node)));
}

// Describes the four members on MemberNode's type and installs its factory. The order of the
// appends is the order in which the schema and the values are stored, and
// MembersRoundTripWithTheirSchema spells that order out.
void RegisterMembers()
{
    // The type object lives as long as the process while SetUp runs before each test. Without this
    // guard a second test would append the same members again, and the schema would list 8 instead
    // of 4.
    static bool done = false;
    if (done)
        return;
    done = true;
    // A node on the stack is enough, since it serves just to measure where the members lie.
    const MemberNode probe;
    Array<MemberDescriptor*>& members = MemberNode::ClassType().GetMembers();
    // The arguments are the name, the attribute class that reads and writes the value, the id
    // stored in the schema, the offset, and the flags. Ids have to be unique in the class, because
    // a load matches stored members by id.
    members.Append(new MemberDescriptor(String("speed"), &AttributeInt::ClassType(), 1,
                                        OffsetOf(probe, &probe.speed), 0));
    // The flags value 3 comes back as the byte 0x03 in the schema that
    // MembersRoundTripWithTheirSchema expects; the other three members store 0.
    members.Append(new MemberDescriptor(String("grip"), &AttributeFloat::ClassType(), 2,
                                        OffsetOf(probe, &probe.grip), 3));
    members.Append(new MemberDescriptor(String("label"), &AttributeString::ClassType(), 3,
                                        OffsetOf(probe, &probe.label), 0));
    members.Append(new MemberDescriptor(String("scores"), &AttributeArray::ClassType(), 4,
                                        OffsetOf(probe, &probe.scores), 0));
    Object::InstallFactory(MemberNode::ClassType(), &MemberNode::Factory);
}

// Gives each test the installed factories and the described MemberNode type. The descriptors use
// the attribute classes' types, and both have to be in place before anything is loaded.
class AttributeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AttributeTesting::InstallAttributeFactories();
        RegisterMembers();
    }
    // Runs after the test body has returned, so the Pointers local to the test have already let go
    // of their nodes.
    void TearDown() override { StreamTesting::DeleteUnheldNodes(); }
};

// Loads and links the bytes and returns the first object, or null if either step fails. Linking is
// tried just after a successful load.
Pointer<Object> LoadFirst(const std::string& bytes)
{
    Stream stream;
    if (!stream.Load(bytes.data(), static_cast<int>(bytes.size())) || !stream.Link())
        return Pointer<Object>();
    // The Pointer is made before the local stream is destroyed, so the object outlives the stream
    // that loaded it.
    return stream.GetObjectAt(0);
}

// Reads a named attribute's value as T. A missing attribute is recorded as a test failure and
// gives T(), as does one without data, so the caller's comparison still runs. The cast is
// unchecked: T must be the type the attribute really stores.
template <typename T>
T ValueOf(Object* object, const char* name)
{
    Pointer<Attribute> attribute = object->GetAttribute(String(name));
    EXPECT_TRUE(attribute) << name;
    return attribute && attribute->GetData() ? *static_cast<const T*>(attribute->GetData()) : T();
}

// Four bytes, lowest first: 1 becomes 01 00 00 00.
std::string Le32(std::int32_t v)
{
    return Bytes{}.I32(v).data;
}

// A top-level TestNode record named "n" (value 0, no links) up to its
// attribute section.
Bytes NodeRecord()
{
    // After the header come a zero and a schema count of zero, since TestNode describes no
    // members. The record then holds its type name, the id 1, its name, its value and its link
    // count. A caller appends the attribute count next, then name, type name and value for each
    // attribute.
    Bytes b{Header()};
    b.I32(0).I32(0).Str("Top Level").Str("StreamTest.Node").U32(1).Str("n").I32(0).I32(0);
    return b;
}

} // namespace

// Saves one attribute of each kind on a node and compares its stored bytes with a hand-written
// form, then loads the save and saves it again. GetValueSize has to agree with the number of bytes
// really written.
TEST_F(AttributeTest, ValuesStoreInTheirStreamForm)
{
    struct Case
    {
        const Rtti* type;
        // Fills in the value after AddAttribute has made the attribute. An empty function tests
        // the value a new attribute starts with.
        std::function<void(Attribute&)> set;
        // Built with an explicit length where it contains zeros, because a plain literal would end
        // at its first zero byte.
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {&AttributeInt::ClassType(),
         [](Attribute& a)
         {
             const std::int32_t v = 7;
             static_cast<AttributeInt&>(a).SetValue(&v);
         },
         std::string("\x07\x00\x00\x00", 4)},
        {&AttributeInt::ClassType(),
         [](Attribute& a)
         {
             // Two's complement, lowest byte first: -2 is 0xFFFFFFFE and is stored as FE FF FF FF.
             const std::int32_t v = -2;
             static_cast<AttributeInt&>(a).SetValue(&v);
         },
         std::string("\xFE\xFF\xFF\xFF", 4)},
        {&AttributeFloat::ClassType(),
         [](Attribute& a)
         {
             // 1.0f has the bits 0x3F800000, so the stored bytes are 00 00 80 3F.
             const float v = 1.0f;
             static_cast<AttributeFloat&>(a).SetValue(&v);
         },
         std::string("\x00\x00\x80\x3F", 4)},
        {&AttributeDouble::ClassType(),
         [](Attribute& a)
         {
             // -2.0 has the bits 0xC000000000000000, so just the last of the eight bytes is not
             // zero.
             const double v = -2.0;
             static_cast<AttributeDouble&>(a).SetValue(&v);
         },
         std::string("\x00\x00\x00\x00\x00\x00\x00\xC0", 8)},
        {&AttributeBool::ClassType(),
         [](Attribute& a)
         {
             const bool v = true;
             static_cast<AttributeBool&>(a).SetValue(&v);
         },
         std::string("\x01", 1)},
        {&AttributeString::ClassType(),
         [](Attribute& a)
         {
             // Stored as a 4-byte length and the characters, 7 bytes for "abc". The expected
             // literal is split in two because a hex escape takes in all hex digits that follow,
             // and a, b and c are hex digits.
             const String v("abc");
             static_cast<AttributeString&>(a).SetValue(&v);
         },
         std::string("\x03\x00\x00\x00"
                     "abc",
                     7)},
        {&AttributeString::ClassType(), [](Attribute&) {}, std::string(4, '\0')},
        {&AttributeArray::ClassType(), [](Attribute&) {}, std::string("\x01\x00\x00\x00\x00", 5)},
        {&AttributeArray::ClassType(),
         [](Attribute& a)
         {
             // An array that owns its elements stores the flag byte 1, the count, then a type name
             // and value for each element. With one int that is 1 + 4 + (4 + 16) + 4 = 29 bytes.
             Pointer<Attribute> element(new AttributeInt);
             element->CreateValue();
             const std::int32_t v = 9;
             static_cast<AttributeInt&>(*element).SetValue(&v);
             static_cast<AttributeArray&>(a).AppendElement(element);
         },
         Bytes{}.Raw(std::string("\x01", 1)).I32(1).Str("Fm3.AttributeInt").I32(9).data},
        {&AttributeHashTable::ClassType(),
         [](Attribute& a)
         {
             // An entry stores the names of both types first and the two values after them, key
             // before value. The bool is left as CreateValue made it, which is the zero byte at
             // the end.
             Pointer<Attribute> key(new AttributeString);
             key->CreateValue();
             const String k("k");
             static_cast<AttributeString&>(*key).SetValue(&k);
             Pointer<Attribute> value(new AttributeBool);
             value->CreateValue();
             static_cast<AttributeHashTable&>(a).GetEntries()->Add(key, value);
         },
         Bytes{}
             .Raw(std::string("\x01", 1))
             .I32(1)
             .Str("Fm3.AttributeString")
             .Str("Fm3.AttributeBool")
             .Str("k")
             .Raw(std::string(1, '\0'))
             .data},
        {&AttributeObject::ClassType(), [](Attribute&) {}, std::string(4, '\0')},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type->GetName());
        // A fresh node for each case, so the stored attribute count is 1 and the attribute section
        // holds nothing else.
        Pointer<TestNode> node(new TestNode);
        Pointer<Attribute> attribute = node->AddAttribute(String("v"), c.type);
        ASSERT_TRUE(attribute);
        c.set(*attribute);
        EXPECT_EQ(attribute->GetValueSize(), static_cast<int>(c.bytes.size()));

        const std::string saved = SaveOrDie({node});
        // The attribute section ends the save, so it can be compared from the back without knowing
        // what precedes it. For an int named "v" the tail is 4 + 5 + 20 + 4 = 33 bytes.
        const std::string tail = Le32(1) + Bytes{}.Str("v").Str(c.type->GetName()).data + c.bytes;
        // Must come first: the sizes are unsigned, so a save shorter than the tail would wrap
        // around in the subtraction below.
        ASSERT_GE(saved.size(), tail.size());
        EXPECT_EQ(saved.substr(saved.size() - tail.size()), tail);

        // Loaded back, the value stores the same bytes again.
        Pointer<Object> loaded = LoadFirst(saved);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(SaveOrDie({loaded}), saved);
    }
}

TEST_F(AttributeTest, BoolReadsAnyNonZeroByteAsTrue)
{
    // The stored byte is 5, a value that saving true does not produce; a reader that compared with
    // 1 would return false here.
    const std::string bytes = NodeRecord().I32(1).Str("b").Str("Fm3.AttributeBool").Raw("\x05").data;
    Pointer<Object> loaded = LoadFirst(bytes);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(ValueOf<bool>(loaded, "b"));
}

// CopyValue copies int to int, leaves a target of another type as it was, and does not copy
// strings even between two string attributes.
TEST_F(AttributeTest, CopyValueOnlyBetweenPlainValuesOfOneTypeWord)
{
    auto make = [](const Rtti& type)
    {
        // CreateAttribute gives an attribute without storage; CreateValue adds it. The last part
        // of the test leaves that second step out on purpose.
        Pointer<Attribute> a(CreateAttribute(&type));
        a->CreateValue();
        return a;
    };
    Pointer<Attribute> source = make(AttributeInt::ClassType());
    const std::int32_t seven = 7;
    static_cast<AttributeInt&>(*source).SetValue(&seven);

    Pointer<Attribute> intTarget = make(AttributeInt::ClassType());
    intTarget->CopyValue(*source);
    EXPECT_EQ(*static_cast<std::int32_t*>(intTarget->GetData()), 7);

    Pointer<Attribute> floatTarget = make(AttributeFloat::ClassType());
    floatTarget->CopyValue(*source);
    // Exact zero rules out both a conversion, which would give 7.0, and a copy of the raw bits,
    // which would give a tiny number above zero.
    EXPECT_EQ(*static_cast<float*>(floatTarget->GetData()), 0.0f);

    Pointer<Attribute> text = make(AttributeString::ClassType());
    const String abc("abc");
    static_cast<AttributeString&>(*text).SetValue(&abc);
    Pointer<Attribute> textTarget = make(AttributeString::ClassType());
    textTarget->CopyValue(*text);
    // Both attributes are strings and both have storage, yet the target keeps its empty text.
    EXPECT_EQ(*static_cast<String*>(textTarget->GetData()), String());

    // A factory-made attribute without storage is left alone.
    Pointer<Attribute> empty(CreateAttribute(&AttributeInt::ClassType()));
    empty->CopyValue(*source);
    EXPECT_EQ(empty->GetData(), nullptr);
}

TEST_F(AttributeTest, EqualsComparesValues)
{
    // Each call returns a separate attribute with its own storage, so an equal result comes from
    // the values and not from comparing an attribute with itself.
    auto intOf = [](std::int32_t v)
    {
        Pointer<Attribute> a(new AttributeInt);
        a->CreateValue();
        static_cast<AttributeInt&>(*a).SetValue(&v);
        return a;
    };
    auto textOf = [](const char* v)
    {
        Pointer<Attribute> a(new AttributeString);
        a->CreateValue();
        const String s(v);
        static_cast<AttributeString&>(*a).SetValue(&s);
        return a;
    };
    Pointer<Attribute> floatZero(new AttributeFloat);
    floatZero->CreateValue();

    EXPECT_TRUE(intOf(7)->Equals(*intOf(7)));
    EXPECT_FALSE(intOf(7)->Equals(*intOf(8)));
    EXPECT_FALSE(intOf(0)->Equals(*floatZero)); // same bytes, other type word
    EXPECT_TRUE(textOf("abc")->Equals(*textOf("abc")));
    EXPECT_FALSE(textOf("abc")->Equals(*textOf("abd")));
    EXPECT_FALSE(textOf("abc")->Equals(*textOf("")));
}

// An attribute either owns storage made by CreateValue or is bound to memory that belongs to
// something else, such as a member of a node. Writing through a bound attribute changes that
// memory directly.
TEST_F(AttributeTest, StorageIsOwnedOrBound)
{
    Pointer<MemberNode> node(new MemberNode);
    Pointer<Attribute> speed = node->GetAttribute(String("speed"));
    ASSERT_TRUE(speed);
    EXPECT_FALSE(speed->OwnsValue());
    // The descriptor's offset has led back to the member itself, which also proves the result of
    // OffsetOf.
    EXPECT_EQ(speed->GetData(), &node->speed);
    EXPECT_EQ(speed->GetName(), String("speed"));
    const std::int32_t v = 40;
    static_cast<AttributeInt&>(*speed).SetValue(&v);
    EXPECT_EQ(node->speed, 40);

    // Binding an attribute that had storage of its own frees that storage
    // (the sanitizer sees a leak otherwise) and leaves the member alone afterwards.
    Pointer<Attribute> text(new AttributeString);
    text->CreateValue();
    EXPECT_TRUE(text->OwnsValue());
    text->Bind(&node->label);
    EXPECT_FALSE(text->OwnsValue());
    // Drops the attribute while it is bound; the label has to survive because the attribute no
    // longer owns what it points to.
    text = nullptr;
    EXPECT_EQ(node->label, String("init"));

    // A bound array hands out elements bound to the container's values.
    node->scores.Append(5);
    node->scores.Append(6);
    Pointer<Attribute> scores = node->getAttributeById(4);
    ASSERT_TRUE(scores);
    EXPECT_EQ(static_cast<AttributeArray&>(*scores).GetQuantity(), 2);
    // An index past the end gives the last element: with two values, 9 ends up at index 1.
    Pointer<Attribute> last = static_cast<AttributeArray&>(*scores).GetElement(9);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->GetData(), &node->scores[1]);
}

// Adds seven attributes, six of them with an attribute class, and expects those six back in the
// order added, including the duplicate name and an array nested in an array.
TEST_F(AttributeTest, DynamicAttributesRoundTrip)
{
    Pointer<TestNode> node(new TestNode);
    node->SetName(String("holder"));
    auto add = [&](const char* name, const Rtti& type) { return node->AddAttribute(String(name), &type); };

    const std::int32_t seven = 7, eight = 8;
    const float f = 0.25f;
    const double d = 1e300;
    const String text("snow");
    static_cast<AttributeInt&>(*add("i", AttributeInt::ClassType())).SetValue(&seven);
    static_cast<AttributeFloat&>(*add("f", AttributeFloat::ClassType())).SetValue(&f);
    static_cast<AttributeDouble&>(*add("d", AttributeDouble::ClassType())).SetValue(&d);
    static_cast<AttributeString&>(*add("s", AttributeString::ClassType())).SetValue(&text);
    // A second attribute of an existing name is kept and stored, never found by name.
    static_cast<AttributeInt&>(*add("i", AttributeInt::ClassType())).SetValue(&eight);
    // No attribute comes back for a type that is not an attribute class, though the name stays on
    // the object, as DynamicAttributeNamesAndSnapshot shows.
    EXPECT_FALSE(add("notype", TestNode::ClassType()));

    // The list holds an array that holds the text "snow", so loading has to create an attribute
    // from a stored type name at two levels.
    Pointer<Attribute> list = add("list", AttributeArray::ClassType());
    Pointer<Attribute> inner(new AttributeArray);
    inner->CreateValue();
    Pointer<Attribute> word(new AttributeString);
    word->CreateValue();
    static_cast<AttributeString&>(*word).SetValue(&text);
    static_cast<AttributeArray&>(*inner).AppendElement(word);
    static_cast<AttributeArray&>(*list).AppendElement(inner);

    const std::string saved = SaveOrDie({node});
    Pointer<Object> loaded = LoadFirst(saved);
    ASSERT_TRUE(loaded);
    // Two attributes are called "i"; the lookup by name finds the first, with 7, and not the later
    // 8.
    EXPECT_EQ(ValueOf<std::int32_t>(loaded, "i"), 7);
    EXPECT_EQ(ValueOf<float>(loaded, "f"), 0.25f);
    EXPECT_EQ(ValueOf<double>(loaded, "d"), 1e300);
    EXPECT_EQ(ValueOf<String>(loaded, "s"), String("snow"));
    const auto& dynamics = static_cast<const Object&>(*loaded).GetDynamicAttributes();
    ASSERT_EQ(dynamics.GetQuantity(), 6); // the one without attribute class is not stored
    Pointer<Attribute> second;
    // The stored order is i, f, d, s, i, list, so index 4 is the second "i", which has to be
    // reached by position.
    dynamics[4]->GetAttribute(second, loaded);
    EXPECT_EQ(*static_cast<std::int32_t*>(second->GetData()), 8);

    Pointer<Attribute> loadedList = loaded->GetAttribute(String("list"));
    ASSERT_TRUE(loadedList);
    Pointer<Attribute> loadedInner = static_cast<AttributeArray&>(*loadedList).GetElement(0);
    // The type is checked before the cast below relies on it.
    ASSERT_TRUE(loadedInner && loadedInner->GetType() == &AttributeArray::ClassType());
    Pointer<Attribute> loadedWord = static_cast<AttributeArray&>(*loadedInner).GetElement(0);
    ASSERT_TRUE(loadedWord);
    EXPECT_TRUE(loadedWord->Equals(*word));
    EXPECT_EQ(SaveOrDie({loaded}), saved);
}

TEST_F(AttributeTest, DynamicAttributeNamesAndSnapshot)
{
    Pointer<TestNode> node(new TestNode);
    Pointer<Attribute> first = node->AddAttribute(String("i"), &AttributeInt::ClassType());
    Pointer<Attribute> text = node->AddAttribute(String("s"), &AttributeString::ClassType());
    EXPECT_FALSE(node->AddAttribute(String("none"), &TestNode::ClassType()));
    Pointer<Attribute> second = node->AddAttribute(String("i"), &AttributeInt::ClassType());

    // Every name in the order added, appended to what the array holds.
    Array<String> names;
    names.Append(String("before"));
    node->GetAttributeNames(names);
    // One name was there before and four were added, counting "none", which has no attribute, and
    // "i" twice.
    ASSERT_EQ(names.GetQuantity(), 5);
    const char* expected[] = {"before", "i", "s", "none", "i"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(names[i].GetText(), expected[i]);

    // The snapshot holds the attributes themselves; a name without one has none.
    Array<Pointer<Attribute>> snapshot;
    node->GetAttributeSnapshot(snapshot);
    ASSERT_EQ(snapshot.GetQuantity(), 3);
    EXPECT_EQ(snapshot[0].Get(), first.Get());
    EXPECT_EQ(snapshot[1].Get(), text.Get());
    EXPECT_EQ(snapshot[2].Get(), second.Get());

    Pointer<TestNode> bare(new TestNode);
    // The array still holds three attributes from the first call. A count of 0 shows that a
    // snapshot replaces the contents, while GetAttributeNames appends to them.
    bare->GetAttributeSnapshot(snapshot);
    EXPECT_EQ(snapshot.GetQuantity(), 0);
}

// Covers an object attribute that is null, one that holds an object written inline in the data,
// and one whose object makes the save fail.
TEST_F(AttributeTest, ObjectValues)
{
    // Null is stored as an empty type name and loads back as null.
    Pointer<TestNode> holder(new TestNode);
    Pointer<Attribute> empty = holder->AddAttribute(String("o"), &AttributeObject::ClassType());
    Pointer<Object> loaded = LoadFirst(SaveOrDie({holder}));
    ASSERT_TRUE(loaded);
    Pointer<Attribute> loadedEmpty = loaded->GetAttribute(String("o"));
    ASSERT_TRUE(loadedEmpty);
    EXPECT_EQ(static_cast<AttributeObject&>(*loadedEmpty).GetObject(), nullptr);

    // A stored object is made inline, held by the attribute and linked.
    const std::string bytes = NodeRecord()
                                  .I32(1)
                                  .Str("o")
                                  .Str("Fm3.AttributeObject")
                                  .Str("StreamTest.Node")
                                  .U32(77)
                                  .Str("inner")
                                  .I32(3)
                                  .I32(1)
                                  .U32(1) // links to the holder
                                  .data;
    loaded = LoadFirst(bytes);
    ASSERT_TRUE(loaded);
    Pointer<Attribute> held = loaded->GetAttribute(String("o"));
    // The cast passes null through unchanged, so the check on the next line still catches an
    // attribute without an object.
    auto* inner = static_cast<TestNode*>(static_cast<AttributeObject&>(*held).GetObject());
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->GetName(), String("inner"));
    EXPECT_EQ(inner->value, 3);
    // Id 1 belongs to the holder in NodeRecord, so linking has to turn the inline object's link
    // into a pointer back to the object that contains it.
    EXPECT_EQ(inner->Child(0), loaded.Get());
    // The holder's attribute holds the inner node and the inner node holds the holder, so neither
    // would be released while this link stands.
    inner->children.clear(); // break the cycle

    // Saving an object that the registration pass did not register fails
    // the save: the inline record's own link has no id.
    Pointer<TestNode> target(new TestNode);
    static_cast<AttributeObject&>(*empty).SetValue(target);
    LineCapture log;
    std::string out;
    EXPECT_FALSE(StreamTesting::SaveRoots({holder}, out));
}

TEST_F(AttributeTest, SchemaMembersLoadById)
{
    // Member 1 is loaded; member 99 is not in the class and member 2 is
    // stored as an int while the class holds a float: both are read and
    // dropped. Members 3 and 4 are not in the schema and keep their values.
    const std::string bytes = Bytes{Header()}
                                  .I32(0)
                                  .I32(1)
                                  .Str("AttributeTest.Members")
                                  .I32(3)
                                  .Str("Fm3.AttributeInt")
                                  .I32(1)
                                  .Raw(std::string(1, '\0'))
                                  .Str("Fm3.AttributeString")
                                  .I32(99)
                                  .Raw("\x07")
                                  .Str("Fm3.AttributeInt")
                                  .I32(2)
                                  .Raw(std::string(1, '\0'))
                                  .Str("Top Level")
                                  .Str("AttributeTest.Members")
                                  .U32(1)
                                  .Str("m")
                                  .I32(42)
                                  .Str("dropped")
                                  .I32(9)
                                  .I32(1)
                                  .Str("extra")
                                  .Str("Fm3.AttributeInt")
                                  .I32(5)
                                  .data;
    // Values follow the schema's order with no ids or lengths of their own. 42 goes to speed; the
    // text "dropped" has to be read by its schema type to reach the 9 behind it; the 9 is then
    // read as an int and not put into grip. A reader that skipped either wrongly would misplace
    // "extra".
    Pointer<Object> loaded = LoadFirst(bytes);
    ASSERT_TRUE(loaded);
    auto& node = static_cast<MemberNode&>(*loaded);
    EXPECT_EQ(node.speed, 42);
    EXPECT_EQ(node.grip, 2.5f);
    EXPECT_EQ(node.label, String("init"));
    EXPECT_EQ(ValueOf<std::int32_t>(loaded, "extra"), 5);
}

// Compares the schema at the front and the array at the end of a save with hand-written bytes,
// then loads it and checks each member.
TEST_F(AttributeTest, MembersRoundTripWithTheirSchema)
{
    Pointer<MemberNode> node(new MemberNode);
    node->speed = -3;
    node->grip = 1.25f;
    node->label = String("abc");
    node->scores.Append(4);
    node->scores.Append(-1);
    const std::string saved = SaveOrDie({node});

    // The schema lists the class once with its members' types, ids and flags.
    const std::string schema = Bytes{}
                                   .I32(1)
                                   .Str("AttributeTest.Members")
                                   .I32(4)
                                   .Str("Fm3.AttributeInt")
                                   .I32(1)
                                   .Raw(std::string(1, '\0'))
                                   .Str("Fm3.AttributeFloat")
                                   .I32(2)
                                   .Raw("\x03")
                                   .Str("Fm3.AttributeString")
                                   .I32(3)
                                   .Raw(std::string(1, '\0'))
                                   .Str("Fm3.AttributeArray")
                                   .I32(4)
                                   .Raw(std::string(1, '\0'))
                                   .data;
    // Skips the 29 header bytes and the 4-byte zero after them; the schema starts with its class
    // count at 33.
    EXPECT_EQ(saved.substr(29 + 4, schema.size()), schema);
    // The bound array: not owned, its count, the element type word, the values.
    const std::string scores = Bytes{}.Raw(std::string(1, '\0')).I32(2).Str("int").I32(4).I32(-1).I32(0).data;
    EXPECT_EQ(saved.substr(saved.size() - scores.size()), scores);

    Pointer<Object> loaded = LoadFirst(saved);
    ASSERT_TRUE(loaded);
    auto& copy = static_cast<MemberNode&>(*loaded);
    EXPECT_EQ(copy.speed, -3);
    EXPECT_EQ(copy.grip, 1.25f);
    EXPECT_EQ(copy.label, String("abc"));
    ASSERT_EQ(copy.scores.GetQuantity(), 2);
    // The second value is negative, so its sign has to survive as well.
    EXPECT_EQ(copy.scores[1], -1);
}

// Records of classes with and without members, and of a class that keeps
// its base's type, follow each other in every order: each record holds its
// own class's values, and the schema lists the class with members once.
TEST_F(AttributeTest, RecordsOfMixedClassesCarryTheirOwnValues)
{
    enum Kind
    {
        Plain,
        Members,
        Untyped
    };
    // Each order contains at least one node of MemberNode's type, so the schema has one class in
    // all four. The last has just the untyped kind, which still has to bring in its base's schema
    // entry.
    const std::vector<std::vector<Kind>> orders = {
        {Plain, Members, Untyped, Plain, Untyped},
        {Untyped, Members, Untyped, Plain, Members},
        {Members, Plain, Plain, Untyped, Untyped, Members},
        {Untyped, Untyped, Plain},
    };
    for (const std::vector<Kind>& order : orders)
    {
        // The roots are raw pointers, so this list keeps the nodes alive until the save is done.
        std::vector<Pointer<Object>> held;
        std::vector<Object*> roots;
        for (std::size_t k = 0; k < order.size(); ++k)
        {
            Pointer<Object> object;
            if (order[k] == Plain)
                object = new TestNode;
            else
            {
                MemberNode* node = order[k] == Members ? new MemberNode : new UntypedMemberNode;
                // Each record gets its own number, such as 102 for the third, so values read from
                // a neighbouring record are noticed.
                node->speed = static_cast<std::int32_t>(100 + k);
                node->label = String(order[k] == Members ? "typed" : "untyped");
                object = node;
            }
            held.push_back(object);
            roots.push_back(object.Get());
        }
        const std::string saved = SaveOrDie(roots);
        ASSERT_FALSE(saved.empty());
        const std::string schemaHead = Bytes{}.I32(1).Str("AttributeTest.Members").I32(4).data;
        EXPECT_EQ(saved.substr(29 + 4, schemaHead.size()), schemaHead);

        // The stream stays in scope while the raw pointers from GetObjectAt are used below.
        Stream stream;
        ASSERT_TRUE(stream.Load(saved.data(), static_cast<int>(saved.size())) && stream.Link());
        ASSERT_EQ(stream.GetObjectCount(), static_cast<int>(order.size()));
        for (std::size_t k = 0; k < order.size(); ++k)
        {
            Object* loaded = stream.GetObjectAt(static_cast<int>(k));
            if (order[k] == Plain)
            {
                EXPECT_EQ(loaded->GetType(), &TestNode::ClassType()) << k;
                continue;
            }
            // Both kinds come back as MemberNode, and the check has to pass before the cast. Just
            // the label still tells which kind was saved.
            ASSERT_EQ(loaded->GetType(), &MemberNode::ClassType()) << k;
            const auto* node = static_cast<const MemberNode*>(loaded);
            EXPECT_EQ(node->speed, static_cast<std::int32_t>(100 + k)) << k;
            EXPECT_EQ(node->label, String(order[k] == Members ? "typed" : "untyped")) << k;
        }
    }
}

TEST_F(AttributeTest, AttributesChangedAfterRegistrationAreSavedAsTheyAreNow)
{
    // Registered, then a member's value grows and a node without
    // attributes gets one: the save holds the values as they are at the
    // save, byte for byte what a stream registered afterwards writes.
    Pointer<TestNode> root(new TestNode);
    root->SetName(String("root"));
    Pointer<MemberNode> members(new MemberNode);
    Pointer<TestNode> plain(new TestNode);
    plain->SetName(String("plain"));
    root->children = {Pointer<Object>(members), Pointer<Object>(plain)};

    Stream stream;
    stream.Insert(root.Get());
    // Registration comes before the changes on purpose: anything measured or collected here is out
    // of date by the time Save runs.
    stream.RegisterObjects();
    // 38 characters replace the 4 of "init", so a size worked out at registration would be 34
    // bytes short for this text alone.
    members->label = String("a label far longer than the one it had");
    members->scores.Append(9);
    const std::int32_t seven = 7;
    static_cast<AttributeInt&>(*plain->AddAttribute(String("late"), &AttributeInt::ClassType())).SetValue(&seven);

    char* buffer = nullptr;
    int length = 0;
    ASSERT_TRUE(stream.Save(buffer, length));
    const std::string saved(buffer, static_cast<std::size_t>(length));
    // Save hands over a buffer that the caller has to release, so the bytes are copied into a
    // string first.
    SystemCalls::Deallocate(buffer);
    // SaveOrDie starts from the finished objects, which gives the reference for what the earlier
    // stream should have written.
    EXPECT_EQ(saved, SaveOrDie({root.Get()}));

    Pointer<Object> loaded = LoadFirst(saved);
    ASSERT_TRUE(loaded);
    auto& copy = static_cast<TestNode&>(*loaded);
    ASSERT_EQ(copy.children.size(), 2u);
    auto& loadedMembers = static_cast<MemberNode&>(*copy.children[0]);
    EXPECT_EQ(loadedMembers.label, String("a label far longer than the one it had"));
    ASSERT_EQ(loadedMembers.scores.GetQuantity(), 1);
    EXPECT_EQ(loadedMembers.scores[0], 9);
    EXPECT_EQ(ValueOf<std::int32_t>(copy.children[1], "late"), 7);
}

TEST_F(AttributeTest, StreamSavedWithoutAttributesSavesTheirsOnceTheyCome)
{
    // A stream saved while none of its objects had attributes, then given a
    // node whose class declares members (registered again) or a dynamic
    // attribute, and saved again: the schema and the values are there, byte
    // for byte what a stream saved for the first time writes.
    for (const bool dynamic : {false, true})
    {
        Pointer<TestNode> root(new TestNode);
        root->SetName(String("root"));
        Pointer<TestNode> plain(new TestNode);
        plain->SetName(String("plain"));
        root->children = {Pointer<Object>(plain)};

        Stream stream;
        stream.Insert(root.Get());
        stream.RegisterObjects();
        char* buffer = nullptr;
        int length = 0;
        // The first save happens while nothing has attributes. Its bytes are not compared; it
        // matters for the state it may leave in the stream.
        ASSERT_TRUE(stream.Save(buffer, length));
        SystemCalls::Deallocate(buffer);

        if (dynamic)
        {
            const std::int32_t seven = 7;
            static_cast<AttributeInt&>(*plain->AddAttribute(String("late"), &AttributeInt::ClassType()))
                .SetValue(&seven);
        }
        else
        {
            root->children.push_back(Pointer<Object>(new MemberNode));
        }
        // The new child was not there at the first registration and has to be registered before
        // the save can write links to it.
        stream.RegisterObjects();
        ASSERT_TRUE(stream.Save(buffer, length)) << dynamic;
        const std::string saved(buffer, static_cast<std::size_t>(length));
        SystemCalls::Deallocate(buffer);
        EXPECT_EQ(saved, SaveOrDie({root.Get()})) << dynamic;
        // In this data the string attribute's type name can come just from the label in
        // MemberNode's schema entry. It must therefore be present when a MemberNode was added and
        // absent when "late", an int, was.
        EXPECT_EQ(saved.find("Fm3.AttributeString") != std::string::npos, !dynamic) << dynamic;
    }
}

// Each case puts one bad value into an otherwise well-formed record. The load has to fail, leave
// no objects in the stream, and log a line that points to the cause.
TEST_F(AttributeTest, DamagedAttributeValuesFailTheLoad)
{
    const std::string flagOwned("\x01", 1);
    // 100 arrays each hold the next, and an empty one ends the chain. A level takes 1 + 4 + 4 + 18
    // = 27 bytes, 2705 in all. The counts and lengths agree with the data, so nothing but the
    // depth gives a reason to reject it.
    std::string deep;
    for (int i = 0; i < 100; ++i)
        deep += Bytes{}.Raw(flagOwned).I32(1).Str("Fm3.AttributeArray").data;
    deep += Bytes{}.Raw(flagOwned).I32(0).data;

    struct Case
    {
        const char* what;
        std::string type;
        std::string value;
        // Text that some logged line has to contain: a type name, a phrase, or "list", the name
        // given to the attribute in the record.
        const char* logged;
    };
    // Counts are tried too large and negative, because a loader that trusted them would reserve
    // memory or read past the end: 1000000 elements are announced with no bytes behind them, and a
    // text of 100 has 3.
    const std::vector<Case> cases = {
        {"element type without factory", "Fm3.AttributeArray",
         Bytes{}.Raw(flagOwned).I32(1).Str("Nope.Type").I32(0).data, "Nope.Type"},
        {"element count beyond the data", "Fm3.AttributeArray", Bytes{}.Raw(flagOwned).I32(1000000).data,
         "dynamic attribute list"},
        {"negative element count", "Fm3.AttributeArray", Bytes{}.Raw(flagOwned).I32(-1).data, "list"},
        {"plain values of a type without attribute class", "Fm3.AttributeArray",
         Bytes{}.Raw(std::string(1, '\0')).I32(1).Str("void").I32(0).data, "void"},
        {"entry count beyond the data", "Fm3.AttributeHashTable", Bytes{}.Raw(flagOwned).I32(500).data,
         "list"},
        {"entry key type without factory", "Fm3.AttributeHashTable",
         Bytes{}.Raw(flagOwned).I32(1).Str("Nope.Key").Str("Fm3.AttributeInt").I32(0).I32(0).data,
         "Nope.Key"},
        {"text longer than the data", "Fm3.AttributeString", Bytes{}.I32(100).Raw("abc").data, "list"},
        {"int cut short", "Fm3.AttributeInt", std::string("\x01\x02", 2), "list"},
        {"arrays nested without bound", "Fm3.AttributeArray", deep, "nested too deeply"},
        {"type that is no attribute class", "StreamTest.Node", Bytes{}.I32(0).data, "no attribute class"},
        {"object of a type without factory", "Fm3.AttributeObject", Bytes{}.Str("Nope.Object").data,
         "Nope.Object"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string bytes = NodeRecord().I32(1).Str("list").Str(c.type).Raw(c.value).data;
        LineCapture log;
        Stream stream;
        EXPECT_FALSE(stream.Load(bytes.data(), static_cast<int>(bytes.size())));
        // The node's own fields were read before the bad attribute, yet the half-loaded object
        // must not stay in the stream.
        EXPECT_EQ(stream.GetObjectCount(), 0);
        // Other lines may be logged as well; one that contains the expected text is enough.
        bool named = false;
        for (const std::string& line : log.Lines())
            named = named || line.find(c.logged) != std::string::npos;
        EXPECT_TRUE(named) << c.logged;
    }
}
