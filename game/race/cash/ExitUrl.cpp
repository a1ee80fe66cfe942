/*
 * Ends the game and, when the address passes the check, leaves it with the system as the exit
 * address. QuitToLink reads the address from a dialog and hands it to Quit, which asks
 * IsAcceptable and shuts down whatever the answer.
 */
#include "game/race/cash/ExitUrl.h"

#include "engine/foundation/log/Log.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/widget/GuiAHref.h"
#include "engine/runtime/system/System.h"

#include <string_view>

namespace ExitUrlParts
{

// Control characters (C0, DEL, C1) and the blanks and line breaks of
// Unicode; a browser or the desktop's opener may cut or rewrite an address
// at any of them.
bool IsForbidden(char16_t c)
{
    // The first test includes the ordinary space, the second the no-break space 0xA0.
    if (c <= 0x20 || (c >= 0x7F && c <= 0xA0))
        return true;
    switch (c)
    {
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
        case 0xFEFF:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200B;
    }
}

bool StartsWith(std::u16string_view text, std::u16string_view prefix)
{
    // A text shorter than the prefix gives a shorter piece and simply compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace ExitUrlParts

bool ExitUrl::IsAcceptable(const std::u16string& url)
{
    using namespace ExitUrlParts;
    const std::u16string_view text(url);
    // Index of the first character after the scheme. The schemes are compared exactly, so one in
    // capitals is refused.
    std::size_t rest = 0;
    if (StartsWith(text, u"http://"))
        rest = 7;
    else if (StartsWith(text, u"https://"))
        rest = 8;
    else
        return false;
    // A host must follow the scheme.
    if (text.size() <= rest || text[rest] == u'/' || text[rest] == u':' || text[rest] == u'?' ||
        text[rest] == u'#')
        return false;
    for (char16_t c : text)
    {
        if (IsForbidden(c))
            return false;
    }
    return true;
}

void ExitUrl::Quit(const std::u16string& url, const char* logText)
{
    if (IsAcceptable(url))
    {
        if (Fm3::System* system = Fm3::System::Current())
            system->SetExitUrl(url.c_str());
    }
    else
    {
        std::string shown;
        // Anything outside printable ASCII becomes "?", so the cast to char loses nothing and no
        // line break reaches the log.
        for (char16_t c : url)
            shown += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
        Fm3::Log::Error("ExitUrl: address not opened, only http and https addresses are: %s", shown.c_str());
    }
    // The text goes through "%s" so that a percent sign in it is not read as a format.
    Fm3::System::Shutdown(0, "%s", logText ? logText : "");
}

void ExitUrl::QuitToLink(Fm3::GuiElement* dialog, const char* logText)
{
    auto* shown = dynamic_cast<Fm3::GuiDialog*>(dialog);
    auto* link =
        shown
            ? dynamic_cast<Fm3::GuiAHref*>(shown->FindElement(Fm3::String("url"), Fm3::GuiAHref::ClassType()))
            : nullptr;
    // A missing dialog or link gives an empty address, which Quit logs and drops before it ends
    // the game.
    Quit(link ? link->GetHref() : std::u16string(), logText);
}
