/*
 * Derives two answers from what the application's implementation returns: the number of ski styles
 * and a palette colour for the equipment.
 */
#include "game/physics/avatar/AvatarSettings.h"

#include "game/physics/appearance/EquipPalette.h"

AvatarSettings::~AvatarSettings() = default;

int AvatarSettings::GetSkiStyleCount() const
{
    return GetSkiName().GetLength() > 0 ? GetSkiCount() + 1 : GetSkiCount();
}

Fm3::ColorRGBA AvatarSettings::GetEquipColor(int ag, int gr, int gl) const
{
    return Fm3::EquipPalette::Lookup(GetEquipPaletteImage(), ag, gr, gl);
}
