#include "tools/demodata/gui/pictures/GuiPictures.h"

#include "engine/gui/system/GuiSceneBox.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiCheckBox.h"
#include "engine/gui/widget/GuiModel.h"
#include "engine/runtime/app/ParameterList.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/camera/Camera.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/texture/FileImageDefinition.h"
#include "engine/scene/texture/Texture.h"
#include "engine/services/image/ImageLoader.h"
#include "game/settings/config/AppConfig.h"
#include "tests/tools/demodata/gui/ScreenTestSupport.h"
#include "tools/demodata/gui/pictures/GuiPictureNames.h"
#include "tools/demodata/gui/pictures/LayoutPictures.h"
#include "tools/demodata/gui/pictures/ModelViewScenes.h"
#include "tools/demodata/set/DemoDataSet.h"
#include "tools/demodata/set/EditionFiles.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

using namespace Fm3;
using DemoData::GuiPicture;
using DemoData::GuiPictureNames;

// The image a file holds, decoded as the texture manager's loader decodes
// it; null when it does not load.
Pointer<Image> Decode(FileIO* files, const std::string& file)
{
    Pointer<ImageLoader> loader(
        new ImageLoader(files, new FileImageDefinition(String(file.c_str()), String()), 0, 4096, false));
    loader->Load();
    return loader->GetImage();
}

class GuiPicturesTest : public ScreenTesting::ScreenFixture
{
protected:
    // Creates the dialog of a layout written here, over the edition's GUI
    // models; the lines logged meanwhile are kept in fresh.
    GuiDialog* Make(const std::string& layout)
    {
        const std::size_t before = log.lines.size();
        probe = std::make_unique<TiXmlDocument>();
        probe->Parse(layout.c_str());
        EXPECT_FALSE(probe->Error()) << layout;
        gui->SetXmlRoot(probe->FirstChildElement());
        GuiDialog* dialog = gui->CreateDialog(String("probe"), false, String("dialog"), 0);
        fresh.assign(log.lines.begin() + static_cast<long>(before), log.lines.end());
        return dialog;
    }

    // Checks one name: a node whose first child is a mesh one unit wide,
    // drawn with a texture effect whose texture's file loads.
    void ExpectPicture(const std::string& name)
    {
        SCOPED_TRACE(name);
        Pointer<Spatial> found = gui->GetElementNode(String(name.c_str()));
        ASSERT_NE(found, nullptr);
        ASSERT_TRUE(found->IsKindOf(Node::ClassType()));
        auto* node = static_cast<Node*>(found.Get());
        ASSERT_GT(node->GetQuantity(), 0);
        Spatial* first = node->GetChild(0);
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(first->IsKindOf(TriMesh::ClassType()));
        Vector3f low, high;
        ASSERT_TRUE(ComputeSceneBox(first, low, high));
        EXPECT_FLOAT_EQ(low.x, 0.0f);
        EXPECT_FLOAT_EQ(high.x, 1.0f);
        EXPECT_GT(high.y - low.y, 0.0f);
        ASSERT_GT(first->GetEffectCount(), 0);
        Effect* effect = first->GetEffect(0);
        ASSERT_TRUE(effect->IsKindOf(TextureEffect::ClassType()));
        ASSERT_EQ(effect->GetTextureCount(), 1);
        ASSERT_EQ(effect->GetTextureCoordinateCount(), 1);
        Pointer<SceneObject> image = effect->GetTexture(0)->GetImage();
        ASSERT_NE(image, nullptr);
        ASSERT_TRUE(image->IsKindOf(FileImageDefinition::ClassType()));
        const std::string file = static_cast<FileImageDefinition*>(image.Get())->GetImageFile().GetText();
        // Each texture file decoded once.
        auto known = loaded.find(file);
        if (known == loaded.end())
            known = loaded.emplace(file, Decode(files, file) != nullptr).first;
        EXPECT_TRUE(known->second) << file;
        // The picture's rectangle lies inside its texture.
        const Vector2f* uv = effect->GetTextureCoordinates(0)->GetData();
        for (int i = 0; i < effect->GetTextureCoordinates(0)->GetQuantity(); ++i)
        {
            EXPECT_GE(uv[i].x, 0.0f);
            EXPECT_LE(uv[i].x, 1.0f);
            EXPECT_GE(uv[i].y, 0.0f);
            EXPECT_LE(uv[i].y, 1.0f);
        }
    }

    std::unique_ptr<TiXmlDocument> probe;
    std::vector<std::string> fresh;
    std::map<std::string, bool> loaded;
};

// Every name the game sets at run time and every name the layouts use is a
// picture of the GUI models, and the three model files load without a
// complaint.
TEST_F(GuiPicturesTest, EveryFixedAndLayoutNameIsATexturedPictureOfUnitWidth)
{
    Start("en", true);
    for (const std::string& line : log.lines)
        EXPECT_EQ(line.find("Could not load any elements"), std::string::npos) << line;
    std::set<std::string> names;
    for (const GuiPicture& picture : GuiPictureNames::Fixed())
        names.insert(picture.name);
    for (const GuiPicture& picture : GuiPictureNames::Flags())
        names.insert(picture.name);
    for (const GuiPicture& picture : GuiPictureNames::Replacements())
        names.insert(picture.name);
    const DemoData::LayoutPictures layouts = DemoData::LayoutPictures::Of(DemoData::EditionScreens::Files());
    EXPECT_TRUE(layouts.problems.empty());
    names.insert(layouts.pictures.begin(), layouts.pictures.end());
    // The names the Parts give, spelled out once more.
    for (const char* name : {"radar_player", "radar_ghost", "weather_sunny_dwn", "weather_snowy_dwn",
                             "weather_icy_dwn", "map_gen", "map_valley", "map_ridge", "ad_menu_exit0_n",
                             "ad_menu_exit1_dwnmo", DemoData::EditionFiles::FlagSource})
        EXPECT_EQ(names.count(name), 1u) << name;
    for (const std::string& name : names)
        ExpectPicture(name);
}

// Each widget finds its default pictures in every state without a warning:
// the button's four states, the input field's, the slider's handle, the
// link's background and the check box's mark.
TEST_F(GuiPicturesTest, TheWidgetsFindTheirDefaultPicturesInEveryState)
{
    Start("en", true);
    GuiDialog* dialog =
        Make(R"(<dialog id="probe" width="0.6">)"
             R"(<tr><td><button id="b" src="simpleButton"/></td></tr>)"
             R"(<tr><td><input id="i" width="0.4"/></td></tr>)"
             R"(<tr><td><slider id="s"/></td></tr>)"
             R"(<tr><td><a id="l" width="0.3"/></td></tr>)"
             R"(<tr><td><checkbox id="c" img="check" width="0.05" height="0.05"/></td></tr>)"
             R"(<tr><td><img src="textback" stretch="height"/><gauge id="g" src="gauge"/></td></tr>)"
             R"(</dialog>)");
    ASSERT_NE(dialog, nullptr);
    for (const std::string& line : fresh)
    {
        for (const char* complaint : {"not found", "has no children", "has no effect", "bad attributes"})
            EXPECT_EQ(line.find(complaint), std::string::npos) << line;
    }
    auto* button = static_cast<GuiButton*>(dialog->FindElement(String("b"), GuiButton::ClassType()));
    ASSERT_NE(button, nullptr);
    for (int state = 0; state < 4; ++state)
        EXPECT_NE(button->GetStateNode(state), nullptr) << state;
    // The bar is wider than high: a button without a height gets one.
    EXPECT_GT(button->GetWidth(), button->GetHeight());
}

// Every scene the model views load (the layouts' and those offered for the
// views the game fills) loads, with the camera the view looks through.
TEST_F(GuiPicturesTest, EveryModelViewLoadsItsSceneAndCamera)
{
    Start("en", true);
    const std::vector<DemoData::ModelView> views = DemoData::ModelViewScenes::All();
    for (const char* src : {"gui/ski", "gui/radar", "skier/skier"})
    {
        EXPECT_TRUE(std::any_of(views.begin(), views.end(),
                                [&](const DemoData::ModelView& view) { return view.src == src; }))
            << src;
    }
    for (const DemoData::ModelView& view : views)
    {
        SCOPED_TRACE(view.src + " " + view.camera);
        GuiDialog* dialog = Make(R"(<dialog id="probe"><model id="m" width="0.5" height="0.4" src=")" +
                                 view.src + R"(" camera=")" + view.camera + R"("/></dialog>)");
        ASSERT_NE(dialog, nullptr);
        auto* model = static_cast<GuiModel*>(dialog->FindElement(String("m"), GuiModel::ClassType()));
        ASSERT_NE(model, nullptr);
        EXPECT_NE(model->GetModel(), nullptr);
        if (!view.camera.empty())
        {
            EXPECT_NE(model->GetCamera(), nullptr);
        }
        for (const std::string& line : fresh)
            EXPECT_EQ(line.find("loading failed"), std::string::npos) << line;
        gui->CloseAllDialogs();
        gui->Update(0.0);
    }
}

// The benchmark's picture and the splash pictures that the edition's
// "splash1", "splash2" rules name decode at their full-screen size; the
// rules end after the second.
TEST_F(GuiPicturesTest, BenchmarkAndSplashPicturesDecodeAtTheirSize)
{
    Start("en", true);
    Pointer<Image> benchmark = Decode(files, DemoData::GuiPictures::Benchmark);
    ASSERT_NE(benchmark, nullptr);
    EXPECT_EQ(benchmark->GetWidth(), DemoData::GuiPictures::BenchmarkWidth);
    EXPECT_EQ(benchmark->GetHeight(), DemoData::GuiPictures::BenchmarkHeight);

    auto* document = new TiXmlDocument;
    document->LoadFile((ScreenTesting::WholeEditionFolder() + "/AppConfig.xml").c_str());
    ASSERT_FALSE(document->Error());
    AppConfig config(document);
    ParameterList parameters;
    parameters.Set(String("edition"), String(DemoData::EditionFiles::EditionId));
    ASSERT_TRUE(config.SetAppContext(&parameters));
    const Array<ReplacementRule> rules = config.GetTextureReplacements(String("demo"), String(), 0);
    std::vector<std::string> splashes;
    for (int n = 1; n <= 3; ++n)
    {
        const std::string wanted = "splash" + std::to_string(n);
        for (int i = 0; i < rules.GetQuantity(); ++i)
        {
            if (std::string(rules[i].id.GetText()) == wanted)
                splashes.push_back(rules[i].first.GetText());
        }
    }
    ASSERT_EQ(splashes.size(), 2u);
    for (const std::string& file : splashes)
    {
        Pointer<Image> splash = Decode(files, file);
        ASSERT_NE(splash, nullptr) << file;
        EXPECT_EQ(splash->GetWidth(), 1024) << file;
        EXPECT_EQ(splash->GetHeight(), 768) << file;
    }
}

} // namespace
