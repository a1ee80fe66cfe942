/*
 * Runs the game in a window on the OpenGL renderer and judges whether the graphics device is good
 * enough for it. RunLoop takes the screen mode, the address space, the window, the renderer and
 * the configuration check in that order, and ends the run early when the mode, the space, the
 * window or the check fails. The renderer stays in mpRenderer from its creation until Clean, and
 * GetRenderer and CheckConfiguration read it there. CheckDevice puts its questions to a
 * GlDeviceProbe rather than to the GL, so its rules work on any source of answers.
 */
#include "engine/platform/system/WglSystem.h"

#include "compat/gl/SdlGlContext.h"
#include "compat/os/AddressSpace.h"
#include "compat/sdl/DirectInputSource.h"
#include "compat/sdl/GameWindow.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/StartupReport.h"
#include "engine/platform/display/FmFullscreen.h"
#include "engine/platform/loading/TextureManagerImpl.h"
#include "engine/platform/system/ConfigurationReport.h"
#include "engine/platform/system/GlDeviceProbe.h"
#include "engine/platform/system/OpenGLDeviceProbe.h"
#include "engine/renderers/opengl/GlEntryPoints.h"
#include "engine/renderers/opengl/WglPixelFormat.h"
#include "engine/renderers/opengl/WglRenderer.h"
#include "engine/runtime/app/Application.h"
#include "engine/scene/texture/TextureManager.h"
#include "engine/services/config/SystemConfig.h"

#include <GL/gl.h>
#include <cstdint>
#include <string>

namespace Fm3
{

namespace
{

// The address space the window, its graphics driver's context, threads and
// compiled shaders and the menu's first frames take beyond what the start
// took before: what a software driver takes on a machine of many processors
// (some 330 MB on one of 16), and room for the menu's pictures.
constexpr std::uint64_t WindowAddressSpace = 384ull << 20;

} // namespace

WglSystem::WglSystem() : mpRenderer(nullptr) {}

WglSystem::~WglSystem()
{
    delete mpRenderer;
}

Renderer* WglSystem::GetRenderer()
{
    return mpRenderer;
}

bool WglSystem::PrepareWindowPixelFormat()
{
    // Only leaves the wanted format with SdlGlContext; the true returned here does not say that
    // the screen can provide it.
    SdlGlContext::RequestPixelFormat(WglPixelFormat::Request(rendererSettings));
    return true;
}

bool WglSystem::SwitchToFullscreen()
{
    FmFullscreen modes;
    const DisplayMode best = modes.FindMode(displayMode.width, displayMode.height, true, displayMode.colorDepth,
                                            displayMode.refreshRate);
    return modes.SetMode(best);
}

void WglSystem::ReportFullscreenFailure()
{
    FmFullscreen modes;
    // SwitchToFullscreen returns just false, so the same search is made again to find the reason.
    // A width of 0 means that no mode fits; any other width means that the mode exists and setting
    // it failed.
    const bool offered = modes.FindMode(displayMode.width, displayMode.height, true, displayMode.colorDepth,
                                        displayMode.refreshRate)
                             .width != 0;
    ReportStartupFailure("cannot switch the screen to the full-screen mode %d x %d, %d bits of SystemConfig.xml: %s",
                         displayMode.width, displayMode.height, displayMode.colorDepth,
                         offered ? "the screen refused the change"
                                 : "the screen does not offer it (choose another \"resolution\" or turn "
                                   "\"fullscreen\" off)");
}

OpenGLRenderer* WglSystem::CreateRenderer(TextureManagerImpl* manager)
{
    return new WglRenderer(mpWindow, rendererSettings, displayMode.width, displayMode.height, manager, 0);
}

int WglSystem::RunLoop(CommandLine& commandLine)
{
    SetCommandLine(&commandLine);
    if (displayMode.fullscreen)
    {
        Log::Debug("switching to fullscreen mode");
        if (!SwitchToFullscreen())
        {
            Log::Error("switching to fullscreen mode failed");
            ReportFullscreenFailure();
            return -1;
        }
        Log::Debug("switching to fullscreen mode finished");
    }

    // A graphics driver that runs out of address space while it makes the
    // window's context or draws its first frames crashes or hangs: the
    // start ends here while it still can.
    if (AddressSpace::Left() < WindowAddressSpace)
    {
        // The shift by 20 turns bytes into whole megabytes and rounds down: with half a megabyte
        // too little, the message says 383 left and 384 needed.
        const unsigned long long left = AddressSpace::Left() >> 20;
        const unsigned long long limit = AddressSpace::Limit() >> 20;
        const unsigned long long need = WindowAddressSpace >> 20;
        Log::Error("Error: %llu MB of the address space's limit of %llu MB left, the window needs %llu MB",
                   left, limit, need);
        ReportStartupFailure(
            "not enough memory to open the game window: %llu MB of the address space's limit of "
            "%llu MB are left, the window and its graphics driver need %llu MB",
            left, limit, need);
        return -1;
    }
    Log::Debug("creating window");
    if (!CreateMainWindow())
    {
        Log::Error("creating window failed");
        ReportWindowFailure();
        return -1;
    }
    Log::Debug("creating window finished");

    Log::Debug("creating gl renderer");
    SystemConfig* config = mpApplication ? mpApplication->GetSystemConfig() : nullptr;
    // A negative answer, such as -1 for a missing option, is raised to 0 below, the same quality
    // as without a configuration.
    int quality = config ? config->GetSelectedOptionInt(String("texturequality")) : 0;
    if (quality < 0)
        quality = 0;
    // The old renderer goes before the new one is made, so that two never share the window.
    delete mpRenderer;
    mpRenderer = CreateRenderer(new TextureManagerImpl(quality, true));
    TextureManager* manager = mpRenderer ? mpRenderer->GetTextureManager() : nullptr;

    // A null entry point means that the driver has no upload for compressed textures; the manager
    // has to know before textures are loaded for the game.
    if (!Gl::glCompressedTexImage2D)
    {
        Log::Warning("texture compression not supported by hardware");
        if (manager)
            manager->SetCompressionSupported(false);
    }
    // The size limit can only be asked of a ready device. A renderer that is not ready does not
    // end the run at this point: CheckDevice has its own message for that.
    if (mpRenderer && mpRenderer->IsDeviceReady())
    {
        if (manager)
            manager->SetMaxTextureSize(mpRenderer->GetMaxTextureSize());
        mpRenderer->SetShadersEnabled(false);
    }

    if (!PassesConfigurationCheck())
    {
        // Once the renderer exists, both ways out go through Clean; the returns further up come
        // before there is anything to clean.
        Clean();
        return InsufficientSystem;
    }
    const int result = ShowWindowAndRunFrames(commandLine, true);

    Log::Debug("cleaning wglsystem");
    Clean();
    return result;
}

void WglSystem::Clean()
{
    delete mpRenderer;
    // Cleared because GetRenderer hands the pointer out and the destructor deletes it once more.
    mpRenderer = nullptr;
    mpInputSource.reset();
    GameWindow::Minimize(mpWindow, true);
}

bool WglSystem::CheckConfiguration(String& report)
{
    OpenGLDeviceProbe probe(mpRenderer);
    return CheckDevice(probe, report);
}

// Collects findings instead of stopping at the first problem, so one report names all that is
// wrong with a device; only a device that is not ready ends the check early. Compose then writes
// the report and supplies the result.
bool WglSystem::CheckDevice(GlDeviceProbe& probe, String& report)
{
    ConfigurationReport found;
    if (!probe.IsReady())
    {
        found.AddProblem("OpenGL Device could not be created \n");
        return found.Compose(report);
    }
    auto number = [](int value) { return std::to_string(value); };

    const int colour[3] = {probe.GetInteger(GL_RED_BITS), probe.GetInteger(GL_GREEN_BITS),
                           probe.GetInteger(GL_BLUE_BITS)};
    const int alpha = probe.GetInteger(GL_ALPHA_BITS);
    const int depth = probe.GetInteger(GL_DEPTH_BITS);
    const int stencil = probe.GetInteger(GL_STENCIL_BITS);
    const int accumulation[4] = {probe.GetInteger(GL_ACCUM_RED_BITS), probe.GetInteger(GL_ACCUM_GREEN_BITS),
                                 probe.GetInteger(GL_ACCUM_BLUE_BITS), probe.GetInteger(GL_ACCUM_ALPHA_BITS)};

    if (stencil > 0)
        found.AddInformation("stencil buffer bits: " + number(stencil) + "\n");
    else
        found.AddProblem("no stencil buffer available\n");
    if (depth > 0)
        found.AddInformation("depth buffer bits: " + number(depth) + "\n");
    else
        found.AddProblem("no depth buffer available\n");
    for (int i = 0; i < 3; ++i)
    {
        if (colour[i] > 0)
            found.AddInformation("color channel[" + number(i) + "] bits: " + number(colour[i]) + "\n");
        else
            found.AddProblem("no color buffer available\n");
    }
    // Alpha and accumulation bits are information whatever their number. With 0 bits the check
    // still passes, unlike with stencil, depth and the three colour channels, where 0 is a
    // problem.
    found.AddInformation("alpha channel bits: " + number(alpha) + "\n");
    for (int i = 0; i < 3; ++i)
    {
        if (accumulation[i] > 0)
            found.AddInformation("accum channel[" + number(i) + "] bits: " + number(accumulation[i]) + "\n");
        else
            found.AddInformation("no accumulation buffer available\n");
    }

    if (probe.HasMultitexture())
    {
        // The number of units is a multitexture value, so it is asked only where multitexturing
        // exists. At least two are required: a count of 1 is reported as a problem.
        const int units = probe.GetInteger(GL_MAX_TEXTURE_UNITS);
        if (units > 1)
            found.AddInformation("texture units: " + number(units) + "\n");
        else
            found.AddProblem("not enough texture units: " + number(units) + "\n");
    }
    else
    {
        found.AddProblem("multitexturing not supported\n");
    }

    const int maxSize = probe.GetInteger(GL_MAX_TEXTURE_SIZE);
    // 255 fails and 256 passes, which is also the largest side tried in the format test below.
    if (maxSize > 255)
        found.AddInformation("max texture size: " + number(maxSize) + "\n");
    else
        found.AddProblem("max texture size too small: " + number(maxSize) + "\n");

    bool passed = true;
    for (int format : {GL_RGBA, GL_LUMINANCE, GL_ALPHA})
    {
        // Each side takes 32, 64, 128 and 256, which makes 16 sizes for a format and 48 for the
        // three. The first refusal clears passed, which ends both loops and, through the break,
        // the remaining formats, so at most one size is reported. The format appears as its GL
        // number, 6408 for GL_RGBA.
        for (int height = 32; passed && height <= 256; height *= 2)
            for (int width = 32; passed && width <= 256; width *= 2)
            {
                const unsigned int error = probe.TryTexture(format, width, height);
                if (error != 0)
                {
                    found.AddProblem("texture size " + number(width) + "x" + number(height) +
                                     ", format=" + number(format) + " not allowed, glerror=" +
                                     std::to_string(error) + "\n");
                    passed = false;
                }
            }
        if (!passed)
            break;
    }
    if (passed)
        found.AddInformation("passed texture format test\n");

    // Level 0 alone is a problem; 1 and 2 are noted as limits, and every other value falls to the
    // default.
    switch (probe.GetCapabilityLevel())
    {
    case 0:
        found.AddProblem("Driver too old, rendering not supported \n");
        break;
    case 1:
        found.AddInformation("Problematic driver, Rendering will most likely not be pretty, using fallbacks \n");
        break;
    case 2:
        found.AddInformation("Basic rendering features supported by driver, using some fallbacks \n");
        break;
    default:
        found.AddInformation("Advanced rendering features supported by driver \n");
        break;
    }

    const int major = probe.GetMajorVersion();
    const int minor = probe.GetMinorVersion();
    const std::string version = number(major) + "." + number(minor);
    found.AddInformation("OpenGL Version found: " + version + "\n");
    // Version 1.0 appears twice in the report, as information and as the problem; 1.1 already
    // passes.
    if (major == 1 && minor == 0)
        found.AddProblem("OpenGL Version : " + version + "\n");

    // The probe answers an empty text when there is no extension string, which leaves a bare line
    // break here.
    found.AddInformation(probe.GetExtensions() + "\n");
    return found.Compose(report);
}

} // namespace Fm3
