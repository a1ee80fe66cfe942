/*
 * Checks the streaming of the float and double solid BSP trees with one set of typed tests. A tree
 * is filled with predictable nodes, saved to a string and loaded again, and the nodes are compared
 * byte by byte. One test alters the saved node count to see that the load is refused.
 */
#include "engine/scene/SceneStreamSupport.h"

#include "engine/scene/geometry/CompressedSolidBspTreed.h"
#include "engine/scene/geometry/CompressedSolidBspTreef.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Fm3;
using namespace SceneTesting;

namespace
{

template <typename Tree>
class CompressedSolidBspTreeTest : public ::testing::Test
{
protected:
    void SetUp() override { Tree::InitializeFactory(); }

    // The bytes the tree adds to its Object part; the save itself checks
    // that the stated size and the written bytes agree.
    static int OwnBytes(Tree& tree)
    {
        EXPECT_FALSE(SaveRoots({&tree}).empty());
        const StreamFormatVersion& version = StreamFormatVersion::Current();
        return tree.GetStreamSize(version) - tree.Object::GetStreamSize(version);
    }

    // Gives each index distinct values, so swapped or shifted nodes show up. For i = 2 the normal
    // is (2.5, -2.5, 1/3), the constant 102 and the children 3 and -9. One third has no exact
    // binary form, so a loss of precision would show too.
    static typename Tree::Node MakeNode(int i)
    {
        typename Tree::Node node{};
        node.normal[0] = 0.5 + i;
        node.normal[1] = -1.25 * i;
        node.normal[2] = 1.0 / 3.0;
        node.constant = 100.0 + i;
        node.child[0] = i + 1;
        node.child[1] = -(i + 7);
        return node;
    }
};

using TreeTypes = ::testing::Types<CompressedSolidBspTreef, CompressedSolidBspTreed>;
TYPED_TEST_SUITE(CompressedSolidBspTreeTest, TreeTypes);

} // namespace

TYPED_TEST(CompressedSolidBspTreeTest, EmptyTreeAddsOnlyItsCount)
{
    Pointer<TypeParam> tree(new TypeParam);
    EXPECT_EQ(this->OwnBytes(*tree), 4);

    std::vector<Pointer<Object>> loaded = LoadRoots(SaveRoots({tree.Get()}));
    ASSERT_EQ(loaded.size(), 1u);
    ASSERT_TRUE(loaded[0]->IsKindOf(TypeParam::ClassType()));
    EXPECT_EQ(static_cast<TypeParam*>(loaded[0].Get())->GetNodes().GetQuantity(), 0);
}

TYPED_TEST(CompressedSolidBspTreeTest, ThreeNodesRoundTripInOrder)
{
    constexpr int RecordBytes = sizeof(typename TypeParam::Node);
    Pointer<TypeParam> tree(new TypeParam);
    tree->SetName(String("solid"));
    for (int i = 0; i < 3; ++i)
        tree->GetNodes().Append(this->MakeNode(i));

    // A float node takes 24 bytes and a double node 40. With the count of 4 bytes, three nodes
    // give 4 + 72 = 76 or 4 + 120 = 124.
    EXPECT_EQ(this->OwnBytes(*tree), RecordBytes == 24 ? 76 : 124);
    EXPECT_EQ(tree->GetMemorySize(), 24 + 3 * RecordBytes);

    std::vector<Pointer<Object>> loaded = LoadRoots(SaveRoots({tree.Get()}));
    ASSERT_EQ(loaded.size(), 1u);
    auto* copy = static_cast<TypeParam*>(loaded[0].Get());
    EXPECT_EQ(copy->GetName(), String("solid"));
    ASSERT_EQ(copy->GetNodes().GetQuantity(), 3);
    for (int i = 0; i < 3; ++i)
    {
        const typename TypeParam::Node expected = this->MakeNode(i);
        EXPECT_EQ(std::memcmp(&copy->GetNodes()[i], &expected, sizeof expected), 0) << "node " << i;
    }
}

TYPED_TEST(CompressedSolidBspTreeTest, CountBeyondTheBytesFailsTheLoad)
{
    Pointer<TypeParam> tree(new TypeParam);
    tree->GetNodes().Append(this->MakeNode(0));
    std::string bytes = SaveRoots({tree.Get()});
    const std::string record = RecordOf(tree.Get());
    ASSERT_FALSE(record.empty());
    // The node count follows directly after the Object part of the record. Reading back 1 there
    // confirms the offset before it is overwritten.
    const std::size_t countAt =
        bytes.find(record) + tree->Object::GetStreamSize(StreamFormatVersion::Current());
    ASSERT_EQ(ReadAt<std::int32_t>(bytes, countAt), 1);
    // A million nodes would need at least 24 million bytes, far more than the stream holds, so the
    // load must return no roots.
    WriteAt<std::int32_t>(bytes, countAt, 1000000);
    EXPECT_TRUE(LoadRoots(bytes).empty());
}
