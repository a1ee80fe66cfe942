#include "engine/foundation/stream/StreamTestSupport.h"

#include <gtest/gtest.h>

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/stream/StreamGroup.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace Fm3;
using namespace StreamTesting;

namespace
{

// A node whose Link asks for its ids out of their order: last first, the
// first one twice, and one id that is no record's.
class ShuffledNode : public TestNode
{
    FM3_DECLARE_TYPE

public:
    static Object* Factory() { return new ShuffledNode; }

    void Link(Stream& stream, StreamLink* record) override
    {
        std::vector<std::uint32_t> ids;
        for (std::size_t c = 0; c < children.size(); ++c)
            ids.push_back(record->GetNextId());
        for (std::size_t c = children.size(); c-- > 0;)
            children[c] = stream.GetLinkedObject(ids[c]);
        if (!ids.empty())
            again = stream.GetLinkedObject(ids[0]);
        unknown = stream.GetLinkedObject(0x7FFFFFFFu);
        Object::Link(stream, record);
    }

    Pointer<Object> again;
    Object* unknown = reinterpret_cast<Object*>(1);
};

FM3_IMPLEMENT_TYPE(ShuffledNode, "StreamTest.Shuffled", TestNode)

// A node whose first child is itself: its record's first id is its own,
// which it keeps. Loads and links note that id in the order they run.
class SelfNode : public TestNode
{
    FM3_DECLARE_TYPE

public:
    static Object* Factory() { return new SelfNode; }

    void Load(Stream& stream, StreamLink* record) override
    {
        TestNode::Load(stream, record);
        ownId = record->GetIdCount() > 0 ? record->GetIdAt(0) : 0;
        Loads().push_back(ownId);
    }
    void Link(Stream& stream, StreamLink* record) override
    {
        Links().push_back(ownId);
        TestNode::Link(stream, record);
    }

    static std::vector<std::uint32_t>& Loads()
    {
        static std::vector<std::uint32_t> loads;
        return loads;
    }
    static std::vector<std::uint32_t>& Links()
    {
        static std::vector<std::uint32_t> links;
        return links;
    }

    std::uint32_t ownId = 0;
};

FM3_IMPLEMENT_TYPE(SelfNode, "StreamTest.Self", TestNode)

constexpr int NodeCount = 3000; // several blocks of records and a grown table

// Node i links to ChildCount(i) nodes: from none to more than a record keeps
// beside itself, each count met by plain and shuffled nodes alike.
int ChildCount(int i)
{
    const int counts[6] = {3, 5, 0, 9, 4, 1};
    return counts[(i / 3) % 6];
}

// Its links: the next ones, near ones before it, and far ones.
int Target(int i, int k)
{
    const int steps[9] = {1, 7, 13 * i, NodeCount - 2, 3, 101 * i, NodeCount - 1, 1, 17 * i + 3};
    return (i + steps[k]) % NodeCount;
}

class StreamLinkPassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallFactories();
        Object::InstallFactory(ShuffledNode::ClassType(), &ShuffledNode::Factory);
        liveBefore = Object::GetLiveObjectCount();

        // Node i links as Target tells; every third one is a shuffled node.
        std::vector<Pointer<TestNode>> nodes;
        for (int i = 0; i < NodeCount; ++i)
        {
            Pointer<TestNode> node(i % 3 == 2 ? new ShuffledNode : new TestNode);
            char name[16];
            std::snprintf(name, sizeof name, "n%d", i);
            node->SetName(String(name));
            node->value = i;
            nodes.push_back(node);
        }
        for (int i = 0; i < NodeCount; ++i)
        {
            for (int k = 0; k < ChildCount(i); ++k)
                nodes[i]->children.emplace_back(nodes[Target(i, k)].Get());
        }
        // Each node a root, as some have no links.
        std::vector<Object*> roots;
        for (auto& node : nodes)
            roots.push_back(node.Get());
        bytes = SaveOrDie(roots);
        for (auto& node : nodes)
            node->children.clear();
    }
    void TearDown() override { EXPECT_EQ(Object::GetLiveObjectCount(), liveBefore) << "objects left alive"; }

    // Checks every link of a loaded graph (every node a root), then breaks
    // its cycles.
    static void CheckAndFree(const Stream& stream)
    {
        ASSERT_EQ(stream.GetObjectCount(), NodeCount);
        std::vector<Pointer<TestNode>> byValue(NodeCount);
        for (int r = 0; r < NodeCount; ++r)
        {
            auto* node = static_cast<TestNode*>(stream.GetObjectAt(r));
            ASSERT_NE(node, nullptr) << r;
            ASSERT_TRUE(node->value >= 0 && node->value < NodeCount) << r;
            ASSERT_FALSE(byValue[node->value]) << "node " << node->value << " twice";
            byValue[node->value] = node;
        }
        for (int i = 0; i < NodeCount; ++i)
        {
            TestNode* node = byValue[i].Get();
            ASSERT_EQ(node->children.size(), static_cast<std::size_t>(ChildCount(i))) << i;
            for (int k = 0; k < ChildCount(i); ++k)
                EXPECT_EQ(node->Child(k), byValue[Target(i, k)].Get()) << "node " << i << " link " << k;
            if (auto* shuffled = dynamic_cast<ShuffledNode*>(node))
            {
                EXPECT_EQ(i % 3, 2);
                EXPECT_EQ(shuffled->again.Get(), ChildCount(i) > 0 ? byValue[Target(i, 0)].Get() : nullptr)
                    << i;
                EXPECT_EQ(shuffled->unknown, nullptr);
                shuffled->again = nullptr;
            }
            else
            {
                EXPECT_NE(i % 3, 2);
            }
        }
        for (auto& node : byValue)
            node->children.clear();
    }

    static bool Load(Stream& stream, const std::string& data)
    {
        return stream.Load(data.data(), static_cast<int>(data.size()));
    }

    std::string bytes;
    int liveBefore = 0;
};

TEST_F(StreamLinkPassTest, LinksAskedInAnyOrderResolveToTheSavedTargets)
{
    // Twice through one stream: the second load starts from what the first
    // one left.
    Stream stream;
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(Load(stream, bytes)) << round;
        ASSERT_TRUE(stream.Link()) << round;
        CheckAndFree(stream);
    }
}

TEST_F(StreamLinkPassTest, InterleavedAndFailedLoadsOnOneThread)
{
    {
        // Loaded one after the other, linked in the other order.
        Stream first;
        Stream second;
        ASSERT_TRUE(Load(first, bytes));
        ASSERT_TRUE(Load(second, bytes));
        ASSERT_TRUE(second.Link());
        ASSERT_TRUE(first.Link());
        ASSERT_NE(first.GetObjectAt(0), second.GetObjectAt(0));
        CheckAndFree(first);
        CheckAndFree(second);
    }
    {
        // A failed load while another waits to be linked.
        Stream stream;
        const std::string cut = bytes.substr(0, bytes.size() / 2);
        ASSERT_TRUE(Load(stream, bytes));
        Stream failing;
        EXPECT_FALSE(Load(failing, cut));
        ASSERT_TRUE(stream.Link());
        CheckAndFree(stream);
    }
}

TEST_F(StreamLinkPassTest, ExternalsAmongManyLinksResolveThroughTheGroup)
{
    // A record with more links than it keeps beside itself, and one with
    // fewer, each mixing two other streams' objects, its own stream's and
    // none.
    std::string mainBytes, firstBytes, secondBytes;
    {
        Pointer<TestNode> a(new TestNode), b(new TestNode);
        Pointer<TestGroup> g1(new TestGroup), g2(new TestGroup);
        a->SetName(String("a"));
        b->SetName(String("b"));
        g1->SetName(String("g1"));
        g2->SetName(String("g2"));
        a->value = 1;
        b->value = 2;
        g1->value = 3;
        g2->value = 4;
        Pointer<TestNode> many(new TestNode);
        many->SetName(String("many"));
        many->children = {g1, a, g1, b, nullptr, a, g2, many};
        b->children = {g2, a};
        StreamGroup group(String("main"));
        group.Insert(many.Get());
        group.GetStream(String("main"))->RegisterObjects();
        ASSERT_TRUE(group.DistributeObjects());
        for (auto [name, out] : {std::pair{"main", &mainBytes}, {"g1", &firstBytes}, {"g2", &secondBytes}})
        {
            Stream* stream = group.GetStream(String(name));
            ASSERT_NE(stream, nullptr) << name;
            char* buffer = nullptr;
            int length = 0;
            ASSERT_TRUE(stream->Save(buffer, length)) << name;
            out->assign(buffer, static_cast<std::size_t>(length));
            SystemCalls::Deallocate(buffer);
        }
        many->children.clear();
    }

    StreamGroup group(String("main"));
    String name("main");
    for (const std::string* bytes : {&mainBytes, &firstBytes, &secondBytes})
        ASSERT_TRUE(group.LoadStream(bytes->data(), static_cast<int>(bytes->size()), name));
    ASSERT_TRUE(group.Link());
    auto* many = static_cast<TestNode*>(group.GetObjectAt(0));
    ASSERT_NE(many, nullptr);
    Object* g1 = group.FindObject(String("g1"), String("g1"));
    Object* g2 = group.FindObject(String("g2"), String("g2"));
    ASSERT_TRUE(g1 && g2);
    ASSERT_EQ(many->children.size(), 8u);
    TestNode* a = many->Child(1);
    TestNode* b = many->Child(3);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->value, 1);
    EXPECT_EQ(b->value, 2);
    const std::vector<Object*> expected{g1, a, g1, b, nullptr, a, g2, many};
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(many->children[k].Get(), expected[k]) << k;
    ASSERT_EQ(b->children.size(), 2u);
    EXPECT_EQ(b->Child(0), g2);
    EXPECT_EQ(b->Child(1), a);
    many->children.clear();
}

} // namespace

namespace
{

TEST(StreamLinkOrderTest, RecordsLinkInTheOrderTheyWereRead)
{
    InstallFactories();
    Object::InstallFactory(SelfNode::ClassType(), &SelfNode::Factory);
    const int liveBefore = Object::GetLiveObjectCount();
    // A short stream and one of several thousand records.
    for (const int count : {300, 5000})
    {
        // Node i: itself, the next one, and one far off.
        std::vector<Pointer<SelfNode>> nodes;
        for (int i = 0; i < count; ++i)
        {
            nodes.emplace_back(new SelfNode);
            nodes.back()->value = i;
        }
        for (int i = 0; i < count; ++i)
        {
            for (const int target : {i, (i + 1) % count, (i * 7 + count / 2) % count})
                nodes[i]->children.emplace_back(nodes[target].Get());
        }
        const std::string bytes = SaveOrDie({nodes[0].Get()});
        for (auto& node : nodes)
            node->children.clear();

        SelfNode::Loads().clear();
        SelfNode::Links().clear();
        Stream stream;
        ASSERT_TRUE(stream.Load(bytes.data(), static_cast<int>(bytes.size()))) << count;
        ASSERT_TRUE(stream.Link()) << count;
        const std::vector<std::uint32_t> loads = SelfNode::Loads();
        ASSERT_EQ(loads.size(), static_cast<std::size_t>(count));

        // Each record is linked once, in the order the records were read.
        EXPECT_EQ(SelfNode::Links(), loads) << count;

        // Every link found its object: each node holds itself, its
        // successor and the far one, by value.
        Pointer<Object> root(stream.GetObjectAt(0));
        std::vector<SelfNode*> byValue(static_cast<std::size_t>(count), nullptr);
        std::vector<SelfNode*> open{static_cast<SelfNode*>(root.Get())};
        while (!open.empty())
        {
            SelfNode* node = open.back();
            open.pop_back();
            ASSERT_TRUE(node && node->value >= 0 && node->value < count);
            if (byValue[static_cast<std::size_t>(node->value)])
                continue;
            byValue[static_cast<std::size_t>(node->value)] = node;
            for (auto& child : node->children)
                open.push_back(static_cast<SelfNode*>(child.Get()));
        }
        for (int i = 0; i < count; ++i)
        {
            SelfNode* node = byValue[static_cast<std::size_t>(i)];
            ASSERT_NE(node, nullptr) << i;
            ASSERT_EQ(node->children.size(), 3u);
            EXPECT_EQ(node->Child(0), node) << i;
            EXPECT_EQ(node->Child(1), byValue[static_cast<std::size_t>((i + 1) % count)]) << i;
            EXPECT_EQ(node->Child(2), byValue[static_cast<std::size_t>((i * 7 + count / 2) % count)]) << i;
        }
        // Hold every node before the cycles are broken.
        std::vector<Pointer<SelfNode>> held(byValue.begin(), byValue.end());
        for (SelfNode* node : byValue)
            node->children.clear();
    }
    EXPECT_EQ(Object::GetLiveObjectCount(), liveBefore);
}

} // namespace
