#include "game/app/gui/GameGuiSystem.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/dialog/GuiFlipOutAnimator.h"
#include "engine/gui/dialog/GuiHUD.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/runtime/app/AdStatistics.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/render/NullRenderer.h"
#include "engine/scene/texture/FileImageDefinition.h"
#include "engine/scene/texture/Texture.h"
#include "engine/scene/texture/TextureManager.h"
#include "game/app/GameHarness.h"
#include "game/app/ads/GameAdStatistics.h"
#include "tools/demodata/gui/ScreenTestSupport.h"
#include "tools/demodata/track/GeneratedMeshes.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Fm3;

namespace GameGuiTesting
{

using Journal = std::vector<std::string>;

// The game's advertising statistics, noting the menu-ad calls of the GUI.
class RecordingAds : public GameAdStatistics
{
public:
    static inline Journal* journal = nullptr;
    static AdStatistics* Create() { return new RecordingAds; }

    void StartMenuAd(int adId, int group, double applicationTime) override
    {
        Note("start", adId, group, applicationTime);
        GameAdStatistics::StartMenuAd(adId, group, applicationTime);
    }
    void EndMenuAd(int adId, int group, double applicationTime) override
    {
        Note("end", adId, group, applicationTime);
        GameAdStatistics::EndMenuAd(adId, group, applicationTime);
    }
    void AddMenuAdTime(int adId, int group, double frameTime) override
    {
        Note("time", adId, group, frameTime);
        GameAdStatistics::AddMenuAdTime(adId, group, frameTime);
    }

private:
    static void Note(const char* what, int adId, int group, double value)
    {
        char line[96];
        std::snprintf(line, sizeof line, "%s %d %d %g", what, adId, group, value);
        if (journal)
            journal->push_back(line);
    }
};

// The game with its clock and its developer and wire-frame flags in the
// test's hands.
class ClockGame : public Game
{
public:
    using Fm3::Application::developer;
    using Fm3::Application::guiWireframe;
    using Fm3::Application::time;
};

// The GUI with its model roots open to the test.
class TestGui : public GameGuiSystem
{
public:
    using GameGuiSystem::GameGuiSystem;
    using GuiSystem::modelRoots;
};

// The GUI ads of the configuration: element id, ad id.
const char* const AdGui = R"(<adgui><ad elementid="banner" adid="7"/><ad elementid="poster" adid="8"/>
  <ad elementid="chained" adid="11"/><ad elementid="plainad" adid="12"/><ad elementid="lost" adid="13"/>
  <ad elementid="textback" adid="14"/></adgui>)";

// A dialog of that id per picture, each showing just the picture; the
// debug HUD and one of the game's dialog kinds.
std::string Layouts()
{
    std::string text = "<gui>";
    for (const char* picture : {"banner", "poster", "chained", "plainad", "noid", "lost", "textback", "sign"})
        text += std::string("<dialog id=\"d_") + picture + "\"><img src=\"" + picture + "\"/></dialog>";
    text += R"(<dialog id="both"><img src="banner"/><img src="poster"/></dialog>
<hud id="gui_debug" width="0.5"><tr><td><p id="out"/></td></tr></hud>
<dialog id="later"><img id="pic" src="textback"/></dialog>
<messagebox id="box" width="0.5"/></gui>)";
    return text;
}

// A running game (pre-started, its advertising statistics recording) and
// its GUI over the edition's models and the layouts above, with the ad
// pictures replaced: "banner" and "poster" by "textback" in the groups 2
// and 3, "chained" by "banner" in group 9 (the chain's last record counts),
// "plainad" by "textback" without a group, "noid" by "textback" in group 4
// (no GUI ad), "lost" by a model that does not exist.
class GameGuiFixture : public ::testing::Test
{
protected:
    GameGuiFixture() : start(std::make_unique<ClockGame>())
    {
        saved = AdStatistics::GetCreator();
        RecordingAds::journal = &journal;
        AdStatistics::RegisterCreator(&RecordingAds::Create);
    }
    ~GameGuiFixture() override
    {
        if (gui)
        {
            gui->CloseAllDialogs();
            gui->Update(0.0);
        }
        gui.reset();
        start.system.renderer = nullptr;
        start.EndGame();
        AdStatistics::RegisterCreator(saved);
        RecordingAds::journal = nullptr;
    }

    // Starts the game with more sections in its configuration, then the GUI.
    void Start(const std::string& sections = std::string())
    {
        std::string config = GameHarness::DemoAppConfigWithout({"adgui", "texturereplacements", "uvreplacements"});
        config.insert(config.rfind("</appconfig>"), AdGui + sections);
        start.fileIO->files["AppConfig.xml"] = config;
        ASSERT_TRUE(start.PreStart()) << start.Log();
        start.system.renderer = &renderer;
        EditionTesting::InstallFactories();
        files = new ScreenTesting::FolderFiles(ScreenTesting::EditionFolder());
        layouts.Parse(Layouts().c_str());
        ASSERT_FALSE(layouts.Error()) << layouts.ErrorDesc();
        gui = std::make_unique<TestGui>(files.Get());
        ASSERT_TRUE(gui->Initialize(layouts.RootElement()->FirstChildElement(), Game().GetAppConfig()));
        Replace("banner", "textback", 2);
        Replace("poster", "textback", 3);
        Replace("chained", "banner", 9);
        Replace("plainad", "textback", -1);
        Replace("noid", "textback", 4);
        Replace("lost", "nosuchpicture", 5);
        journal.clear();
    }

    void Replace(const char* id, const char* to, int adGroup)
    {
        GuiElementReplacement replacement;
        replacement.id = String(id);
        replacement.to = String(to);
        replacement.adGroup = adGroup;
        gui->AddElementReplacement(replacement);
    }

    ClockGame& Game() { return static_cast<ClockGame&>(*start.game); }
    GameAdStatistics* Ads() { return dynamic_cast<GameAdStatistics*>(Game().GetAdStatistics()); }

    GuiDialog* Open(const char* name)
    {
        GuiDialog* dialog = gui->CreateDialog(String(name), false, String(), 0);
        EXPECT_NE(dialog, nullptr) << name;
        return dialog;
    }

    // The ad placements of the dialog as "adId,group,element".
    static std::vector<std::string> Placements(GuiDialog* dialog)
    {
        std::vector<std::string> found;
        const Array<GuiDialogEntry>& placements = dialog->GetAdPlacements();
        for (int i = 0; i < placements.GetQuantity(); ++i)
            found.push_back(std::to_string(placements[i].adId) + "," + std::to_string(placements[i].adGroup) +
                            "," + placements[i].elementName.GetText());
        return found;
    }

    // The frame: the clock runs on, then the GUI's update.
    void Frame(double seconds)
    {
        Game().time += seconds;
        gui->Update(seconds);
    }

    // Insert (or another key) released on the keyboard, or on the mouse.
    bool Key(int keyId, int state = 0, int device = 0)
    {
        KeyEvent event(device, keyId, u'\0', state, MouseEvent(0.0f, 0.0f));
        return gui->HandleEvent(&event);
    }

    std::string HudText()
    {
        GuiHUD* hud = gui->GetDebugHud();
        GuiElement* out = hud ? hud->FindElement(String("out"), GuiText::ClassType()) : nullptr;
        return out ? SystemDoubles::Narrow(static_cast<GuiText*>(out)->GetText()) : std::string("(no hud)");
    }

    Journal journal;
    GameHarness::GameStart start;
    NullRenderer renderer{new TextureManager()};
    Pointer<FileIO> files;
    TiXmlDocument layouts;
    std::unique_ptr<TestGui> gui;

private:
    AdStatistics::Creator saved = nullptr;
};

} // namespace GameGuiTesting

using namespace GameGuiTesting;

TEST_F(GameGuiFixture, PicturesReplacedInAnAdGroupBecomePlacementsOfTheDialogBeingMade)
{
    Start();
    struct Case
    {
        const char* dialog;
        std::vector<std::string> placements;
    };
    const Case cases[] = {
        {"d_banner", {"7,2,banner"}},
        // The group of the chain's last record, the ad of the id as written.
        {"d_chained", {"11,2,chained"}},
        {"d_plainad", {}},
        {"d_noid", {}},
        {"d_lost", {}},
        {"d_textback", {}},
        {"both", {"7,2,banner", "8,3,poster"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dialog);
        journal.clear();
        GuiDialog* dialog = Open(c.dialog);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Placements(dialog), c.placements);
        // Made is shown: each placement starts at once.
        Journal started;
        for (const std::string& placement : c.placements)
        {
            const std::size_t comma = placement.find(',', placement.find(',') + 1);
            std::string line = "start " + placement.substr(0, comma) + " 0";
            line[line.find(',')] = ' ';
            started.push_back(line);
        }
        EXPECT_EQ(journal, started);
        gui->CloseDialog(dialog, 0);
    }

    // Without a dialog being made a picture records nothing anywhere.
    gui->Update(0.0);
    ASSERT_EQ(gui->GetLoadingDialog(), nullptr);
    EXPECT_NE(gui->GetElementNode(String("banner")), nullptr);
}

TEST_F(GameGuiFixture, PlacementsAreReportedAsTheyAppearDisappearAndStayVisible)
{
    Start();
    Game().time = 2.0;
    GuiDialog* one = Open("d_banner");
    GuiDialog* both = Open("both");
    EXPECT_EQ(journal, (Journal{"start 7 2 2", "start 7 2 2", "start 8 3 2"}));

    // The ad two dialogs show is counted once per frame, in stack order.
    journal.clear();
    Frame(0.5);
    EXPECT_EQ(journal, (Journal{"time 7 2 0.5", "time 8 3 0.5"}));
    const GameAdStatistics::MenuAdRecord* banner = Ads()->FindMenuAd(7);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->impressions, 2);
    EXPECT_DOUBLE_EQ(banner->totalTime, 0.5);

    // Hidden: it ends once, and closing it later reports nothing more.
    journal.clear();
    EXPECT_TRUE(gui->HideDialog(both));
    EXPECT_FALSE(gui->HideDialog(both));
    Frame(0.25);
    EXPECT_EQ(journal, (Journal{"end 7 2 2.5", "end 8 3 2.5", "time 7 2 0.25"}));
    journal.clear();
    EXPECT_TRUE(gui->ShowDialog(both));
    EXPECT_FALSE(gui->ShowDialog(both));
    EXPECT_EQ(journal, (Journal{"start 7 2 2.75", "start 8 3 2.75"}));
    journal.clear();
    gui->HideDialog(both);
    gui->CloseDialog(both, 0);
    EXPECT_EQ(journal, (Journal{"end 7 2 2.75", "end 8 3 2.75"}));

    // Closing with no dialog named takes the top-most one not closing; a
    // closing one reports nothing again.
    journal.clear();
    EXPECT_TRUE(gui->CloseDialog(nullptr, 0));
    EXPECT_TRUE(one->IsClosing());
    EXPECT_FALSE(gui->CloseDialog(one, 0));
    EXPECT_FALSE(gui->CloseDialog(nullptr, 0));
    EXPECT_EQ(journal, (Journal{"end 7 2 2.75"}));
    Frame(0.25);
    EXPECT_EQ(gui->GetStackQuantity(), 0);
    EXPECT_EQ(Ads()->FindMenuAd(7)->shownCount, 0);
    EXPECT_EQ(Ads()->FindMenuAd(8)->shownCount, 0);

    // A dialog closed before it was linked ends what it started.
    journal.clear();
    GuiDialog* queued = Open("d_banner");
    gui->CloseDialog(queued, 0);
    EXPECT_EQ(journal, (Journal{"start 7 2 3", "end 7 2 3"}));
}

TEST_F(GameGuiFixture, APictureSetLaterStartsItsPlacementSoThatItsEndIsBalanced)
{
    Start();
    Game().time = 4.0;
    GuiDialog* shown = Open("d_banner");
    GuiDialog* later = Open("later");
    gui->Update(0.0);
    EXPECT_TRUE(Placements(later).empty());
    journal.clear();
    later->SetElementImage(String("pic"), String("banner"));
    EXPECT_EQ(Placements(later), (std::vector<std::string>{"7,2,banner"}));
    EXPECT_EQ(journal, (Journal{"start 7 2 4"}));
    gui->CloseDialog(later, 0);
    EXPECT_EQ(Ads()->FindMenuAd(7)->shownCount, 1);
    // The other dialog's showing still counts.
    Frame(0.5);
    EXPECT_DOUBLE_EQ(Ads()->FindMenuAd(7)->totalTime, 0.5);

    // Set on a hidden dialog: started when it is shown again.
    later = Open("later");
    gui->Update(0.0);
    gui->HideDialog(later);
    journal.clear();
    later->SetElementImage(String("pic"), String("banner"));
    EXPECT_TRUE(journal.empty());
    gui->ShowDialog(later);
    EXPECT_EQ(journal, (Journal{"start 7 2 4.5"}));
    gui->CloseDialog(shown, 0);
    gui->CloseDialog(later, 0);
    EXPECT_EQ(Ads()->FindMenuAd(7)->shownCount, 0);
    EXPECT_FALSE(start.Logged("GuiAdEnd Refcount <0")) << start.Log();
}

TEST_F(GameGuiFixture, CloseAnimationMinusOneFlipsOutAndWireframesFollowTheFlag)
{
    Start();
    Game().guiWireframe = true;
    GuiDialog* framed = Open("d_textback");
    Game().guiWireframe = false;
    GuiDialog* plain = Open("d_banner");
    ASSERT_NE(framed->GetFrame(), nullptr);
    EXPECT_FALSE(framed->GetFrame()->forceCull);
    ASSERT_NE(plain->GetFrame(), nullptr);
    EXPECT_TRUE(plain->GetFrame()->forceCull);
    gui->Update(0.0);

    ASSERT_TRUE(gui->CloseDialog(framed, -1));
    ASSERT_NE(framed->GetAnimator(), nullptr);
    EXPECT_TRUE(framed->GetAnimator()->IsKindOf(GuiFlipOutAnimator::ClassType()));
    ASSERT_TRUE(gui->CloseDialog(plain, 0));
    EXPECT_EQ(plain->GetAnimator(), nullptr);
}

TEST_F(GameGuiFixture, InsertTogglesTheDebugHudInDeveloperModeOnly)
{
    Start();
    GuiDialog* modal = gui->CreateDialog(String("d_textback"), true, String(), 0);
    ASSERT_NE(modal, nullptr);
    gui->Update(0.0);

    // Outside developer mode Insert is a key like any: the modal dialog
    // swallows it.
    Game().developer = false;
    EXPECT_TRUE(Key(GameGuiSystem::DebugHudKey));
    EXPECT_EQ(gui->GetDebugHud(), nullptr);

    // Pressed, from the mouse or another key: no HUD; released: the HUD at
    // the top left, and the event still reaches the dialogs.
    Game().developer = true;
    EXPECT_TRUE(Key(GameGuiSystem::DebugHudKey, 1));
    EXPECT_TRUE(Key(GameGuiSystem::DebugHudKey, 0, 1));
    EXPECT_TRUE(Key(GameGuiSystem::DebugHudKey - 1));
    EXPECT_EQ(gui->GetDebugHud(), nullptr);
    EXPECT_TRUE(Key(GameGuiSystem::DebugHudKey));
    GuiHUD* hud = gui->GetDebugHud();
    ASSERT_NE(hud, nullptr);
    EXPECT_STREQ(hud->GetName().GetText(), "gui_debug");
    EXPECT_FLOAT_EQ(hud->GetX(), 0.0f);
    EXPECT_FLOAT_EQ(hud->GetY(), 0.0f);
    gui->Update(0.0);
    EXPECT_EQ(gui->GetStackQuantity(), 2);

    // A second Insert closes it without animation.
    Key(GameGuiSystem::DebugHudKey);
    EXPECT_EQ(gui->GetDebugHud(), nullptr);
    EXPECT_TRUE(hud->IsClosing());
    EXPECT_FALSE(hud->HasAnimator());
    gui->Update(0.0);
    EXPECT_EQ(gui->GetStackQuantity(), 1);

    // Closing all dialogs forgets it: the next Insert opens a new one.
    Key(GameGuiSystem::DebugHudKey);
    ASSERT_NE(gui->GetDebugHud(), nullptr);
    gui->Update(0.0);
    gui->CloseAllDialogs();
    EXPECT_EQ(gui->GetDebugHud(), nullptr);
    gui->Update(0.0);
    EXPECT_EQ(gui->GetStackQuantity(), 0);
    Key(GameGuiSystem::DebugHudKey);
    EXPECT_NE(gui->GetDebugHud(), nullptr);
    gui->Update(0.0);

    // Opened in the frame of the closing, before it was linked: it goes too.
    gui->CloseAllDialogs();
    gui->Update(0.0);
    Key(GameGuiSystem::DebugHudKey);
    gui->CloseAllDialogs();
    gui->Update(0.0);
    EXPECT_EQ(gui->GetStackQuantity(), 0);
    Key(GameGuiSystem::DebugHudKey);
    EXPECT_NE(gui->GetDebugHud(), nullptr);
    gui->Update(0.0);

    // Closed by anyone else, it is forgotten as well: the next Insert opens
    // one and touches nothing that is gone.
    EXPECT_TRUE(gui->CloseDialog(nullptr, 0));
    EXPECT_EQ(gui->GetDebugHud(), nullptr);
    gui->Update(0.0);
    Key(GameGuiSystem::DebugHudKey);
    EXPECT_NE(gui->GetDebugHud(), nullptr);
}

TEST_F(GameGuiFixture, TheDebugHudListsEachVisiblePlacementOnce)
{
    Start();
    Game().developer = true;
    Game().time = 1.0;
    Open("d_banner");
    GuiDialog* both = Open("both");
    GuiDialog* hidden = Open("d_chained");
    Key(GameGuiSystem::DebugHudKey);
    // A placement the statistics never heard of shows its own numbers; a
    // line longer than the HUD's is cut.
    both->AddAdPlacement(21, 6, String("unreported"));
    const std::string longName(120, 'x');
    both->AddAdPlacement(22, 6, String(longName.c_str()));
    Frame(2.75);
    gui->HideDialog(hidden);
    Frame(0.5);

    const std::string expected = "banner 7,2 2 3<br/>poster 8,3 1 3<br/>unreported 21,6<br/>" +
                                 std::string(GameGuiSystem::DebugLineLength, 'x');
    EXPECT_EQ(HudText(), expected);
}

TEST_F(GameGuiFixture, TheGamesDialogKindsAndFlagsAreThere)
{
    Start();
    GuiDialog* box = gui->CreateDialog(String("box"), true, String("messagebox"), 0);
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->GetName().GetText(), "box");
    // "gui", "hud" and "flags".
    EXPECT_EQ(gui->GetModelRootQuantity(), 3);
    EXPECT_STREQ(gui->GetModelRoot(2)->GetName().GetText(), "flags");
}

TEST(GameGuiSystem, ParseColorKnowsTheGamesNamesBeforeTheBaseOnes)
{
    GameGuiSystem gui(nullptr);
    struct Case
    {
        const char* name;
        float r, g, b, a;
    };
    const Case cases[] = {
        {"text", 1.0f, 1.0f, 1.0f, 1.0f},
        {"hover", 1.0f, 1.0f, 1.0f, 1.0f},
        {"shadow", 0.0f, 0.31f, 0.49f, 1.0f},
        {"link", 0.0f, 0.31f, 0.49f, 1.0f},
        {"black", 0.0f, 0.0f, 0.0f, 1.0f},
        {"white", 1.0f, 1.0f, 1.0f, 1.0f},
        {"blue", 40 / 255.0f, 80 / 255.0f, 240 / 255.0f, 1.0f},
        {"player", 40 / 255.0f, 80 / 255.0f, 240 / 255.0f, 1.0f},
        {"cyan", 0.333f, 0.765f, 1.0f, 1.0f},
        {"ghost", 0.333f, 0.765f, 1.0f, 1.0f},
        {"green", 85 / 255.0f, 1.0f, 90 / 255.0f, 1.0f},
        {"red", 1.0f, 0.0f, 0.0f, 1.0f},
        // The base's names and colours.
        {"gray", 0.5f, 0.5f, 0.5f, 1.0f},
        {"804020", 0.502f, 0.251f, 0.125f, 1.0f},
        {"Ghost", 1.0f, 1.0f, 1.0f, 1.0f},
        {"nocolour", 1.0f, 1.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ColorRGBA colour = gui.ParseColor(String(c.name));
        EXPECT_NEAR(colour.r, c.r, 0.001f);
        EXPECT_NEAR(colour.g, c.g, 0.001f);
        EXPECT_NEAR(colour.b, c.b, 0.001f);
        EXPECT_NEAR(colour.a, c.a, 0.001f);
    }
}

namespace GameGuiTesting
{

// A picture "sign" whose mesh "sign_mesh" is drawn with the texture
// "SignTex" of the file "gui/sign.png" through the coordinate set "day",
// with a second set "night".
Pointer<Node> SignPicture(FileImageDefinition*& definition)
{
    Pointer<TriMesh> mesh = DemoData::MakeMesh(
        "sign_mesh", {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0.5f, 0), Vector3f(1, 0.5f, 0)},
        {0, 2, 1, 2, 3, 1});
    definition = new FileImageDefinition(String("gui/sign.png"), String());
    definition->SetName(String("SignTex"));
    Pointer<Texture> texture(new Texture(definition));
    auto* day = new Vector2fArray(4);
    day->SetName(String("day"));
    auto* night = new Vector2fArray(4);
    night->SetName(String("night"));
    Pointer<TextureEffect> effect(new TextureEffect(texture, day));
    effect->AppendTextureCoordinates(night);
    mesh->AttachEffect(effect);
    mesh->SetActiveEffect(effect);
    Pointer<Node> node(new Node(1, 1));
    node->SetName(String("sign"));
    node->AttachChild(mesh);
    return node;
}

} // namespace GameGuiTesting

TEST_F(GameGuiFixture, TheEditionsTextureAndUvRulesWithoutTrackAndWeatherApplyBeforeLinking)
{
    Start(R"(<texturereplacements>
  <replacementgroup edition="demo"><texture id="signtex" imagefilename="gui/sign_demo.png"/></replacementgroup>
  <replacementgroup edition="demo" weather="1"><texture id="signtex" imagefilename="gui/wet.png"/></replacementgroup>
  <replacementgroup edition="demo" track="gen"><texture id="signtex" imagefilename="gui/gen.png"/></replacementgroup>
  <replacementgroup edition="other"><texture id="signtex" imagefilename="gui/other.png"/></replacementgroup>
</texturereplacements>
<uvreplacements><replacementgroup edition="demo"><mesh id="sign_mesh" from="night" to="day"/></replacementgroup>
</uvreplacements>)");
    FileImageDefinition* model = nullptr;
    gui->modelRoots.Append(SignPicture(model));

    // The picture's definition and coordinate sets as the dialog shows them
    // (its own copy of the model).
    auto shown = [](GuiDialog* dialog, FileImageDefinition*& definition) -> Effect*
    {
        Array<Object*> meshes;
        dialog->GetNode()->CollectObjectsNamed(String("sign_mesh"), meshes);
        EXPECT_EQ(meshes.GetQuantity(), 1);
        Effect* effect = meshes.GetQuantity() == 1 ? static_cast<TriMesh*>(meshes[0])->GetEffect(0) : nullptr;
        Texture* texture = effect && effect->GetTextureCount() > 0 ? effect->GetTexture(0) : nullptr;
        definition = texture ? dynamic_cast<FileImageDefinition*>(texture->GetImage().Get()) : nullptr;
        return effect;
    };

    // Closed before it was linked: nothing is applied.
    GuiDialog* gone = Open("d_sign");
    ASSERT_NE(gone, nullptr);
    FileImageDefinition* definition = nullptr;
    Effect* effect = shown(gone, definition);
    ASSERT_NE(effect, nullptr);
    ASSERT_NE(definition, nullptr);
    // Kept beyond the dialog, which goes at the update.
    const Pointer<FileImageDefinition> goneDefinition(definition);
    const Pointer<Effect> goneEffect(effect);
    gui->CloseDialog(gone, 0);
    gui->Update(0.0);
    EXPECT_EQ(gui->GetStackQuantity(), 0);
    EXPECT_STREQ(goneDefinition->GetImageFile().GetText(), "gui/sign.png");
    EXPECT_STREQ(goneEffect->GetTextureCoordinates(0)->GetName().GetText(), "day");

    GuiDialog* dialog = Open("d_sign");
    ASSERT_NE(dialog, nullptr);
    effect = shown(dialog, definition);
    ASSERT_NE(effect, nullptr);
    ASSERT_NE(definition, nullptr);
    EXPECT_STREQ(definition->GetImageFile().GetText(), "gui/sign.png");
    EXPECT_STREQ(effect->GetTextureCoordinates(0)->GetName().GetText(), "day");
    gui->Update(0.0);
    ASSERT_EQ(gui->GetStackQuantity(), 1);
    // Only the rule of the edition without track and weather.
    EXPECT_STREQ(definition->GetImageFile().GetText(), "gui/sign_demo.png");
    EXPECT_STREQ(effect->GetTextureCoordinates(0)->GetName().GetText(), "night");
    EXPECT_STREQ(model->GetImageFile().GetText(), "gui/sign.png");
}
