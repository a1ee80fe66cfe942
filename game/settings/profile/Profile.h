#pragma once

#include "engine/foundation/core/String.h"

class TiXmlElement;

// One player's profile: its name and the "profile" element of the profiles
// document that holds its settings (owned by the document). The settings
// are read and written through the static accessors of ProfileConfig.
class Profile
{
public:
    Profile(TiXmlElement* element, const Fm3::String& name);
    virtual ~Profile();

    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    const Fm3::String& GetName() const { return mName; }
    TiXmlElement* GetElement() const { return mpElement; }

private:
    Fm3::String mName;
    TiXmlElement* mpElement;
};
