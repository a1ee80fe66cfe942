/*
 * Shows a modal message box through plain Xlib, on a display connection of its own. Show opens the
 * box and polls it until there is an answer; Open measures the content, places the window and maps
 * it, and the first drawing waits for the server's events. Poll hands events to HandleEvent, which
 * moves the focus, repaints or sets chosen, the id that ends the wait. Layout works out the button
 * places once, for both drawing and hit test, so that the two agree. A repaint builds the whole
 * box as RGB bytes and then converts them to the screen's pixel format.
 */
#include "compat/sdl/X11MessageBox.h"

#include "compat/os/TerminationSignals.h"
#include "compat/sdl/WidgetFont.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <poll.h>

namespace Fm3
{

// Named, as the units of the library are built together.
namespace MessageBoxLook
{

using Colour = unsigned char[3];

// The colours of our dialogs (those of the small widget windows).
constexpr Colour BoxFace = {212, 208, 200};
constexpr Colour BoxInk = {0, 0, 0};
constexpr Colour BoxLight = {255, 255, 255};
constexpr Colour BoxShadow = {128, 128, 128};
constexpr Colour BoxDark = {64, 64, 64};
constexpr Colour BoxSign = {255, 204, 0};

constexpr int Margin = 16;
constexpr int IconSize = 32;
// 16 + 32 + 14 = 62: the text starts right of the icon, whatever the height of either.
constexpr int TextLeft = Margin + IconSize + 14;
constexpr int ButtonGap = 8;
constexpr int MinimumButtonWidth = 80;
// More lines than a screen holds are cut.
constexpr std::size_t MaximumLines = 40;
constexpr WidgetFont::Size TextSize = WidgetFont::Large;
constexpr WidgetFont::Size ButtonSize = WidgetFont::Small;

// Errors of the requests that may meet a window that is gone (the owner)
// or not yet viewable: counted, never fatal.
int requestErrors = 0;
int CountError(Display*, XErrorEvent*)
{
    ++requestErrors;
    return 0;
}

// Runs the requests with the counting handler; true when none failed.
template <typename Requests> bool Guarded(Display* display, Requests requests)
{
    // Xlib reports errors late, when the server's answers are read. This first sync lets errors of
    // earlier requests reach the old handler; the one after the requests brings in their own
    // errors while the counting handler still stands. The handler is process-wide, so it is put
    // back at once.
    XSync(display, False);
    requestErrors = 0;
    XErrorHandler previous = XSetErrorHandler(CountError);
    requests();
    XSync(display, False);
    XSetErrorHandler(previous);
    return requestErrors == 0;
}

// Scales a channel of 0 to 255 to the bits of its mask and moves it there; adding 127 rounds to
// the nearest step. With the mask 0xF800 the shift is 11 and top is 31, so 212 gives (212 * 31 +
// 127) / 255 = 26, stored as 26 << 11.
unsigned long Channel(unsigned value, unsigned long mask)
{
    // Without a set bit the search below would never find its end.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;
    const unsigned long top = mask >> shift;
    return ((static_cast<unsigned long>(value) * top + 127) / 255) << shift;
}

} // namespace MessageBoxLook

using namespace MessageBoxLook;

X11MessageBox::~X11MessageBox()
{
    Close();
}

// Starts from a clean state, so one object can be opened again. The focus and escape buttons are
// given as indices into the list, not as ids, and are clamped to it. The ids must be 0 or more, as
// a negative chosen means that there is no answer yet.
bool X11MessageBox::Open(const std::string& title, const std::string& text, const std::vector<Button>& given,
                         int focusButton, int escapeButton, unsigned long owner)
{
    Close();
    error.clear();
    chosen = -1;
    pressed = -1;
    focusTaken = false;
    buttons = given;
    // At least one button must stand here: the clamps below and the modulo in MoveFocus need a
    // count above 0.
    if (buttons.empty())
        buttons.push_back({0, "OK"});
    const int count = static_cast<int>(buttons.size());
    focus = std::clamp(focusButton, 0, count - 1);
    escape = std::clamp(escapeButton, 0, count - 1);

    display = XOpenDisplay(nullptr);
    if (!display)
    {
        error = std::string("cannot open the display ") + (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
        return false;
    }
    const int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    // Channel builds pixels from the visual's colour masks, which only these two classes provide.
    if (visual->c_class != TrueColor && visual->c_class != DirectColor)
    {
        error = "the display has no true-colour visual";
        Close();
        return false;
    }
    // Sets width and height, which the centring and the window's creation need.
    Layout(text);

    // Centred over the owner, else over the screen.
    int x = (DisplayWidth(display, screen) - width) / 2;
    int y = (DisplayHeight(display, screen) - height) / 2;
    if (owner != 0)
    {
        XWindowAttributes attributes{};
        int ownerX = 0;
        int ownerY = 0;
        Window child = 0;
        // The owner belongs to another connection and may vanish at any moment, so its place is
        // asked for under the counting handler. An owner at x = 100 that is 800 wide puts a box of
        // 400 at 100 + (800 - 400) / 2 = 300.
        const bool known = Guarded(display,
                                   [&]
                                   {
                                       XGetWindowAttributes(display, owner, &attributes);
                                       XTranslateCoordinates(display, owner, DefaultRootWindow(display), 0, 0,
                                                             &ownerX, &ownerY, &child);
                                   });
        if (known && attributes.width > 0)
        {
            x = ownerX + (attributes.width - width) / 2;
            y = ownerY + (attributes.height - height) / 2;
        }
        else
        {
            // An owner that cannot be read is forgotten, so that no transient hint names it
            // further down.
            owner = 0;
        }
    }
    // A box larger than its owner can get a negative position; its top left corner is kept on the
    // screen.
    x = std::max(0, x);
    y = std::max(0, y);

    XSetWindowAttributes attributes{};
    attributes.background_pixel = Channel(BoxFace[0], visual->red_mask) | Channel(BoxFace[1], visual->green_mask) |
                                  Channel(BoxFace[2], visual->blue_mask);
    // StructureNotifyMask brings the MapNotify on which the box takes the keyboard.
    attributes.event_mask =
        ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask | FocusChangeMask;
    window = XCreateWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                           static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWBackPixel | CWEventMask, &attributes);
    if (window == 0)
    {
        error = "cannot create the window";
        Close();
        return false;
    }

    // The title in both forms, a dialog of the owner, of a fixed size.
    XStoreName(display, window, title.c_str());
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    const Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    // Format 32 means an array of longs to Xlib, even where a long has 64 bits; an Atom has that
    // size, so its address can be passed as it is.
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&dialog), 1);
    if (owner != 0)
        XSetTransientForHint(display, window, owner);
    XSizeHints* hints = XAllocSizeHints();
    if (hints)
    {
        hints->flags = PPosition | PMinSize | PMaxSize;
        hints->x = x;
        hints->y = y;
        // Equal minimum and maximum sizes ask the window manager not to let the player resize the
        // box, whose layout is fixed once.
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
        XSetWMNormalHints(display, window, hints);
        XFree(hints);
    }
    XClassHint* classHint = XAllocClassHint();
    if (classHint)
    {
        // The hint's fields are pointers to writable characters, hence local arrays. They need to
        // last only until XSetClassHint has stored them in the property.
        char name[] = "messagebox";
        char className[] = "MessageBox";
        classHint->res_name = name;
        classHint->res_class = className;
        XSetClassHint(display, window, classHint);
        XFree(classHint);
    }
    // With this protocol the window manager sends a message when the close box is used. Without
    // it, it would commonly cut the connection, which Xlib treats as fatal for the program.
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    deleteAtom = deleteWindow;
    XSetWMProtocols(display, window, &deleteWindow, 1);
    XMapRaised(display, window);
    XFlush(display);
    return true;
}

// May be called repeatedly, and on a box that never opened fully. The answer in chosen stays, so
// Poll still reports it afterwards.
void X11MessageBox::Close()
{
    if (display)
    {
        if (window != 0)
            XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    display = nullptr;
    window = 0;
}

void X11MessageBox::Layout(const std::string& text)
{
    lines = WidgetFont::Wrap(text, MaximumWidth - TextLeft - Margin, TextSize);
    if (lines.size() > MaximumLines)
        lines.resize(MaximumLines);
    int textWidth = 0;
    for (const std::string& line : lines)
        textWidth = std::max(textWidth, WidgetFont::GetTextWidth(line, TextSize));
    int rowWidth = 0;
    std::vector<int> widths;
    for (const Button& button : buttons)
    {
        // 24 leaves 12 pixels on each side of the label: a label of 40 gets the minimum of 80, one
        // of 70 gets 94. Together with the gap these two make a row of 182.
        widths.push_back(std::max(MinimumButtonWidth, WidgetFont::GetTextWidth(button.text, ButtonSize) + 24));
        rowWidth += widths.back() + (widths.size() > 1 ? ButtonGap : 0);
    }
    width = std::clamp(std::max(TextLeft + textWidth + Margin, rowWidth + 2 * Margin), MinimumWidth, MaximumWidth);
    const int lineHeight = WidgetFont::GetLineHeight(TextSize);
    const int textHeight = static_cast<int>(lines.size()) * lineHeight;
    const int contentHeight = std::max(IconSize, textHeight);
    textX = TextLeft;
    textY = Margin + (contentHeight - textHeight) / 2;
    const int buttonY = Margin + contentHeight + Margin;
    height = buttonY + ButtonHeight + 12;
    places.clear();
    // The row stands against the right margin, but never starts left of the left one when it is
    // too wide for the box.
    int buttonX = std::max(Margin, width - Margin - rowWidth);
    for (int buttonWidth : widths)
    {
        // Pushed in the order of the buttons, so that an index means the same button in both
        // lists.
        places.push_back({buttonX, buttonY, buttonWidth, ButtonHeight});
        buttonX += buttonWidth + ButtonGap;
    }
}

// Handles what has arrived, waiting up to the given time if nothing has; true once a button is
// chosen. With 0 or less it does not wait.
bool X11MessageBox::Poll(int milliseconds)
{
    if (!display)
        return chosen >= 0;
    // XPending sends the buffered requests and reads what has come in. The descriptor is waited on
    // only when Xlib's own queue is empty, since events already read would no longer wake it.
    if (XPending(display) == 0 && milliseconds > 0)
    {
        pollfd wait = {ConnectionNumber(display), POLLIN, 0};
        ::poll(&wait, 1, milliseconds);
    }
    while (display && XPending(display) > 0)
    {
        XEvent event;
        XNextEvent(display, &event);
        HandleEvent(&event);
    }
    return chosen >= 0;
}

void X11MessageBox::HandleEvent(void* given)
{
    XEvent& event = *static_cast<XEvent*>(given);
    if (event.xany.window != window)
        return;
    switch (event.type)
    {
        case Expose:
            // The server sends one Expose for each uncovered rectangle and counts down to 0;
            // painting on the last one draws the whole box once for the series.
            if (event.xexpose.count == 0)
                Paint();
            break;
        case MapNotify:
            // The box takes the keyboard once it can be seen (a plain server
            // has no window manager to give it).
            if (!focusTaken)
                focusTaken = Guarded(display, [&] { XSetInputFocus(display, window, RevertToParent, CurrentTime); });
            break;
        case KeyPress:
        {
            // Index 0 gives the key without its modifiers, so Shift+Tab may come as a plain Tab;
            // the shift state is therefore read separately.
            const KeySym key = XLookupKeysym(&event.xkey, 0);
            const bool shift = (event.xkey.state & ShiftMask) != 0;
            if (key == XK_Return || key == XK_KP_Enter || key == XK_space)
                chosen = buttons[static_cast<std::size_t>(focus)].id;
            else if (key == XK_Escape)
                chosen = buttons[static_cast<std::size_t>(escape)].id;
            else if (key == XK_ISO_Left_Tab || (key == XK_Tab && shift) || key == XK_Left || key == XK_Up)
                MoveFocus(-1);
            else if (key == XK_Tab || key == XK_Right || key == XK_Down)
                MoveFocus(1);
            break;
        }
        case ButtonPress:
            if (event.xbutton.button == Button1)
            {
                // -1 beside the buttons: nothing is then pressed and the focus stays where it was.
                pressed = ButtonAt(event.xbutton.x, event.xbutton.y);
                if (pressed >= 0)
                    focus = pressed;
                Paint();
            }
            break;
        case ButtonRelease:
            if (event.xbutton.button == Button1)
            {
                // A click counts only when the release falls on the button that was pressed, so
                // dragging off it cancels. X keeps sending the pointer's events to this window
                // while the button is held, so a release outside also arrives.
                if (pressed >= 0 && ButtonAt(event.xbutton.x, event.xbutton.y) == pressed)
                    chosen = buttons[static_cast<std::size_t>(pressed)].id;
                pressed = -1;
                Paint();
            }
            break;
        case ClientMessage:
            // The window's close box answers like the Escape key.
            if (static_cast<unsigned long>(event.xclient.data.l[0]) == deleteAtom)
                chosen = buttons[static_cast<std::size_t>(escape)].id;
            break;
        default:
            break;
    }
}

void X11MessageBox::MoveFocus(int step)
{
    const int count = static_cast<int>(buttons.size());
    // Adding count keeps the remainder from going negative: from button 0 of 3, a step of -1 gives
    // (0 - 1 + 3) % 3 = 2.
    focus = (focus + step + count) % count;
    Paint();
}

int X11MessageBox::ButtonAt(int x, int y) const
{
    for (std::size_t i = 0; i < places.size(); ++i)
    {
        const Place& place = places[i];
        // The right and bottom edges are exclusive: a button at x = 16 with a width of 80 takes 16
        // to 95.
        if (x >= place.x && y >= place.y && x < place.x + place.width && y < place.y + place.height)
            return static_cast<int>(i);
    }
    return -1;
}

// The place in the window's own coordinates, by index and not by id. For an index out of range the
// outputs are left untouched.
bool X11MessageBox::GetButtonRect(int index, int& x, int& y, int& buttonWidth, int& buttonHeight) const
{
    if (index < 0 || index >= static_cast<int>(places.size()))
        return false;
    const Place& place = places[static_cast<std::size_t>(index)];
    x = place.x;
    y = place.y;
    buttonWidth = place.width;
    buttonHeight = place.height;
    return true;
}

// Draws back to front into a buffer of 3 bytes a pixel, rows from the top, so each step covers
// what lies under it. In a box 300 wide the pixel (2, 1) starts at byte (1 * 300 + 2) * 3 = 906.
void X11MessageBox::DrawPixels()
{
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
    auto put = [&](int px, int py, const Colour& colour)
    {
        // Clips to the box, so that no shape can write outside the buffer.
        if (px < 0 || py < 0 || px >= width || py >= height)
            return;
        std::memcpy(&pixels[(static_cast<std::size_t>(py) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(px)) * 3],
                    colour, 3);
    };
    auto fill = [&](int x, int y, int w, int h, const Colour& colour)
    {
        for (int row = y; row < y + h; ++row)
            for (int column = x; column < x + w; ++column)
                put(column, row, colour);
    };
    fill(0, 0, width, height, BoxFace);
    // A frame of its own: without a window manager nothing else sets the
    // box apart from the window behind it.
    fill(0, 0, width, 1, BoxLight);
    fill(0, 0, 1, height, BoxLight);
    fill(0, height - 1, width, 1, BoxDark);
    fill(width - 1, 0, 1, height, BoxDark);

    // The warning sign: a yellow triangle with a dark rim and a mark.
    const double apexX = Margin + IconSize / 2.0;
    for (int row = 0; row < IconSize - 2; ++row)
    {
        // Half the triangle's width in this row, growing from about 0.53 at the top to 16 at the
        // bottom. Columns are measured at their centres, so the top row gets the two pixels at
        // -0.5 and 0.5 from the apex.
        const double half = (row + 1) * (IconSize / 2.0) / (IconSize - 2);
        for (int column = 0; column < IconSize; ++column)
        {
            const double dx = Margin + column + 0.5 - apexX;
            if (dx < -half || dx > half)
                continue;
            const bool rim = dx < -half + 1.5 || dx > half - 1.5 || row >= IconSize - 4;
            put(Margin + column, Margin + row, rim ? BoxDark : BoxSign);
        }
    }
    fill(Margin + IconSize / 2 - 1, Margin + 9, 3, 12, BoxInk);
    fill(Margin + IconSize / 2 - 1, Margin + 23, 3, 3, BoxInk);

    const int lineHeight = WidgetFont::GetLineHeight(TextSize);
    for (std::size_t i = 0; i < lines.size(); ++i)
        WidgetFont::DrawToPixels(pixels, width, height, textX, textY + static_cast<int>(i) * lineHeight, lines[i],
                                 TextSize, BoxInk);

    for (std::size_t i = 0; i < places.size(); ++i)
    {
        const Place& place = places[i];
        const bool sunk = static_cast<int>(i) == pressed;
        const bool focused = static_cast<int>(i) == focus;
        int x = place.x;
        int y = place.y;
        int w = place.width;
        int h = place.height;
        if (focused)
        {
            // The button with the focus has a dark frame.
            fill(x, y, w, 1, BoxInk);
            fill(x, y + h - 1, w, 1, BoxInk);
            fill(x, y, 1, h, BoxInk);
            fill(x + w - 1, y, 1, h, BoxInk);
            // The frame takes the outermost pixels, so the raised or sunken edge moves in by one
            // on every side. The label is centred from place instead and does not shift with the
            // focus.
            ++x;
            ++y;
            w -= 2;
            h -= 2;
        }
        // Light and dark change sides when the button is pressed, which makes it look sunk; its
        // label moves by a pixel too.
        fill(x, y, w, 1, sunk ? BoxShadow : BoxLight);
        fill(x, y, 1, h, sunk ? BoxShadow : BoxLight);
        fill(x, y + h - 1, w, 1, sunk ? BoxLight : BoxDark);
        fill(x + w - 1, y, 1, h, sunk ? BoxLight : BoxDark);
        if (!sunk)
        {
            fill(x + 1, y + h - 2, w - 2, 1, BoxShadow);
            fill(x + w - 2, y + 1, 1, h - 2, BoxShadow);
        }
        const std::string& label = buttons[i].text;
        const int labelWidth = WidgetFont::GetTextWidth(label, ButtonSize);
        const int labelHeight = WidgetFont::GetAscent(ButtonSize) + WidgetFont::GetDescent(ButtonSize);
        const int shift = sunk ? 1 : 0;
        WidgetFont::DrawToPixels(pixels, width, height, place.x + (place.width - labelWidth) / 2 + shift,
                                 place.y + (place.height - labelHeight) / 2 + shift, label, ButtonSize, BoxInk);
        if (focused)
        {
            // The dotted frame of the keyboard focus.
            for (int column = x + 3; column < x + w - 3; column += 2)
            {
                put(column, y + 3, BoxInk);
                put(column, y + h - 4, BoxInk);
            }
            for (int row = y + 3; row < y + h - 3; row += 2)
            {
                put(x + 3, row, BoxInk);
                put(x + w - 4, row, BoxInk);
            }
        }
    }
}

// Redraws the whole box from the current focus and pressed button; does nothing while no window is
// open.
void X11MessageBox::Paint()
{
    if (!display || window == 0)
        return;
    DrawPixels();
    const int screen = DefaultScreen(display);
    // The window copied its visual and depth from the root window, so the image is made with the
    // screen's defaults to match it.
    Visual* visual = DefaultVisual(display, screen);
    XImage* image = XCreateImage(display, visual, static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, 0,
                                 nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (!image)
        return;
    // Allocated only now because Xlib has worked out bytes_per_line from the width, the depth and
    // the padding. It must come from malloc: XDestroyImage releases it together with the image.
    image->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) *
                                                 static_cast<std::size_t>(height)));
    if (!image->data)
    {
        XDestroyImage(image);
        return;
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const unsigned char* rgb =
                &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
            // XPutPixel takes care of the image's byte order and bits per pixel, at the price of a
            // call for each pixel.
            XPutPixel(image, x, y,
                      Channel(rgb[0], visual->red_mask) | Channel(rgb[1], visual->green_mask) |
                          Channel(rgb[2], visual->blue_mask));
        }
    GC gc = XCreateGC(display, window, 0, nullptr);
    XPutImage(display, window, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFreeGC(display, gc);
    XDestroyImage(image);
    XFlush(display);
}

// Blocks until the player answers and gives the id of the button, or -1 when the box could not
// open, with the cause in reason if one is passed. The local box closes its window and connection
// on every way out.
int X11MessageBox::Show(const std::string& title, const std::string& text, const std::vector<Button>& buttons,
                        int focusButton, int escapeButton, unsigned long owner, std::string* reason)
{
    X11MessageBox box;
    if (!box.Open(title, text, buttons, focusButton, escapeButton, owner))
    {
        if (reason)
            *reason = box.LastError();
        return -1;
    }
    // A request to end the program (SIGTERM, Ctrl-C, the watchdog's) closes
    // the box as its close box does.
    while (!box.Poll(100))
    {
        // Checked after each wait of at most 100 ms that brought no answer. The id comes from the
        // box's own list, as the caller's may be empty and Open then adds an OK button.
        if (IsTerminationRequested())
            return box.buttons[static_cast<std::size_t>(box.escape)].id;
    }
    return box.GetChosen();
}

} // namespace Fm3
