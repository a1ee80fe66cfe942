#pragma once

#include "game/app/ProfileStore.h"

class TiXmlElement;

// The profiles list the game runs on until the menus bring theirs: the
// document's profiles by "id", the "active" attribute, and the settings the
// game reads (sound "global", the "keyboard" bindings, the "player"
// nickname) with their defaults.
class ProfileStoreStandIn : public ProfileStore
{
public:
    ProfileStoreStandIn() = default;
    ~ProfileStoreStandIn() override;

    ProfileStoreStandIn(const ProfileStoreStandIn&) = delete;
    ProfileStoreStandIn& operator=(const ProfileStoreStandIn&) = delete;

    bool Load(TiXmlDocument* document) override;
    bool Save() override;
    int GetCount() override;
    bool Has(const Fm3::String& name) override;
    bool Add(const Fm3::String& name) override;
    Fm3::String GetActiveProfileName() override;
    bool SetActiveProfileName(const Fm3::String& name) override;
    float GetGlobalVolume(const Fm3::String& name) override;
    int GetKey(const Fm3::String& name, Key key) override;
    std::u16string GetNickname(const Fm3::String& name) override;

private:
    TiXmlElement* Find(const Fm3::String& name);

    TiXmlDocument* mpDocument = nullptr;
    TiXmlElement* mpRoot = nullptr;
};
