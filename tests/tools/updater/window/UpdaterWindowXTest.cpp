// The updater's window on the private X server of the rendering harness: its
// size, title and German glyphs, the skip button during a download, and the
// game started under the watchdog at the end of an update.
#include "RenderHarness.h"
#include "WindowTestSupport.h"
#include "engine/platform/XwdDump.h"
#include "tools/updater/release/ReleaseTestSupport.h"

#include "compat/sdl/GameWindow.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

using namespace WorkerTest;
using namespace WindowTest;

namespace
{

// Ink (dark pixels) in a rectangle of the image.
int InkIn(const FmTest::Image& image, int left, int top, int right, int bottom)
{
    int ink = 0;
    for (int y = top; y < bottom && y < image.height; ++y)
        for (int x = left; x < right && x < image.width; ++x)
        {
            const std::uint8_t* pixel = image.At(x, y);
            ink += pixel[0] < 120 && pixel[1] < 120 && pixel[2] < 120;
        }
    return ink;
}

// Whether two images differ in a rectangle.
bool DifferIn(const FmTest::Image& a, const FmTest::Image& b, int left, int top, int right, int bottom)
{
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            for (int c = 0; c < 3; ++c)
                if (a.At(x, y)[c] != b.At(x, y)[c])
                    return true;
    return false;
}

// The game's stand-in: asks its parent for its options and writes the answer
// to "game.args".
const char* const GameScript = "#!/bin/sh\necho '<GetParameters'\nread -r answer\n"
                               "printf '%s|' \"$answer\" > game.args\n";

class UpdaterWindowX : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        std::string error;
        ASSERT_TRUE(FmTest::EnsureXServer(error)) << error;
        ASSERT_TRUE(Fm3::GameWindow::StartVideo()) << SDL_GetError();
        ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
        ASSERT_TRUE(WriteFileText("game", GameScript));
        ASSERT_EQ(::chmod("game", 0755), 0);
        Fm3::Updater().execute = Fm3::String("./game");
    }
    void TearDown() override
    {
        SDL_Quit();
        WindowFixture::TearDown();
    }

    // The window's picture painted as the X server shows it, taken while the
    // test's thread handles the window's events.
    FmTest::Image PaintedPicture(Fm3::UpdaterWindow& window,
                                 const std::function<bool(const FmTest::Image&)>& shows)
    {
        FmTest::Image image;
        std::string error;
        const bool seen = FmTest::WaitUntil(
            [&]
            {
                Fm3::WidgetInput input;
                window.GetWidgets().WaitInput(10, input);
                return FmTest::IsShown(window.GetWidgets().GetWindow()) &&
                       FmTest::ScreenshotWindow(window.GetWidgets().GetWindow(), image, error) &&
                       shows(image);
            });
        EXPECT_TRUE(seen) << error;
        return image;
    }

    // The picture of a fresh window in the language, with the status's first
    // line painted.
    FmTest::Image FreshWindow(const std::vector<Fm3::UpdaterStringTable>& tables)
    {
        Fm3::InitLanguage("de", tables);
        Fm3::UpdaterWindow window;
        EXPECT_TRUE(window.Create(true));
        EXPECT_TRUE(window.IsShown());
        return PaintedPicture(window, [](const FmTest::Image& shown)
                              { return shown.width == 320 && InkIn(shown, 10, 10, 310, 40) > 20; });
    }

    // The updater's end: the worker gone, then the exit path, which starts
    // the game under the watchdog; what the game got as its options.
    std::string ExitAndGameOptions()
    {
        Fm3::Updater().worker = nullptr;
        worker.reset();
        Fm3::UpdaterExit();
        EXPECT_TRUE(FmTest::WaitUntil([&] { return !watchdog.Update(); }));
        return ReadFileText("game.args");
    }
};

TEST_F(UpdaterWindowX, AppearsWithItsTitleAndSizeAndTheGermanUmlautsInTheirOwnGlyphs)
{
    Fm3::InitLanguage("de", Fm3::BuiltInStringTables());
    {
        Fm3::UpdaterWindow window;
        ASSERT_TRUE(window.Create(true));
        EXPECT_EQ(window.GetStatus(), "Überprüfe Version");
        EXPECT_EQ(window.GetButtonText(), "Überspringen");
        SDL_Window* shown = window.GetWidgets().GetWindow();
        PaintedPicture(window, [](const FmTest::Image&) { return true; });
        EXPECT_EQ(WaitForWindow(Fm3::UpdaterWindow::Title).empty(), false);
        EXPECT_STREQ(SDL_GetWindowTitle(shown), "Halvorine Smart Updater");
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        std::string error;
        ASSERT_TRUE(FmTest::WindowGeometry(shown, x, y, width, height, error)) << error;
        EXPECT_EQ(width, 320);
        EXPECT_EQ(height, 160);
    }

    const FmTest::Image german = FreshWindow(Fm3::BuiltInStringTables());
    ASSERT_EQ(german.width, 320);
    ASSERT_EQ(german.height, 160);
    // The same texts with plain letters, and with stand-ins for the
    // umlauts: the "Ü" at the start and the "ü" after "Überpr" differ from
    // both.
    Fm3::UpdaterStringTable plain;
    plain.languageId = 7;
    plain.texts[Fm3::TextCheckingVersion] = "Uberprufe Version";
    plain.texts[Fm3::TextSkip] = "Uberspringen";
    Fm3::UpdaterStringTable standIns = plain;
    standIns.texts[Fm3::TextCheckingVersion] = "?berpr?fe Version";
    standIns.texts[Fm3::TextSkip] = "?berspringen";
    const FmTest::Image withPlain = FreshWindow({plain});
    const FmTest::Image withStandIns = FreshWindow({standIns});
    ASSERT_EQ(withPlain.width, 320);
    ASSERT_EQ(withStandIns.width, 320);
    const int lineHeight = Fm3::WidgetFont::GetLineHeight(Fm3::WidgetFont::Small);
    const int prefix = Fm3::WidgetFont::GetTextWidth("Überpr", Fm3::WidgetFont::Small);
    const int letter = Fm3::WidgetFont::GetTextWidth("Ü", Fm3::WidgetFont::Small);
    for (const FmTest::Image* other : {&withPlain, &withStandIns})
    {
        EXPECT_TRUE(DifferIn(german, *other, 10, 10, 10 + letter, 10 + lineHeight));
        EXPECT_TRUE(DifferIn(german, *other, 10 + prefix, 10, 10 + prefix + letter, 10 + lineHeight));
    }
    // The face beside the texts, the bar's sunken edge.
    EXPECT_TRUE(FmTest::PixelIs(german, 5, 5, {212, 208, 200, 255}, 0));
    EXPECT_TRUE(FmTest::PixelIs(german, 10, 60, {128, 128, 128, 255}, 0));
    EXPECT_TRUE(FmTest::PixelIs(german, 309, 89, {255, 255, 255, 255}, 0));
    EXPECT_TRUE(FmTest::MatchesReference(german, Fm3::GlTarget::Window, "updater_window_de", 2));
}

TEST_F(UpdaterWindowX, TheButtonDuringADownloadEndsAtOnceWithTwoAndStartsTheGame)
{
    // One release whose install packet comes slowly: 40 KB in 64-byte
    // pieces 100 ms apart.
    ReleaseWriter release;
    release.updaterHash = ReleaseWriter::HashHex(ownUpdater);
    release.updaterAddress = address + UpdaterPath;
    release.updateNumber = 42;
    release.packetAddress = address + ReleasePath;
    release.packets = {
        ReleaseWriter::Packet{"r42_patch.gar", true, {}},
        ReleaseWriter::Packet{"r42_install_01.gar", false, {{"data/big.dat", ReleaseTest::Noise(40000, 7)}}}};
    ASSERT_TRUE(release.Write(host + ReleasePath, "_main", &UpdateTest::SharedPublisher()));
    server->SetHostile(ReleasePath + "/r42_install_01.gar", Fm3::UpdateHostile::SlowBody);
    Prepare();

    Fm3::UpdaterWindow window;
    ASSERT_TRUE(window.Create(true));
    // The player's side: once the packet is coming, a click on the button.
    std::string windowId;
    bool clicked = false;
    std::thread player(
        [&]
        {
            windowId = WaitForWindow(Fm3::UpdaterWindow::Title);
            if (windowId.empty() || !server->WaitForRequests(2, FmTest::StateWaitSeconds * 1000))
                return;
            clicked = RunCommand("xdotool mousemove --window " + windowId + " 237 135") &&
                      RunCommand("xdotool click 1");
        });
    const auto start = std::chrono::steady_clock::now();
    const int code = window.Run();
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    player.join();
    ASSERT_TRUE(clicked);
    EXPECT_EQ(code, 2);
    // Ended at once, long before the packet would have come.
    EXPECT_LT(seconds, 30);
    EXPECT_EQ(worker->GetState(), 6);
    EXPECT_TRUE(saver.names.empty());
    // The built-in texts: the one packet, its size and name.
    EXPECT_EQ(window.GetStatus().rfind("packets 1, ", 0), 0u) << window.GetStatus();
    EXPECT_NE(window.GetStatus().find(" KB\n1, r42_install_01.gar, "), std::string::npos)
        << window.GetStatus();
    EXPECT_EQ(Fm3::Updater().programToStart, Fm3::String("./game"));

    const std::string options = ExitAndGameOptions();
    EXPECT_EQ(options.rfind("<OK;", 0), 0u) << options;
    EXPECT_NE(options.find("-game alpha"), std::string::npos) << options;
    EXPECT_EQ(options.find("-versionhash"), std::string::npos) << options;
}

TEST_F(UpdaterWindowX, AtTheEndOfAnUpdateTheGameStartsUnderTheWatchdogWithTheVersionHash)
{
    Releases();
    InstallRelease(41);
    Prepare();
    Fm3::UpdaterWindow window;
    ASSERT_TRUE(window.Create(true));
    OutputCatcher catcher(folder + "/output");
    EXPECT_EQ(window.Run(), 2);
    EXPECT_EQ(catcher.Take(), "set versionhash alpha.42\n");
    EXPECT_EQ(worker->GetState(), 8);
    EXPECT_EQ(saver.names, std::vector<std::string>{"r42_patch.gar"});
    EXPECT_EQ(VersionHashParameter(), "alpha.42");

    const std::string options = ExitAndGameOptions();
    EXPECT_EQ(options.rfind("<OK;", 0), 0u) << options;
    EXPECT_NE(options.find("-versionhash alpha.42"), std::string::npos) << options;
    EXPECT_NE(options.find("-edition de"), std::string::npos) << options;
}

} // namespace

namespace
{

// A BMP of 24-bit pixels with the version-3 header (40 bytes), rows from the
// bottom padded to four bytes: the left half red, the right half blue.
std::string BannerBmp(int width, int height)
{
    const int row = (width * 3 + 3) / 4 * 4;
    const std::uint32_t pixelBytes = static_cast<std::uint32_t>(row * height);
    std::string bytes;
    auto put = [&bytes](std::uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    bytes += "BM";
    put(14 + 40 + pixelBytes, 4);
    put(0, 4);
    put(14 + 40, 4);
    put(40, 4);
    put(static_cast<std::uint32_t>(width), 4);
    put(static_cast<std::uint32_t>(height), 4);
    put(1, 2);
    put(24, 2);
    put(0, 4);
    put(pixelBytes, 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
            bytes += x < width / 2 ? std::string("\x20\x20\xC8", 3) : std::string("\xC8\x30\x30", 3);
        bytes.append(static_cast<std::size_t>(row - width * 3), '\0');
    }
    return bytes;
}

} // namespace

TEST_F(UpdaterWindowX, WithItsBannerTheWindowIs230HighAndTheControlsMoveDown)
{
    // A banner of its place's size, and a larger one of which the top-left
    // 300 x 60 show.
    const int sizes[][2] = {{300, 60}, {400, 100}};
    for (const auto& size : sizes)
    {
        ASSERT_TRUE(WriteFileText("updater.bmp", BannerBmp(size[0], size[1])));
        Fm3::UpdaterWindow window;
        ASSERT_TRUE(window.Create(true));
        const FmTest::Image image = PaintedPicture(
            window,
            [](const FmTest::Image& shown) {
                return shown.height == 230 && FmTest::PixelIs(shown, 20, 20, {200, 32, 32, 255}, 0);
            });
        ASSERT_EQ(image.width, 320);
        ASSERT_EQ(image.height, 230);
        // The banner at (10, 10), 300 x 60: red, then blue; the face around
        // it.
        EXPECT_TRUE(FmTest::PixelIs(image, 10, 10, {200, 32, 32, 255}, 0)) << size[0];
        EXPECT_TRUE(FmTest::PixelIs(image, 309, 69, {48, 48, 200, 255}, 0)) << size[0];
        EXPECT_TRUE(FmTest::PixelIs(image, 5, 5, {212, 208, 200, 255}, 0)) << size[0];
        EXPECT_TRUE(FmTest::PixelIs(image, 310, 70, {212, 208, 200, 255}, 0)) << size[0];
        EXPECT_TRUE(FmTest::PixelIs(image, 315, 40, {212, 208, 200, 255}, 0)) << size[0];
        EXPECT_TRUE(FmTest::PixelIs(image, 100, 75, {212, 208, 200, 255}, 0)) << size[0];
        // The bar 70 further down: its sunken edge at (10, 130).
        EXPECT_TRUE(FmTest::PixelIs(image, 10, 130, {128, 128, 128, 255}, 0)) << size[0];
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        ASSERT_TRUE(window.GetWidgets().GetButtonRect(Fm3::UpdaterWindow::ButtonId, x, y, width, height));
        EXPECT_EQ(y, 190);
        EXPECT_EQ(x, 165);
        EXPECT_EQ(width, 145);
        EXPECT_EQ(height, 30);
    }
}

TEST_F(UpdaterWindowX, TheCloseBoxEndsWithTwoAndStartsNothing)
{
    Releases();
    InstallRelease(41);
    Prepare();
    Fm3::UpdaterWindow window;
    ASSERT_TRUE(window.Create(true));
    SDL_Event close = {};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = window.GetWidgets().GetWindowId();
    ASSERT_EQ(SDL_PushEvent(&close), 1);
    EXPECT_EQ(window.Run(), 2);
    EXPECT_TRUE(window.IsClosed());
    EXPECT_EQ(Fm3::Updater().programToStart, Fm3::String());
    EXPECT_TRUE(saver.names.empty());
}

// A failed update shows the player why in a box over the window (the
// platform's own, where the toolkit's fails on this plain server); Enter
// closes it and the game starts. The technical line stays in the log, the
// player's words go to the box, not there.
TEST_F(UpdaterWindowX, AFailedUpdateShowsItsBoxOverTheWindowUntilThePlayerClosesIt)
{
    Releases();
    InstallRelease(41);
    server->Stop();
    Prepare();
    Fm3::InitLanguage("de", Fm3::BuiltInStringTables());
    Fm3::UpdaterWindow window;
    window.SetTimerMilliseconds(5);
    ASSERT_TRUE(window.Create(true));

    // The player: finds the box among the top-level windows and presses
    // Enter on it.
    std::atomic<bool> boxSeen{false};
    std::string boxTitle;
    std::thread player(
        [&]
        {
            Display* display = XOpenDisplay(nullptr);
            if (!display)
                return;
            Window box = 0;
            FmTest::WaitUntil(
                [&]
                {
                    Window root = 0;
                    Window parent = 0;
                    Window* children = nullptr;
                    unsigned int count = 0;
                    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
                    for (unsigned int i = 0; i < count && box == 0; ++i)
                    {
                        XClassHint hint{};
                        if (XGetClassHint(display, children[i], &hint))
                        {
                            if (hint.res_name && std::string(hint.res_name) == "messagebox")
                                box = children[i];
                            XFree(hint.res_name);
                            XFree(hint.res_class);
                        }
                    }
                    if (children)
                        XFree(children);
                    return box != 0;
                });
            if (box != 0)
            {
                boxSeen = true;
                char* name = nullptr;
                if (XFetchName(display, box, &name) && name)
                {
                    boxTitle = name;
                    XFree(name);
                }
                XEvent key{};
                key.xkey.type = KeyPress;
                key.xkey.window = box;
                key.xkey.root = DefaultRootWindow(display);
                key.xkey.keycode = XKeysymToKeycode(display, XK_Return);
                key.xkey.same_screen = True;
                XSendEvent(display, box, True, KeyPressMask, &key);
                XSync(display, False);
            }
            XCloseDisplay(display);
        });
    EXPECT_EQ(window.Run(), 2);
    player.join();
    EXPECT_TRUE(boxSeen);
    EXPECT_EQ(boxTitle, Fm3::UpdaterWindow::Title);
    EXPECT_EQ(worker->GetFailure().kind, Fm3::UpdateFailureKind::NoConnection);
    EXPECT_NE(Log().find(" offline\r\n"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("Keine Verbindung zum Update-Server"), std::string::npos) << Log();
    EXPECT_EQ(Fm3::Updater().programToStart, Fm3::Updater().execute);
}
