/*
 * Runs the game on a Direct3D 9 renderer from opening the window to cleaning up. RunLoop creates
 * the window, then the texture manager and renderer if the Direct3D 9 layer is present, lets the
 * configuration check decide and only then runs frames. Both ways out after the window exists
 * minimise it, delete the renderer and drop the input source, in that order. The renderer draws on
 * a device window held here, so the two are made and destroyed together.
 */
#include "engine/platform/system/Dx9System.h"

#include "compat/d3d9/D3d9Layer.h"
#include "compat/d3d9/SdlDeviceWindow.h"
#include "compat/gl/SdlGlContext.h"
#include "compat/sdl/DirectInputSource.h"
#include "compat/sdl/GameWindow.h"
#include "engine/foundation/log/Log.h"
#include "engine/platform/loading/TextureManagerImpl.h"
#include "engine/services/config/SystemConfig.h"
#include "engine/platform/system/ConfigurationReport.h"
#include "engine/renderers/dx9/Dx9Renderer.h"
#include "engine/renderers/opengl/WglPixelFormat.h"
#include "engine/runtime/app/Application.h"

#include <string>

namespace Fm3
{

Dx9System::Dx9System() : mpRenderer(nullptr) {}

Dx9System::~Dx9System()
{
    DeleteRenderer();
}

Renderer* Dx9System::GetRenderer()
{
    return mpRenderer;
}

bool Dx9System::PrepareWindowPixelFormat()
{
    // The request has to be placed before the window is created, as SDL takes the pixel format
    // from attributes set beforehand.
    SdlGlContext::RequestPixelFormat(WglPixelFormat::Request(rendererSettings));
    return true;
}

Dx9Renderer* Dx9System::CreateRenderer(TextureManagerImpl* manager)
{
    // Made first and kept as a member, because the renderer receives only a raw pointer to it.
    mpDeviceWindow = std::make_unique<SdlDeviceWindow>(mpWindow);
    return new Dx9Renderer(mpDeviceWindow.get(), rendererSettings, displayMode.width, displayMode.height, manager,
                           true);
}

void Dx9System::MinimizeWindow()
{
    GameWindow::Minimize(mpWindow, true);
}

void Dx9System::DeleteRenderer()
{
    // The renderer goes before the device window it points to. Both steps accept null, so calling
    // this repeatedly, as RunLoop and the destructor do, does no harm.
    delete mpRenderer;
    mpRenderer = nullptr;
    mpDeviceWindow.reset();
}

int Dx9System::RunLoop(CommandLine& commandLine)
{
    SetCommandLine(&commandLine);
    Log::Debug("creating window");
    if (!CreateMainWindow())
    {
        Log::Error("creating window failed");
        ReportWindowFailure();
        return -1;
    }
    Log::Debug("creating window finished");

    // Drops a renderer left from an earlier run, so GetRenderer gives null unless this run makes
    // one.
    DeleteRenderer();
    if (D3d9Layer::IsPresent())
    {
        Log::Debug("creating texture manager");
        SystemConfig* config = mpApplication ? mpApplication->GetSystemConfig() : nullptr;
        int quality = config ? config->GetSelectedOptionInt(String("texturequality")) : 0;
        // A negative choice falls back to quality 0, the same as having no configuration.
        if (quality < 0)
            quality = 0;
        auto* manager = new TextureManagerImpl(quality, true);
        Log::Debug("creating dx renderer");
        mpRenderer = CreateRenderer(manager);
        if (mpRenderer)
            mpRenderer->SetShadersEnabled(false);
    }

    // Without the layer the renderer is still null here, and CheckDevice turns that into a
    // reported problem.
    if (!PassesConfigurationCheck())
    {
        MinimizeWindow();
        DeleteRenderer();
        mpInputSource.reset();
        return InsufficientSystem;
    }
    const int result = ShowWindowAndRunFrames(commandLine, false);

    MinimizeWindow();
    Log::Debug("cleaning dx9system");
    DeleteRenderer();
    mpInputSource.reset();
    return result;
}

bool Dx9System::CheckConfiguration(String& report)
{
    return CheckDevice(mpRenderer, report);
}

bool Dx9System::CheckDevice(Dx9Renderer* renderer, String& report)
{
    ConfigurationReport found;
    // Returns before the capabilities are read, since there is no usable device to ask.
    if (!renderer || !renderer->IsDeviceReady())
    {
        found.AddProblem("Direct3D9 Device could not be created \n");
        return found.Compose(report);
    }
    const D3DCAPS9* caps = renderer->GetCapabilities();
    const auto units = static_cast<unsigned long>(caps->MaxSimultaneousTextures);
    // At least two units are needed: 1 is reported as a problem, 2 as information.
    if (units > 1)
        found.AddInformation("texture units: " + std::to_string(units) + "\n");
    else
        found.AddProblem("not enough texture units: " + std::to_string(units) + "\n");
    const auto size = static_cast<unsigned long>(caps->MaxTextureWidth);
    // 256 is the smallest size that passes.
    if (size > 255)
        found.AddInformation("max texture size: " + std::to_string(size) + "\n");
    else
        found.AddProblem("max texture size too small: " + std::to_string(size) + "\n");
    return found.Compose(report);
}

} // namespace Fm3
