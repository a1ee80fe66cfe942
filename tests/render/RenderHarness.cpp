/*
 * Lets tests draw through OpenGL without a real screen and judge the result by its pixels.
 * Headless surfaces get their context from EGL; a window needs an Xvfb process first, whose
 * display goes into DISPLAY before SDL's video starts. Pictures come from glReadPixels in the
 * drawing process or from the X server through xwd, and both end as top-down RGBA images. These
 * feed the comparison with a stored PNG, the single pixel checks and the conditions that the waits
 * poll. The X servers live in function statics, so they start on demand, are shared by later calls
 * and stop at exit.
 */
#include "RenderHarness.h"

#include "compat/gl/EglContext.h"
#include "compat/gl/SdlGlContext.h"
#include "compat/os/LeakCheckPause.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <png.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Handed to posix_spawnp, so that the X server inherits the environment with the changes setenv
// made to it. POSIX leaves this declaration to the program.
extern char** environ;

// SDL's video start-up leaves a block of the system's message-bus library
// unreferenced for the life of the process; the software driver keeps the
// error text of the last program that failed to compile in a copy it never
// frees; the X extension library keeps a display's record of an extension
// after a window's display connection closed when another connection of
// the process used the extension first.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer's runtime calls this function by its C name. Each line is a pattern matched
    // against the function, source file and module names in a leak's allocation stack; a leak that
    // matches is not reported.
    return "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libXext.so\n";
}

namespace FmTest
{

namespace
{

// An X server without a screen of its own, for the window tests of one
// process, with one screen of the size given as "WxHxDEPTH". It picks a free
// display number itself and reports it on a pipe.
class XServer
{
public:
    // Runs Xvfb and blocks until it has written its display number, so the caller gets a display
    // that exists. On failure error is filled, display is left alone and no child remains. It must
    // not be called while a server runs, as the new pid replaces the old one.
    bool Start(const std::string& screen, std::string& display, std::string& error)
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
        {
            error = std::string("pipe: ") + std::strerror(errno);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // The duplicate at descriptor 3 lacks the close-on-exec flag that both pipe ends carry, so
        // it stays open across the exec and is the descriptor that -displayfd names below.
        posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
        // setpriv replaces itself with Xvfb, so the spawned pid becomes the server's own and Stop
        // can signal it directly. With -noreset the server does not start over when its last
        // client disconnects.
        const char* arguments[] = {"setpriv", "--pdeathsig", "KILL", "--", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten",
                                   "tcp", "-noreset",
                                   // No key repeats: a key held through a slow test run stays one press.
                                   "-r", nullptr};
        const int spawned =
            posix_spawnp(&process, "setpriv", &actions, nullptr, const_cast<char**>(arguments), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        // posix_spawnp returns the error number instead of setting errno. It tells of a missing
        // setpriv; a missing Xvfb shows later, when the pipe closes without a number.
        if (spawned != 0)
        {
            ::close(ends[0]);
            error = std::string("cannot start Xvfb (scripts/deps installs it): ") + std::strerror(spawned);
            process = 0;
            return false;
        }
        std::string number;
        // The parent's write end is closed by now, so if the child dies, read returns 0 and the
        // loop ends at once rather than after the full wait.
        for (;;)
        {
            pollfd wait{ends[0], POLLIN, 0};
            // The 20 seconds count anew for each byte. For display 12 the bytes are '1', '2' and a
            // newline, which ends the loop and leaves ":12" as the display.
            if (::poll(&wait, 1, 20000) <= 0)
                break;
            char c;
            if (::read(ends[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        ::close(ends[0]);
        if (number.empty())
        {
            error = "Xvfb did not report its display";
            Stop();
            return false;
        }
        display = ":" + number;
        return true;
    }

    // Asks the server to end and waits for it, which also reaps the child. Resetting the pid to 0
    // makes a second call, such as the destructor's after a failed Start, do nothing.
    void Stop()
    {
        if (process > 0)
        {
            ::kill(process, SIGTERM);
            int status;
            ::waitpid(process, &status, 0);
        }
        process = 0;
    }

    ~XServer() { Stop(); }

private:
    // 0 while no server runs; kill with 0 would signal the test's whole process group, hence the
    // check in Stop. The destructor ends this process, so an XServer must not be copied: the
    // copy's end would stop the server.
    pid_t process = 0;
};

// FM_REFERENCE_DIR is fixed at compile time, while the output directory below is chosen at run
// time.
std::string ReferencePath(Fm3::GlTarget target, const std::string& name)
{
    return std::string(FM_REFERENCE_DIR) + "/" + TargetName(target) + "/" + name + ".png";
}

// Each mkdir makes one level, so the parent of FM_TEST_TMP has to exist. The results are not
// looked at because the directories usually exist from an earlier call. An unset or empty variable
// means /tmp.
std::string OutputDirectory(Fm3::GlTarget target)
{
    const char* base = std::getenv("FM_TEST_TMP");
    std::string path = base && *base ? base : "/tmp";
    ::mkdir(path.c_str(), 0755);
    path += "/render";
    ::mkdir(path.c_str(), 0755);
    path += '/';
    path += TargetName(target);
    ::mkdir(path.c_str(), 0755);
    return path;
}

// Gives 0, which is no window id in X, for a null window or one that another video driver made.
// SDL compares the version in info with its own, so it has to be filled in before the query.
unsigned long X11WindowOf(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return static_cast<unsigned long>(info.info.x11.window);
}

// The standard output of a command, empty when it fails.
std::string CommandOutput(const std::string& command)
{
    std::string output;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    // A non-zero exit status drops what was read, so callers never parse the partial answer of a
    // failed command; they treat it like no output.
    if (::pclose(pipe) != 0)
        output.clear();
    return output;
}

} // namespace

// The names are directory names in both the reference and the output tree, so changing one means
// moving its references. "unknown" is reached just for a value outside the enumeration.
const char* TargetName(Fm3::GlTarget target)
{
    switch (target)
    {
        case Fm3::GlTarget::Pbuffer:
            return "pbuffer";
        case Fm3::GlTarget::Framebuffer:
            return "framebuffer";
        case Fm3::GlTarget::Window:
            return "window";
    }
    return "unknown";
}

// Built on the first call, so other source files can use it while their own statics are
// initialised, for example to set up parameterised tests.
const std::vector<Fm3::GlTarget>& AllTargets()
{
    static const std::vector<Fm3::GlTarget> targets{Fm3::GlTarget::Pbuffer, Fm3::GlTarget::Framebuffer,
                                                    Fm3::GlTarget::Window};
    return targets;
}

// The "--" ends setpriv's own options, so those of the program reach it untouched: {"game", "-w"}
// becomes setpriv --pdeathsig KILL -- game -w.
std::vector<std::string> EndingWithTest(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"setpriv", "--pdeathsig", "KILL", "--"});
    return arguments;
}

bool EnsureXServer(std::string& error)
{
    static XServer server;
    static bool started = false;
    static std::string startError;
    // Set before the attempt, so a failed start is not repeated. Later calls get the same stored
    // reason at once instead of waiting for the server again.
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        // The software renderer draws in the thread that draws rather than
        // on a thread per core: the game in a window draws frames as fast
        // as it can for as long as a race lasts, and its drawing threads
        // would keep every core of the run busy for as long. The pictures
        // are the same. Set before the first context of this process and
        // the start of every program it runs on the display.
        setenv("LP_NUM_THREADS", "0", 1);
        std::string display;
        started = server.Start("640x480x24", display, startError);
        if (started)
            ::setenv("DISPLAY", display.c_str(), 1);
    }
    error = startError;
    return started;
}

bool StartOwnXServer(const std::string& screen, std::string& display, std::string& error)
{
    // Keyed by the screen text as given, each entry holding the server and its display. The map
    // owns the servers and ends them when it is destroyed at exit.
    static std::map<std::string, std::pair<std::unique_ptr<XServer>, std::string>> servers;
    auto& entry = servers[screen];
    if (!entry.first)
    {
        setenv("LP_NUM_THREADS", "0", 1);
        auto server = std::make_unique<XServer>();
        if (!server->Start(screen, entry.second, error))
        {
            // Removing the entry lets a later call try this size again, unlike EnsureXServer,
            // which remembers its failure. The entry reference is dead after this.
            servers.erase(screen);
            return false;
        }
        entry.first = std::move(server);
    }
    display = entry.second;
    return true;
}

std::unique_ptr<TestSurface> TestSurface::Create(Fm3::GlTarget target, int width, int height,
                                                 const Fm3::GlPixelFormatRequest& request)
{
    // The constructor is private, so make_unique cannot be used. On an early return the destructor
    // cleans up whatever was already made, such as a window without a context.
    std::unique_ptr<TestSurface> surface(new TestSurface);
    std::string error;
    if (target != Fm3::GlTarget::Window)
    {
        surface->context = Fm3::EglContext::Create(target, width, height, request, error);
    }
    else
    {
        // Has to come before SDL's video starts below, since SDL connects to the display that
        // DISPLAY names at that moment.
        if (!EnsureXServer(error))
        {
            ADD_FAILURE() << error;
            return nullptr;
        }
        // SDL's video and its OpenGL library stay for the life of the
        // process: unloading the driver would leave its blocks to the leak
        // check as unreferenced, and no later surface needs to load it again.
        static const bool videoReady = []
        {
            Fm3::LeakCheckPause driver;
            return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
        }();
        // The start is tried once for the process, so after a failure each later window surface
        // fails here too.
        if (!videoReady)
        {
            ADD_FAILURE() << "SDL video: " << SDL_GetError();
            return nullptr;
        }
        // SDL reads its OpenGL attributes when it creates the window, so the request has to be
        // made before that.
        Fm3::SdlGlContext::RequestPixelFormat(request);
        {
            Fm3::LeakCheckPause driver;
            surface->window = SDL_CreateWindow("test", 0, 0, width, height, SDL_WINDOW_OPENGL);
        }
        if (!surface->window)
        {
            ADD_FAILURE() << "SDL window: " << SDL_GetError();
            return nullptr;
        }
        surface->context = Fm3::SdlGlContext::Create(surface->window, error);
    }
    if (!surface->context)
    {
        ADD_FAILURE() << "no " << TargetName(target) << " context: " << error;
        return nullptr;
    }
    return surface;
}

TestSurface::~TestSurface()
{
    // Members are destroyed after this body has run, so without the explicit reset the window
    // would go while its context still existed.
    context.reset();
    if (window)
    {
        Fm3::LeakCheckPause driver;
        SDL_DestroyWindow(window);
    }
}

// OpenGL returns the bottom row first and Image wants the top row first, so the rows are copied in
// reverse: at height 3, row 0 comes from row 2 of the buffer.
Image TestSurface::ReadColourBuffer() const
{
    Image image;
    image.width = context->GetWidth();
    image.height = context->GetHeight();
    const std::size_t row = static_cast<std::size_t>(image.width) * 4;
    std::vector<std::uint8_t> bottomUp(row * image.height);
    // Keeps the rows free of padding, as the row size above assumes. With an alignment of 8, a row
    // of 3 pixels would take 16 bytes instead of 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    image.rgba.resize(bottomUp.size());
    for (int y = 0; y < image.height; ++y)
        std::memcpy(&image.rgba[y * row], &bottomUp[(image.height - 1 - y) * row], row);
    return image;
}

bool ScreenshotWindow(SDL_Window* window, Image& image, std::string& error)
{
    const unsigned long id = X11WindowOf(window);
    if (id == 0)
    {
        error = "not a window of the X server";
        return false;
    }
    return ScreenshotWindow(id, image, error);
}

bool WaitUntil(const std::function<bool()>& holds, int seconds)
{
    // The steady clock keeps the limit right when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The condition is tested before the time, so it is tried at least once even with 0 seconds. A
    // slow condition is not interrupted and can carry the wait past its limit.
    while (!holds())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool WaitForPicture(unsigned long x11Window, Image& image, const std::function<bool(const Image&)>& shows,
                    int seconds)
{
    // A screenshot that fails counts as a picture not yet right and is tried again. It leaves
    // image untouched, so the last good picture remains for the caller's message.
    return WaitUntil(
        [&]
        {
            std::string error;
            return ScreenshotWindow(x11Window, image, error) && shows(image);
        },
        seconds);
}

bool WaitForPicture(SDL_Window* window, Image& image, const std::function<bool(const Image&)>& shows,
                    int seconds)
{
    return WaitForPicture(X11WindowOf(window), image, shows, seconds);
}

bool WaitForStillPicture(unsigned long x11Window, Image& image,
                         const std::function<bool(const Image&)>& shows, int seconds)
{
    return WaitUntil(
        [&]
        {
            Image first;
            Image second;
            std::string error;
            if (!ScreenshotWindow(x11Window, first, error))
                return false;
            // Stored before the check, so that a wait that times out still leaves its latest first
            // shot to look at.
            image = first;
            if (!shows(first))
                return false;
            // If the second shot differs, the wait starts over with a fresh first shot, so shows
            // is asked again about the new picture.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            if (!ScreenshotWindow(x11Window, second, error) || second.rgba != first.rgba)
                return false;
            image = second;
            return true;
        },
        seconds);
}

// Compares red, green and blue with the top-left pixel and leaves alpha out. A 640x480 picture
// takes 80 x 60 samples, so details smaller than 8 pixels can fall between them. An empty image
// counts as one colour.
bool IsOneColour(const Image& image)
{
    for (int y = 0; y < image.height; y += 8)
        for (int x = 0; x < image.width; x += 8)
            for (int c = 0; c < 3; ++c)
                if (image.At(x, y)[c] != image.At(0, 0)[c])
                    return false;
    return true;
}

bool IsShown(SDL_Window* window)
{
    const unsigned long id = X11WindowOf(window);
    // A window that is mapped under an unmapped parent is reported as IsUnViewable, which this
    // search does not match. A failed command gives empty text and so false.
    return id != 0 && CommandOutput("xwininfo -id " + std::to_string(id)).find("Map State: IsViewable") !=
                          std::string::npos;
}

bool ScreenshotWindow(unsigned long id, Image& image, std::string& error)
{
    // The dump goes to standard output: 32-bit pixels, as Xvfb gives them
    // at depth 24 and 32, after a header of big-endian 32-bit fields. The
    // fourth byte of a pixel is the window's alpha at depth 32; at depth 24
    // it is no part of the pixel (the driver leaves anything there).
    const std::string bytes = CommandOutput("xwd -silent -id " + std::to_string(id));
    // Reads a header field by its index, not its byte offset: field 4 starts at byte 16. Past the
    // end it gives 0, so empty output ends as width 0 and is refused below. The cast keeps a first
    // byte of 128 or more from overflowing an int.
    auto field = [&bytes](int index) -> unsigned long
    {
        const std::size_t at = static_cast<std::size_t>(index) * 4;
        if (at + 4 > bytes.size())
            return 0;
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
        return (static_cast<unsigned long>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    };
    const unsigned long headerSize = field(0);
    const bool ownAlpha = field(3) == 32;
    const unsigned long byteOrder = field(7);
    const unsigned long bitsPerPixel = field(11);
    const unsigned long bytesPerLine = field(12);
    const unsigned long colours = field(19);
    const int width = static_cast<int>(field(4));
    const int height = static_cast<int>(field(5));
    // The pixels follow the header and a colour table with 12 bytes an entry: a header of 107
    // bytes and 256 colours put them at 107 + 3072 = 3179.
    const std::size_t start = headerSize + colours * 12;
    // Field 1 is the version of the dump format. All the checks come before image is changed, so a
    // refused dump leaves the caller's picture as it was.
    if (field(1) != 7 || bitsPerPixel != 32 || width <= 0 || height <= 0 ||
        start + bytesPerLine * static_cast<std::size_t>(height) > bytes.size())
    {
        error = "xwd gave no 32-bit window dump (scripts/deps installs x11-apps)";
        return false;
    }
    image.width = width;
    image.height = height;
    // Written in place: the waits take pictures back to back, and the test
    // programs' own code is not optimised.
    image.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
    std::uint8_t* out = image.rgba.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, out += 4)
        {
            // Rows are stepped by the dump's own line length, which may include padding after the
            // last pixel.
            const auto* p =
                reinterpret_cast<const unsigned char*>(bytes.data()) + start + y * bytesPerLine + x * 4;
            // Byte order 0 means the lowest byte first. The bytes 00 80 FF 00 then make
            // 0x00FF8000, and the shifts below take red 255, green 128 and blue 0 from it.
            const unsigned long value =
                byteOrder == 0 ? p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned long>(p[3]) << 24)
                               : (static_cast<unsigned long>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
            out[0] = static_cast<std::uint8_t>(value >> 16);
            out[1] = static_cast<std::uint8_t>(value >> 8);
            out[2] = static_cast<std::uint8_t>(value);
            out[3] = ownAlpha ? static_cast<std::uint8_t>(value >> 24) : 255;
        }
    return true;
}

bool WindowGeometry(SDL_Window* window, int& x, int& y, int& width, int& height, std::string& error)
{
    const unsigned long id = X11WindowOf(window);
    if (id == 0)
    {
        error = "not a window of the X server";
        return false;
    }
    const std::string text = CommandOutput("xwininfo -id " + std::to_string(id));
    // atoi skips the blanks after the label and stops at the first character that is no digit, so
    // the rest of the text does no harm.
    auto value = [&text](const char* label, int& out)
    {
        const std::size_t at = text.find(label);
        if (at == std::string::npos)
            return false;
        out = std::atoi(text.c_str() + at + std::strlen(label));
        return true;
    };
    // The labels need their full wording: xwininfo also prints relative positions, and a "Border
    // width:" that the capital W keeps apart. When a label is missing, the values found before it
    // are already stored.
    if (!value("Absolute upper-left X:", x) || !value("Absolute upper-left Y:", y) ||
        !value("Width:", width) || !value("Height:", height))
    {
        error = "xwininfo gave no geometry (scripts/deps installs x11-utils)";
        return false;
    }
    return true;
}

int WindowDepth(SDL_Window* window)
{
    const unsigned long id = X11WindowOf(window);
    // Without a window id no command is run; the empty text then leads to the same 0 as a failed
    // one.
    const std::string text = id == 0 ? std::string() : CommandOutput("xwininfo -id " + std::to_string(id));
    const std::size_t at = text.find("Depth:");
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + std::strlen("Depth:"));
}

bool WritePng(const std::string& path, const Image& image, std::string& error)
{
    png_image png;
    // libpng's simplified interface wants the structure cleared and the version set before its
    // first use.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    // The stride of 0 stands for rows packed without gaps, which is how Image stores them.
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr))
    {
        error = path + ": " + png.message;
        return false;
    }
    return true;
}

bool ReadPng(const std::string& path, Image& image, std::string& error)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
    {
        error = path + ": " + png.message;
        return false;
    }
    // The format set between the two read calls is the one libpng converts to, so a grey or
    // palette file also arrives as four channels a pixel. The buffer size below depends on it as
    // well.
    png.format = PNG_FORMAT_RGBA;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgba.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr))
    {
        error = path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

::testing::AssertionResult MatchesReference(const Image& image, Fm3::GlTarget target, const std::string& name,
                                            int tolerance, int outliers)
{
    // The directory of the reference is not created here, so it has to exist before an update run
    // can write to it.
    const std::string reference = ReferencePath(target, name);
    std::string error;
    const char* update = std::getenv("FM_UPDATE_REFERENCES");
    // Exactly "1" turns the update on. The image is then written and the call succeeds without any
    // comparison.
    if (update && std::strcmp(update, "1") == 0)
    {
        if (!WritePng(reference, image, error))
            return ::testing::AssertionFailure() << "cannot write the reference " << error;
        return ::testing::AssertionSuccess() << "reference " << reference << " written";
    }

    // Written before the reference is read, so that a first run without a reference still leaves a
    // picture to look at. If writing fails, the message just does not mention the file.
    const std::string actual = OutputDirectory(target) + "/" + name + ".png";
    std::string kept;
    if (WritePng(actual, image, error))
        kept = "; this run's image is " + actual;

    Image expected;
    if (!ReadPng(reference, expected, error))
        return ::testing::AssertionFailure()
               << "no reference image (" << error << "); review this run's image and make it the reference "
               << "with scripts/update-references" << kept;
    if (expected.width != image.width || expected.height != image.height)
        return ::testing::AssertionFailure()
               << "the reference " << reference << " is " << expected.width << "x" << expected.height
               << ", the image " << image.width << "x" << image.height << kept;

    // Differing pixels white on black.
    Image difference = image;
    int differing = 0;
    int worst = 0;
    int firstX = -1;
    int firstY = -1;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            // A pixel is judged by its worst channel, alpha included, and counts once: channel
            // differences of 0, 1, 3 and 0 give 3, which is too much at a tolerance of 1.
            int largest = 0;
            for (int c = 0; c < 4; ++c)
                largest = std::max(largest, std::abs(image.At(x, y)[c] - expected.At(x, y)[c]));
            worst = std::max(worst, largest);
            const bool differs = largest > tolerance;
            // The count rises just for differing pixels, and its old value of 0 marks the first
            // one in reading order, whose position goes into the message.
            if (differs && differing++ == 0)
            {
                firstX = x;
                firstY = y;
            }
            std::uint8_t* out = &difference.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            out[0] = out[1] = out[2] = differs ? 255 : 0;
            out[3] = 255;
        }
    // The tolerance limits how far a pixel may be off, the outliers how many may exceed it by any
    // amount.
    if (differing <= outliers)
        return ::testing::AssertionSuccess();
    const std::string differencePath = OutputDirectory(target) + "/" + name + "-difference.png";
    WritePng(differencePath, difference, error);
    return ::testing::AssertionFailure()
           << differing << " pixels differ from " << reference << " by more than " << tolerance
           << " (at most " << worst << "; the first at " << firstX << ", " << firstY
           << "); the differing pixels are in " << differencePath << kept;
}

::testing::AssertionResult PixelIs(const Image& image, int x, int y, Rgba expected, int tolerance)
{
    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is outside the " << image.width
                                             << "x" << image.height << " image";
    const std::uint8_t* p = image.At(x, y);
    // Copied to int because a stream would print the 8-bit values as characters rather than
    // numbers.
    const int have[4] = {p[0], p[1], p[2], p[3]};
    const int want[4] = {expected.r, expected.g, expected.b, expected.a};
    for (int c = 0; c < 4; ++c)
        if (std::abs(have[c] - want[c]) > tolerance)
            return ::testing::AssertionFailure()
                   << "pixel (" << x << ", " << y << ") is " << have[0] << "," << have[1] << "," << have[2]
                   << "," << have[3] << ", expected " << want[0] << "," << want[1] << "," << want[2] << ","
                   << want[3];
    return ::testing::AssertionSuccess();
}

} // namespace FmTest

// GoogleTest finds this through the namespace of its argument, so it has to stay in Fm3 beside
// GlTarget.
void Fm3::PrintTo(GlTarget target, std::ostream* out)
{
    *out << FmTest::TargetName(target);
}
