#pragma once

#include "game/settings/profile/ProfileConfig.h"

// The game's profiles list: every profile, read or new, is a GameProfile
// over its element.
class GameProfileConfig : public ProfileConfig
{
protected:
    Profile* CreateLoadedProfile(TiXmlElement* element, const Fm3::String& name) override;
    Profile* CreateNewProfile(TiXmlElement* element, const Fm3::String& name) override;
};
