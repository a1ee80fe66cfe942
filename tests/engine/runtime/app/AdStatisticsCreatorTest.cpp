#include "engine/runtime/app/AdStatistics.h"

#include <gtest/gtest.h>

#include <memory>

namespace AdStatisticsCreatorTestLocal
{

class DerivedStatistics : public AdStatistics
{
};

AdStatistics* MakeDerived()
{
    return new DerivedStatistics();
}

AdStatistics* MakeBare()
{
    return new AdStatistics();
}

// Puts the registered creator back at the end of the test.
class AdStatisticsCreatorTest : public ::testing::Test
{
protected:
    void TearDown() override { AdStatistics::RegisterCreator(saved); }

    AdStatistics::Creator saved = AdStatistics::GetCreator();
};

// The bare base's creator stands in for a program without the game, but
// never replaces another creator, whichever static initialiser runs first.
TEST_F(AdStatisticsCreatorTest, TheDefaultCreatorOnlyFillsAnEmptySlotAndARealOneAlwaysWins)
{
    ASSERT_NE(AdStatistics::GetCreator(), nullptr) << "this program registers the bare base";
    std::unique_ptr<AdStatistics> bare(AdStatistics::Create());
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(dynamic_cast<DerivedStatistics*>(bare.get()), nullptr);

    struct Order
    {
        const char* name;
        bool defaultFirst;
    };
    for (const Order order : {Order{"default first", true}, Order{"derived first", false}})
    {
        SCOPED_TRACE(order.name);
        AdStatistics::RegisterCreator(nullptr);
        if (order.defaultFirst)
            AdStatistics::RegisterDefaultCreator(&MakeBare);
        AdStatistics::RegisterCreator(&MakeDerived);
        if (!order.defaultFirst)
            AdStatistics::RegisterDefaultCreator(&MakeBare);
        std::unique_ptr<AdStatistics> made(AdStatistics::Create());
        EXPECT_NE(dynamic_cast<DerivedStatistics*>(made.get()), nullptr);
    }

    AdStatistics::RegisterCreator(nullptr);
    EXPECT_EQ(AdStatistics::Create(), nullptr);
}

} // namespace AdStatisticsCreatorTestLocal
