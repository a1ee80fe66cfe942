/*
 * Checks the menu mode as a whole: the states it registers, how it starts, and what it plays,
 * opens, draws and loads while active. One test builds a bare mode; the others use the fixture,
 * where StartGame has to come before ActivateMenu, and LeaveMenu ends the activation. Results are
 * read from the mode's public fields, from the journal in which GUI calls leave their lines, or
 * from a renderer lent to the system for a few calls. An activation begins in the loading state,
 * so reaching the main menu takes further frames.
 */
#include "game/app/menu/MenuTestSupport.h"

#include "engine/platform/picture/LoadingScreen.h"
#include "engine/scene/RecordingRenderer.h"
#include "engine/scene/render/NullRenderer.h"
#include "engine/scene/texture/FileImageDefinition.h"
#include "engine/scene/texture/Texture.h"
#include "engine/scene/texture/TextureManager.h"
#include "engine/services/sound/Channel2d.h"
#include "game/app/menu/StateMenuLoading.h"
#include "game/app/menu/StateMenuLogin.h"
#include "game/app/menu/StateMenuMode.h"

#include <chrono>
#include <thread>

using namespace MenuTesting;

namespace MenuModeTestParts
{

// The menu's states and the base type each derives from directly.
struct StateCase
{
    const char* name;
    const char* base;
};

// The registry test expects exactly 21 entries and looks up each of these rows, so a state added
// to the mode needs a row here and a new count there. StateMenuMode has no row because it serves
// only as a base.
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
    // Built without the fixture or a started game, so the registry and the field values seen below
    // come from construction alone.
    MenuMode menu;
    auto& registry = menu.GetStack()->GetRegistry();
    EXPECT_EQ(registry.GetQuantity(), 21);
    for (const StateCase& state : MenuStates)
    {
        SCOPED_TRACE(state.name);
        Fm3::Pointer<Fm3::ModeState>* found = registry.Find(Fm3::String(state.name));
        // Find gives a pointer to the stored entry, or null for an unknown name. The fatal check
        // keeps the dereference below from running on null, and the trace names the state
        // concerned.
        ASSERT_NE(found, nullptr);
        const Fm3::Rtti* type = (*found)->GetType();
        EXPECT_STREQ(type->GetName(), state.name);
        ASSERT_NE(type->GetBase(), nullptr);
        EXPECT_STREQ(type->GetBase()->GetName(), state.base);
    }
    // Completes the chain for the rows above: a menu state derives from StateMenuMode, which
    // itself derives from the engine's mode state.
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

TEST_F(MenuModeActivation, EveryActivationRestartsAtTheLoadingStateWhichEndsInTheMainMenu)
{
    UseWholeEdition();
    StartGame();
    Fm3::LoadingScreen* background = start.game->GetLoadingScreen(Fm3::String());
    ASSERT_NE(background, nullptr);
    // Two rounds are needed to show a restart: the second begins after the menu has been used and
    // left, and must still pass through loading to the main menu.
    for (int activation = 1; activation <= 2; ++activation)
    {
        SCOPED_TRACE(activation);
        ActivateMenu();
        EXPECT_EQ(menu->activationCount, activation);
        EXPECT_EQ(ActiveStateName(), "StateMenuLoading");
        // The background shows its loading animation while the skier loads.
        EXPECT_FALSE(background->IsAnimationHidden());
        // Ends as soon as the state changes. The limit of 2000 frames keeps a load that does not
        // finish from hanging the test; the name check after the loop then fails. With a
        // millisecond's sleep per frame, the limit allows at least two seconds of real time.
        for (int frame = 0; frame < 2000 && ActiveStateName() == "StateMenuLoading"; ++frame)
        {
            menu->Update(0.02);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(ActiveStateName(), "StateMenuMain");
        EXPECT_TRUE(background->IsAnimationHidden());
        EXPECT_FALSE(start.Logged("could not load race mode scenes"));
        // Some road away from the main menu, then another mode.
        menu->raceType = MenuMode::RaceTournament;
        // Together with the race type this leaves the mode with values other than its initial
        // ones, so the second round shows that they do not divert the restart.
        menu->videoFlag = true;
        LeaveMenu();
        EXPECT_EQ(ActiveState(), nullptr);
    }
    EXPECT_TRUE(start.game->mpSkierScene);
}

TEST_F(MenuModeActivation, TheMenuMusicPlaysWhileTheModeIsActive)
{
    StartGame();
    EXPECT_EQ(start.game->GetMenuMusic(), nullptr);
    ActivateMenu();
    // The pointer is kept across leaving and returning, because the last part compares it with the
    // channel of the second activation: the same channel is asked to play again rather than
    // replaced.
    Fm3::Channel2d* music = start.game->GetMenuMusic();
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->request, Fm3::Channel::RequestPlay);
    LeaveMenu();
    EXPECT_EQ(music->request, Fm3::Channel::RequestStop);
    ActivateMenu();
    EXPECT_EQ(start.game->GetMenuMusic(), music);
    EXPECT_EQ(music->request, Fm3::Channel::RequestPlay);
}

class MenuModeBanners : public MenuFixture
{
protected:
    // The banner lines of the journal since the last look.
    std::vector<std::string> BannerLines()
    {
        // Reading also empties the journal, so each call returns only what happened since the one
        // before. A caller has to put all its expectations about a stretch of work into a single
        // comparison.
        std::vector<std::string> lines;
        for (const std::string& entry : start.journal)
        {
            // The lengths 8 and 10 are those of the two prefixes including the trailing space, and
            // must change with them. Other journal lines that mention a banner are left out.
            if (entry.find("ad_menuback_") != std::string::npos &&
                (entry.compare(0, 8, "gui hud ") == 0 || entry.compare(0, 10, "gui close ") == 0))
                lines.push_back(entry);
        }
        ClearJournal();
        return lines;
    }
};

TEST_F(MenuModeBanners, TheThreeBannersOpenOnceAndStayUntilTheModeIsLeft)
{
    StartGame();
    ActivateMenu();
    // Centred, and the skier banner at the left and bottom, none animated.
    EXPECT_EQ(BannerLines(), (std::vector<std::string>{"gui hud ad_menuback_top 0 1 1 0",
                                                       "gui hud ad_menuback_bottom 0 1 1 0",
                                                       "gui hud ad_menuback_skier 0 0 2 0"}));
    ASSERT_NE(menu->mpTopBanner, nullptr);
    ASSERT_NE(menu->mpBottomBanner, nullptr);
    ASSERT_NE(menu->mpSkierBanner, nullptr);
    EXPECT_STREQ(menu->mpTopBanner->GetName().GetText(), "ad_menuback_top");
    EXPECT_STREQ(menu->mpBottomBanner->GetName().GetText(), "ad_menuback_bottom");
    EXPECT_STREQ(menu->mpSkierBanner->GetName().GetText(), "ad_menuback_skier");
    Fm3::GuiHUD* skier = menu->mpSkierBanner;

    // Across states and a second activation of the running mode they stay.
    menu->SetState(&StateMenuLogin::ClassType());
    menu->SetState(&StateMenuLoading::ClassType());
    // Called on the mode directly while it is already running, unlike ActivateMenu after
    // LeaveMenu, to show that a repeated activation opens no second set of banners.
    menu->Activate();
    GuiFrame();
    EXPECT_EQ(BannerLines(), std::vector<std::string>{});

    // The options pages close the top and bottom ones; the options and the
    // main menu open them again; the skier banner stays throughout.
    menu->CloseTopBanners();
    EXPECT_EQ(menu->mpTopBanner, nullptr);
    EXPECT_EQ(menu->mpBottomBanner, nullptr);
    // The second call finds both pointers null already. The journal is read only after it, so the
    // two expected lines also prove that it closed nothing again.
    menu->CloseTopBanners();
    EXPECT_EQ(BannerLines(),
              (std::vector<std::string>{"gui close ad_menuback_top 0", "gui close ad_menuback_bottom 0"}));
    menu->OpenTopBanners();
    // The skier banner is still open here, so the call must do nothing: the journal shows no skier
    // line and the pointer stays the one taken before.
    menu->OpenSkierBanner();
    EXPECT_EQ(BannerLines(), (std::vector<std::string>{"gui hud ad_menuback_top 0 1 1 0",
                                                       "gui hud ad_menuback_bottom 0 1 1 0"}));
    EXPECT_EQ(menu->mpSkierBanner, skier);

    LeaveMenu();
    EXPECT_EQ(BannerLines(), (std::vector<std::string>{"gui close ad_menuback_top 0",
                                                       "gui close ad_menuback_bottom 0",
                                                       "gui close ad_menuback_skier 0"}));
    EXPECT_EQ(menu->mpTopBanner, nullptr);
    EXPECT_EQ(menu->mpBottomBanner, nullptr);
    EXPECT_EQ(menu->mpSkierBanner, nullptr);
    EXPECT_EQ(gui->GetOpenDialogQuantity(), 0);

    // The next activation opens all three again.
    ActivateMenu();
    // The journal was emptied by the look after leaving, so these three lines belong to the new
    // activation. Their wording was compared above, which leaves only the count to check.
    EXPECT_EQ(BannerLines().size(), 3u);
}

TEST_F(MenuModeActivation, TheMenuDrawsTheEditionsBackgroundAndThenTheGui)
{
    StartGame();
    ActivateMenu();
    Fm3::LoadingScreen* background = start.game->GetLoadingScreen(Fm3::String());
    ASSERT_NE(background, nullptr);
    Fm3::RecordingRenderer renderer;
    // The renderer is a local object that the system knows by a plain pointer. It is lent just for
    // the one Draw and taken back before the test can end.
    start.system.renderer = &renderer;
    menu->Draw();
    start.system.renderer = nullptr;

    std::vector<std::string> cameras;
    for (const std::string& call : renderer.calls)
    {
        // Ten characters is the length of the prefix. Only camera changes are kept, since their
        // order tells which part is drawn first.
        if (call.compare(0, 10, "SetCamera(") == 0)
            cameras.push_back(call);
    }
    char first[64];
    char second[64];
    // The expected text is formatted with the same pointer notation as the recorded call, so it
    // identifies the camera object itself. Comparing the whole list also rules out a third camera
    // change.
    std::snprintf(first, sizeof first, "SetCamera(%p)", static_cast<const void*>(background->GetCamera()));
    std::snprintf(second, sizeof second, "SetCamera(%p)", static_cast<const void*>(gui->GetCamera()));
    EXPECT_EQ(cameras, (std::vector<std::string>{first, second}));
}

TEST_F(MenuModeActivation, TheLoadingAppliesTheEditionsTextureRulesOfNoTrackAndNoWeather)
{
    std::string config = GameHarness::DemoAppConfigWithout({"texturereplacements"});
    // Inserting before the last closing tag makes the block a child of the root element. The
    // configuration's own replacement rules were removed, so just these three can take effect, and
    // the file is in place before StartGame.
    config.insert(config.rfind("</appconfig>"), R"(<texturereplacements>
  <replacementgroup edition="demo"><texture id="snow" imagefilename="snow_menu.dds"/></replacementgroup>
  <replacementgroup track="gen"><texture id="sky" imagefilename="sky_gen.dds"/></replacementgroup>
  <replacementgroup weather="3"><texture id="fence" imagefilename="fence_sunny.dds"/></replacementgroup>
</texturereplacements>)");
    start.fileIO->files["AppConfig.xml"] = config;
    StartGame();
    Fm3::NullRenderer renderer(new Fm3::TextureManager());
    start.system.renderer = &renderer;
    struct Case
    {
        const char* name;
        const char* expected;
    };
    // Only the snow rule can match: it asks for the edition alone. The sky rule wants a track and
    // the fence rule a weather, and the menu has neither, so those two keep their jpg names.
    const Case cases[] = {{"snow", "snow_menu.dds"}, {"sky", "sky.jpg"}, {"fence", "fence.jpg"}};
    std::vector<Fm3::Pointer<Fm3::Texture>> textures;
    std::vector<Fm3::FileImageDefinition*> definitions;
    for (const Case& c : cases)
    {
        auto* definition = new Fm3::FileImageDefinition(Fm3::String((std::string(c.name) + ".jpg").c_str()),
                                                        Fm3::String());
        definition->SetName(Fm3::String(c.name));
        definitions.push_back(definition);
        textures.emplace_back(new Fm3::Texture());
        textures.back()->SetImage(definition);
        // The textures have to be bound before Load2 runs, so that the texture manager knows them
        // when the replacements are applied by name.
        renderer.GetTextureManager()->Bind(textures.back().Get());
    }

    ActivateMenu();
    auto* loading = dynamic_cast<StateMenuLoading*>(ActiveState());
    ASSERT_NE(loading, nullptr);
    // Runs the loading step directly instead of waiting for frames to reach it, so the image names
    // can be checked straight afterwards.
    loading->Load2();
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        EXPECT_STREQ(definitions[i]->GetImageFile().GetText(), cases[i].expected);
    }
    // Undoes each Bind while the renderer and its texture manager still exist; after that the
    // system lets go of the local renderer.
    for (Fm3::Pointer<Fm3::Texture>& texture : textures)
        renderer.GetTextureManager()->Release(texture.Get());
    start.system.renderer = nullptr;
}
