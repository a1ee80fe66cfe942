#pragma once

#include "engine/foundation/core/String.h"

#include <string>

class TiXmlDocument;

// What the game asks of the player profiles list over "ProfileConfig.xml"
// (root "profiles" with the attribute "active", one "profile" element per
// player with its name in "id"). ProfileConfigStore answers it over the
// game's profiles list; tests may install their own. Profiles are named by
// their exact (case-sensitive) names.
class ProfileStore
{
public:
    // The key bindings the texts of the GUI name.
    enum Key
    {
        KeyLeft,
        KeyRight,
        KeyAccel,
        KeyBreak,
        KeyJump,
        KeyCarve,
        KeyCamera,
        KeyNext,
        KeyPrev
    };

    virtual ~ProfileStore() = default;

    // Takes the document; makes its root "profiles" when it has none.
    virtual bool Load(TiXmlDocument* document) = 0;
    // Writes the document to its file.
    virtual bool Save() = 0;
    virtual int GetCount() = 0;
    // Whether a profile of that name exists.
    virtual bool Has(const Fm3::String& name) = 0;
    // Adds a profile; false when one of that name exists or it cannot be made.
    virtual bool Add(const Fm3::String& name) = 0;
    // The root's attribute "active" ("Player" when missing), and its writer
    // (false, logged, when the name cannot be stored).
    virtual Fm3::String GetActiveProfileName() = 0;
    virtual bool SetActiveProfileName(const Fm3::String& name) = 0;
    // The name of the first profile of the file; empty without one.
    virtual Fm3::String GetFirstProfileName() = 0;
    // The profile's global sound volume, 0..1.
    virtual float GetGlobalVolume(const Fm3::String& name) = 0;
    // The profile's music volume, 0..1.
    virtual float GetMusicVolume(const Fm3::String& name) = 0;
    // The profile's volume of the skiers' sounds, 0..1.
    virtual float GetAvatarVolume(const Fm3::String& name) = 0;
    // The number of the last hint the race loading screen showed, and its
    // writer.
    virtual int GetHint(const Fm3::String& name) = 0;
    virtual void SetHint(const Fm3::String& name, int hint) = 0;
    // The video's selections: the racer the camera follows and the camera.
    virtual int GetVideoFocus(const Fm3::String& name) = 0;
    virtual void SetVideoFocus(const Fm3::String& name, int focus) = 0;
    virtual int GetVideoCamera(const Fm3::String& name) = 0;
    // Whether the profile shows the ghosts while racing.
    virtual bool GetShowGhosts(const Fm3::String& name) = 0;
    // The key code of a binding of the profile.
    virtual int GetKey(const Fm3::String& name, Key key) = 0;
    virtual std::u16string GetNickname(const Fm3::String& name) = 0;
};
