/*
 * Runs a small dialog with widgets it draws itself on an SDL software renderer. HandleInput sorts
 * out the events of this window and fills a WidgetInput saying what the user did; HandleEvent
 * reduces that to a command id, and WaitInput fetches the event itself. Ticks, selections, slider
 * positions and focus are drawn from the widgets as given and are not changed by input, so the
 * owner answers by supplying new widgets. The window itself tracks the pressed control, the open
 * list with its scroll, and the dragged slider, as indices into controls that must be reset or
 * checked when the widgets change.
 */
#include "compat/sdl/WidgetWindow.h"

#include "compat/os/LeakCheckPause.h"

#include <SDL.h>

#include <algorithm>

namespace Fm3
{

// Create passes its position straight to SDL, so the constant must equal SDL's own value.
static_assert(WidgetWindow::AnyPosition == static_cast<int>(SDL_WINDOWPOS_UNDEFINED));

namespace
{

// The dialog colours: face, text, the edges, fields and chosen entries.
constexpr Uint8 Face[3] = {212, 208, 200};
constexpr Uint8 Ink[3] = {0, 0, 0};
constexpr Uint8 Light[3] = {255, 255, 255};
constexpr Uint8 Shadow[3] = {128, 128, 128};
constexpr Uint8 Field[3] = {255, 255, 255};
constexpr Uint8 Chosen[3] = {10, 36, 106};

void SetColor(SDL_Renderer* renderer, const Uint8 (&color)[3])
{
    SDL_SetRenderDrawColor(renderer, color[0], color[1], color[2], 255);
}

void FillRect(SDL_Renderer* renderer, int x, int y, int width, int height, const Uint8 (&color)[3])
{
    SetColor(renderer, color);
    SDL_Rect rect = {x, y, width, height};
    SDL_RenderFillRect(renderer, &rect);
}

// The right and bottom edges are outside: x 10 with width 13 covers 10 to 22, so adjoining
// rectangles do not share a pixel.
bool Inside(int px, int py, int x, int y, int width, int height)
{
    return px >= x && py >= y && px < x + width && py < y + height;
}

bool TakesFocus(const Widget& widget)
{
    return widget.kind != Widget::Text;
}

} // namespace

WidgetWindow::~WidgetWindow()
{
    Destroy();
}

bool WidgetWindow::Create(const char* title, int x, int y, int width, int height)
{
    // Any earlier window goes first, and its widgets and picture with it. Widgets and picture must
    // therefore be set after Create.
    Destroy();
    // The window's pixels stay in a plain surface: a small dialog needs no
    // OpenGL behind its framebuffer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Lives until the function returns, so it spans the creation of both the window and the
    // renderer.
    LeakCheckPause driver;
    mpWindow = SDL_CreateWindow(title ? title : "", x, y, width, height, SDL_WINDOW_SHOWN | SDL_WINDOW_ALWAYS_ON_TOP);
    if (!mpWindow)
        return false;
    mpRenderer = SDL_CreateRenderer(mpWindow, -1, SDL_RENDERER_SOFTWARE);
    if (!mpRenderer)
    {
        // A window without a renderer is of no use here; destroying it leaves the object as before
        // any Create.
        Destroy();
        return false;
    }
    return true;
}

// Releases from the inside out: the picture belongs to the renderer, which frees its textures when
// it goes, and the renderer draws on the window. Each pointer is set to null, so a second call,
// such as the destructor's, does nothing more.
void WidgetWindow::Destroy()
{
    ClearControls();
    if (mpPicture)
        SDL_DestroyTexture(mpPicture);
    mpPicture = nullptr;
    if (mpRenderer)
        SDL_DestroyRenderer(mpRenderer);
    mpRenderer = nullptr;
    if (mpWindow)
    {
        if (sliderCapture >= 0)
            SDL_CaptureMouse(SDL_FALSE);
        SDL_DestroyWindow(mpWindow);
    }
    mpWindow = nullptr;
    sliderCapture = -1;
    // A window created later starts with its picture shown.
    pictureVisible = true;
}

std::string WidgetWindow::LastError()
{
    return SDL_GetError();
}

// Bad arguments leave the present picture alone; otherwise it is replaced. The picture appears
// with the next painting.
bool WidgetWindow::SetPicture(const std::uint8_t* rgb, int width, int height, int x, int y)
{
    if (!mpRenderer || !rgb || width <= 0 || height <= 0)
        return false;
    if (mpPicture)
        SDL_DestroyTexture(mpPicture);
    mpPicture = SDL_CreateTexture(mpRenderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STATIC, width, height);
    // Rows are expected closely packed, 3 bytes a pixel. SDL copies them into the texture, so the
    // caller's buffer is not needed afterwards.
    if (!mpPicture || SDL_UpdateTexture(mpPicture, nullptr, rgb, width * 3) != 0)
        return false;
    pictureX = x;
    pictureY = y;
    pictureWidth = width;
    pictureHeight = height;
    return true;
}

void WidgetWindow::AddStatic(const std::string& text, int x, int y, int width, int height, WidgetFont::Size size)
{
    Widget widget;
    widget.text = text;
    widget.x = x;
    widget.y = y;
    widget.width = width;
    widget.height = height;
    widget.size = size;
    controls.push_back(widget);
}

void WidgetWindow::AddButton(const std::string& text, int x, int y, int width, int height, int id,
                             WidgetFont::Size size)
{
    Widget widget;
    widget.kind = Widget::Button;
    widget.id = id;
    widget.text = text;
    widget.x = x;
    widget.y = y;
    widget.width = width;
    widget.height = height;
    widget.size = size;
    controls.push_back(widget);
}

// Adding does not paint; the widget appears with the next Paint. The order counts: later widgets
// are drawn over earlier ones, and HitTest finds them first.
void WidgetWindow::AddWidget(const Widget& widget)
{
    controls.push_back(widget);
}

// Swaps all widgets while the user may be in the middle of a click, an open list or a drag. Each
// of these goes on only if the same index still holds a widget of the same kind and id. A slider
// with id 7 dragged at index 4 stays held if it is there again, but the drag ends if a new widget
// before it moves it to index 5.
void WidgetWindow::ReplaceWidgets(const std::vector<Widget>& widgets)
{
    auto same = [this, &widgets](int at)
    {
        return at >= 0 && at < static_cast<int>(widgets.size()) && at < static_cast<int>(controls.size()) &&
               widgets[at].kind == controls[at].kind && widgets[at].id == controls[at].id;
    };
    // All three must be settled before controls is overwritten, since the old widgets are what the
    // new ones are compared with.
    const bool keepPressed = same(pressedControl);
    const bool keepList = same(openList);
    const bool keepSlider = same(sliderCapture);
    if (!keepPressed)
    {
        pressedControl = -1;
        pressedButton = 0;
    }
    if (!keepList)
    {
        openList = -1;
        listScroll = 0;
    }
    if (!keepSlider && sliderCapture >= 0)
    {
        // Without this the mouse would stay captured for a drag that no longer exists.
        SDL_CaptureMouse(SDL_FALSE);
        sliderCapture = -1;
    }
    controls = widgets;
}

// Resets the indices along with the widgets they point to; one left behind would reach past the
// end of the empty list.
void WidgetWindow::ClearControls()
{
    controls.clear();
    pressedButton = 0;
    pressedControl = -1;
    openList = -1;
    listScroll = 0;
    if (sliderCapture >= 0)
        SDL_CaptureMouse(SDL_FALSE);
    sliderCapture = -1;
}

void WidgetWindow::Paint()
{
    if (!mpRenderer)
        return;
    Draw();
    SDL_RenderPresent(mpRenderer);
}

// The height of one row of an open list: a line of the small font with 2 pixels above and below,
// so a line of 14 makes a row of 18. Drawing, clicking and scrolling must all use it, or a click
// would choose another row than the one seen.
int WidgetWindow::GetItemHeight()
{
    return WidgetFont::GetLineHeight(WidgetFont::Small) + 4;
}

// Paints back to front: the face colour, the picture, the widgets in their order. It does not
// present the result, so that ReadPixels can fetch it first.
void WidgetWindow::Draw()
{
    SetColor(mpRenderer, Face);
    SDL_RenderClear(mpRenderer);
    if (mpPicture && pictureVisible)
    {
        SDL_Rect target = {pictureX, pictureY, pictureWidth, pictureHeight};
        SDL_RenderCopy(mpRenderer, mpPicture, nullptr, &target);
    }
    for (std::size_t i = 0; i < controls.size(); ++i)
    {
        const Widget& widget = controls[i];
        switch (widget.kind)
        {
        case Widget::Text:
            DrawText(widget);
            break;
        case Widget::Button:
            // Sunk by index or by id. An id of 0 does not count, because pressedButton rests at 0
            // and every button without an id would look pressed.
            DrawButton(widget, pressedControl == static_cast<int>(i) || (pressedButton != 0 && pressedButton == widget.id));
            break;
        case Widget::CheckBox:
            DrawCheckBox(widget);
            break;
        case Widget::DropDown:
            DrawDropDown(widget);
            break;
        case Widget::Slider:
            DrawSlider(widget);
            break;
        case Widget::ProgressBar:
            DrawProgressBar(widget);
            break;
        }
    }
    // An open list lies over everything.
    if (openList >= 0 && openList < static_cast<int>(controls.size()))
        DrawList(controls[openList]);
}

// A border one pixel wide, lit from the top left: light above and dark below looks raised, the
// reverse sunk. The second pair of lines is drawn over the first at the top right and bottom left
// corners.
void WidgetWindow::DrawEdge(int x, int y, int width, int height, bool sunk)
{
    SetColor(mpRenderer, sunk ? Shadow : Light);
    SDL_RenderDrawLine(mpRenderer, x, y, x + width - 1, y);
    SDL_RenderDrawLine(mpRenderer, x, y, x, y + height - 1);
    SetColor(mpRenderer, sunk ? Light : Shadow);
    SDL_RenderDrawLine(mpRenderer, x, y + height - 1, x + width - 1, y + height - 1);
    SDL_RenderDrawLine(mpRenderer, x + width - 1, y, x + width - 1, y + height - 1);
}

void WidgetWindow::DrawFocus(int x, int y, int width, int height)
{
    SetColor(mpRenderer, Ink);
    // Every second pixel makes a dotted frame: a width of 10 sets columns 0, 2, 4, 6 and 8.
    for (int i = 0; i < width; i += 2)
    {
        SDL_RenderDrawPoint(mpRenderer, x + i, y);
        SDL_RenderDrawPoint(mpRenderer, x + i, y + height - 1);
    }
    for (int i = 0; i < height; i += 2)
    {
        SDL_RenderDrawPoint(mpRenderer, x, y + i);
        SDL_RenderDrawPoint(mpRenderer, x + width - 1, y + i);
    }
}

void WidgetWindow::DrawText(const Widget& widget)
{
    SDL_Rect clip = {widget.x, widget.y, widget.width, widget.height};
    SDL_RenderSetClipRect(mpRenderer, &clip);
    SetColor(mpRenderer, Ink);
    const std::vector<std::string> lines = WidgetFont::Wrap(widget.text, widget.width, widget.size);
    const int lineHeight = WidgetFont::GetLineHeight(widget.size);
    int y = widget.y;
    // Three lines of 14 in a height of 60 start at 18. With more lines than fit, the start lies
    // above the widget, so the clip cuts the first lines and the last ones stay visible.
    if (widget.alignBottom)
        y = widget.y + widget.height - static_cast<int>(lines.size()) * lineHeight;
    for (const std::string& line : lines)
    {
        const int x = widget.alignRight ? widget.x + widget.width - WidgetFont::GetTextWidth(line, widget.size)
                                        : widget.x;
        WidgetFont::Draw(mpRenderer, x, y, line, widget.size);
        y += lineHeight;
    }
    // The clip rectangle stays with the renderer until changed; left set, it would cut off the
    // widgets drawn next.
    SDL_RenderSetClipRect(mpRenderer, nullptr);
}

void WidgetWindow::DrawButton(const Widget& widget, bool sunk)
{
    // A raised button, sunk while pressed, its text centred; the default
    // one framed in black.
    int x = widget.x;
    int y = widget.y;
    int width = widget.width;
    int height = widget.height;
    if (widget.isDefault)
    {
        SetColor(mpRenderer, Ink);
        SDL_Rect frame = {x, y, width, height};
        SDL_RenderDrawRect(mpRenderer, &frame);
        // The black frame takes one pixel on each side, so the button proper is drawn inside it
        // and the outer size stays the same.
        ++x;
        ++y;
        width -= 2;
        height -= 2;
    }
    DrawEdge(x, y, width, height, sunk);
    SetColor(mpRenderer, Ink);
    const int textWidth = WidgetFont::GetTextWidth(widget.text, widget.size);
    const int textHeight = WidgetFont::GetLineHeight(widget.size);
    SDL_Rect clip = {x + 1, y + 1, width - 2, height - 2};
    SDL_RenderSetClipRect(mpRenderer, &clip);
    // The text moves with the pressed face by a pixel: 30 wide in a button of 80, it starts at 25
    // when raised and at 26 when sunk.
    const int shift = sunk ? 1 : 0;
    WidgetFont::Draw(mpRenderer, x + (width - textWidth) / 2 + shift, y + (height - textHeight) / 2 + shift,
                     widget.text, widget.size);
    SDL_RenderSetClipRect(mpRenderer, nullptr);
    if (widget.focused)
        DrawFocus(x + 3, y + 3, width - 6, height - 6);
}

void WidgetWindow::DrawCheckBox(const Widget& widget)
{
    // HitTest uses the same 13, so the clickable area is the box drawn here.
    const int size = 13;
    FillRect(mpRenderer, widget.x, widget.y, size, size, Field);
    DrawEdge(widget.x, widget.y, size, size, true);
    if (widget.checked)
    {
        // A tick: down from the left, up to the right.
        SetColor(mpRenderer, Ink);
        // The same stroke three times, each a pixel lower, makes the tick three pixels thick.
        for (int t = 0; t < 3; ++t)
        {
            SDL_RenderDrawLine(mpRenderer, widget.x + 3, widget.y + 5 + t, widget.x + 5, widget.y + 7 + t);
            SDL_RenderDrawLine(mpRenderer, widget.x + 5, widget.y + 7 + t, widget.x + 9, widget.y + 3 + t);
        }
    }
    if (widget.focused)
        DrawFocus(widget.x - 2, widget.y - 2, size + 4, size + 4);
}

void WidgetWindow::DrawDropDown(const Widget& widget)
{
    FillRect(mpRenderer, widget.x, widget.y, widget.width, widget.height, Field);
    DrawEdge(widget.x, widget.y, widget.width, widget.height, true);
    // The arrow button at the right end.
    const int arrow = widget.height - 4;
    const int ax = widget.x + widget.width - 2 - arrow;
    const int ay = widget.y + 2;
    FillRect(mpRenderer, ax, ay, arrow, arrow, Face);
    DrawEdge(ax, ay, arrow, arrow, false);
    SetColor(mpRenderer, Ink);
    const int cx = ax + arrow / 2;
    const int cy = ay + arrow / 2 - 1;
    // Four rows of 7, 5, 3 and 1 pixels form a triangle pointing down.
    for (int row = 0; row < 4; ++row)
        SDL_RenderDrawLine(mpRenderer, cx - 3 + row, cy + row, cx + 3 - row, cy + row);
    // The chosen entry, marked while the box has the focus.
    const int textWidth = widget.width - arrow - 6;
    if (widget.focused)
        FillRect(mpRenderer, widget.x + 3, widget.y + 3, textWidth, widget.height - 6, Chosen);
    // A selection outside the items, such as -1, leaves the field empty.
    if (widget.selection >= 0 && widget.selection < static_cast<int>(widget.items.size()))
    {
        SetColor(mpRenderer, widget.focused ? Light : Ink);
        SDL_Rect clip = {widget.x + 3, widget.y + 3, textWidth, widget.height - 6};
        SDL_RenderSetClipRect(mpRenderer, &clip);
        const int lineHeight = WidgetFont::GetLineHeight(widget.size);
        WidgetFont::Draw(mpRenderer, widget.x + 5, widget.y + (widget.height - lineHeight) / 2,
                         widget.items[widget.selection], widget.size);
        SDL_RenderSetClipRect(mpRenderer, nullptr);
    }
}

// Where the open list lies. Both drawing and clicking ask here, so they agree. It reads openList,
// so it must be called before the list is marked closed.
bool WidgetWindow::GetListRect(int& x, int& y, int& width, int& height) const
{
    if (openList < 0 || openList >= static_cast<int>(controls.size()))
        return false;
    const Widget& widget = controls[openList];
    // An empty list still gets one blank row, so that something opens.
    const int count = std::max(1, static_cast<int>(widget.items.size()));
    // As high as its rows need, up to listHeight, but at least one row; the extra 2 are the frame.
    // With rows of 18 and a listHeight of 100, three items take 56 and ten are held to 100.
    height = std::min(std::max(widget.listHeight, GetItemHeight() + 2), count * GetItemHeight() + 2);
    x = widget.x;
    width = widget.width;
    y = widget.y + widget.height;
    int clientWidth = 0;
    int clientHeight = 0;
    GetClientSize(clientWidth, clientHeight);
    // Opened upwards when it would leave the window.
    if (clientHeight > 0 && y + height > clientHeight && widget.y - height >= 0)
        y = widget.y - height;
    return true;
}

void WidgetWindow::DrawList(const Widget& widget)
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    if (!GetListRect(x, y, width, height))
        return;
    FillRect(mpRenderer, x, y, width, height, Field);
    SetColor(mpRenderer, Ink);
    SDL_Rect frame = {x, y, width, height};
    SDL_RenderDrawRect(mpRenderer, &frame);
    SDL_Rect clip = {x + 1, y + 1, width - 2, height - 2};
    SDL_RenderSetClipRect(mpRenderer, &clip);
    const int itemHeight = GetItemHeight();
    for (int i = listScroll; i < static_cast<int>(widget.items.size()); ++i)
    {
        // HandleButton turns a click back into a row with the reverse of this sum; the 1 is the
        // frame. A last row that fits only in part is cut by the clip.
        const int top = y + 1 + (i - listScroll) * itemHeight;
        if (top >= y + height)
            break;
        if (i == widget.selection)
            FillRect(mpRenderer, x + 1, top, width - 2, itemHeight, Chosen);
        SetColor(mpRenderer, i == widget.selection ? Light : Ink);
        WidgetFont::Draw(mpRenderer, x + 4, top + 2, widget.items[i], widget.size);
    }
    SDL_RenderSetClipRect(mpRenderer, nullptr);
}

void WidgetWindow::DrawSlider(const Widget& widget)
{
    FillRect(mpRenderer, widget.x, widget.y, widget.width, widget.height, Face);
    // At least 1, so that equal limits do not divide by zero.
    const int range = std::max(1, widget.maximum - widget.minimum);
    // The groove across the middle and a tick per value.
    DrawEdge(widget.x, widget.y + widget.height / 2 - 2, widget.width, 4, true);
    for (int i = 0; i <= widget.maximum - widget.minimum; ++i)
    {
        const int tx = widget.x + (widget.width - 4) * i / range;
        DrawEdge(tx, widget.y + widget.height / 4, 4, widget.height * 3 / 4 - widget.height / 4, true);
    }
    // The thumb.
    const int thumb = widget.x + (widget.width - 16) * (widget.position - widget.minimum) / range;
    FillRect(mpRenderer, thumb, widget.y, 16, widget.height, Face);
    DrawEdge(thumb, widget.y, 16, widget.height, widget.dragging);
    if (widget.focused)
        DrawFocus(thumb + 3, widget.y + 3, 10, widget.height - 6);
}

void WidgetWindow::DrawProgressBar(const Widget& widget)
{
    DrawEdge(widget.x, widget.y, widget.width, widget.height, true);
    const int inside = widget.width - 2;
    // Without a positive maximum or any room inside, only the empty border is shown. This also
    // guards the clamp and the division below.
    if (widget.maximum <= 0 || inside <= 0 || widget.height <= 2)
        return;
    // Wide, because the product can exceed an int: 50000000 of 100000000 over 100 pixels passes
    // through 5000000000 on its way to 50.
    const long long position = std::clamp(widget.position, 0, widget.maximum);
    const int filled = static_cast<int>(position * inside / widget.maximum);
    if (filled > 0)
        FillRect(mpRenderer, widget.x + 1, widget.y + 1, filled, widget.height - 2, Shadow);
}

// The topmost widget that can be used at a point, or -1. It searches backwards because later
// widgets are drawn over earlier ones; texts and progress bars are passed over, so a click reaches
// what lies beneath. The open list is not considered here, and HandleButton deals with it first.
int WidgetWindow::HitTest(int x, int y) const
{
    for (int i = static_cast<int>(controls.size()) - 1; i >= 0; --i)
    {
        const Widget& widget = controls[i];
        if (widget.kind == Widget::Text || widget.kind == Widget::ProgressBar)
            continue;
        const int width = widget.kind == Widget::CheckBox ? 13 : widget.width;
        const int height = widget.kind == Widget::CheckBox ? 13 : widget.height;
        if (Inside(x, y, widget.x, widget.y, width, height))
            return i;
    }
    return -1;
}

// The short form for an owner that only cares about buttons and check boxes. The result says
// whether the event was this window's; the command is 0 for anything but a completed click,
// closing the window included.
bool WidgetWindow::HandleEvent(const SDL_Event& event, int& command)
{
    // The quit request belongs to the game's own window.
    if (event.type == SDL_QUIT)
    {
        command = 0;
        return false;
    }
    WidgetInput input;
    const bool mine = HandleInput(event, input);
    command = input.type == WidgetInput::Command ? input.id : 0;
    return mine;
}

// Handles a left press or release in this window. A press on a button or check box is only
// remembered, and the command follows when the release lands on the same widget; sliders report at
// once. Result true: the click is used up, even where it hits nothing.
bool WidgetWindow::HandleButton(const SDL_Event& event, WidgetInput& input)
{
    const int x = event.button.x;
    const int y = event.button.y;
    if (event.type == SDL_MOUSEBUTTONDOWN)
    {
        if (openList >= 0)
        {
            // A click into the open list chooses; anywhere else closes it.
            const int list = openList;
            int lx = 0;
            int ly = 0;
            int lw = 0;
            int lh = 0;
            GetListRect(lx, ly, lw, lh);
            // Only after GetListRect, which gives no rectangle once the list counts as closed.
            openList = -1;
            if (Inside(x, y, lx, ly, lw, lh))
            {
                // The 1 takes off the frame. With rows of 18 and the list scrolled by 2, a click
                // 40 pixels below its top gives 39 / 18 = 2, plus 2, item 4. A click below the
                // last item chooses nothing but still closes the list.
                const int item = (y - ly - 1) / GetItemHeight() + listScroll;
                if (item >= 0 && item < static_cast<int>(controls[list].items.size()))
                {
                    input.type = WidgetInput::Select;
                    input.control = list;
                    input.id = controls[list].id;
                    input.value = item;
                }
                Paint();
                return true;
            }
            // A click on the list's own box only closes it; going on would open it again at once.
            // Clicks elsewhere carry on and act on the widget they hit.
            if (HitTest(x, y) == list)
            {
                Paint();
                return true;
            }
        }
        const int hit = HitTest(x, y);
        if (hit < 0)
        {
            Paint();
            return true;
        }
        Widget& widget = controls[hit];
        if (TakesFocus(widget))
            input.focus = hit;
        switch (widget.kind)
        {
        case Widget::Button:
        case Widget::CheckBox:
            pressedControl = hit;
            pressedButton = widget.id;
            break;
        case Widget::DropDown:
        {
            openList = hit;
            // The chosen entry in sight.
            const int visible = std::max(1, (widget.listHeight - 2) / GetItemHeight());
            // Scrolls to the chosen entry, but no further than a full last page. With a listHeight
            // of 100 and rows of 18, five are visible; of 20 items with 17 chosen the list starts
            // at 15. No selection (-1) starts at 0.
            listScroll = std::max(0, std::min(widget.selection, static_cast<int>(widget.items.size()) - visible));
            break;
        }
        case Widget::Slider:
            sliderCapture = hit;
            // Motion and the release then arrive even when the pointer leaves the window, so a
            // drag cannot get stuck.
            SDL_CaptureMouse(SDL_TRUE);
            input.type = WidgetInput::SliderPress;
            input.control = hit;
            input.id = widget.id;
            // Pixels from the slider's left edge, not a slider value; turning it into one is up to
            // the receiver. During a drag it can be negative or beyond the width.
            input.value = x - widget.x;
            break;
        case Widget::Text:
        case Widget::ProgressBar:
            break;
        }
        Paint();
        return true;
    }

    // The button released.
    if (sliderCapture >= 0)
    {
        const int slider = sliderCapture;
        sliderCapture = -1;
        SDL_CaptureMouse(SDL_FALSE);
        input.type = WidgetInput::SliderRelease;
        input.control = slider;
        input.id = controls[slider].id;
        input.value = x - controls[slider].x;
        return true;
    }
    const int hit = HitTest(x, y);
    // Moving off the widget before letting go cancels the click.
    if (pressedControl >= 0 && hit == pressedControl)
    {
        input.type = WidgetInput::Command;
        input.control = hit;
        input.id = controls[hit].id;
    }
    pressedControl = -1;
    pressedButton = 0;
    Paint();
    return true;
}

// Sorts one event. True means that it belongs to this window, even when it gives no input; false
// leaves it to others. The input is reset first, so nothing of an earlier event remains.
bool WidgetWindow::HandleInput(const SDL_Event& event, WidgetInput& input)
{
    input = WidgetInput();
    if (!mpWindow)
        return false;
    const Uint32 id = SDL_GetWindowID(mpWindow);
    switch (event.type)
    {
    // This event carries no window id, so it is taken before any id is compared.
    case SDL_QUIT:
        input.type = WidgetInput::Close;
        return true;
    case SDL_WINDOWEVENT:
        if (event.window.windowID != id)
            return false;
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SHOWN)
            Paint();
        else if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            input.type = WidgetInput::Close;
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.windowID != id)
            return false;
        if (event.button.button != SDL_BUTTON_LEFT)
            return true;
        return HandleButton(event, input);
    case SDL_MOUSEMOTION:
        if (event.motion.windowID != id)
            return false;
        // The held button is checked too, so motion without it does not move the slider.
        if (sliderCapture >= 0 && (event.motion.state & SDL_BUTTON_LMASK) != 0)
        {
            input.type = WidgetInput::SliderDrag;
            input.control = sliderCapture;
            input.id = controls[sliderCapture].id;
            input.value = event.motion.x - controls[sliderCapture].x;
        }
        return true;
    case SDL_MOUSEWHEEL:
        if (event.wheel.windowID != id)
            return false;
        if (openList >= 0)
        {
            const int count = static_cast<int>(controls[openList].items.size());
            const int visible = std::max(1, (controls[openList].listHeight - 2) / GetItemHeight());
            // Turning the wheel away from the user is positive and scrolls towards the start. With
            // 20 items and 5 visible the first row stays within 0 to 15.
            listScroll = std::clamp(listScroll - event.wheel.y, 0, std::max(0, count - visible));
            Paint();
        }
        return true;
    case SDL_KEYDOWN:
    {
        if (event.key.windowID != id)
            return false;
        const SDL_Keycode key = event.key.keysym.sym;
        if (openList >= 0)
        {
            // A key closes the open list; Escape does nothing else.
            openList = -1;
            Paint();
            if (key == SDLK_ESCAPE)
                return true;
        }
        // Any other key that closed a list goes on to here and is reported as well. Shift is
        // passed separately, so Tab and Shift+Tab can be told apart.
        input.type = WidgetInput::Key;
        input.shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
        switch (key)
        {
        case SDLK_TAB:
            input.value = WidgetInput::TabKey;
            break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            input.value = WidgetInput::ReturnKey;
            break;
        case SDLK_ESCAPE:
            input.value = WidgetInput::EscapeKey;
            break;
        case SDLK_SPACE:
            input.value = WidgetInput::SpaceKey;
            break;
        case SDLK_UP:
            input.value = WidgetInput::UpKey;
            break;
        case SDLK_DOWN:
            input.value = WidgetInput::DownKey;
            break;
        default:
            input.value = WidgetInput::OtherKey;
            break;
        }
        return true;
    }
    case SDL_KEYUP:
        // Claimed without giving an input, so a release or typed text meant for the dialog is not
        // taken for another window's.
        return event.key.windowID == id;
    case SDL_TEXTINPUT:
        return event.text.windowID == id;
    default:
        return false;
    }
}

// Takes one event off SDL's queue, whichever window it is for. True means that an event came, not
// that the input holds something; a time below 1 counts as 1 millisecond.
bool WidgetWindow::WaitInput(int milliseconds, WidgetInput& input)
{
    input = WidgetInput();
    SDL_Event event;
    if (!SDL_WaitEventTimeout(&event, std::max(1, milliseconds)))
        return false;
    HandleInput(event, input);
    return true;
}

unsigned int WidgetWindow::GetWindowId() const
{
    return mpWindow ? SDL_GetWindowID(mpWindow) : 0;
}

// Both are 0 without a window, which GetListRect and ReadPixels check for.
void WidgetWindow::GetClientSize(int& width, int& height) const
{
    width = 0;
    height = 0;
    if (mpWindow)
        SDL_GetWindowSize(mpWindow, &width, &height);
}

// Finds the first widget with the id, whatever its kind. Id 0 stands for no id and is never found;
// on false the results are left unset.
bool WidgetWindow::GetButtonRect(int id, int& x, int& y, int& width, int& height) const
{
    for (const Widget& widget : controls)
    {
        if (widget.id == id && id != 0)
        {
            x = widget.x;
            y = widget.y;
            width = widget.width;
            height = widget.height;
            return true;
        }
    }
    return false;
}

std::vector<std::uint8_t> WidgetWindow::ReadPixels(int& width, int& height)
{
    GetClientSize(width, height);
    std::vector<std::uint8_t> pixels;
    if (!mpRenderer || width <= 0 || height <= 0)
        return pixels;
    // Drawn afresh and read before presenting, because SDL does not promise the contents of the
    // back buffer afterwards.
    Draw();
    // Closely packed RGB rows from the top: 200 by 100 pixels make 60000 bytes. If reading fails,
    // the result is empty while width and height still hold the window's size.
    pixels.resize(static_cast<std::size_t>(width) * height * 3);
    if (SDL_RenderReadPixels(mpRenderer, nullptr, SDL_PIXELFORMAT_RGB24, pixels.data(), width * 3) != 0)
        pixels.clear();
    SDL_RenderPresent(mpRenderer);
    return pixels;
}

} // namespace Fm3
