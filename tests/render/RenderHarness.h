#pragma once

// Test support for everything that draws: headless contexts (pbuffer and
// framebuffer object) and windows under a private X server, the colour buffer
// read back, and comparisons with reference images kept per target kind in
// tests/references/<kind>/<name>.png.
//
// A reference comes from a reviewed run and is only replaced on purpose:
// scripts/update-references runs the chosen tests with FM_UPDATE_REFERENCES=1,
// which writes the images of that run as the new references. A test whose
// image differs, or has no reference yet, fails and leaves its image (and a
// picture of the differing pixels) under $FM_TEST_TMP/render/<kind>/.

#include "compat/gl/GlContext.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

struct SDL_Window;

namespace FmTest
{

// Pixels in RGBA, 8 bits a channel, the top row first.
struct Image
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    const std::uint8_t* At(int x, int y) const
    {
        return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    }
};

struct Rgba
{
    int r, g, b, a;
};

// The directory name of a target kind: "pbuffer", "framebuffer", "window".
const char* TargetName(Fm3::GlTarget target);

// The target kinds, for tests that run on each.
const std::vector<Fm3::GlTarget>& AllTargets();

// A context with its target; for a window also the window, on an X server of
// the test process's own (started on first use, ended at exit).
class TestSurface
{
public:
    // Null on failure, with the reason added to the test's failures.
    static std::unique_ptr<TestSurface> Create(Fm3::GlTarget target, int width, int height,
                                               const Fm3::GlPixelFormatRequest& request = {});
    ~TestSurface();

    Fm3::GlContext& GetContext() { return *context; }
    // The window of a window target; null for the headless ones.
    SDL_Window* GetWindow() const { return window; }
    Fm3::GlTarget GetTarget() const { return context->GetTarget(); }

    // The colour buffer that is drawn into (the back buffer of a window),
    // read with glReadPixels; the context must be current.
    Image ReadColourBuffer() const;

private:
    TestSurface() = default;

    SDL_Window* window = nullptr;
    std::unique_ptr<Fm3::GlContext> context;
};

// The command line that starts a program as a child that ends with this
// test program, however that ends (a crash or a kill included): the child
// gets SIGKILL when the thread that started it is gone.
std::vector<std::string> EndingWithTest(std::vector<std::string> arguments);

// Starts the private X server once and points DISPLAY at it. False when it
// cannot be started (the reason in error).
bool EnsureXServer(std::string& error);
// Starts an X server with one screen of the size ("800x600x24"), once for
// the size and for the life of the test program, and gives its display
// (":N"); DISPLAY is left as it is. False when it cannot be started (the
// reason in error).
bool StartOwnXServer(const std::string& screen, std::string& display, std::string& error);

// What the X server shows of a window (its client area), taken with xwd;
// alpha is 255 but for a window of depth 32, whose own alpha it is (what a
// compositor takes for its transparency). False with the reason when it
// cannot be taken.
bool ScreenshotWindow(SDL_Window* window, Image& image, std::string& error);
// The same for a window of the X server by its id (another program's).
bool ScreenshotWindow(unsigned long x11Window, Image& image, std::string& error);

// Tests that drive windows wait for the state they need (the window mapped,
// an event seen, a picture shown), never for a fixed time; these wait for it
// up to a time that only a broken run reaches, so that a loaded machine makes
// them slower, not wrong.
constexpr int StateWaitSeconds = 60;
// Tries the condition every 10 ms until it holds; false when the time is up.
bool WaitUntil(const std::function<bool()>& holds, int seconds = StateWaitSeconds);
// Takes pictures of the window until one shows what the test waits for; the
// last one is left in image (false when none did in time).
bool WaitForPicture(unsigned long x11Window, Image& image, const std::function<bool(const Image&)>& shows,
                    int seconds = StateWaitSeconds);
bool WaitForPicture(SDL_Window* window, Image& image, const std::function<bool(const Image&)>& shows,
                    int seconds = StateWaitSeconds);
// The same, once the picture also holds still (the same in two shots a
// moment apart); the last picture taken is left in image.
bool WaitForStillPicture(unsigned long x11Window, Image& image,
                         const std::function<bool(const Image&)>& shows, int seconds = StateWaitSeconds);
// The whole picture is one colour (every eighth pixel each way looked at).
bool IsOneColour(const Image& image);
// True once the X server shows the window (mapped, and its parents too).
bool IsShown(SDL_Window* window);

// A window's client area on the screen as the X server has it (xwininfo):
// position of its top-left corner and size. False when it cannot be read.
bool WindowGeometry(SDL_Window* window, int& x, int& y, int& width, int& height, std::string& error);

// The depth of a window on the X server (xwininfo): 24, or 32 for a window
// with an alpha of its own; 0 when it cannot be read.
int WindowDepth(SDL_Window* window);

// Compares the image with the reference of the name for the target kind:
// every channel of every pixel within the tolerance, but for at most the
// given number of pixels.
::testing::AssertionResult MatchesReference(const Image& image, Fm3::GlTarget target, const std::string& name,
                                            int tolerance = 1, int outliers = 0);

// Hand-written checks beside the reference, so that a wrong reference is
// caught: the pixel at (x, y), counted from the top-left corner.
::testing::AssertionResult PixelIs(const Image& image, int x, int y, Rgba expected, int tolerance = 1);

// PNG files of 8-bit RGBA.
bool WritePng(const std::string& path, const Image& image, std::string& error);
bool ReadPng(const std::string& path, Image& image, std::string& error);

} // namespace FmTest

namespace Fm3
{
// Test names and messages show a target kind by its name.
void PrintTo(GlTarget target, std::ostream* out);
} // namespace Fm3
