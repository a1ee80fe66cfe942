/*
 * Tests the sound options page through the running game. The fixture gives the active profile five
 * different volumes, enters the state and keeps its dialog. The tests then move sliders or press
 * buttons and check what arrives in the profile, in the sound system's master volume and in the
 * volume slide of the menu music channel. One table ties the slider names to the profile's getters
 * and setters, so the loops can cover the volumes by index.
 */
#include "game/app/menu/MenuTestSupport.h"

#include "engine/gui/widget/GuiSlider.h"
#include "engine/services/sound/Channel2d.h"
#include "game/app/menu/OptionsSoundMenuDialog.h"
#include "game/app/menu/StateMenuOptionsSound.h"

using namespace MenuTesting;

namespace MenuOptionsSoundTestParts
{

// The sliders with the profile's volumes of their names.
struct Volume
{
    const char* slider;
    float (*get)(Profile*);
    bool (*set)(Profile*, float);
};

// The order counts: a row's index is also the one given to the page's GetSlider, and row 0 is
// taken as the global volume.
const Volume Volumes[] = {
    {"global", &ProfileConfig::GetGlobalVolume, &ProfileConfig::SetGlobalVolume},
    {"avatar", &ProfileConfig::GetAvatarVolume, &ProfileConfig::SetAvatarVolume},
    {"effects", &ProfileConfig::GetEffectsVolume, &ProfileConfig::SetEffectsVolume},
    {"interface", &ProfileConfig::GetInterfaceVolume, &ProfileConfig::SetInterfaceVolume},
    {"music", &ProfileConfig::GetMusicVolume, &ProfileConfig::SetMusicVolume},
};

class MenuOptionsSound : public MenuFixture
{
protected:
    // The page entered with the profile's volumes 0.1, 0.2, ... 0.5 in
    // slider order, "mine" set, and the menu music made.
    void SetUp() override
    {
        StartGame();
        Profile* profile = ActiveProfile();
        // Five different values, so a slider tied to the wrong volume shows up: avatar, at index
        // 1, starts at 0.2.
        for (int i = 0; i < 5; ++i)
            Volumes[i].set(profile, 0.1f * static_cast<float>(i + 1));
        ProfileConfig::SetOwnMusic(profile, 1);
        start.game->StartMenuMusic();
        music = start.game->GetMenuMusic();
        // A fatal failure in SetUp keeps the test body from running, so the tests use music and
        // page without checking them again.
        ASSERT_NE(music, nullptr);
        ClearJournal();
        EnterState(StateMenuOptionsSound::ClassType());
        page = dynamic_cast<OptionsSoundMenuDialog*>(StateDialog());
        ASSERT_NE(page, nullptr);
    }

    Fm3::GuiSlider* Slider(const char* name)
    {
        return static_cast<Fm3::GuiSlider*>(Find(page, name, Fm3::GuiSlider::ClassType()));
    }
    // The slider moved to the value and notifying, as a drag does.
    void Move(const char* name, float value)
    {
        Fm3::GuiSlider* slider = Slider(name);
        // A fatal assertion leaves only Move; the calling test goes on to its own checks.
        ASSERT_NE(slider, nullptr);
        slider->SetValue(value, true);
        slider->SendCommand(slider);
    }

    Fm3::Channel2d* music = nullptr;
    OptionsSoundMenuDialog* page = nullptr;
};

} // namespace MenuOptionsSoundTestParts

using namespace MenuOptionsSoundTestParts;

TEST_F(MenuOptionsSound, TheSlidersShowTheProfilesVolumesAndGlobalHasTheFocus)
{
    EXPECT_EQ(Count("gui dialog optionssound modal 0 tag '' link 4"), 1);
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(Volumes[i].slider);
        ASSERT_NE(Slider(Volumes[i].slider), nullptr);
        EXPECT_EQ(page->GetSlider(i), Slider(Volumes[i].slider));
        EXPECT_NEAR(Slider(Volumes[i].slider)->GetValue(), 0.1f * static_cast<float>(i + 1), 1e-6f);
    }
    EXPECT_TRUE(Slider("global")->HasFocus());
    EXPECT_FALSE(Slider("music")->HasFocus());
}

TEST_F(MenuOptionsSound, EachSliderWritesItsVolumeAndGlobalSetsTheMasterVolume)
{
    // Sliders are moved in table order, so the rows after i must still hold their start values; at
    // i = 2 these are interface with 0.4 and music with 0.5.
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(Volumes[i].slider);
        // -1 is a marker no slider sets here: global must replace it with 0.65, the other four
        // must leave it.
        start.system.sound->volume = -1.0f;
        Move(Volumes[i].slider, 0.65f);
        EXPECT_NEAR(Volumes[i].get(ActiveProfile()), 0.65f, 1e-6f);
        EXPECT_EQ(start.system.sound->volume, i == 0 ? 0.65f : -1.0f);
        // The others keep theirs.
        for (int k = i + 1; k < 5; ++k)
            EXPECT_NEAR(Volumes[k].get(ActiveProfile()), 0.1f * static_cast<float>(k + 1), 1e-6f);
    }
    EXPECT_EQ(ActiveStateName(), "StateMenuOptionsSound");
}

TEST_F(MenuOptionsSound, AfterAMusicChangeTheMenuMusicPlaysAtHalfTheMusicVolumeAtOnce)
{
    // An empty slide first, so that pending tells whether a move has set one.
    music->volumeSlide = Fm3::Channel::VolumeSlide();
    Move("avatar", 0.3f);
    EXPECT_FALSE(music->volumeSlide.pending);

    Move("music", 0.6f);
    EXPECT_TRUE(music->volumeSlide.pending);
    EXPECT_NEAR(music->volumeSlide.to, 0.3, 1e-6);
    EXPECT_EQ(music->volumeSlide.seconds, 0.0);
    EXPECT_EQ(music->timeout, -1.0);
}

TEST_F(MenuOptionsSound, ResetSetsTheFiveVolumesToTheDefaultAndTheMasterAndMusicFollow)
{
    ASSERT_TRUE(Press(page, "reset"));
    Profile* profile = ActiveProfile();
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(Volumes[i].slider);
        EXPECT_NEAR(Volumes[i].get(profile), 0.8f, 1e-6f);
        EXPECT_NEAR(Slider(Volumes[i].slider)->GetValue(), 0.8f, 1e-6f);
    }
    // SetUp stored 1, so 0 shows that the reset covers this setting too.
    EXPECT_EQ(ProfileConfig::GetOwnMusic(profile), 0);
    EXPECT_NEAR(start.system.sound->volume, 0.8f, 1e-6f);
    // Half of the default music volume 0.8.
    EXPECT_NEAR(music->volumeSlide.to, 0.4, 1e-6);
    EXPECT_EQ(music->volumeSlide.seconds, 0.0);
}

TEST_F(MenuOptionsSound, BackReturnsToTheOptionsMenuAndTheVolumesStay)
{
    Move("effects", 0.9f);
    menu->optionsFlag = false;
    ASSERT_TRUE(Press(page, "back"));
    EXPECT_TRUE(menu->optionsFlag);
    EXPECT_EQ(ActiveStateName(), "StateMenuOptions");
    EXPECT_NEAR(ProfileConfig::GetEffectsVolume(ActiveProfile()), 0.9f, 1e-6f);
}
