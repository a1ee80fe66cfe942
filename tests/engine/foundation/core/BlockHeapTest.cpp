/*
 * Tests a heap that cuts small pieces out of larger blocks while a Scope is open. Take gives null
 * outside a scope or above MaxPiece, so callers need another source of memory to fall back on, and
 * Give is passed the same size as Take. Pieces may outlive their scope and go back from another
 * thread; the block counters show when a block stops being in use and is kept for later.
 */
#include "engine/foundation/core/BlockHeap.h"

#include <gtest/gtest.h>

#include "engine/foundation/core/String.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using Fm3::BlockHeap;

namespace
{

TEST(BlockHeap, ServesOnlyInsideAScopeAndOnlySmallPieces)
{
    EXPECT_EQ(BlockHeap::Take(16), nullptr);
    {
        BlockHeap::Scope scope;
        struct Case
        {
            std::size_t size;
            bool served;
        } cases[] = {{1, true},
                     {15, true},
                     {16, true},
                     {17, true},
                     {BlockHeap::MaxPiece, true},
                     {BlockHeap::MaxPiece + 1, false}};
        for (const Case& c : cases)
        {
            void* piece = BlockHeap::Take(c.size);
            ASSERT_EQ(piece != nullptr, c.served) << c.size;
            if (!piece)
                continue;
            EXPECT_TRUE(BlockHeap::Holds(piece));
            // The alignment holds for odd sizes too: after a piece of 17 bytes the next can start
            // 32 bytes on at the earliest.
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(piece) % 16, 0u) << c.size;
            std::memset(piece, 0x5a, c.size);
            BlockHeap::Give(piece, c.size);
        }
        {
            // Scopes nest: the inner one's end leaves the outer one open.
            BlockHeap::Scope inner;
        }
        void* piece = BlockHeap::Take(8);
        EXPECT_NE(piece, nullptr);
        BlockHeap::Give(piece, 8);
    }
    EXPECT_EQ(BlockHeap::Take(16), nullptr);
    auto heap = std::make_unique<char[]>(16);
    EXPECT_FALSE(BlockHeap::Holds(heap.get()));
}

TEST(BlockHeap, PiecesGoOnIntoFreshBlocksAndDoNotOverlap)
{
    BlockHeap::Scope scope;
    // More pieces than one block holds.
    const std::size_t size = 100;
    // Counted from the bare size; because of the 16-byte alignment a piece of 100 bytes really
    // takes up at least 112.
    const std::size_t count = 3 * BlockHeap::BlockSize / size;
    std::vector<unsigned char*> pieces;
    for (std::size_t i = 0; i < count; ++i)
    {
        auto* piece = static_cast<unsigned char*>(BlockHeap::Take(size));
        ASSERT_NE(piece, nullptr) << i;
        std::memset(piece, static_cast<int>(i & 0xFF), size);
        pieces.push_back(piece);
    }
    // Checked only after all pieces are filled: neighbours carry different patterns, so an overlap
    // would show as a changed first or last byte.
    for (std::size_t i = 0; i < count; ++i)
    {
        ASSERT_EQ(pieces[i][0], i & 0xFF) << i;
        ASSERT_EQ(pieces[i][size - 1], i & 0xFF) << i;
        BlockHeap::Give(pieces[i], size);
    }
}

TEST(BlockHeap, ABlockIsKeptForUseAgainOnceItsPiecesAreBackAndItsThreadLetGo)
{
    // A thread of its own takes pieces and ends; the pieces outlive it and
    // are given back here, the last one returning its blocks.
    const int inUseBefore = BlockHeap::GetBlocksInUse();
    std::vector<void*> pieces;
    constexpr std::size_t size = 64;
    // The join comes before the pieces are looked at, so the vector is never used by two threads
    // at once and the taking thread has ended when the blocks are counted.
    std::thread(
        [&pieces]
        {
            BlockHeap::Scope scope;
            for (std::size_t i = 0; i < BlockHeap::BlockSize / size; ++i)
                pieces.push_back(BlockHeap::Take(size));
        })
        .join();
    ASSERT_FALSE(pieces.empty());
    for (void* piece : pieces)
        ASSERT_TRUE(BlockHeap::Holds(piece));
    // The pieces did not fit one block (its head takes room): two are held.
    EXPECT_EQ(BlockHeap::GetBlocksInUse(), inUseBefore + 2);
    // Gives back all but the last piece. The first block then has everything back and leaves use,
    // while the second is still held by that one piece.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
        BlockHeap::Give(pieces[i], size);
    EXPECT_EQ(BlockHeap::GetBlocksInUse(), inUseBefore + 1);
    BlockHeap::Give(pieces.back(), size);
    EXPECT_EQ(BlockHeap::GetBlocksInUse(), inUseBefore);
    // At least two, not exactly two: the count covers the whole heap, and earlier tests may have
    // left blocks there as well.
    EXPECT_GE(BlockHeap::GetBlocksKept(), 2);
}

TEST(BlockHeap, AStringMadeInAScopeLivesOnAfterIt)
{
    Fm3::String kept;
    {
        BlockHeap::Scope scope;
        kept = Fm3::String("made while a load reads");
        EXPECT_TRUE(BlockHeap::Holds(kept.GetText()));
    }
    Fm3::String copy(kept);
    EXPECT_FALSE(BlockHeap::Holds(copy.GetText()));
    EXPECT_STREQ(kept.GetText(), "made while a load reads");
    // Extends a text stored in a piece while no scope is open, so existing pieces must remain
    // readable and returnable outside one.
    kept += copy;
    EXPECT_STREQ(kept.GetText(), "made while a load readsmade while a load reads");
}

} // namespace
