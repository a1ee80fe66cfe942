#pragma once

namespace Fm3
{

// One message of the game window, as its window procedure takes it.
struct WindowMessage
{
    enum Kind
    {
        Destroy,
        Close,
        Paint,
        KeyDown,
        KeyUp,
        Character,
        MouseMove,
        ButtonDown,
        ButtonUp,
        Quit
    };
    // The pointer's buttons.
    enum Button
    {
        Left = 0,
        Middle = 1,
        Right = 2
    };

    Kind kind = Paint;
    // Key messages: the virtual key.
    int virtualKey = 0;
    // Character: one UTF-16 unit of the typed text.
    char16_t character = 0;
    // Pointer messages: the position in the client area, in pixels.
    int x = 0;
    int y = 0;
    Button button = Left;
    // Quit: the code it was posted with.
    int code = 0;
};

} // namespace Fm3
