// The main menu of the edition as the player sees it: drawn in the game
// window of the OpenGL system kind on the tests' private X server.

#include "tests/tools/demodata/gui/ScreenTestSupport.h"

#include "RenderHarness.h"
#include "compat/sdl/GameWindow.h"
#include "engine/foundation/log/LogCategory.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/platform/system/WglSystem.h"
#include "engine/scene/render/Renderer.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace Fm3;

namespace
{

// The window, the picture read back and the scale of the button boxes share this one size, so a
// box's pixels index straight into a shot.
constexpr int Width = 800;
constexpr int Height = 600;

// A button's place on the screen, in pixels from the top left.
struct Box
{
    // The element's name without the menu's prefix; "mainmenu_" plus this name is the id of its
    // text.
    std::string name;
    // x1 and y1 lie one past the last pixel, as the loops in LightPixels expect.
    int x0, y0, x1, y1;
};

// One frame's picture, rows from the top, three bytes a pixel.
using Shot = std::vector<std::uint8_t>;

// Opens "mainmenu" twice, with its captions and with every caption blanked,
// and keeps a picture of each after a few frames; then quits.
class MenuApplication : public SystemDoubles::TestApplication
{
public:
    MenuApplication(SystemDoubles::Journal* journal, FileIO* files) : TestApplication(journal), files(files)
    {
    }

    // The frame count drives the run: frame 1 loads and opens the menu, frame 5 takes the first
    // picture and reopens the menu blank, frame 10 takes the second and frame 11 quits. Each menu
    // is thus updated and drawn five times before its picture is taken.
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
                // Quitting here leaves the button list empty, which the test then reports as a
                // failure.
                system->Quit();
                return;
            }
            gui = std::make_unique<ScreenTesting::GameLikeGui>(files);
            gui->Initialize(layouts->FirstChildElement()->FirstChildElement(), nullptr);
            Open(false);
        }
        if (!gui || !renderer)
            return;
        renderer->ClearBuffers();
        gui->Update(frameTime);
        gui->Draw();
        // The picture is read after drawing and before the buffers are swapped, since the back
        // buffer's content is undefined after a swap.
        if (frames == 5 || frames == 10)
        {
            Shot bottomUp(static_cast<std::size_t>(Width) * Height * 3);
            renderer->ReadBackBuffer(bottomUp.data(), 0, 0, Width, Height);
            Shot& shot = frames == 5 ? withCaptions : withoutCaptions;
            shot.resize(bottomUp.size());
            // OpenGL gives the bottom row first, so the rows are turned over: row 0 of the shot
            // comes from row 599 of the buffer, each 2400 bytes long.
            for (int y = 0; y < Height; ++y)
                std::copy_n(&bottomUp[static_cast<std::size_t>(Height - 1 - y) * Width * 3], Width * 3,
                            &shot[static_cast<std::size_t>(y) * Width * 3]);
            gui->CloseAllDialogs();
            if (frames == 5)
                Open(true);
        }
        renderer->DisplayBackBuffer();
        if (frames == 11)
        {
            // The GUI goes while the system and its renderer still exist; the application itself
            // outlives both.
            gui.reset();
            system->Quit();
        }
    }

    // Opens the menu; with the captions blanked, each button's text is
    // overridden by an empty one.
    void Open(bool blank)
    {
        if (blank)
        {
            // The names come from the earlier unblanked opening, so that one has to run first. The
            // overrides are set before the dialog is created.
            for (const Box& box : buttons)
                gui->SetTextOverride(String(("mainmenu_" + box.name).c_str()), u"");
        }
        GuiDialog* menu = gui->CreateDialog(String("mainmenu"), false, String("dialog"), 0);
        // Only the captioned menu is measured, so each button is listed once and both pictures are
        // compared over the same boxes.
        if (!menu || blank)
            return;
        Array<GuiElement*> found;
        menu->CollectElements(GuiButton::ClassType(), found);
        for (int i = 0; i < found.GetQuantity(); ++i)
        {
            // Positions and sizes are fractions of the window: x 0.25 with width 0.5 becomes
            // pixels 200 to 600.
            float x = 0.0f, y = 0.0f;
            found[i]->GetAbsolutePosition(x, y);
            buttons.push_back({found[i]->GetName().GetText(), static_cast<int>(x * Width),
                               static_cast<int>(y * Height),
                               static_cast<int>((x + found[i]->GetWidth()) * Width),
                               static_cast<int>((y + found[i]->GetHeight()) * Height)});
        }
    }

    FileIO* files;
    int frames = 0;
    std::unique_ptr<TiXmlDocument> layouts;
    std::unique_ptr<ScreenTesting::GameLikeGui> gui;
    std::vector<Box> buttons;
    Shot withCaptions;
    Shot withoutCaptions;
};

// Pixels of the box as light as the captions' white.
int LightPixels(const Shot& shot, const Box& box)
{
    int count = 0;
    // The box is clipped to the window, so a button partly outside it never reads beyond the shot.
    for (int y = std::max(0, box.y0); y < std::min(Height, box.y1); ++y)
    {
        for (int x = std::max(0, box.x0); x < std::min(Width, box.x1); ++x)
        {
            const std::uint8_t* p = &shot[(static_cast<std::size_t>(y) * Width + x) * 3];
            if (p[0] >= 200 && p[1] >= 200 && p[2] >= 200)
                ++count;
        }
    }
    return count;
}

TEST(MainMenuPicture, EveryButtonShowsItsCaption)
{
    EditionTesting::InstallFactories();
    const std::string& folder = ScreenTesting::EditionFolder();
    std::string error;
    ASSERT_TRUE(FmTest::EnsureXServer(error)) << error;
    ASSERT_TRUE(GameWindow::StartVideo()) << SDL_GetError();
    ASSERT_TRUE(SDL_GL_LoadLibrary(nullptr) == 0) << SDL_GetError();

    auto* files = new ScreenTesting::FolderFiles(folder);
    // Declared before the application, this reference keeps the files alive for as long as the
    // application uses its plain pointer.
    Pointer<FileIO> fileIO(files);
    SystemDoubles::Journal journal;
    MenuApplication application(&journal, files);
    std::unique_ptr<TiXmlDocument> strings(
        LoadXmlDocument(String(DemoData::EditionScreens::Texts), files, &application));
    ASSERT_NE(strings, nullptr);
    auto* texts = new TextTable(strings->FirstChildElement());
    texts->SetEdition(String("demo"));
    texts->SetLanguage(String("en"));
    CommandLine commandLine{"game -installation 00112233445566778899aabbccddeeff -game fm -edition demo"};
    {
        // The inner scope ends the system before the checks, while the application keeps the
        // pictures and boxes.
        WglSystem system;
        DisplayMode mode;
        mode.width = Width;
        mode.height = Height;
        mode.colorDepth = 32;
        mode.fullscreen = 0;
        RendererSettings settings;
        settings.value[1] = 2;
        settings.value[2] = 1;
        settings.value[3] = 1;
        system.SetDisplaySettings(mode, settings);
        ASSERT_TRUE(system.Initialize(fileIO, commandLine, texts, nullptr, &application));
        EXPECT_EQ(system.RunLoop(commandLine), 0);
    }
    ASSERT_FALSE(application.buttons.empty()) << "the main menu has no buttons";
    ASSERT_EQ(application.withCaptions.size(), application.withoutCaptions.size());
    // Two missing pictures would also be equal in size, hence this separate check.
    ASSERT_FALSE(application.withCaptions.empty());
    for (const Box& box : application.buttons)
    {
        // A button's own light pixels count in both pictures and cancel out: 300 with the caption
        // and 270 without leave 30, enough to pass.
        const int shown = LightPixels(application.withCaptions, box);
        const int blank = LightPixels(application.withoutCaptions, box);
        EXPECT_GT(shown - blank, 20) << box.name << " at " << box.x0 << "," << box.y0 << "-" << box.x1 << ","
                                     << box.y1;
    }
}

} // namespace
