#pragma once

#include <string>
#include <vector>

struct _XDisplay;

namespace Fm3
{

// A message box drawn by ourselves on an X display, on a connection of its
// own: a warning sign, the text wrapped to the box (UTF-8, in the widgets'
// font) and a row of push buttons at the bottom right. It needs nothing of
// the server but a TrueColor or any other visual (no server fonts, no
// window manager): it takes the keyboard focus once it is shown, stays over
// the owner window when one is given, and cannot be resized.
//
// The buttons work by mouse (pressed and released on the same button) and
// by keyboard: Enter and Space choose the button with the focus (a dotted
// frame), Escape and the close box the escape button, Tab and the arrow
// keys move the focus (Shift+Tab, Left and Up backwards).
class X11MessageBox
{
public:
    struct Button
    {
        int id = 0;
        std::string text;
    };

    static constexpr int MinimumWidth = 320;
    static constexpr int MaximumWidth = 520;
    static constexpr int ButtonHeight = 26;

    X11MessageBox() = default;
    ~X11MessageBox();

    X11MessageBox(const X11MessageBox&) = delete;
    X11MessageBox& operator=(const X11MessageBox&) = delete;

    // Opens the box on the display of DISPLAY, centred over the owner window
    // (an X window id; 0: over the screen). The focus starts on the button
    // of index focusButton; Escape chooses the one of index escapeButton.
    // False when no box can be shown (LastError says why).
    bool Open(const std::string& title, const std::string& text, const std::vector<Button>& buttons,
              int focusButton = 0, int escapeButton = 0, unsigned long owner = 0);
    void Close();
    bool IsOpen() const { return display != nullptr; }

    // Handles the events that came, waiting up to the time for one; true
    // once a button is chosen.
    bool Poll(int milliseconds);
    // The chosen button's id; -1 while none is.
    int GetChosen() const { return chosen; }
    int GetFocus() const { return focus; }
    unsigned long GetWindow() const { return window; }
    // Where the button of the index lies in the box; false for none.
    bool GetButtonRect(int index, int& x, int& y, int& width, int& height) const;
    // The lines of the text as they are drawn.
    const std::vector<std::string>& GetLines() const { return lines; }
    std::string LastError() const { return error; }

    // Opens the box and waits until a button is chosen; its id, or -1 when
    // no box could be shown (reason: why, when given). A termination
    // request (TerminationSignals) chooses the escape button.
    static int Show(const std::string& title, const std::string& text, const std::vector<Button>& buttons,
                    int focusButton = 0, int escapeButton = 0, unsigned long owner = 0,
                    std::string* reason = nullptr);

private:
    struct Place
    {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    void Layout(const std::string& text);
    void HandleEvent(void* event);
    void MoveFocus(int step);
    void Paint();
    void DrawPixels();
    int ButtonAt(int x, int y) const;

    _XDisplay* display = nullptr;
    unsigned long window = 0;
    unsigned long deleteAtom = 0;
    std::vector<Button> buttons;
    std::vector<Place> places;
    std::vector<std::string> lines;
    std::vector<unsigned char> pixels;
    int width = 0;
    int height = 0;
    int textX = 0;
    int textY = 0;
    int focus = 0;
    int escape = 0;
    int pressed = -1;
    int chosen = -1;
    bool focusTaken = false;
    std::string error;
};

} // namespace Fm3
