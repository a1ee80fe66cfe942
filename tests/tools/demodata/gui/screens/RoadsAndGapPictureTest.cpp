// What the player reads on two screens of the edition, drawn in the game
// window of the OpenGL system kind on the tests' private X server: the main
// menu with its online roads off and the reason under them, and the gap to
// the ghost ahead and behind on the race HUD's ghost line and on the
// training's result page.

#include "tests/tools/demodata/gui/ScreenTestSupport.h"

#include "RenderHarness.h"
#include "compat/sdl/GameWindow.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/platform/system/WglSystem.h"
#include "engine/scene/render/Renderer.h"
#include "game/race/core/RaceMode.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Fm3;

namespace RoadsAndGapPictureParts
{

constexpr int ShotWidth = 800;
constexpr int ShotHeight = 600;

// A place on the screen, in pixels from the top left.
struct ScreenBox
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

ScreenBox BoxOf(GuiElement* element)
{
    ScreenBox box;
    if (!element)
        return box;
    float x = 0.0f, y = 0.0f;
    element->GetAbsolutePosition(x, y);
    box.x0 = static_cast<int>(x * ShotWidth);
    box.y0 = static_cast<int>(y * ShotHeight);
    box.x1 = static_cast<int>((x + element->GetWidth()) * ShotWidth);
    box.y1 = static_cast<int>((y + element->GetHeight()) * ShotHeight);
    return box;
}

// One frame's picture, rows from the top, three bytes a pixel.
using ShotPixels = std::vector<std::uint8_t>;

// A screen to draw: what opens it (it answers the boxes to look at).
using Scene = std::function<std::vector<ScreenBox>(ScreenTesting::GameLikeGui&)>;

// Draws each scene for a few frames and keeps its last picture and boxes;
// then quits.
class PictureApplication : public SystemDoubles::TestApplication
{
public:
    PictureApplication(SystemDoubles::Journal* journal, FileIO* files, std::vector<Scene> scenes)
        : TestApplication(journal), files(files), scenes(std::move(scenes))
    {
    }

    void Update(double frameTime) override
    {
        Application::Update(frameTime);
        System* system = System::Current();
        Renderer* renderer = system->GetRenderer();
        ++frames;
        if (frames == 1)
        {
            layouts.reset(LoadXmlDocument(String(DemoData::EditionScreens::Layouts), files, this));
            if (!layouts)
            {
                system->Quit();
                return;
            }
            gui = std::make_unique<ScreenTesting::GameLikeGui>(files);
            gui->Initialize(layouts->FirstChildElement()->FirstChildElement(), nullptr);
            gui->PrepareFontTextures();
        }
        if (!gui || !renderer)
            return;
        const int scene = (frames - 1) / FramesEach;
        const int frame = (frames - 1) % FramesEach;
        if (scene >= static_cast<int>(scenes.size()))
        {
            gui.reset();
            system->Quit();
            return;
        }
        if (frame == 0)
            boxes.push_back(scenes[scene](*gui));
        renderer->ClearBuffers();
        gui->Update(frameTime);
        gui->Draw();
        if (frame == FramesEach - 1)
        {
            ShotPixels bottomUp(static_cast<std::size_t>(ShotWidth) * ShotHeight * 3);
            renderer->ReadBackBuffer(bottomUp.data(), 0, 0, ShotWidth, ShotHeight);
            ShotPixels shot(bottomUp.size());
            for (int y = 0; y < ShotHeight; ++y)
                std::copy_n(&bottomUp[static_cast<std::size_t>(ShotHeight - 1 - y) * ShotWidth * 3], ShotWidth * 3,
                            &shot[static_cast<std::size_t>(y) * ShotWidth * 3]);
            shots.push_back(std::move(shot));
            gui->CloseAllDialogs();
        }
        renderer->DisplayBackBuffer();
    }

    static constexpr int FramesEach = 6;
    FileIO* files;
    std::vector<Scene> scenes;
    int frames = 0;
    std::unique_ptr<TiXmlDocument> layouts;
    std::unique_ptr<ScreenTesting::GameLikeGui> gui;
    std::vector<std::vector<ScreenBox>> boxes;
    std::vector<ShotPixels> shots;
};

// Runs the scenes in the game window; false (with the reason) when the
// window cannot be had.
bool Draw(PictureApplication& application, const char* language, std::string& error)
{
    EditionTesting::InstallFactories();
    if (!FmTest::EnsureXServer(error))
        return false;
    if (!GameWindow::StartVideo() || SDL_GL_LoadLibrary(nullptr) != 0)
    {
        error = SDL_GetError();
        return false;
    }
    std::unique_ptr<TiXmlDocument> strings(
        LoadXmlDocument(String(DemoData::EditionScreens::Texts), application.files, &application));
    if (!strings)
    {
        error = "no strings.xml";
        return false;
    }
    auto* texts = new TextTable(strings->FirstChildElement());
    texts->SetEdition(String("demo"));
    texts->SetLanguage(String(language));
    CommandLine commandLine{"game -installation 00112233445566778899aabbccddeeff -game fm -edition demo"};
    WglSystem system;
    DisplayMode mode;
    mode.width = ShotWidth;
    mode.height = ShotHeight;
    mode.colorDepth = 32;
    mode.fullscreen = 0;
    RendererSettings settings;
    settings.value[1] = 2;
    settings.value[2] = 1;
    settings.value[3] = 1;
    system.SetDisplaySettings(mode, settings);
    if (!system.Initialize(application.files, commandLine, texts, nullptr, &application))
    {
        error = "the system did not start";
        return false;
    }
    return system.RunLoop(commandLine) == 0;
}

struct MeanColour
{
    double r = 0.0, g = 0.0, b = 0.0;
};

// The mean colour of the box.
MeanColour Mean(const ShotPixels& shot, const ScreenBox& box)
{
    MeanColour sum;
    int count = 0;
    for (int y = std::max(0, box.y0); y < std::min(ShotHeight, box.y1); ++y)
    {
        for (int x = std::max(0, box.x0); x < std::min(ShotWidth, box.x1); ++x)
        {
            const std::size_t at = (static_cast<std::size_t>(y) * ShotWidth + x) * 3;
            sum.r += shot[at];
            sum.g += shot[at + 1];
            sum.b += shot[at + 2];
            ++count;
        }
    }
    if (count > 0)
        sum = MeanColour{sum.r / count, sum.g / count, sum.b / count};
    return sum;
}

// The pixels of the box that differ between two pictures.
int Changed(const ShotPixels& a, const ShotPixels& b, const ScreenBox& box)
{
    int changed = 0;
    for (int y = std::max(0, box.y0); y < std::min(ShotHeight, box.y1); ++y)
    {
        for (int x = std::max(0, box.x0); x < std::min(ShotWidth, box.x1); ++x)
        {
            const std::size_t at = (static_cast<std::size_t>(y) * ShotWidth + x) * 3;
            int difference = 0;
            for (int c = 0; c < 3; ++c)
                difference += std::abs(int(a[at + c]) - int(b[at + c]));
            changed += difference > 60 ? 1 : 0;
        }
    }
    return changed;
}

// The pixels of the box near white: the letters of a line's text.
int Letters(const ShotPixels& shot, const ScreenBox& box)
{
    int letters = 0;
    for (int y = std::max(0, box.y0); y < std::min(ShotHeight, box.y1); ++y)
    {
        for (int x = std::max(0, box.x0); x < std::min(ShotWidth, box.x1); ++x)
        {
            const std::size_t at = (static_cast<std::size_t>(y) * ShotWidth + x) * 3;
            letters += shot[at] > 200 && shot[at + 1] > 200 && shot[at + 2] > 200 ? 1 : 0;
        }
    }
    return letters;
}

// The rows that the first glyph of the box's text (its leftmost letter
// pixels, up to a glyph's width) covers: a minus a few, a plus many.
int SignRows(const ShotPixels& shot, const ScreenBox& box)
{
    auto letter = [&](int x, int y)
    {
        const std::size_t at = (static_cast<std::size_t>(y) * ShotWidth + x) * 3;
        return shot[at] > 200 && shot[at + 1] > 200 && shot[at + 2] > 200;
    };
    int left = -1;
    for (int x = std::max(0, box.x0); x < std::min(ShotWidth, box.x1) && left < 0; ++x)
    {
        for (int y = std::max(0, box.y0); y < std::min(ShotHeight, box.y1); ++y)
        {
            if (letter(x, y))
            {
                left = x;
                break;
            }
        }
    }
    int rows = 0;
    for (int y = std::max(0, box.y0); left >= 0 && y < std::min(ShotHeight, box.y1); ++y)
    {
        bool any = false;
        for (int x = left; x < std::min(left + 8, box.x1); ++x)
            any = any || letter(x, y);
        rows += any ? 1 : 0;
    }
    return rows;
}

std::u16string Text(GuiSystem& gui, const char* id)
{
    std::u16string text;
    gui.GetText(text, String(id));
    return text;
}

// The main menu with the roads to the servers off and the line that says
// why: the two roads greyed where the others keep their colour, and the
// reason drawn under the buttons in the player's language.
class OnlineRoadsPicture : public ::testing::TestWithParam<const char*>
{
};

TEST_P(OnlineRoadsPicture, TheRoadsToASilentServerAreGreyedAndTheReasonIsDrawn)
{
    const std::vector<std::string> off = {"cashgame", "video"};
    const std::vector<std::string> open = {"play", "options", "help"};
    auto menu = [&](bool offline)
    {
        return [=](ScreenTesting::GameLikeGui& gui)
        {
            gui.SetTextOverride(String("mainmenu_offline"), offline ? Text(gui, "message_offline") : u"");
            std::vector<ScreenBox> boxes;
            GuiDialog* page = gui.CreateDialog(String("mainmenu"), false, String("dialog"), 0);
            if (!page)
                return boxes;
            for (const std::string& road : off)
                page->DisableButton(String(road.c_str()), offline);
            for (const std::string& name : off)
                boxes.push_back(BoxOf(page->FindElement(String(name.c_str()), GuiButton::ClassType())));
            for (const std::string& name : open)
                boxes.push_back(BoxOf(page->FindElement(String(name.c_str()), GuiButton::ClassType())));
            boxes.push_back(BoxOf(page->FindElement(String("offline"), GuiText::ClassType())));
            return boxes;
        };
    };
    auto* files = new ScreenTesting::FolderFiles(ScreenTesting::EditionFolder());
    Pointer<FileIO> fileIO(files);
    SystemDoubles::Journal journal;
    PictureApplication application(&journal, files, {menu(true), menu(false)});
    std::string error;
    ASSERT_TRUE(Draw(application, GetParam(), error)) << error;
    ASSERT_EQ(application.shots.size(), 2u);
    const std::vector<ScreenBox>& boxes = application.boxes[0];
    ASSERT_EQ(boxes.size(), off.size() + open.size() + 1);
    const ShotPixels& offline = application.shots[0];
    const ShotPixels& online = application.shots[1];
    // A button's colour: blue where it opens, grey where it is off (its blue
    // and red close together).
    for (std::size_t i = 0; i < off.size() + open.size(); ++i)
    {
        const bool isOff = i < off.size();
        const std::string name = isOff ? off[i] : open[i - off.size()];
        const MeanColour c = Mean(offline, boxes[i]);
        const MeanColour before = Mean(online, boxes[i]);
        SCOPED_TRACE(name + " " + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b));
        EXPECT_GT(before.b - before.r, 60.0) << "opened, the button is blue";
        if (isOff)
            EXPECT_LT(c.b - c.r, 0.5 * (before.b - before.r)) << "off, the button is grey";
        else
            EXPECT_NEAR(c.b - c.r, before.b - before.r, 3.0);
    }
    // The reason's letters, and none while every road opens.
    const ScreenBox& reason = boxes.back();
    EXPECT_GT(reason.x1 - reason.x0, 100);
    EXPECT_GT(Changed(offline, online, reason), 150);
    EXPECT_GT(Letters(offline, reason), 100);
    EXPECT_LT(Letters(online, reason), 10);
}

INSTANTIATE_TEST_SUITE_P(Languages, OnlineRoadsPicture, ::testing::Values("en", "de"));

// The ghost line of the race HUD at the finish, the player ahead and then
// behind the ghost by the same time: "-" on green ahead, "+" on red behind,
// as the race's rule of the gap writes them. The two pictures differ in the
// sign's stroke: the plus has more of it.
TEST(GapPicture, AheadIsAMinusOnGreenAndBehindAPlusOnRed)
{
    struct Case
    {
        int own;
        int ghost;
        const char* text;
    };
    const Case cases[] = {{89766, 91000, "- 1.234"}, {92234, 91000, "+ 1.234"}};
    std::vector<Scene> scenes;
    for (const Case& c : cases)
    {
        scenes.push_back(
            [c](ScreenTesting::GameLikeGui& gui)
            {
                std::vector<ScreenBox> boxes;
                GuiHUD* line = gui.CreateHud(String("GhostName"), 0, 2, 2, 0.0f);
                if (!line)
                    return boxes;
                const int gap = RaceMode::FinishGap(c.own, c.ghost, c.ghost);
                std::u16string text;
                RaceMode::WriteHudTimeDiff(gap, text);
                line->SetElementText(String("name"), u"Ghost", GuiText::ClassType());
                line->SetElementText(String("time"), text, GuiText::ClassType());
                const ColorRGBA colour = gui.ParseColor(String(RaceMode::HudDiffColour(gap)));
                for (const char* bar : {"bg1", "bg2"})
                    line->SetElementColor(String(bar), colour, GuiImage::ClassType());
                boxes.push_back(BoxOf(line->FindElement(String("bg2"), GuiImage::ClassType())));
                boxes.push_back(BoxOf(line->FindElement(String("time"), GuiText::ClassType())));
                return boxes;
            });
    }
    auto* files = new ScreenTesting::FolderFiles(ScreenTesting::EditionFolder());
    Pointer<FileIO> fileIO(files);
    SystemDoubles::Journal journal;
    PictureApplication application(&journal, files, scenes);
    std::string error;
    ASSERT_TRUE(Draw(application, "en", error)) << error;
    ASSERT_EQ(application.shots.size(), 2u);
    for (int i = 0; i < 2; ++i)
    {
        std::u16string text;
        RaceMode::WriteHudTimeDiff(RaceMode::FinishGap(cases[i].own, cases[i].ghost, cases[i].ghost), text);
        EXPECT_EQ(std::string(text.begin(), text.end()), cases[i].text);
        ASSERT_EQ(application.boxes[i].size(), 2u);
        const ScreenBox& bar = application.boxes[i][0];
        EXPECT_GT(bar.x1 - bar.x0, 50);
        const MeanColour c = Mean(application.shots[i], bar);
        SCOPED_TRACE(std::string(cases[i].text) + " " + std::to_string(c.r) + "," + std::to_string(c.g) + "," +
                     std::to_string(c.b));
        if (i == 0)
            EXPECT_GT(c.g - c.r, 60.0) << "ahead: green";
        else
            EXPECT_GT(c.r - c.g, 60.0) << "behind: red";
    }
    // The first glyph: the minus a flat stroke, the plus standing upright
    // too.
    const ScreenBox& time = application.boxes[0][1];
    EXPECT_GT(Letters(application.shots[0], time), 40) << "the time is drawn";
    const int minus = SignRows(application.shots[0], time);
    const int plus = SignRows(application.shots[1], time);
    EXPECT_GE(minus, 1);
    EXPECT_LE(minus, 4);
    EXPECT_GE(plus, minus + 4);
}

// The training's result page, the own run ahead of and then behind the
// ghost by the same time: the own row's gap piece green under a minus, then
// red under a plus, as on the HUD; the names and times keep their room
// beside it, in English and German.
class ResultGapPicture : public ::testing::TestWithParam<const char*>
{
};

TEST_P(ResultGapPicture, TheOwnRowShowsAMinusOnGreenAheadAndAPlusOnRedBehind)
{
    struct Case
    {
        int own;
        int ghost;
    };
    const Case cases[] = {{89766, 91000}, {92234, 91000}};
    std::vector<Scene> scenes;
    for (const Case& c : cases)
    {
        scenes.push_back(
            [c](ScreenTesting::GameLikeGui& gui)
            {
                std::vector<ScreenBox> boxes;
                GuiDialog* page = gui.CreateDialog(String("race_result_train"), false, String(), 0);
                if (!page)
                    return boxes;
                const bool ahead = c.own < c.ghost;
                const std::string own = ahead ? "0" : "1";
                const std::string other = ahead ? "1" : "0";
                auto set = [&](const std::string& id, const std::u16string& text)
                { page->SetElementText(String(id.c_str()), text, GuiText::ClassType()); };
                set("rank0", u"1");
                set("rank1", u"2");
                set("name" + own, u"Racer");
                set("name" + other, u"Cornice");
                std::u16string time;
                RaceMode::WriteTime(c.own, 3, time);
                set("time" + own, time);
                RaceMode::WriteTime(c.ghost, 3, time);
                set("time" + other, time);
                const int gap = RaceMode::FinishGap(c.own, c.ghost, c.ghost);
                std::u16string text;
                RaceMode::WriteHudTimeDiff(gap, text);
                set("gap" + own, text);
                set("gap" + other, u"");
                page->SetElementColor(String(("gapbar" + own).c_str()),
                                      gui.ParseColor(String(RaceMode::HudDiffColour(gap))),
                                      GuiImage::ClassType());
                page->SetElementHidden(String(("gapbar" + other).c_str()), true, GuiImage::ClassType());
                for (const std::string& id : {"gapbar" + own, "gapbar" + other})
                    boxes.push_back(BoxOf(page->FindElement(String(id.c_str()), GuiImage::ClassType())));
                for (const std::string& id : {"gap" + own, "name" + own, "time" + own})
                    boxes.push_back(BoxOf(page->FindElement(String(id.c_str()), GuiText::ClassType())));
                return boxes;
            });
    }
    auto* files = new ScreenTesting::FolderFiles(ScreenTesting::EditionFolder());
    Pointer<FileIO> fileIO(files);
    SystemDoubles::Journal journal;
    PictureApplication application(&journal, files, scenes);
    std::string error;
    ASSERT_TRUE(Draw(application, GetParam(), error)) << error;
    ASSERT_EQ(application.shots.size(), 2u);
    std::vector<int> signs;
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i == 0 ? "ahead" : "behind");
        const std::vector<ScreenBox>& boxes = application.boxes[i];
        ASSERT_EQ(boxes.size(), 5u);
        const ShotPixels& shot = application.shots[i];
        const ScreenBox& piece = boxes[0];
        EXPECT_GT(piece.x1 - piece.x0, 60) << "the gap has room";
        // The middle of the piece, clear of its ends and of the letters.
        const ScreenBox middle{piece.x0 + 4, piece.y0 + 2, piece.x0 + 14, piece.y1 - 2};
        const MeanColour c = Mean(shot, middle);
        SCOPED_TRACE(std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b));
        if (i == 0)
            EXPECT_GT(c.g - c.r, 60.0) << "ahead: green";
        else
            EXPECT_GT(c.r - c.g, 60.0) << "behind: red";
        // The other row has no gap: no green or red piece there.
        const MeanColour other = Mean(shot, boxes[1]);
        EXPECT_LT(std::abs(other.g - other.r), 40.0);
        for (int k = 2; k < 5; ++k)
        {
            const ScreenBox& text = boxes[k];
            EXPECT_GT(Letters(shot, text), 30) << "text " << k << " is drawn";
        }
        // The name, the time and the gap side by side in that order.
        EXPECT_LT(boxes[3].x0, boxes[4].x0);
        EXPECT_LT(boxes[4].x0, boxes[2].x0);
        signs.push_back(SignRows(shot, boxes[2]));
    }
    EXPECT_GE(signs[0], 1);
    EXPECT_LE(signs[0], 4) << "ahead: a minus";
    EXPECT_GE(signs[1], signs[0] + 4) << "behind: a plus";
}

INSTANTIATE_TEST_SUITE_P(Languages, ResultGapPicture, ::testing::Values("en", "de"));

} // namespace RoadsAndGapPictureParts
