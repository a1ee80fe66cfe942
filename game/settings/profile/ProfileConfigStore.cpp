/*
 * Answers questions about players' profiles by name, turning each name into a profile object of
 * the list and handing that to the static accessors of ProfileConfig. The lookup runs anew on
 * every call and no pointer is kept, so removing a profile leaves nothing stale here. An unknown
 * name becomes a null profile, for which getters give their default and setters write nothing.
 * Setters change the document in memory; Save puts it on disk.
 */
#include "game/settings/profile/ProfileConfigStore.h"

#include "game/settings/profile/Profile.h"

bool ProfileConfigStore::Load(TiXmlDocument* document)
{
    return mProfiles.Load(document);
}

bool ProfileConfigStore::Save()
{
    return mProfiles.Save();
}

int ProfileConfigStore::GetCount()
{
    return mProfiles.GetCount();
}

bool ProfileConfigStore::Has(const Fm3::String& name)
{
    return mProfiles.Find(name) != nullptr;
}

bool ProfileConfigStore::Add(const Fm3::String& name)
{
    // The new object stays owned by the list; false covers both a taken name and a failed
    // creation.
    return mProfiles.Add(name) != nullptr;
}

Fm3::String ProfileConfigStore::GetActiveProfileName()
{
    return mProfiles.GetActiveProfileName();
}

bool ProfileConfigStore::SetActiveProfileName(const Fm3::String& name)
{
    return mProfiles.SetActiveProfileName(name);
}

Fm3::String ProfileConfigStore::GetFirstProfileName()
{
    // With no profiles, first stays null and the answer is an empty string; otherwise index 0 is
    // the first in document order.
    Profile* first = mProfiles.GetCount() > 0 ? mProfiles.GetAt(0) : nullptr;
    return first ? first->GetName() : Fm3::String();
}

float ProfileConfigStore::GetGlobalVolume(const Fm3::String& name)
{
    return ProfileConfig::GetGlobalVolume(mProfiles.Find(name));
}

float ProfileConfigStore::GetMusicVolume(const Fm3::String& name)
{
    return ProfileConfig::GetMusicVolume(mProfiles.Find(name));
}

float ProfileConfigStore::GetAvatarVolume(const Fm3::String& name)
{
    return ProfileConfig::GetAvatarVolume(mProfiles.Find(name));
}

int ProfileConfigStore::GetHint(const Fm3::String& name)
{
    return ProfileConfig::GetHint(mProfiles.Find(name));
}

void ProfileConfigStore::SetHint(const Fm3::String& name, int hint)
{
    // The accessor's result is dropped, so a hint for an unknown name is lost without notice to
    // the caller.
    ProfileConfig::SetHint(mProfiles.Find(name), hint);
}

int ProfileConfigStore::GetVideoFocus(const Fm3::String& name)
{
    return ProfileConfig::GetVideoFocus(mProfiles.Find(name));
}

void ProfileConfigStore::SetVideoFocus(const Fm3::String& name, int focus)
{
    ProfileConfig::SetVideoFocus(mProfiles.Find(name), focus);
}

int ProfileConfigStore::GetVideoCamera(const Fm3::String& name)
{
    return ProfileConfig::GetVideoCamera(mProfiles.Find(name));
}

bool ProfileConfigStore::GetShowGhosts(const Fm3::String& name)
{
    // The setting is stored as an int: 0 gives false, and 1 or 2 both give true.
    return ProfileConfig::GetShowGhosts(mProfiles.Find(name)) != 0;
}

int ProfileConfigStore::GetKey(const Fm3::String& name, Key key)
{
    // A null profile is passed on deliberately, so an unknown name still gets the default key
    // codes.
    Profile* profile = mProfiles.Find(name);
    switch (key)
    {
        case KeyLeft:
            return ProfileConfig::GetKeyLeft(profile);
        case KeyRight:
            return ProfileConfig::GetKeyRight(profile);
        case KeyAccel:
            return ProfileConfig::GetKeyAccel(profile);
        case KeyBreak:
            return ProfileConfig::GetKeyBreak(profile);
        case KeyJump:
            return ProfileConfig::GetKeyJump(profile);
        case KeyCarve:
            return ProfileConfig::GetKeyCarve(profile);
        case KeyCamera:
            return ProfileConfig::GetKeyCamera(profile);
        case KeyNext:
            return ProfileConfig::GetKeyNext(profile);
        case KeyPrev:
            return ProfileConfig::GetKeyPrev(profile);
    }
    // Reached only when key is none of the nine enumerators.
    return 0;
}

std::u16string ProfileConfigStore::GetNickname(const Fm3::String& name)
{
    return ProfileConfig::GetNickname(mProfiles.Find(name));
}
