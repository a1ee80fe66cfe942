#pragma once

#include "compat/sdl/WindowMessage.h"

#include <cstddef>
#include <functional>
#include <vector>

union SDL_Event;

namespace Fm3
{

// The game window's message queue over SDL's events. Each SDL event becomes
// the messages the game's window procedure knows: a key press a key-down
// message with its virtual key, typed text one character message per UTF-16
// unit, pointer moves and buttons, the close request a close and then a
// destroy message, exposure a paint message. The alt keys, keys pressed or
// typed with alt held, and F10 give no message (the menu keys of the
// desktop). A quit message is only ever posted.
class MessagePump
{
public:
    // The next message: first the ones already translated, then those of
    // SDL's queue. False when both are empty.
    bool Peek(WindowMessage& message);
    // Offers each SDL event first to the handler of another window of the
    // game; an event it takes gives no message. None: every event is the
    // game window's.
    void SetSideWindow(std::function<bool(const SDL_Event&)> handler);
    // Queues a quit message behind the pending ones.
    void PostQuit(int code);
    // The messages of one SDL event, appended to out.
    static void Translate(const SDL_Event& event, std::vector<WindowMessage>& out);

private:
    // The messages not yet taken are pending[next..]; once all are taken the
    // room is used again from its start, so a steady flow of messages
    // allocates nothing.
    std::vector<WindowMessage> pending;
    std::size_t next = 0;
    std::function<bool(const SDL_Event&)> sideWindow;
};

} // namespace Fm3
