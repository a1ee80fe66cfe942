/*
 * Supplies the GameProfile objects that the base class's Load and Add ask for; the base class
 * deletes them.
 */
#include "game/settings/profile/GameProfileConfig.h"

#include "game/settings/profile/GameProfile.h"

Profile* GameProfileConfig::CreateLoadedProfile(TiXmlElement* element, const Fm3::String& name)
{
    return new GameProfile(element, name);
}

Profile* GameProfileConfig::CreateNewProfile(TiXmlElement* element, const Fm3::String& name)
{
    return new GameProfile(element, name);
}
