#pragma once

#include <string>

namespace Fm3
{
class GuiElement;
}

// Ending the game to open a web address that a server named (an activation
// or account page, the deposit page): only an absolute "http://" or
// "https://" address without control characters or blanks is handed on to
// be opened after the run; anything else is logged and dropped, and the
// game ends all the same.
class ExitUrl
{
public:
    // An absolute http or https address with a host and without control
    // characters or blanks.
    static bool IsAcceptable(const std::u16string& url);
    // The address becomes the system's exit address when it is acceptable
    // (logged otherwise); then the run shuts down with code 0 and the log
    // text.
    static void Quit(const std::u16string& url, const char* logText);
    // Quit with the address of the dialog's "url" link (none when the
    // dialog has no such link).
    static void QuitToLink(Fm3::GuiElement* dialog, const char* logText);
};
