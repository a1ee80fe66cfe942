#include "game/physics/avatar/AvatarSettings.h"

AvatarSettings::~AvatarSettings() = default;

int AvatarSettings::GetSkiStyleCount() const
{
    return GetSkiName().GetLength() > 0 ? GetSkiCount() + 1 : GetSkiCount();
}
