/*
 * Puts the name-based ProfileStore interface in front of a profiles list that the store owns, so
 * callers need not handle Profile objects. Code that needs the list itself can reach it through
 * the store, and both routes work on the same data.
 */
#pragma once

#include "game/settings/profile/ProfileStore.h"
#include "game/settings/profile/GameProfileConfig.h"

// What the game asks of its profiles, answered by the game's profiles list.
class ProfileConfigStore : public ProfileStore
{
public:
    bool Load(TiXmlDocument* document) override;
    bool Save() override;
    int GetCount() override;
    bool Has(const Fm3::String& name) override;
    bool Add(const Fm3::String& name) override;
    Fm3::String GetActiveProfileName() override;
    bool SetActiveProfileName(const Fm3::String& name) override;
    Fm3::String GetFirstProfileName() override;
    float GetGlobalVolume(const Fm3::String& name) override;
    float GetMusicVolume(const Fm3::String& name) override;
    float GetAvatarVolume(const Fm3::String& name) override;
    int GetHint(const Fm3::String& name) override;
    void SetHint(const Fm3::String& name, int hint) override;
    int GetVideoFocus(const Fm3::String& name) override;
    void SetVideoFocus(const Fm3::String& name, int focus) override;
    int GetVideoCamera(const Fm3::String& name) override;
    bool GetShowGhosts(const Fm3::String& name) override;
    int GetKey(const Fm3::String& name, Key key) override;
    std::u16string GetNickname(const Fm3::String& name) override;

    // The reference is valid only while this store lives; changes made through it show up in the
    // next call by name.
    GameProfileConfig& GetProfiles() { return mProfiles; }

private:
    // Held by value, so the list is created and destroyed together with the store.
    GameProfileConfig mProfiles;
};
