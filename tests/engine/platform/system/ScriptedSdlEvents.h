#pragma once

#include <SDL.h>

#include <cstring>

namespace FmTest
{

// A key event as the window system queues it, pressed or released.
inline SDL_Event KeyEventOf(Uint32 type, SDL_Scancode scancode, SDL_Keycode keycode, Uint16 mod = KMOD_NONE)
{
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = keycode;
    event.key.keysym.mod = mod;
    return event;
}

// The text the keyboard layout gives a key, in UTF-8.
inline SDL_Event TextOf(const char* text)
{
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, text, sizeof event.text.text - 1);
    return event;
}

} // namespace FmTest
