#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/object/AttributeInt.h"
#include "engine/foundation/stream/StreamTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <new>
#include <set>
#include <zlib.h>

using namespace Fm3;
using namespace StreamTesting;

namespace
{

class StreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallFactories();
        liveBefore = Object::GetLiveObjectCount();
    }
    void TearDown() override { EXPECT_EQ(Object::GetLiveObjectCount(), liveBefore) << "objects left alive"; }

    int liveBefore = 0;
};

std::uint32_t ZlibCrc(const std::string& bytes)
{
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::uint32_t U32At(const std::string& bytes, std::size_t offset)
{
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k)
        v = (v << 8) | static_cast<unsigned char>(bytes.at(offset + k));
    return v;
}

Pointer<TestNode> MakeNode(const char* name, int value)
{
    Pointer<TestNode> node(new TestNode);
    node->SetName(String(name));
    node->value = value;
    return node;
}

// Loads and links one buffer; the roots are handed out with references.
bool LoadAndLink(const std::string& bytes, std::vector<Pointer<Object>>& roots)
{
    Stream stream;
    if (!stream.Load(bytes.data(), static_cast<int>(bytes.size())) || !stream.Link())
        return false;
    for (int i = 0; i < stream.GetObjectCount(); ++i)
        roots.emplace_back(stream.GetObjectAt(i));
    return true;
}

} // namespace

TEST_F(StreamTest, EmptyStreamIsHeaderAndTwoZeroCounts)
{
    const std::string bytes = SaveOrDie({});
    EXPECT_EQ(bytes, Bytes{Header()}.I32(0).I32(0).data);
    ASSERT_EQ(bytes.size(), 37u);

    Stream stream;
    EXPECT_TRUE(stream.Load(bytes.data(), static_cast<int>(bytes.size())));
    EXPECT_TRUE(stream.Link());
    EXPECT_EQ(stream.GetObjectCount(), 0);
    EXPECT_EQ(stream.GetVersion().GetMinor(), 5);
}

TEST_F(StreamTest, PlainObjectRecordAndItsCrcId)
{
    Pointer<Object> object(new Object);
    object->SetName(String("a"));
    const std::string bytes = SaveOrDie({object});

    // The id covers the type name, the name and the attribute count, not the id slot.
    const std::string typeName = Bytes{}.Str("Fm3.Object").data;
    const std::string rest = Bytes{}.Str("a").I32(0).data;
    const std::uint32_t id = ZlibCrc(typeName + rest);
    const std::string expected =
        Bytes{Header()}.I32(0).I32(0).Str("Top Level").Raw(typeName).U32(id).Raw(rest).data;
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(bytes.size(), 37u + 13 + 23 + 4);
}

TEST_F(StreamTest, PrimitivesAreLittleEndianAndRoundTrip)
{
    Pointer<ValuesNode> values(new ValuesNode);
    ValuesNode& v = *values;
    v.SetName(String("v"));
    v.i = 0x01020304;
    v.u = 0xF0E0D0C0u;
    v.f = -2.5f;
    v.ints[0] = -1;
    v.ints[2] = 77;
    v.uints[1] = 5;
    v.floats[0] = 1e-30f;
    v.d = 1.0;
    v.doubles[1] = -0.125;
    v.b = true;
    v.bools[1] = true;
    v.byte = 0xAB;
    std::memcpy(v.bytes, "x\0z", 3);
    v.text = String("abc");
    const std::string bytes = SaveOrDie({values});

    // Class data starts after header, counts, marker, type name, id and name.
    const std::size_t data = 37 + 13 + 4 + 17 + 4 + 5;
    EXPECT_EQ(bytes.substr(data, 4), std::string("\x04\x03\x02\x01", 4));
    EXPECT_EQ(bytes.substr(data + 4, 4), std::string("\xC0\xD0\xE0\xF0", 4));
    EXPECT_EQ(bytes.substr(data + 40, 8), std::string("\0\0\0\0\0\0\xF0\x3F", 8)); // 1.0
    EXPECT_EQ(bytes.substr(data + 64, 4), std::string("\x01\x00\x01\x00", 4));     // b, bools
    EXPECT_EQ(bytes.substr(data + 72, 7), std::string("\x03\0\0\0abc", 7));

    // A bool reads any non-zero byte as true.
    std::string patched = bytes;
    patched[data + 67] = 0x7F;
    std::vector<Pointer<Object>> roots;
    ASSERT_TRUE(LoadAndLink(patched, roots));
    ASSERT_EQ(roots.size(), 1u);
    auto* loaded = static_cast<ValuesNode*>(roots[0].Get());
    ASSERT_EQ(loaded->GetType(), &ValuesNode::ClassType());
    EXPECT_TRUE(loaded->bools[2]);
    loaded->bools[2] = false;
    EXPECT_TRUE(*loaded == v);
}

TEST_F(StreamTest, IdenticalRecordsTakeConsecutiveIdsAndSavesRepeat)
{
    Pointer<TestNode> first = MakeNode("same", 3);
    Pointer<TestNode> second = MakeNode("same", 3);

    Stream stream;
    stream.Insert(first);
    stream.Insert(second);
    std::string saves[2];
    for (std::string& out : saves)
    {
        stream.RegisterObjects();
        char* buffer = nullptr;
        int length = 0;
        ASSERT_TRUE(stream.Save(buffer, length));
        out.assign(buffer, static_cast<std::size_t>(length));
        SystemCalls::Deallocate(buffer);
    }
    EXPECT_EQ(saves[0], saves[1]);

    const std::size_t record = 13 + 19 + 4 + 8 + 4 + 4 + 4; // marker .. attribute count
    const std::uint32_t id1 = U32At(saves[0], 37 + 13 + 19);
    const std::uint32_t id2 = U32At(saves[0], 37 + record + 13 + 19);
    EXPECT_EQ(id2, id1 + 1);
    EXPECT_EQ(id1, ZlibCrc(Bytes{}.Str("StreamTest.Node").Str("same").I32(3).I32(0).I32(0).data));
}

TEST_F(StreamTest, LinksRoundTripAndIdsIgnoreTargets)
{
    // a -> {b, null}, b -> {a}: each saved once, both links restored.
    Pointer<TestNode> a = MakeNode("a", 1);
    Pointer<TestNode> b = MakeNode("b", 2);
    a->children = {Pointer<Object>(b), Pointer<Object>()};
    b->children = {Pointer<Object>(a)};
    const std::string bytes = SaveOrDie({a});
    EXPECT_EQ(bytes.size(), 37u + 13 + (27 + 1 + 8 + 8 + 4) + (27 + 1 + 8 + 4 + 4));

    // Links sit in the record but not in its id: a's id equals that of a
    // lone node with the same data and two null links.
    Pointer<TestNode> lone = MakeNode("a", 1);
    lone->children.resize(2);
    const std::string loneBytes = SaveOrDie({lone});
    EXPECT_EQ(U32At(bytes, 37 + 32), U32At(loneBytes, 37 + 32));
    EXPECT_EQ(U32At(bytes, 37 + 32 + 4 + 5 + 8 + 4), 0u) << "a null link is 0";

    std::vector<Pointer<Object>> roots;
    ASSERT_TRUE(LoadAndLink(bytes, roots));
    ASSERT_EQ(roots.size(), 1u);
    auto* a2 = static_cast<TestNode*>(roots[0].Get());
    ASSERT_NE(a2, a.Get());
    ASSERT_EQ(a2->children.size(), 2u);
    TestNode* b2 = a2->Child(0);
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(a2->Child(1), nullptr);
    EXPECT_EQ(b2->GetName(), String("b"));
    EXPECT_EQ(b2->value, 2);
    ASSERT_EQ(b2->children.size(), 1u);
    EXPECT_EQ(b2->Child(0), a2);

    // Break both cycles so that everything goes.
    b2->children.clear();
    b->children.clear();
}

TEST_F(StreamTest, RecordWhoseCrcIsZeroStillGetsALinkableId)
{
    // With this value the record's CRC-32 is 0, the link value of "no object".
    const std::int32_t value = -67728426;
    ASSERT_EQ(ZlibCrc(Bytes{}.Str("StreamTest.Node").Str("zero").I32(value).I32(0).I32(0).data), 0u);
    Pointer<TestNode> zero = MakeNode("zero", value);
    Pointer<TestNode> parent = MakeNode("p", 1);
    parent->children = {Pointer<Object>(zero)};
    const std::string bytes = SaveOrDie({parent});

    // Records: p (marker, type, id, name, value, count, link, attribute
    // count), then zero (type, id).
    const std::size_t link = 37 + 13 + 19 + 4 + 5 + 4 + 4;
    const std::size_t zeroId = link + 4 + 4 + 19;
    EXPECT_EQ(U32At(bytes, zeroId), 1u) << "0 is taken by the null link";
    EXPECT_EQ(U32At(bytes, link), 1u);

    std::vector<Pointer<Object>> roots;
    ASSERT_TRUE(LoadAndLink(bytes, roots));
    ASSERT_EQ(roots.size(), 1u);
    auto* loaded = static_cast<TestNode*>(roots[0].Get());
    ASSERT_EQ(loaded->children.size(), 1u);
    ASSERT_NE(loaded->Child(0), nullptr);
    EXPECT_EQ(loaded->Child(0)->GetName(), String("zero"));
    EXPECT_EQ(loaded->Child(0)->value, value);
}

TEST_F(StreamTest, RootsInFileOrderAndIndexClamping)
{
    Pointer<TestNode> x = MakeNode("x", 0);
    Pointer<TestNode> y = MakeNode("y", 0);
    const std::string bytes = SaveOrDie({x, y});

    Stream stream;
    ASSERT_TRUE(stream.Load(bytes.data(), static_cast<int>(bytes.size())));
    ASSERT_TRUE(stream.Link());
    ASSERT_EQ(stream.GetObjectCount(), 2);
    EXPECT_EQ(stream.GetObjectAt(0)->GetName(), String("x"));
    EXPECT_EQ(stream.GetObjectAt(-1), stream.GetObjectAt(0));
    EXPECT_EQ(stream.GetObjectAt(1)->GetName(), String("y"));
    EXPECT_EQ(stream.GetObjectAt(2), nullptr);
    EXPECT_TRUE(stream.IsTopLevel(stream.GetObjectAt(1)));
    EXPECT_FALSE(stream.Insert(stream.GetObjectAt(1)));
    EXPECT_FALSE(stream.Insert(nullptr));
}

TEST_F(StreamTest, ExternalEntriesWithTheSameTextTakeConsecutiveIds)
{
    // (stream ab, object c) and (stream a, object bc) both hash "abc".
    Pointer<TestNode> x = MakeNode("x", 0);
    Pointer<TestNode> y = MakeNode("y", 0);
    x->children = {Pointer<Object>(MakeNode("c", 0))};
    x->childStream = "ab";
    y->children = {Pointer<Object>(MakeNode("bc", 0))};
    y->childStream = "a";
    const std::string bytes = SaveOrDie({x, y});

    const std::uint32_t crc = ZlibCrc("abc");
    const std::string table = Bytes{}.I32(2).U32(crc).Str("ab").Str("c").U32(crc + 1).Str("a").Str("bc").data;
    ASSERT_EQ(bytes.substr(29, table.size()), table);
    // x links to the first entry, y to the second.
    const std::size_t records = 29 + table.size() + 4;
    const std::size_t linkInRecord = 13 + 19 + 4 + 5 + 8;
    const std::size_t recordSize = linkInRecord + 4 + 4;
    EXPECT_EQ(U32At(bytes, records + linkInRecord), crc);
    EXPECT_EQ(U32At(bytes, records + recordSize + linkInRecord), crc + 1);

    // Alone, a stream resolves its external references to nothing.
    std::vector<Pointer<Object>> roots;
    ASSERT_TRUE(LoadAndLink(bytes, roots));
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(static_cast<TestNode*>(roots[0].Get())->Child(0), nullptr);
    EXPECT_EQ(static_cast<TestNode*>(roots[1].Get())->Child(0), nullptr);
}

TEST_F(StreamTest, StreamSizeThatDisagreesFailsTheSave)
{
    // Short by 1 and 5 the stream ends in the attribute count and the child
    // count; by 11, 17, 21 and 32 in the value, the name, the record's own
    // link and its type name: each refused write fails the save.
    for (const int skew : {-1, -5, 1, -11, -17, -21, -32})
    {
        LogLines log;
        Pointer<TestNode> root = MakeNode("root", 0);
        Pointer<SkewedNode> bad(new SkewedNode(skew));
        bad->SetName(String("bad"));
        root->children = {Pointer<Object>(bad)};
        std::string out;
        EXPECT_FALSE(SaveRoots({root}, out)) << skew;
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(log.Has("StreamTest.Skewed")) << log.All();
    }
}

TEST_F(StreamTest, NegativeStreamSizeIsReportedOnce)
{
    LogLines log;
    Pointer<TestNode> root = MakeNode("root", 0);
    Pointer<SkewedNode> bad(new SkewedNode(-100000));
    bad->SetName(String("bad"));
    root->children = {Pointer<Object>(bad)};
    std::string out;
    EXPECT_FALSE(SaveRoots({root}, out));
    EXPECT_TRUE(out.empty());
    const std::string all = log.All();
    const std::string said = "StreamTest.Skewed 'bad' gives a negative stream size";
    const std::size_t first = all.find(said);
    ASSERT_NE(first, std::string::npos) << all;
    EXPECT_EQ(all.find(said, first + 1), std::string::npos) << all;
}

std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A root over a skewed first record, a plain one and a skewed last record.
struct ThreeRecords
{
    ThreeRecords() : root(MakeNode("root", 1)), first(new SkewedNode(0)), last(new SkewedNode(0))
    {
        first->SetName(String("first"));
        last->SetName(String("last"));
        root->children = {Pointer<Object>(first), Pointer<Object>(MakeNode("middle", 2)),
                          Pointer<Object>(last)};
    }
    Pointer<TestNode> root;
    Pointer<SkewedNode> first;
    Pointer<SkewedNode> last;
};

// Saves the registered stream and checks it against a fresh save of root:
// the same outcome, bytes and failure line (logged once by each, or no
// failure when logged is null). Gives the registered save's bytes.
std::string ExpectSavesAsFresh(Stream& stream, Object* root, const char* logged, const std::string& what)
{
    std::string fresh;
    std::string freshLog;
    bool freshSaved;
    {
        LogLines log;
        freshSaved = SaveRoots({root}, fresh);
        freshLog = log.All();
    }
    LogLines log;
    std::string out;
    const bool saved = SaveRegistered(stream, out);
    EXPECT_EQ(saved, logged == nullptr) << what;
    EXPECT_EQ(saved, freshSaved) << what;
    EXPECT_EQ(out, fresh) << what;
    if (logged)
    {
        EXPECT_EQ(Occurrences(log.All(), logged), 1u) << what << ": " << log.All();
        EXPECT_EQ(Occurrences(freshLog, logged), 1u) << what << ": " << freshLog;
    }
    return out;
}

TEST_F(StreamTest, ObjectsChangedAfterRegistrationSaveAsTheyAreNow)
{
    // An object registered and then changed before the save (a name set,
    // a stream size that moved) gives the bytes, the failure and the log
    // line of a save registered after the change, in the middle of the
    // records and as the last one, and again on a second save.
    struct Case
    {
        const char* what;
        bool last;          // the changed object is the last record
        const char* name;   // its new name, or null
        int skewBefore;     // its stated size's error when registered
        int skewAfter;      // ... and when saved
        const char* logged; // the failure's line, or null when it saves
    };
    const Case cases[] = {
        {"longer name", false, "a name much longer than before", 0, 0, nullptr},
        {"longer name, last", true, "a name much longer than before", 0, 0, nullptr},
        {"shorter name, last", true, "", 0, 0, nullptr},
        {"size put right", false, nullptr, 3, 0, nullptr},
        {"size put right, last", true, nullptr, -2, 0, nullptr},
        {"size gone wrong", false, nullptr, 0, 1, "does not write its stream size"},
        {"size gone wrong, last", true, nullptr, 0, -1, "does not write its stream size"},
        {"size gone negative", false, nullptr, 0, -100000, "gives a negative stream size"},
    };
    for (const Case& c : cases)
    {
        ThreeRecords records;
        SkewedNode& changed = c.last ? *records.last : *records.first;
        changed.skew = c.skewBefore;

        Stream stream;
        stream.Insert(records.root.Get());
        stream.RegisterObjects();
        changed.skew = c.skewAfter;
        if (c.name)
            changed.SetName(String(c.name));

        for (int round = 0; round < 2; ++round)
        {
            const std::string what = std::string(c.what) + " round " + std::to_string(round);
            const std::string out = ExpectSavesAsFresh(stream, records.root.Get(), c.logged, what);
            if (!c.logged && round == 1)
            {
                EXPECT_NE(out.find("renamed between saves"), std::string::npos) << c.what;
            }
            // Changed once more between two saves of one registration.
            changed.SetName(String(round == 0 ? "renamed between saves" : "r"));
        }
    }
}

TEST_F(StreamTest, StreamsSavedBeforeSaveAgainAsTheyAreNow)
{
    // A stream saved once, then changed (a name that outgrows or shrinks
    // the last save, a stated size gone wrong, a dynamic attribute gained)
    // and saved again, with or without registering again: the bytes, the
    // failure and the log line of a stream saved for the first time.
    struct Case
    {
        const char* what;
        bool last;          // the changed object is the last record
        const char* name;   // its new name, or null
        int skew;           // its stated size's error at the second save
        bool attribute;     // it gains a dynamic attribute
        const char* logged; // the failure's line, or null when it saves
    };
    AttributeInt::InitializeFactory();
    const Case cases[] = {
        {"longer name", false, "a name much longer than any before it", 0, false, nullptr},
        {"longer name, last", true, "a name much longer than any before it", 0, false, nullptr},
        {"shorter name", false, "", 0, false, nullptr},
        {"attribute gained", false, nullptr, 0, true, nullptr},
        {"attribute gained, last", true, nullptr, 0, true, nullptr},
        {"size gone wrong", false, nullptr, 1, false, "does not write its stream size"},
        {"size gone wrong, last", true, nullptr, -1, false, "does not write its stream size"},
        {"size gone negative", false, nullptr, -100000, false, "gives a negative stream size"},
    };
    for (const Case& c : cases)
    {
        for (const bool again : {false, true})
        {
            ThreeRecords records;
            SkewedNode& changed = c.last ? *records.last : *records.first;
            const std::string what = std::string(c.what) + (again ? ", registered again" : "");

            Stream stream;
            stream.Insert(records.root.Get());
            stream.RegisterObjects();
            std::string before;
            ASSERT_TRUE(SaveRegistered(stream, before)) << what;
            changed.skew = c.skew;
            if (c.name)
                changed.SetName(String(c.name));
            if (c.attribute)
            {
                const std::int32_t seven = 7;
                static_cast<AttributeInt&>(*changed.AddAttribute(String("late"), &AttributeInt::ClassType()))
                    .SetValue(&seven);
            }
            if (again)
                stream.RegisterObjects();

            EXPECT_NE(ExpectSavesAsFresh(stream, records.root.Get(), c.logged, what), before) << what;
        }
    }
}

TEST_F(StreamTest, StreamsSharingObjectsSaveAsIfEachWereRegisteredAlone)
{
    // Two streams whose roots reach one chain of shared nodes from either
    // end, so that each registration places the shared nodes elsewhere.
    // Registered and saved in these orders, on one thread, each save gives
    // the bytes of a stream registered and saved on its own.
    struct Case
    {
        const char* what;
        const char* steps; // 'a'/'b': register that stream; 'A'/'B': save it
    };
    const Case cases[] = {
        {"both registered, then both saved", "abAB"},
        {"the other saved between a registration and its save", "abBAA"},
        {"saved, the other registered, saved again", "aAbAB"},
        {"registered again after the other", "abaAB"},
    };
    std::vector<Pointer<TestNode>> chain;
    for (int i = 0; i < 8; ++i)
        chain.push_back(MakeNode(("shared" + std::to_string(i)).c_str(), i));
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
        chain[i]->children = {Pointer<Object>(chain[i + 1])};
    Pointer<TestNode> a = MakeNode("a", 100);
    a->children = {Pointer<Object>(MakeNode("a's own", 101)), Pointer<Object>(chain[0])};
    Pointer<TestNode> b = MakeNode("b", 200);
    b->children = {Pointer<Object>(chain[5]), Pointer<Object>(MakeNode("b's own", 201)),
                   Pointer<Object>(chain[0])};
    const std::string aloneA = SaveOrDie({a.Get()});
    const std::string aloneB = SaveOrDie({b.Get()});
    ASSERT_NE(aloneA.find("shared7"), std::string::npos);
    for (const Case& c : cases)
    {
        Stream streamA;
        Stream streamB;
        streamA.Insert(a.Get());
        streamB.Insert(b.Get());
        for (const char* step = c.steps; *step; ++step)
        {
            const bool isA = *step == 'a' || *step == 'A';
            Stream& stream = isA ? streamA : streamB;
            if (*step == 'a' || *step == 'b')
            {
                stream.RegisterObjects();
                continue;
            }
            std::string out;
            EXPECT_TRUE(SaveRegistered(stream, out)) << c.what << ", step " << step - c.steps;
            EXPECT_EQ(out, isA ? aloneA : aloneB) << c.what << ", step " << step - c.steps;
        }
    }
    for (const Pointer<TestNode>& node : chain)
        node->children.clear();
}

TEST_F(StreamTest, LinkToAnUnregisteredObjectFailsTheSave)
{
    LogLines log;
    Pointer<TestNode> root = MakeNode("root", 0);
    root->children = {Pointer<Object>(MakeNode("hidden", 0))};
    root->registerChildren = false;
    std::string out;
    EXPECT_FALSE(SaveRoots({root}, out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(log.Has("hidden")) << log.All();
}

// Saved as a plain node; it lies on a 64 KiB boundary, far from any other
// object and at the same place as other far nodes in any table placed by
// address.
class FarNode : public TestNode
{
public:
    static constexpr std::align_val_t Boundary{64 * 1024};
    static void* operator new(std::size_t size) { return ::operator new(size, Boundary); }
    static void operator delete(void* memory) { ::operator delete(memory, Boundary); }
};

// Registers its children itself: each entered first, then listed in reverse
// order; or listed without being entered.
class ListingNode : public TestNode
{
public:
    bool Register(Stream& stream, Object* owner, const char* streamName) override
    {
        if (!Object::Register(stream, owner, streamName))
            return false;
        if (enter)
        {
            for (auto& child : children)
                stream.AddLinkRecord(child.Get());
        }
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stream.AppendObject(it->Get());
        return true;
    }
    bool enter = true;
};

TEST_F(StreamTest, LinksFindTheirTargetsWhereverTheObjectsLie)
{
    // The same graph gives the same bytes with its nodes close together,
    // with each far from the others (few or many, which crowd any table
    // placed by address) and with one node far away: ids and links do not
    // depend on where the objects lie.
    struct Case
    {
        const char* name;
        int count;
        bool farRoot;
        bool farOthers;
    };
    const Case cases[] = {
        {"all far", 12, true, true}, {"root far", 12, true, false}, {"many far", 150, true, true}};
    // Each node links to the next two and back to the root.
    auto makeGraph = [](int count, bool farRoot, bool farOthers)
    {
        std::vector<Pointer<TestNode>> nodes;
        for (int i = 0; i < count; ++i)
        {
            const bool far = i == 0 ? farRoot : farOthers;
            Pointer<TestNode> node(far ? new FarNode : new TestNode);
            node->SetName(String(std::to_string(i).c_str()));
            node->value = i;
            nodes.push_back(node);
        }
        for (int i = 0; i < count; ++i)
        {
            for (int k = 1; k <= 2; ++k)
                nodes[i]->children.emplace_back(i + k < count ? nodes[i + k].Get() : nullptr);
            if (i > 0)
                nodes[i]->children.emplace_back(nodes[0].Get());
        }
        return nodes;
    };
    auto breakCycles = [](const auto& nodes)
    {
        // From the last: each node may be held only by the ones before it.
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
            (*it)->children.clear();
    };
    for (const Case& c : cases)
    {
        std::string close;
        {
            const std::vector<Pointer<TestNode>> nodes = makeGraph(c.count, false, false);
            close = SaveOrDie({nodes[0].Get()});
            breakCycles(nodes);
        }
        const std::vector<Pointer<TestNode>> nodes = makeGraph(c.count, c.farRoot, c.farOthers);
        const std::string bytes = SaveOrDie({nodes[0].Get()});
        breakCycles(nodes);
        EXPECT_EQ(bytes, close) << c.name;

        std::vector<Pointer<Object>> roots;
        ASSERT_TRUE(LoadAndLink(bytes, roots)) << c.name;
        ASSERT_EQ(roots.size(), 1u);
        std::vector<TestNode*> loaded{static_cast<TestNode*>(roots[0].Get())};
        for (int i = 1; i < c.count; ++i)
        {
            TestNode* next = loaded[static_cast<std::size_t>(i - 1)]->Child(0);
            ASSERT_NE(next, nullptr) << c.name << " node " << i;
            loaded.push_back(next);
        }
        for (int i = 0; i < c.count; ++i)
        {
            TestNode* node = loaded[static_cast<std::size_t>(i)];
            EXPECT_EQ(node->value, i) << c.name;
            EXPECT_EQ(node->Child(1), i + 2 < c.count ? loaded[static_cast<std::size_t>(i + 2)] : nullptr)
                << c.name;
            if (i > 0)
            {
                EXPECT_EQ(node->Child(2), loaded[0]) << c.name << " node " << i;
            }
        }
        breakCycles(loaded);
    }
}

TEST_F(StreamTest, ObjectsListedAwayFromTheirRegistration)
{
    // Entered, then listed in reverse: the records follow the list and
    // every link, the records' own ids included, names the right one.
    {
        Pointer<ListingNode> root(new ListingNode);
        root->SetName(String("root"));
        root->children = {Pointer<Object>(MakeNode("first", 1)), Pointer<Object>(MakeNode("second", 2))};
        const std::string bytes = SaveOrDie({root.Get()});
        EXPECT_LT(bytes.find("second"), bytes.find("first"));

        std::vector<Pointer<Object>> roots;
        ASSERT_TRUE(LoadAndLink(bytes, roots));
        ASSERT_EQ(roots.size(), 1u);
        auto* loaded = static_cast<TestNode*>(roots[0].Get());
        ASSERT_EQ(loaded->children.size(), 2u);
        ASSERT_NE(loaded->Child(0), nullptr);
        ASSERT_NE(loaded->Child(1), nullptr);
        EXPECT_EQ(loaded->Child(0)->GetName(), String("first"));
        EXPECT_EQ(loaded->Child(1)->GetName(), String("second"));
    }
    // Listed but never entered: the save fails as for any link to an
    // object that was not registered, the record's link to itself too.
    {
        LogLines log;
        Pointer<ListingNode> root(new ListingNode);
        root->SetName(String("root"));
        root->enter = false;
        root->children = {Pointer<Object>(MakeNode("unentered", 1))};
        std::string out;
        EXPECT_FALSE(SaveRoots({root.Get()}, out));
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(log.Has("unentered")) << log.All();
    }
}

TEST_F(StreamTest, OlderVersionsLoad)
{
    // 1.03: no schema, no attribute count. 1.01: also 4 ignored bytes after each name.
    for (const bool v101 : {false, true})
    {
        Bytes b{Header(v101 ? "1.01" : "1.03")};
        b.I32(0);
        b.Str("Top Level").Str("StreamTest.Node").U32(11).Str("p");
        if (v101)
            b.U32(0xDEADBEEF);
        b.I32(5).I32(1).U32(22);
        b.Str("StreamTest.Node").U32(22).Str("q");
        if (v101)
            b.U32(0xDEADBEEF);
        b.I32(6).I32(0);

        Stream stream;
        ASSERT_TRUE(stream.Load(b.data.data(), static_cast<int>(b.data.size()))) << v101;
        EXPECT_EQ(stream.GetVersion().GetMinor(), v101 ? 1 : 3);
        ASSERT_TRUE(stream.Link());
        ASSERT_EQ(stream.GetObjectCount(), 1);
        auto* p = static_cast<TestNode*>(stream.GetObjectAt(0));
        EXPECT_EQ(p->GetName(), String("p"));
        EXPECT_EQ(p->value, 5);
        ASSERT_NE(p->Child(0), nullptr);
        EXPECT_EQ(p->Child(0)->GetName(), String("q"));
        EXPECT_EQ(p->Child(0)->value, 6);
    }
}

TEST_F(StreamTest, SchemaWithoutMembersIsReadAndMembersOfUnknownTypesFail)
{
    const std::string record =
        Bytes{}.Str("Top Level").Str("StreamTest.Node").U32(1).Str("n").I32(0).I32(0).I32(0).data;
    {
        const std::string bytes =
            Bytes{Header()}.I32(0).I32(2).Str("StreamTest.Node").I32(0).Str("Other").I32(0).Raw(record).data;
        Stream stream;
        EXPECT_TRUE(stream.Load(bytes.data(), static_cast<int>(bytes.size())));
        EXPECT_EQ(stream.GetObjectCount(), 1);
    }
    {
        LogLines log;
        const std::string bytes = Bytes{Header()}
                                      .I32(0)
                                      .I32(1)
                                      .Str("StreamTest.Node")
                                      .I32(1)
                                      .Str("StreamTest.NoSuchAttribute")
                                      .I32(3)
                                      .Raw(std::string(1, '\0'))
                                      .Raw(record)
                                      .data;
        Stream stream;
        EXPECT_FALSE(stream.Load(bytes.data(), static_cast<int>(bytes.size())));
        EXPECT_EQ(stream.GetObjectCount(), 0);
        EXPECT_TRUE(log.Has("StreamTest.NoSuchAttribute")) << log.All();
    }
}

namespace
{

// A node under another type name of the same length as "StreamTest.Node".
class EdgeNode : public TestNode
{
    FM3_DECLARE_TYPE
};

FM3_IMPLEMENT_TYPE(EdgeNode, "StreamTest.Edge", TestNode)

// A record without any link: only its value (and the attribute count).
class PlainRecord : public Object
{
    FM3_DECLARE_TYPE

public:
    explicit PlainRecord(std::int32_t value) : value(value) {}
    void Save(Stream& stream) override { stream.WriteValue4(value); }
    int GetStreamSize(const StreamFormatVersion&) const override { return 4; }

    std::int32_t value;
};

FM3_IMPLEMENT_TYPE(PlainRecord, "StreamTest.Plain", Object)

// The ids the records take in record order: each its checksum, moved on
// past 0 and past the ids given before it.
std::vector<std::uint32_t> GiveIds(const std::vector<std::uint32_t>& checksums)
{
    std::set<std::uint32_t> given;
    std::vector<std::uint32_t> ids;
    for (std::uint32_t id : checksums)
    {
        while (id == 0 || given.count(id) > 0)
            ++id;
        given.insert(id);
        ids.push_back(id);
    }
    return ids;
}

std::uint32_t NodeChecksum(const char* type, const std::string& name, std::int32_t value)
{
    return ZlibCrc(Bytes{}.Str(type).Str(name).I32(value).I32(0).I32(0).data);
}

} // namespace

TEST_F(StreamTest, EachIdIsTheChecksumOfItsOwnRecord)
{
    // Neighbouring records whose first pieces (up to the first link) have
    // the same length but other bytes, or that have no link at all: each id
    // still covers the record's own bytes.
    auto node = [](Object* made, const char* name, std::int32_t value)
    {
        auto* n = static_cast<TestNode*>(made);
        n->SetName(String(name));
        n->value = value;
        return Pointer<Object>(made);
    };
    Pointer<TestNode> root = MakeNode("root", 0);
    root->children = {Pointer<Object>(new PlainRecord(1)), Pointer<Object>(new PlainRecord(2)),
                      node(new TestNode, "a", 5),          node(new EdgeNode, "a", 5),
                      node(new EdgeNode, "b", 6),          node(new TestNode, "b", 6),
                      Pointer<Object>(new PlainRecord(3)), node(new TestNode, "c", 7)};
    const std::vector<std::uint32_t> checksums = {
        ZlibCrc(Bytes{}.Str("StreamTest.Node").Str("root").I32(0).I32(8).I32(0).data),
        ZlibCrc(Bytes{}.I32(1).I32(0).data),
        ZlibCrc(Bytes{}.I32(2).I32(0).data),
        NodeChecksum("StreamTest.Node", "a", 5),
        NodeChecksum("StreamTest.Edge", "a", 5),
        NodeChecksum("StreamTest.Edge", "b", 6),
        NodeChecksum("StreamTest.Node", "b", 6),
        ZlibCrc(Bytes{}.I32(3).I32(0).data),
        NodeChecksum("StreamTest.Node", "c", 7)};
    const std::vector<std::uint32_t> ids = GiveIds(checksums);

    for (int round = 0; round < 2; ++round)
    {
        const std::string bytes = SaveOrDie({root.Get()});
        const std::size_t links = 37 + 13 + 19 + 4 + 8 + 4 + 4; // the root's links
        EXPECT_EQ(U32At(bytes, links - 4 - 4 - 8 - 4), ids[0]) << "the root's own id";
        for (std::size_t i = 0; i < root->children.size(); ++i)
            EXPECT_EQ(U32At(bytes, links + 4 * i), ids[i + 1]) << "child " << i << " round " << round;
    }
}

TEST_F(StreamTest, DynamicAttributesOfClassesWithoutMembersAreStored)
{
    // Records of a class that declares no member, side by side: only the
    // ones holding a dynamic attribute store it; the others store a count
    // of none, as does the one whose only attribute has no value class.
    AttributeInt::InitializeFactory();
    Pointer<PlainRecord> bare(new PlainRecord(1));
    Pointer<PlainRecord> holder(new PlainRecord(2));
    Pointer<PlainRecord> noValue(new PlainRecord(3));
    const std::int32_t nine = 9;
    Pointer<Attribute> added = holder->AddAttribute(String("x"), &AttributeInt::ClassType());
    ASSERT_TRUE(added);
    static_cast<AttributeInt&>(*added).SetValue(&nine);
    EXPECT_FALSE(noValue->AddAttribute(String("y"), &PlainRecord::ClassType()));

    const std::string bytes = SaveOrDie({bare.Get(), holder.Get(), noValue.Get()});
    const std::string records = Bytes{}
                                    .Str("Top Level")
                                    .I32(1)
                                    .I32(0)
                                    .Str("Top Level")
                                    .I32(2)
                                    .I32(1)
                                    .Str("x")
                                    .Str("Fm3.AttributeInt")
                                    .I32(9)
                                    .Str("Top Level")
                                    .I32(3)
                                    .I32(0)
                                    .data;
    ASSERT_GE(bytes.size(), records.size());
    EXPECT_EQ(bytes.substr(bytes.size() - records.size()), records);
}

TEST_F(StreamTest, RepeatedChecksumsAmongManyRecordsTakeTheNextFreeIds)
{
    // Three thousand records, the last three hundred repeating earlier ones
    // (one of them twice): the repeats move on to the next free ids in
    // record order, and every link still finds its own record.
    constexpr int Count = 3000;
    constexpr int Repeats = 300;
    auto keyOf = [](int i)
    { return i == Count - 1 ? 0 : (i < Count - Repeats ? i : (i - (Count - Repeats)) * 9); };
    Pointer<TestNode> root = MakeNode("root", -1);
    std::vector<std::uint32_t> checksums = {
        ZlibCrc(Bytes{}.Str("StreamTest.Node").Str("root").I32(-1).I32(Count).I32(0).data)};
    for (int i = 0; i < Count; ++i)
    {
        const int key = keyOf(i);
        std::string name = "n";
        name += std::to_string(key);
        root->children.emplace_back(MakeNode(name.c_str(), key * 3));
        checksums.push_back(NodeChecksum("StreamTest.Node", name, key * 3));
    }
    const std::vector<std::uint32_t> ids = GiveIds(checksums);
    ASSERT_NE(ids[Count], checksums[Count]) << "the third record of key 0 moves on";

    const std::string bytes = SaveOrDie({root.Get()});
    const std::size_t links = 37 + 13 + 19 + 4 + 8 + 4 + 4;
    for (int i = 0; i < Count; ++i)
        ASSERT_EQ(U32At(bytes, links + 4 * static_cast<std::size_t>(i)), ids[static_cast<std::size_t>(i) + 1])
            << "child " << i;

    std::vector<Pointer<Object>> roots;
    ASSERT_TRUE(LoadAndLink(bytes, roots));
    ASSERT_EQ(roots.size(), 1u);
    auto* loaded = static_cast<TestNode*>(roots[0].Get());
    ASSERT_EQ(loaded->children.size(), static_cast<std::size_t>(Count));
    std::set<Object*> distinct;
    for (int i = 0; i < Count; ++i)
    {
        TestNode* child = loaded->Child(static_cast<std::size_t>(i));
        ASSERT_NE(child, nullptr) << i;
        EXPECT_EQ(child->value, keyOf(i) * 3) << i;
        distinct.insert(child);
    }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(Count)) << "each repeat is a record of its own";
}

TEST_F(StreamTest, NamesOfEveryLengthAreStoredWhole)
{
    // Names from empty to past the short ones copied in line, each record
    // byte for byte with its id the checksum of its own bytes.
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    constexpr int Longest = 40;
    Pointer<TestNode> root = MakeNode("root", 0);
    std::vector<std::string> names;
    for (int n = 0; n <= Longest; ++n)
    {
        names.push_back(letters.substr(static_cast<std::size_t>(n) % 7, static_cast<std::size_t>(n)));
        root->children.emplace_back(MakeNode(names.back().c_str(), n));
    }
    std::vector<std::uint32_t> checksums = {
        ZlibCrc(Bytes{}.Str("StreamTest.Node").Str("root").I32(0).I32(Longest + 1).I32(0).data)};
    for (int n = 0; n <= Longest; ++n)
        checksums.push_back(NodeChecksum("StreamTest.Node", names[static_cast<std::size_t>(n)], n));
    const std::vector<std::uint32_t> ids = GiveIds(checksums);

    Bytes expected{Header()};
    expected.I32(0)
        .I32(0)
        .Str("Top Level")
        .Str("StreamTest.Node")
        .U32(ids[0])
        .Str("root")
        .I32(0)
        .I32(Longest + 1);
    for (int n = 0; n <= Longest; ++n)
        expected.U32(ids[static_cast<std::size_t>(n) + 1]);
    expected.I32(0);
    for (int n = 0; n <= Longest; ++n)
    {
        expected.Str("StreamTest.Node").U32(ids[static_cast<std::size_t>(n) + 1]);
        expected.Str(names[static_cast<std::size_t>(n)]).I32(n).I32(0).I32(0);
    }
    const std::string bytes = SaveOrDie({root.Get()});
    EXPECT_EQ(bytes, expected.data);

    std::vector<Pointer<Object>> roots;
    ASSERT_TRUE(LoadAndLink(bytes, roots));
    auto* loaded = static_cast<TestNode*>(roots.at(0).Get());
    ASSERT_EQ(loaded->children.size(), static_cast<std::size_t>(Longest + 1));
    for (int n = 0; n <= Longest; ++n)
        EXPECT_EQ(std::string(loaded->Child(static_cast<std::size_t>(n))->GetName().GetText()),
                  names[static_cast<std::size_t>(n)]);
}
