// The cash mode's HUD over the edition's layouts: the online time and the
// ante beside the race layouts, and no advertisements in the HUD.

#include "game/race/RaceHudSupport.h"

#include "game/race/cash/CashMode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace RaceTesting;

namespace CashHudTesting
{

class CashModeHudTest : public RaceHudFixture
{
protected:
    void SetUp() override
    {
        RaceHudFixture::SetUp();
        host.knownTrack = CashMode::CashTrack;
        cash = std::make_unique<CashMode>();
        ASSERT_TRUE(cash->Init());
        cash->sceneRoot = new Fm3::Node;
    }

    void TearDown() override
    {
        if (cash)
            cash->CloseHudElements();
        cash.reset();
        RaceHudFixture::TearDown();
    }

    // The dialogs of that name the GUI holds open.
    int OpenDialogs(const char* name) const
    {
        int count = 0;
        for (int i = 0; i < gui->GetStackQuantity(); ++i)
        {
            Fm3::GuiDialog* dialog = gui->GetDialog(i);
            if (dialog && dialog->GetName() == Fm3::String(name))
                ++count;
        }
        return count;
    }

    std::unique_ptr<CashMode> cash;
};

} // namespace CashHudTesting

using namespace CashHudTesting;

TEST_F(CashModeHudTest, TheOnlineTimeShowsWithTheRaceAndTheAnteWithEveryLayoutButTheMenu)
{
    cash->selectedAnteText = u"2.50";
    const struct
    {
        int layout;
        bool onlineTime;
        bool ante;
    } steps[] = {{1, true, true}, {4, false, true}, {0, false, false}, {2, true, true},
                 {3, true, true}, {4, false, true}, {5, true, true},   {0, false, false}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.layout);
        cash->CreateHudLayout(step.layout, false);
        gui->Update(0.0);
        EXPECT_EQ(cash->mpOnlineTimeHud != nullptr, step.onlineTime);
        EXPECT_EQ(cash->mpAnteHud != nullptr, step.ante);
        EXPECT_EQ(OpenDialogs("onlinetime"), step.onlineTime ? 1 : 0);
        EXPECT_EQ(OpenDialogs("cash_ante"), step.ante ? 1 : 0);
    }

    // A replay shows the ante but no online time: the run shown is not
    // being raced.
    cash->replaying = true;
    for (int layout : {1, 2, 3, 5})
    {
        SCOPED_TRACE(layout);
        cash->CreateHudLayout(layout, false);
        gui->Update(0.0);
        EXPECT_EQ(cash->mpOnlineTimeHud, nullptr);
        EXPECT_EQ(OpenDialogs("onlinetime"), 0);
        EXPECT_EQ(OpenDialogs("cash_ante"), 1);
    }
    cash->replaying = false;

    // The ante element shows the selected ante when it opens.
    cash->CreateHudLayout(4, false);
    gui->Update(0.0);
    EXPECT_EQ(Text(cash->mpAnteHud, "ante"), "2.50");

    // Closing the HUD closes the cash elements too.
    cash->CloseHudElements();
    gui->Update(0.0);
    EXPECT_EQ(cash->mpAnteHud, nullptr);
    EXPECT_EQ(OpenDialogs("cash_ante"), 0);
}

TEST_F(CashModeHudTest, AdvertisementsOfTheHudAreHidden)
{
    cash->CreateHudLayout(4, false);
    gui->Update(0.0);
    auto* line = dynamic_cast<Fm3::GuiDialog*>(cash->GetHudElement(RaceMode::HudPlayerName));
    ASSERT_NE(line, nullptr);
    for (const char* ad : {"ad_hud_time", "ad_hud_player"})
    {
        Fm3::GuiElement* element = line->FindElement(Fm3::String(ad), Fm3::GuiElement::ClassType());
        ASSERT_NE(element, nullptr) << ad;
        EXPECT_FALSE(element->IsVisible()) << ad;
    }

    // Only the named element; nothing without a panel or a name.
    auto* panel = dynamic_cast<Fm3::GuiDialog*>(cash->GetHudElement(RaceMode::HudPlayerName));
    Fm3::GuiElement* name = panel->FindElement(Fm3::String("name"), Fm3::GuiElement::ClassType());
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->IsVisible());
    cash->AttachHudAd(panel, Fm3::String());
    cash->AttachHudAd(nullptr, Fm3::String("name"));
    EXPECT_TRUE(name->IsVisible());
    cash->AttachHudAd(panel, Fm3::String("name"));
    EXPECT_FALSE(name->IsVisible());
}
