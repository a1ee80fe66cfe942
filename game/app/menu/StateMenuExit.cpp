/*
 * Shows the exit page, either the plain question or one with a banner, and ends the program on
 * request. Enter lets AdvanceBanner pick and store the next banner index, then points the page's
 * aliases and pictures at that banner while the page opens. OnCommand goes back to the main menu,
 * shuts down, or shuts down with the banner's address set as the exit URL. The index stored in the
 * profile links the banner shown to the address used later.
 */
#include "game/app/menu/StateMenuExit.h"

#include "engine/foundation/codec/PercentEncode.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiAHref.h"
#include "engine/runtime/app/GuiElementReplacement.h"
#include "engine/runtime/app/ParameterList.h"
#include "engine/runtime/system/System.h"
#include "game/app/Game.h"
#include "game/app/menu/MenuMode.h"
#include "game/app/menu/StateMenuMain.h"
#include "game/settings/config/AppConfig.h"
#include "game/settings/profile/ProfileConfig.h"

#include <cstdint>

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateMenuExit, "StateMenuExit", StateMenuMode)

namespace ExitMenuParts
{

// The banner button's normal, mouse-over, pressed and pressed mouse-over
// pictures.
const char* const ImageSuffixes[4] = {"_n", "_mo", "_dwn", "_dwnmo"};

String BannerName(int index)
{
    return String(("ad_menu_exit" + std::to_string(index)).c_str());
}

} // namespace ExitMenuParts

namespace P = ExitMenuParts;

bool StateMenuExit::AdvanceBanner(int& index)
{
    Profile* profile = GetActiveProfile();
    Game* game = MenuMode::GetGame();
    AppConfig* config = game ? game->GetGameConfig() : nullptr;
    int count = 0;
    // The tests stop at the first failure, so the profile and config are used only when they
    // exist. A count of 0 or less must end here, since the count is the divisor below.
    if (!profile || ProfileConfig::GetRegistered(profile) == 0 || ProfileConfig::GetMature(profile) == 0 ||
        !config || !config->GetExitBannerCount(count) || count <= 0)
        return false;
    // A stored index out of range (an edited file) still gives a banner
    // there is.
    const std::int64_t next = static_cast<std::int64_t>(ProfileConfig::GetExitBanner(profile)) + 1;
    // The remainder of a negative number is negative in C++, hence the added count and second
    // remainder. With 3 banners a stored 2 gives 3 and wraps to 0; a stored -5 gives -4, remainder
    // -1, and ends as 2.
    index = static_cast<int>(((next % count) + count) % count);
    ProfileConfig::SetExitBanner(profile, index);
    return true;
}

void StateMenuExit::Enter(Fm3::ModeState* previous)
{
    StateMenuMode::Enter(previous);
    Fm3::GuiSystem* gui = GetGui();
    if (!gui)
        return;
    int index = 0;
    if (!AdvanceBanner(index))
    {
        OpenPage("exit");
        return;
    }
    const String banner = P::BannerName(index);
    // The page uses fixed names; the aliases lead them to the texts of the chosen banner, so they
    // are set before the page opens.
    gui->SetAlias(String("ad_exit_ad_exitbanner"), banner);
    gui->SetAlias(String("ad_exit_ad_exitbanner_href"), banner + String("_href"));
    gui->SetAlias(String("ad_exit_message"), String("exit_message"));
    // Each button picture is replaced by the banner's picture of the same suffix: for index 2,
    // "ad_exitbanner_mo" becomes "ad_menu_exit2_mo".
    for (const char* suffix : P::ImageSuffixes)
    {
        Fm3::GuiElementReplacement replacement;
        replacement.id = String("ad_exitbanner") + String(suffix);
        replacement.to = banner + String(suffix);
        replacement.scale = 1.0f;
        replacement.valign = 1;
        replacement.halign = 1;
        replacement.adGroup = -1;
        gui->AddElementReplacement(replacement);
    }
    OpenPage("ad_exit");
    // The replacements are needed only while the page opens. The ids must be built exactly as in
    // the loop above, or an entry would stay behind.
    for (const char* suffix : P::ImageSuffixes)
        gui->RemoveElementReplacement(String("ad_exitbanner") + String(suffix));
}

std::u16string StateMenuExit::ExitBannerUrl(const std::u16string& link, const String& language)
{
    std::u16string encoded;
    Fm3::NarrowToWide(encoded, Fm3::PercentEncode(language).GetText());
    // The language is joined with "&", so the link has to carry a query already. A language "de"
    // adds "&id_lang=de".
    return link + u"&id_lang=" + encoded;
}

bool StateMenuExit::OnCommand(Fm3::GuiElement* command)
{
    const String name = command ? command->GetName() : String();
    if (name == String("back"))
    {
        GoTo(StateMenuMain::ClassType());
    }
    else if (name == String("exit"))
    {
        Fm3::System::Shutdown(0, "MenuMode Exit");
    }
    else if (name == String("ad_exitbanner"))
    {
        std::u16string link;
        if (auto* href = dynamic_cast<Fm3::GuiAHref*>(command))
        {
            link = href->GetHref();
        }
        else if (Fm3::GuiSystem* gui = GetGui())
        {
            Profile* profile = GetActiveProfile();
            // Enter has already stored the advanced index, so this is the banner on the page, not
            // the next one.
            const int index = profile ? ProfileConfig::GetExitBanner(profile) : 0;
            gui->GetText(link, P::BannerName(index) + String("_href"));
        }
        Game* game = MenuMode::GetGame();
        const String language =
            game && game->GetParameters() ? game->GetParameters()->GetValue(String("language")) : String();
        const std::u16string url = ExitBannerUrl(link, language);
        Fm3::System* system = Fm3::System::Current();
        // The address is set before the shutdown is requested.
        if (system)
            system->SetExitUrl(url.c_str());
        Fm3::System::Shutdown(0, "MenuMode Exit Banner");
        std::string shown;
        Fm3::WideToUtf8(shown, url);
        Fm3::Log::Info("exit traffic: referring to %s", shown.c_str());
    }
    else
    {
        return StateMenuMode::OnCommand(command);
    }
    return true;
}
