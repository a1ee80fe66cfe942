#pragma once

#include "engine/gui/dialog/GuiDialog.h"

#include <string>

class Profile;
class TiXmlElement;

// The dialog kind "profilemenu": the page of the profile list. Its container
// "list" gets one "profile_listitem" per profile of the page, whose button
// "profile_id" shows the profile's display name and carries the profile's
// name as its label; the active profile's button is selected. "page_up" and
// "page_down" move the page, whose first index the active profile keeps
// ("start" of its element "profile"); a pressed profile becomes the active
// one.
class ProfileMenuDialog : public Fm3::GuiDialog
{
public:
    ProfileMenuDialog(Fm3::GuiSystem* gui, const TiXmlElement* xml);

    // The factory of the tag "profilemenu".
    static Fm3::GuiElement* Create(Fm3::GuiSystem* gui, TiXmlElement* xml);

    // Lists the page and disables the page buttons that cannot move.
    void OnLoaded(Fm3::GuiSystem* system) override;
    // The page commands move the page (one that cannot move is consumed);
    // "profile_id" activates its profile. The rest, and every page command
    // that moved, goes on to the state.
    void SendCommand(Fm3::GuiElement* source) override;
    // "profile_id" shows the display name of the profile being listed.
    void GetText(std::u16string& out, const Fm3::String& id, const Fm3::String& context) override;

    // A profile's nickname, else its name.
    static std::u16string GetDisplayName(Profile* profile);

    int GetFirstIndex() const { return firstIndex; }
    int GetPageSize() const { return pageSize; }

private:
    std::u16string displayName;
    int firstIndex = 0;
    int pageSize = 4;
};
