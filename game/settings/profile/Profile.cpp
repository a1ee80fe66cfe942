#include "game/settings/profile/Profile.h"

Profile::Profile(TiXmlElement* element, const Fm3::String& name) : mName(name), mpElement(element)
{
}

Profile::~Profile() = default;
