#include "engine/platform/sound/SoundRendererCreation.h"

#include "engine/services/config/SystemConfig.h"
#include "engine/services/sound/SoundLoaderFactory.h"
#include "engine/platform/sound/Bass3dRenderer.h"
#include "engine/platform/sound/BassStereoRenderer.h"
#include "engine/runtime/system/System.h"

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
    System* system = System::Current();
    SoundLoaderFactory* factory = new SoundLoaderFactory(system ? system->GetFileIO() : nullptr);
    SoundRenderer* renderer = choice == 2 ? static_cast<SoundRenderer*>(new BassStereoRenderer(factory))
                                          : static_cast<SoundRenderer*>(new Bass3dRenderer(factory));
    renderer->Init(choice == 0 ? 0 : -1);
    return renderer;
}

} // namespace Fm3
