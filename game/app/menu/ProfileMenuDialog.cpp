/*
 * Shows the profile list one page at a time and lets the player page through it or pick a profile.
 * OnLoaded takes the page's first index from the active profile and loads one list item per
 * profile, while GetText supplies the display name for the item being loaded. SendCommand stores a
 * moved page start back in the active profile but does not rebuild the list; the next OnLoaded
 * reads that start again. A pick travels through the button's label, which holds the profile's
 * name.
 */
#include "game/app/menu/ProfileMenuDialog.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/runtime/system/System.h"
#include "game/app/Game.h"
#include "game/settings/profile/Profile.h"
#include "game/settings/profile/ProfileConfig.h"

#include <algorithm>

namespace ProfileMenuDialogLocal
{

Game* RunningGame()
{
    Fm3::System* system = Fm3::System::Current();
    return system ? dynamic_cast<Game*>(system->GetApplication()) : nullptr;
}

} // namespace ProfileMenuDialogLocal

ProfileMenuDialog::ProfileMenuDialog(Fm3::GuiSystem* gui, const TiXmlElement* xml) : GuiDialog(gui, xml)
{
}

Fm3::GuiElement* ProfileMenuDialog::Create(Fm3::GuiSystem* gui, TiXmlElement* xml)
{
    return new ProfileMenuDialog(gui, xml);
}

std::u16string ProfileMenuDialog::GetDisplayName(Profile* profile)
{
    // The nickname wins; an empty one falls back to the profile's name, converted from UTF-8.
    // Without a profile the nickname lookup's result stands.
    std::u16string name = ProfileConfig::GetNickname(profile);
    if (name.empty() && profile)
        Fm3::Utf8ToWide(name, profile->GetName().GetText());
    return name;
}

void ProfileMenuDialog::OnLoaded(Fm3::GuiSystem* system)
{
    GuiDialog::OnLoaded(system);
    Game* game = ProfileMenuDialogLocal::RunningGame();
    ProfileConfig* profiles = game ? game->GetProfileConfig() : nullptr;
    Profile* active = game ? game->GetActiveProfile() : nullptr;
    const int count = profiles ? profiles->GetCount() : 0;

    auto* list =
        static_cast<Fm3::GuiContainer*>(FindElement(Fm3::String("list"), Fm3::GuiContainer::ClassType()));
    firstIndex = ProfileConfig::GetProfileStart(active);
    pageSize = 4;
    // A start written by hand may lie outside the list.
    if (firstIndex >= count || firstIndex < 0)
        firstIndex = 0;

    // The page ends at pageSize items or at the end of the list: with 10 profiles and a start of
    // 8, only indexes 8 and 9 are listed.
    for (int index = firstIndex; list && gui && index < count && index - firstIndex < pageSize; ++index)
    {
        Profile* profile = profiles->GetAt(index);
        // Set before the item is loaded, because GetText answers "profile_id" from this member.
        displayName = GetDisplayName(profile);
        Fm3::GuiElement* item =
            gui->LoadElement(gui->FindXmlElement(Fm3::String("profile_listitem"), Fm3::String()));
        if (!item)
            continue;
        list->AddChild(item);
        Fm3::GuiElement* found = item->IsKindOf(Fm3::GuiContainer::ClassType())
                                     ? static_cast<Fm3::GuiContainer*>(item)->FindElement(
                                           Fm3::String("profile_id"), Fm3::GuiButton::ClassType())
                                     : nullptr;
        if (found && profile)
        {
            auto* button = static_cast<Fm3::GuiButton*>(found);
            // SendCommand hands this label to SetActiveProfile, so it must be the profile's name
            // and not the display name.
            button->SetLabel(profile->GetName());
            if (profile == active)
                button->SetSelected(true);
        }
    }

    DisableButton(Fm3::String("page_up"), firstIndex == 0);
    // With 10 profiles and a start of 8, 8 + 4 reaches past the end and the button is disabled; an
    // empty list disables both buttons.
    DisableButton(Fm3::String("page_down"), firstIndex + pageSize >= count);
}

void ProfileMenuDialog::SendCommand(Fm3::GuiElement* source)
{
    const Fm3::String command = source ? source->GetName() : Fm3::String();
    Game* game = ProfileMenuDialogLocal::RunningGame();
    if (command == Fm3::String("page_up") || command == Fm3::String("page_down"))
    {
        ProfileConfig* profiles = game ? game->GetProfileConfig() : nullptr;
        const int count = profiles ? profiles->GetCount() : 0;
        const bool up = command == Fm3::String("page_up");
        if (up ? firstIndex < 1 : firstIndex + pageSize >= count)
            return;
        // Paging up stops at 0, so a start of 2 moves to 0 rather than -2. Paging down needs no
        // limit, as the check above has already ruled out a start beyond the list.
        firstIndex = up ? std::max(0, firstIndex - pageSize) : firstIndex + pageSize;
        ProfileConfig::SetProfileStart(game ? game->GetActiveProfile() : nullptr, firstIndex);
    }
    else if (command == Fm3::String("profile_id") && game)
    {
        game->SetActiveProfile(source->GetLabel());
    }
    GuiDialog::SendCommand(source);
}

void ProfileMenuDialog::GetText(std::u16string& out, const Fm3::String& id, const Fm3::String& context)
{
    if (id == Fm3::String("profile_id") && !displayName.empty())
    {
        out = displayName;
        return;
    }
    GuiDialog::GetText(out, id, context);
}
