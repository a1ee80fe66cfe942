/*
 * Shows the small window that replaces the minimised game and restores the game when its button is
 * clicked. The constructor only builds the class name and records the object as the living one;
 * Show creates the widgets, and HandleEvent passes SDL events to them and reacts to the button's
 * command. Texts come from the running system's text table and fall back to empty ones.
 */
#include "engine/platform/system/ContinueGame.h"

#include "compat/sdl/GameWindow.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/runtime/services/TextTableInterface.h"
#include "engine/runtime/startup/CommandLine.h"
#include "engine/runtime/system/System.h"
#include "engine/services/image/Picture.h"

#include <memory>

namespace Fm3
{

namespace
{

// Not owned: the constructor sets it and the destructor clears it.
ContinueGame* living = nullptr;
bool classRegistered = false;

// A text of the table as the widgets' font draws it; empty when the table
// or the text is missing.
std::string TextOf(const char* id)
{
    System* system = System::Current();
    TextTableInterface* texts = system ? system->GetTextTable() : nullptr;
    std::u16string wide;
    if (!texts || !texts->GetText(wide, String(id)))
        return std::string();
    std::string text;
    WideToUtf8(text, wide);
    return text;
}

} // namespace

ContinueGame::ContinueGame(const String& pictureName, CommandLine* commandLine)
    : pictureName(pictureName), hasPicture(pictureName.GetLength() > 0)
{
    String game;
    String edition;
    if (commandLine)
    {
        commandLine->GetString("game", game);
        commandLine->GetString("edition", edition);
    }
    std::u16string gamePart;
    std::u16string editionPart;
    NarrowToWide(gamePart, game.GetText());
    NarrowToWide(editionPart, edition.GetText());
    className = u"HalvorineContinueGame-" + gamePart + u"-" + editionPart;
    living = this;
}

ContinueGame::~ContinueGame()
{
    widgets.Destroy();
    // An object made later may already have taken the place; destroying the older one must not
    // clear that entry.
    if (living == this)
        living = nullptr;
}

ContinueGame* ContinueGame::Current()
{
    return living;
}

void ContinueGame::Show(void*)
{
    if (!classRegistered)
    {
        // There are no window classes here; the line marks the first window.
        Log::Debug("Registering Class");
        classRegistered = true;
    }

    int left = 0;
    int top = 0;
    int right = Width;
    int bottom = Height;
    // An area more than twice as wide as high counts as two screens: 3840 by 1080 gives 2160 <
    // 3840, so right moves to 1920, while 1920 by 1080 stays whole.
    if (GameWindow::GetWorkArea(left, top, right, bottom) && (bottom - top) * 2 < right - left)
        right = left + (right - left) / 2; // a desktop over two screens: the left one
    // Without a work area the window goes to the top left.
    const int x = (right - Width) - left;
    const int y = 0;
    if (!widgets.Create(TextOf("windowtitle").c_str(), x > 0 ? x : 0, y, Width, Height))
    {
        Log::Error("could not create the ContinueGame window");
        return;
    }
    int clientWidth = 0;
    int clientHeight = 0;
    widgets.GetClientSize(clientWidth, clientHeight);

    if (hasPicture)
    {
        System* system = System::Current();
        std::unique_ptr<Picture> picture(
            LoadPicture(pictureName.GetText(), system ? system->GetFileIO() : nullptr, 3));
        // A picture that cannot be loaded is left out; the text and button still appear.
        if (picture)
        {
            // Centred on x = 80, the middle of the window's left half, since the text starts at
            // Width / 2. A picture 100 wide starts at 30.
            widgets.SetPicture(picture->GetData(), picture->GetWidth(), picture->GetHeight(),
                               80 - picture->GetWidth() / 2, clientHeight / 2 - picture->GetHeight() / 2);
        }
    }

    widgets.AddStatic(TextOf("continue_game_text"), Width / 2, 20, Width / 2, 100, WidgetFont::Large);
    // The button is laid out in 32nds of the client width. At 320 the unit is 10, so the button is
    // 140 by 30, starts at x = 90 and leaves 10 free below it.
    const int unit = clientWidth / 32;
    widgets.AddButton(TextOf("continue_game_button"), clientWidth / 2 - 7 * unit, clientHeight - 4 * unit,
                      14 * unit, 3 * unit, ButtonId, WidgetFont::Large);
    widgets.Paint();
}

bool ContinueGame::HandleEvent(const SDL_Event& event)
{
    int command = 0;
    // The widgets decide whether the event is theirs; one they take returns true at the end even
    // when it carries no button command.
    if (!widgets.HandleEvent(event, command))
        return false;
    if (command == ButtonId)
    {
        // Deletes this object; nothing of it is used afterwards.
        if (System* system = System::Current())
            system->SetMinimized(false);
    }
    return true;
}

} // namespace Fm3
