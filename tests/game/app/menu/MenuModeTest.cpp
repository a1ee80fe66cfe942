#include "game/app/menu/MenuTestSupport.h"

#include "game/app/menu/StateMenuMode.h"

using namespace MenuTesting;

namespace MenuModeTestParts
{

// The menu's states and the base type each derives from directly.
struct StateCase
{
    const char* name;
    const char* base;
};

const StateCase MenuStates[] = {
    {"StateMenuLoading", "Fm3.StateLoadingLegacy"},
    {"StateMenuMain", "StateMenuMode"},
    {"StateMenuCredits", "StateMenuMode"},
    {"StateMenuHelp", "StateMenuMode"},
    {"StateMenuOptions", "StateMenuMode"},
    {"StateMenuOptionsProfiles", "StateMenuMode"},
    {"StateMenuOptionsSound", "StateMenuMode"},
    {"StateMenuOptionsControl", "StateMenuMode"},
    {"StateMenuOptionsPlayer", "StateMenuMode"},
    {"StateMenuPlay", "StateMenuMode"},
    {"StateMenuTrackSelection", "StateMenuMode"},
    {"StateMenuStartQualifying", "StateMenuMode"},
    {"StateMenuStartTournament", "StateMenuMode"},
    {"StateMenuStartCash", "StateMenuMode"},
    {"StateMenuRegistration", "StateMenuMode"},
    {"StateMenuEditData", "StateMenuMode"},
    {"StateMenuUpdater", "StateMenuMode"},
    {"StateMenuLogin", "StateMenuMode"},
    {"StateMenuProfileLogin", "StateMenuMode"},
    {"StateMenuTrackSelectionVideo", "StateMenuMode"},
    {"StateMenuExit", "StateMenuMode"},
};

} // namespace MenuModeTestParts

using namespace MenuModeTestParts;

TEST(MenuModeStates, TheModeRegistersEachMenuStateUnderItsTypeWithItsBase)
{
    MenuMode menu;
    auto& registry = menu.GetStack()->GetRegistry();
    EXPECT_EQ(registry.GetQuantity(), 21);
    for (const StateCase& state : MenuStates)
    {
        SCOPED_TRACE(state.name);
        Fm3::Pointer<Fm3::ModeState>* found = registry.Find(Fm3::String(state.name));
        ASSERT_NE(found, nullptr);
        const Fm3::Rtti* type = (*found)->GetType();
        EXPECT_STREQ(type->GetName(), state.name);
        ASSERT_NE(type->GetBase(), nullptr);
        EXPECT_STREQ(type->GetBase()->GetName(), state.base);
    }
    EXPECT_STREQ(StateMenuMode::ClassType().GetBase()->GetName(), "Fm3.ModeState");
    // Nothing chosen, nothing open, nothing sent.
    EXPECT_EQ(menu.raceType, 0);
    EXPECT_FALSE(menu.videoFlag);
    EXPECT_FALSE(menu.optionsFlag);
    EXPECT_EQ(menu.mpTopBanner, nullptr);
    EXPECT_EQ(menu.mpBottomBanner, nullptr);
    EXPECT_EQ(menu.mpSkierBanner, nullptr);
    EXPECT_EQ(menu.pendingStatistics, nullptr);
    EXPECT_EQ(menu.activationCount, 0);
    EXPECT_EQ(menu.uploadedRecords.GetQuantity(), 0);
}

class MenuModeActivation : public MenuFixture
{
};

TEST_F(MenuModeActivation, TheGameMakesTheMenuModeAndItsActivationStartsAtTheLoadingState)
{
    StartGame();
    ActivateMenu();
    EXPECT_EQ(menu->activationCount, 1);
    EXPECT_EQ(ActiveStateName(), "StateMenuLoading");
}
