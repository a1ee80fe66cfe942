#include "game/settings/profile/GameProfileConfig.h"

#include "game/settings/profile/Profile.h"

Profile* GameProfileConfig::CreateLoadedProfile(TiXmlElement* element, const Fm3::String& name)
{
    return new Profile(element, name);
}

Profile* GameProfileConfig::CreateNewProfile(TiXmlElement* element, const Fm3::String& name)
{
    return new Profile(element, name);
}
