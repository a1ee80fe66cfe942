/*
 * Turns SDL's events into window messages and hands them out one at a time through Peek. The
 * messages wait in pending, with next marking the first unread one; SDL is polled only when that
 * list is used up, because one event can yield several messages or none. An event is offered to
 * the side window's handler first and is translated only if the handler does not take it. PostQuit
 * appends to the same list, so a quit comes after the messages already waiting and before any
 * event not yet polled.
 */
#include "compat/sdl/MessagePump.h"

#include "compat/sdl/KeyboardLayout.h"

#include <SDL.h>
#include <string>

namespace Fm3
{

namespace
{

bool IsMenuKey(const SDL_Keysym& key)
{
    // The last test drops each key pressed or released while alt is held, not just alt itself.
    return key.sym == SDLK_LALT || key.sym == SDLK_RALT || key.sym == SDLK_F10 || (key.mod & KMOD_ALT) != 0;
}

// The UTF-16 units of a UTF-8 text; malformed bytes are skipped.
std::u16string Utf16FromUtf8(const char* text)
{
    std::u16string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p)
    {
        unsigned int c = *p;
        int extra = 0;
        if (c < 0x80)
            extra = 0;
        else if ((c & 0xE0) == 0xC0)
        {
            c &= 0x1F;
            extra = 1;
        }
        else if ((c & 0xF0) == 0xE0)
        {
            c &= 0x0F;
            extra = 2;
        }
        else if ((c & 0xF8) == 0xF0)
        {
            c &= 0x07;
            extra = 3;
        }
        else
        {
            ++p;
            continue;
        }
        ++p;
        bool valid = true;
        for (int i = 0; i < extra; ++i)
        {
            // The terminating zero fails this test too, so a sequence cut off at the end never
            // reads past the text.
            if ((*p & 0xC0) != 0x80)
            {
                valid = false;
                break;
            }
            c = (c << 6) | (*p & 0x3F);
            ++p;
        }
        // The byte that broke the sequence has not been consumed and is decoded afresh: C3 41
        // loses the C3 but still gives 'A'.
        if (!valid)
            continue;
        if (c >= 0x10000)
        {
            // Beyond the basic plane a character becomes a surrogate pair: 0x1F600 leaves 0xF600,
            // whose upper bits give 0xD83D and lower ten bits 0xDE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        }
        else
        {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

void AddButton(const SDL_MouseButtonEvent& event, WindowMessage::Kind kind, std::vector<WindowMessage>& out)
{
    WindowMessage message;
    message.kind = kind;
    message.x = event.x;
    message.y = event.y;
    switch (event.button)
    {
    case SDL_BUTTON_LEFT:
        message.button = WindowMessage::Left;
        break;
    case SDL_BUTTON_MIDDLE:
        message.button = WindowMessage::Middle;
        break;
    case SDL_BUTTON_RIGHT:
        message.button = WindowMessage::Right;
        break;
    default:
        // Further buttons, such as the side ones, produce no message.
        return;
    }
    out.push_back(message);
}

} // namespace

bool MessagePump::Peek(WindowMessage& message)
{
    // Clearing waits until every message has been read, and next must go back to 0 with it, or it
    // would point past the refilled list.
    if (next == pending.size())
    {
        pending.clear();
        next = 0;
    }
    SDL_Event event;
    // Events that yield nothing are skipped within one call, so false means that SDL's queue was
    // empty too, or that its video is not running.
    while (pending.empty() && SDL_WasInit(SDL_INIT_VIDEO) && SDL_PollEvent(&event))
    {
        // The handler may replace itself: it is called through a copy.
        std::function<bool(const SDL_Event&)> handler = sideWindow;
        if (!handler || !handler(event))
            Translate(event, pending);
    }
    if (pending.empty())
        return false;
    message = pending[next];
    ++next;
    return true;
}

void MessagePump::SetSideWindow(std::function<bool(const SDL_Event&)> handler)
{
    sideWindow = std::move(handler);
}

void MessagePump::PostQuit(int code)
{
    WindowMessage message;
    message.kind = WindowMessage::Quit;
    message.code = code;
    pending.push_back(message);
}

void MessagePump::Translate(const SDL_Event& event, std::vector<WindowMessage>& out)
{
    WindowMessage message;
    switch (event.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (IsMenuKey(event.key.keysym))
            return;
        message.kind = event.type == SDL_KEYDOWN ? WindowMessage::KeyDown : WindowMessage::KeyUp;
        message.virtualKey = KeyboardLayout::VirtualKeyFromKey(event.key.keysym.sym, event.key.keysym.scancode);
        if (message.virtualKey == 0)
            return;
        out.push_back(message);
        return;
    case SDL_TEXTINPUT:
        // Matches the key branch, which drops keys while alt is held. The modifier state is the
        // one at translation, as the text event carries none.
        if ((SDL_GetModState() & KMOD_ALT) != 0)
            return;
        message.kind = WindowMessage::Character;
        // One message for each UTF-16 unit, so a character beyond the basic plane arrives as two.
        for (char16_t unit : Utf16FromUtf8(event.text.text))
        {
            message.character = unit;
            out.push_back(message);
        }
        return;
    case SDL_MOUSEMOTION:
        message.kind = WindowMessage::MouseMove;
        message.x = event.motion.x;
        message.y = event.motion.y;
        out.push_back(message);
        return;
    case SDL_MOUSEBUTTONDOWN:
        AddButton(event.button, WindowMessage::ButtonDown, out);
        return;
    case SDL_MOUSEBUTTONUP:
        AddButton(event.button, WindowMessage::ButtonUp, out);
        return;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
        {
            // One close event queues both messages, so Destroy follows Close on the next Peek
            // whatever the reader does with Close.
            message.kind = WindowMessage::Close;
            out.push_back(message);
            message.kind = WindowMessage::Destroy;
            out.push_back(message);
        }
        else if (event.window.event == SDL_WINDOWEVENT_EXPOSED)
        {
            message.kind = WindowMessage::Paint;
            out.push_back(message);
        }
        return;
    default:
        return;
    }
}

} // namespace Fm3
