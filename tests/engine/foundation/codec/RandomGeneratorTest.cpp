/*
 * Checks that the generator's output depends on its seed alone: three seeds must reproduce stored
 * outputs, two generators with one seed must stay in step, and reseeding must restart the
 * sequence.
 */
#include "engine/foundation/codec/RandomGenerator.h"

#include <gtest/gtest.h>

using namespace Fm3;

// Computed independently from the generator's definition; physics, vegetation
// and descrambling in both programs depend on these exact sequences.
TEST(RandomGenerator, GoldenSequences)
{
    const struct
    {
        std::uint32_t seed;
        std::uint32_t outputs[6];
    } cases[] = {
        {0, {1445749771u, 2509506533u, 1448685498u, 3417165405u, 488436217u, 903297720u}},
        {12345, {1584933689u, 388135430u, 2750523407u, 104033629u, 1326905713u, 1039680135u}},
        {0xFFFFFFFFu, {2980139045u, 2504015225u, 2945574169u, 2753518838u, 3415682686u, 71107606u}},
    };
    for (const auto& c : cases)
    {
        RandomGenerator generator(c.seed);
        for (std::uint32_t expected : c.outputs)
            EXPECT_EQ(generator.NextUInt32(), expected) << "seed " << c.seed;
    }
}

TEST(RandomGenerator, EqualSeedsGiveEqualSequencesAndSetSeedRestarts)
{
    RandomGenerator a(777), b(777), other(778);
    bool differs = false;
    for (int i = 0; i < 1000; ++i)
    {
        const std::uint32_t x = a.NextUInt32();
        EXPECT_EQ(x, b.NextUInt32());
        // One differing draw among the 1000 is enough, since different seeds may still agree on
        // single draws.
        differs |= x != other.NextUInt32();
    }
    EXPECT_TRUE(differs);

    // Seed 777 has been drawn from 1000 times by now, so getting the first golden value of 12345
    // shows that nothing of the old position remains.
    a.SetSeed(12345);
    EXPECT_EQ(a.NextUInt32(), 1584933689u);
}
