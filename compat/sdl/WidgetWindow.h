#pragma once

#include "compat/sdl/WidgetFont.h"

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;
union SDL_Event;

namespace Fm3
{

// One widget of a WidgetWindow with what it shows.
struct Widget
{
    enum Kind
    {
        Text,
        Button,
        CheckBox,
        DropDown,
        Slider,
        ProgressBar
    };

    Kind kind = Text;
    // Reported by clicks on buttons and check boxes; 0 for a static text.
    int id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::string text;
    WidgetFont::Size size = WidgetFont::Small;
    // Texts: wrapped to the box, its lines against the right or the bottom
    // edge when asked.
    bool alignRight = false;
    bool alignBottom = false;
    // Buttons: the default push button has a dark frame.
    bool isDefault = false;
    // Check boxes: a 13 x 13 box with its mark.
    bool checked = false;
    // Drop-down lists: the entries, the chosen one (-1: none) and the height
    // of the opened list.
    std::vector<std::string> items;
    int selection = -1;
    int listHeight = 0;
    // Sliders: the values from minimum to maximum with a tick each, the
    // thumb at the position, sunk while dragged. Progress bars: a sunken
    // box whose inside is filled from the left by position of maximum
    // (nothing while maximum is 0 or less).
    int minimum = 0;
    int maximum = 0;
    int position = 0;
    bool dragging = false;
    // A dotted frame marks the widget with the keyboard focus.
    bool focused = false;
};

// What the player did in a WidgetWindow.
struct WidgetInput
{
    enum Type
    {
        None,
        // A button or check box clicked: its id.
        Command,
        // An entry of a drop-down list chosen: the entry in value.
        Select,
        // The left button pressed on a slider, the pointer moved with it
        // held, the button released: the pointer's x in the slider in value.
        SliderPress,
        SliderDrag,
        SliderRelease,
        // A key pressed: the key in value, shift in shift.
        Key,
        // The window's close box.
        Close
    };

    enum KeyCode
    {
        OtherKey,
        TabKey,
        ReturnKey,
        EscapeKey,
        SpaceKey,
        UpKey,
        DownKey
    };

    Type type = None;
    // The widget's position in the window's list, -1 for none.
    int control = -1;
    int id = 0;
    int value = 0;
    bool shift = false;
    // A widget clicked that takes the keyboard focus (-1: none).
    int focus = -1;
};

// A small dialog-like window of our own widgets, drawn with SDL's 2-D
// renderer: a picture, static texts wrapped to their box, push buttons,
// check boxes, drop-down lists, sliders and progress bars. The window stays on top and
// cannot be resized. It keeps no state of the widgets beyond what it is
// given: the owner applies what the input reports and gives the widgets
// anew.
class WidgetWindow
{
public:
    // A position for Create that lets the desktop place the window.
    static constexpr int AnyPosition = 0x1FFF0000;

    WidgetWindow() = default;
    ~WidgetWindow();

    WidgetWindow(const WidgetWindow&) = delete;
    WidgetWindow& operator=(const WidgetWindow&) = delete;

    // Creates the visible window at (x, y) with the client size; false when
    // it cannot be made (LastError tells why).
    bool Create(const char* title, int x, int y, int width, int height);
    void Destroy();
    static std::string LastError();

    // The picture from RGB bytes (3 a pixel, rows from the top), drawn with
    // its top left at (x, y).
    bool SetPicture(const std::uint8_t* rgb, int width, int height, int x, int y);
    // Whether the picture is drawn (it is, once set).
    void SetPictureVisible(bool visible) { pictureVisible = visible; }
    void AddStatic(const std::string& text, int x, int y, int width, int height, WidgetFont::Size size);
    void AddButton(const std::string& text, int x, int y, int width, int height, int id, WidgetFont::Size size);
    void AddWidget(const Widget& widget);
    // Drops every widget (and closes an open list).
    void ClearControls();
    // Gives the widgets anew. A pressed button, an open list and a dragged
    // slider stay so while the same kind of widget stands at their place.
    void ReplaceWidgets(const std::vector<Widget>& widgets);
    const std::vector<Widget>& GetWidgets() const { return controls; }

    // Draws everything and presents it.
    void Paint();
    // An event of SDL's queue: false when it belongs to another window (or
    // is SDL's quit request). Exposure repaints; a button pressed and
    // released inside it puts its control id into command (else command is
    // 0).
    bool HandleEvent(const SDL_Event& event, int& command);
    // The same with everything the widgets report. SDL's quit request
    // counts as the close box.
    bool HandleInput(const SDL_Event& event, WidgetInput& input);
    // Waits up to the time for the next event of SDL's queue and handles
    // it; false when none came.
    bool WaitInput(int milliseconds, WidgetInput& input);

    SDL_Window* GetWindow() const { return mpWindow; }
    unsigned int GetWindowId() const;
    void GetClientSize(int& width, int& height) const;
    // Where the button of the id lies; false when there is none.
    bool GetButtonRect(int id, int& x, int& y, int& width, int& height) const;
    // The drawn pixels as RGB rows from the top (empty when it cannot be read).
    std::vector<std::uint8_t> ReadPixels(int& width, int& height);

    // The open list of a drop-down (-1: none) and its rectangle.
    int GetOpenList() const { return openList; }
    bool GetListRect(int& x, int& y, int& width, int& height) const;
    // The height of one entry of a list.
    static int GetItemHeight();

private:
    // Everything into the renderer's buffer, not yet presented.
    void Draw();
    void DrawText(const Widget& widget);
    void DrawButton(const Widget& widget, bool sunk);
    void DrawCheckBox(const Widget& widget);
    void DrawDropDown(const Widget& widget);
    void DrawList(const Widget& widget);
    void DrawSlider(const Widget& widget);
    void DrawProgressBar(const Widget& widget);
    void DrawFocus(int x, int y, int width, int height);
    void DrawEdge(int x, int y, int width, int height, bool sunk);
    // The widget under the point that reacts to the pointer, -1 for none.
    int HitTest(int x, int y) const;
    bool HandleButton(const SDL_Event& event, WidgetInput& input);

    SDL_Window* mpWindow = nullptr;
    SDL_Renderer* mpRenderer = nullptr;
    SDL_Texture* mpPicture = nullptr;
    int pictureX = 0;
    int pictureY = 0;
    int pictureWidth = 0;
    int pictureHeight = 0;
    bool pictureVisible = true;
    std::vector<Widget> controls;
    int pressedButton = 0;
    int pressedControl = -1;
    int sliderCapture = -1;
    int openList = -1;
    int listScroll = 0;
};

} // namespace Fm3
