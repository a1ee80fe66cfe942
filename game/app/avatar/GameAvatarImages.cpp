// The game's avatar images as the skiers and menus ask for them.
#include "game/app/Game.h"

#include "engine/platform/loading/ImageLoaderCreation.h"
#include "engine/runtime/system/System.h"
#include "engine/scene/texture/FileImageDefinition.h"

namespace
{

using namespace Fm3;

Image* ImageOf(const ImageLoader* loader)
{
    return loader ? loader->GetImage().Get() : nullptr;
}

Image* StyleImage(const Array<Pointer<ImageLoader>>& loaders, int style)
{
    if (style < 0)
        style = 0;
    return style < loaders.GetQuantity() ? ImageOf(loaders[style]) : nullptr;
}

} // namespace

Image* Game::GetDressBlendImage(int style) const
{
    return StyleImage(mDressBlendLoaders, style);
}

Image* Game::GetDressDetailImage(int style) const
{
    return StyleImage(mDressDetailLoaders, style);
}

Image* Game::GetEquipImage(int style) const
{
    return StyleImage(mEquipLoaders, style);
}

Image* Game::GetShirtImage() const
{
    return ImageOf(mpShirtLoader);
}

Image* Game::GetGlovesImage() const
{
    return ImageOf(mpGlovesLoader);
}

Image* Game::GetShoesImage() const
{
    return ImageOf(mpShoesLoader);
}

Image* Game::GetEquipPaletteImage() const
{
    if (mpEquipPalette)
        return mpEquipPalette;
    if (!mpEquipPaletteLoader)
    {
        System* system = System::Current();
        Pointer<FileImageDefinition> definition(
            new FileImageDefinition(String("textures/skier/equipcolors.jpg"), String()));
        mpEquipPaletteLoader = CreateImageLoader(system ? system->GetFileIO() : nullptr, definition, 0, 0, false,
                                                 system ? system->GetTaskManager() : nullptr);
    }
    if (mpEquipPaletteLoader && mpEquipPaletteLoader->IsFinished())
        mpEquipPalette = mpEquipPaletteLoader->GetImage();
    return mpEquipPalette;
}
