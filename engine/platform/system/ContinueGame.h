#pragma once

#include "compat/sdl/WidgetWindow.h"
#include "engine/foundation/core/String.h"

#include <string>

union SDL_Event;

namespace Fm3
{

class CommandLine;

// The small window that stands in for the game while it is minimised: the
// minimised picture, a text and the button that brings the game back. One
// exists at most; the system makes it when the game is minimised and
// deletes it when the game is restored.
class ContinueGame
{
public:
    static constexpr int Width = 320;
    static constexpr int Height = 200;
    static constexpr int ButtonId = 100;

    // With a picture when the name is not empty; its window class is
    // "HalvorineContinueGame-" + the option "game" + "-" + the option
    // "edition".
    ContinueGame(const String& pictureName, CommandLine* commandLine);
    ~ContinueGame();

    ContinueGame(const ContinueGame&) = delete;
    ContinueGame& operator=(const ContinueGame&) = delete;

    // The living one, or null.
    static ContinueGame* Current();

    // Opens the window at the right edge of the desktop's work area (its
    // left half when the desktop spans two screens), on top: the picture
    // (through the running system's file access), the text
    // "continue_game_text" and the button "continue_game_button".
    void Show(void* instance);
    // An event of SDL's queue; false when it is not this window's. The
    // button's click restores the game, which deletes this object: nothing
    // of it may be used after a click.
    bool HandleEvent(const SDL_Event& event);

    const std::u16string& GetClassName() const { return className; }
    bool HasPicture() const { return hasPicture; }
    WidgetWindow& GetWidgets() { return widgets; }

private:
    String pictureName;
    bool hasPicture;
    std::u16string className;
    WidgetWindow widgets;
};

} // namespace Fm3
