/*
 * Turns the configured sound choice into an opened renderer and hands that function to
 * SoundRenderer as its creator while statics are initialised. A missing configuration or a choice
 * outside 0 to 2 gives null before anything is built. Otherwise a loader factory is made, a
 * renderer is built over it and Init is run on the chosen device. An ordinary Init failure still
 * returns the renderer, but a thread that could not start raises std::system_error.
 */
#include "engine/platform/sound/SoundRendererCreation.h"

#include "compat/os/StartupFaults.h"
#include "compat/sound/SoundMixer.h"
#include "engine/platform/sound/Bass3dRenderer.h"
#include "engine/platform/sound/BassStereoRenderer.h"
#include "engine/runtime/system/System.h"
#include "engine/services/config/SystemConfig.h"
#include "engine/services/sound/SoundLoaderFactory.h"

#include <memory>
#include <string>
#include <system_error>

namespace Fm3
{

namespace
{

const bool soundCreatorRegistered = (SoundRenderer::RegisterCreator(&CreateSoundRenderer), true);

} // namespace

SoundRenderer* CreateSoundRenderer(SystemConfig* config)
{
    if (!config)
        return nullptr;
    const int choice = config->GetSelectedOptionInt("sound");
    if (choice < 0 || choice > 2)
        return nullptr;
    StartupFaults::Allocate("sound");
    System* system = System::Current();
    std::unique_ptr<SoundLoaderFactory> factory(
        new SoundLoaderFactory(system ? system->GetFileIO() : nullptr));
    // The renderer takes the factory.
    std::unique_ptr<SoundRenderer> renderer(
        choice == 2 ? static_cast<SoundRenderer*>(new BassStereoRenderer(factory.get()))
                    : static_cast<SoundRenderer*>(new Bass3dRenderer(factory.get())));
    // Given up only once the constructor has returned, so an allocation that throws still frees
    // the factory.
    factory.release();
    // A device that is missing or busy leaves the game without sound; one
    // whose thread cannot start ends the start, as any thread it needs does.
    bool threadFailed = StartupFaults::FailThreadStart("sound");
    // An injected thread failure skips Init altogether. After a real failure only the mixer's
    // output name tells a missing thread from a missing device.
    if (!threadFailed && !renderer->Init(choice == 0 ? 0 : -1))
        threadFailed =
            SoundMixer::Instance().GetOutputName().find("create audio thread") != std::string::npos;
    // The throw destroys the renderer, which is still held by its unique_ptr.
    if (threadFailed)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "could not start the sound's thread");
    return renderer.release();
}

} // namespace Fm3
