/*
 * Checks the records that tie a scene object to a renderer: an identifier of eight bytes, and an
 * array that owns such records and finds them by renderer address. Identifiers are written and
 * read by byte count, so partial counts and guard bytes show exactly which bytes change. The array
 * tests add, find and release records, also with duplicates and without room to grow. The expected
 * multi-byte values assume little-endian storage.
 */
#include "engine/scene/render/RendererBinding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using namespace Fm3;

namespace
{

// Distinct renderer addresses; the bindings never dereference them.
char rendererStorage[3];
Renderer* const rendererA = reinterpret_cast<Renderer*>(&rendererStorage[0]);
Renderer* const rendererB = reinterpret_cast<Renderer*>(&rendererStorage[1]);
Renderer* const rendererC = reinterpret_cast<Renderer*>(&rendererStorage[2]);

std::uint64_t IdOf(const RendererBindingArray& bindings, Renderer* renderer)
{
    // No test stores all ones, so this value would show that the lookup left the output untouched.
    std::uint64_t id = 0xFFFFFFFFFFFFFFFFull;
    bindings.GetResourceId(renderer, 8, &id);
    return id;
}

} // namespace

TEST(RendererResourceIdTest, SetKeepsBytesBeyondCountAndCopyToTakesPrefix)
{
    RendererResourceId id;
    EXPECT_TRUE(id.IsEmpty());
    const std::uint64_t full = 0x1122334455667788ull;
    id.Set(8, &full);
    const std::uint16_t low = 0xAAAA;
    // Only the two lowest bytes are replaced: 7788 becomes AAAA and the upper six bytes stay.
    id.Set(2, &low);
    std::uint64_t out = 0;
    id.CopyTo(8, &out);
    EXPECT_EQ(out, 0x112233445566AAAAull);

    // The fourth byte is a guard: a count of three takes AA, AA, 66 and must leave the 9.
    std::uint8_t three[4] = {9, 9, 9, 9};
    id.CopyTo(3, three);
    EXPECT_EQ(three[0], 0xAA);
    EXPECT_EQ(three[1], 0xAA);
    EXPECT_EQ(three[2], 0x66);
    EXPECT_EQ(three[3], 9);

    // Counts beyond eight bytes copy eight, never more.
    std::uint8_t big[12];
    std::memset(big, 0x5A, sizeof big);
    id.CopyTo(12, big);
    EXPECT_EQ(big[8], 0x5A);
}

TEST(RendererBindingTest, FourByteIdentifierLeavesUpperBytesZero)
{
    const std::uint32_t name = 0xDEADBEEF;
    RendererBindingArray bindings(1, 1);
    bindings.Add(new RendererBinding(rendererA, nullptr, 4, &name));
    EXPECT_EQ(IdOf(bindings, rendererA), 0x00000000DEADBEEFull);
    EXPECT_EQ(bindings.Find(rendererA)->GetIdentifier().GetWord(1), 0u);
}

TEST(RendererBindingTest, UnboundRendererZeroFillsAndAnswersFalse)
{
    RendererBindingArray bindings(1, 1);
    const std::uint32_t name = 7;
    bindings.Add(new RendererBinding(rendererA, nullptr, 4, &name));
    std::uint8_t out[6];
    // With 0xCC everywhere, zeros in bytes 0 to 4 must come from the call, and byte 5 shows that
    // it stops at the requested count.
    std::memset(out, 0xCC, sizeof out);
    EXPECT_FALSE(bindings.GetResourceId(rendererB, 5, out));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(out[i], 0) << i;
    EXPECT_EQ(out[5], 0xCC);
    EXPECT_EQ(bindings.Find(rendererB), nullptr);
}

TEST(RendererBindingTest, ReleaseRemovesOnlyThatRendererAndKeepsOrder)
{
    // The arguments are capacity and growth, so three records force the array to grow before the
    // release.
    RendererBindingArray bindings(1, 1);
    RendererResourceId a, b, c;
    const std::uint32_t ia = 1, ib = 2, ic = 3;
    a.Set(4, &ia);
    b.Set(4, &ib);
    c.Set(4, &ic);
    bindings.Add(new RendererBinding(rendererA, nullptr, a));
    bindings.Add(new RendererBinding(rendererB, nullptr, b));
    bindings.Add(new RendererBinding(rendererC, nullptr, c));
    ASSERT_EQ(bindings.GetQuantity(), 3);

    bindings.Release(rendererB);
    ASSERT_EQ(bindings.GetQuantity(), 2);
    EXPECT_EQ(bindings[0]->GetRenderer(), rendererA);
    EXPECT_EQ(bindings[1]->GetRenderer(), rendererC);
    EXPECT_EQ(IdOf(bindings, rendererA), 1u);
    EXPECT_EQ(IdOf(bindings, rendererC), 3u);
    // Record C moved from index 2 to 1, and the lookup must agree with the new position.
    EXPECT_EQ(bindings.Find(rendererC), bindings[1]);

    // Releasing a renderer without a binding changes nothing.
    bindings.Release(rendererB);
    EXPECT_EQ(bindings.GetQuantity(), 2);
}

TEST(RendererBindingTest, ReleaseRemovesOnlyTheFirstRecordOfARenderer)
{
    RendererBindingArray bindings(2, 1);
    const std::uint32_t first = 10, second = 20;
    bindings.Add(new RendererBinding(rendererA, nullptr, 4, &first));
    bindings.Add(new RendererBinding(rendererA, nullptr, 4, &second));
    // Both records name the same renderer; once the older is gone, a lookup finds the value 20.
    bindings.Release(rendererA);
    ASSERT_EQ(bindings.GetQuantity(), 1);
    EXPECT_EQ(IdOf(bindings, rendererA), 20u);
}

TEST(RendererBindingTest, ArrayThatMayNotGrowKeepsOwnershipSound)
{
    // Capacity 0 without growth stores nothing; a full array without growth
    // replaces its last record. Neither may leak or free a held record (the
    // sanitizer build checks both).
    RendererBindingArray none(0, 0);
    const std::uint32_t one = 1, two = 2;
    // The test keeps no pointer to the record, so disposing of it is up to the array even though
    // it is not stored.
    none.Add(new RendererBinding(rendererA, nullptr, 4, &one));
    EXPECT_EQ(none.GetQuantity(), 0);

    RendererBindingArray full(1, 0);
    full.Add(new RendererBinding(rendererA, nullptr, 4, &one));
    // The first record uses up the capacity of 1, so adding this one ends the record of renderer
    // A.
    full.Add(new RendererBinding(rendererB, nullptr, 4, &two));
    ASSERT_EQ(full.GetQuantity(), 1);
    EXPECT_EQ(full.Find(rendererA), nullptr);
    EXPECT_EQ(IdOf(full, rendererB), 2u);
}
