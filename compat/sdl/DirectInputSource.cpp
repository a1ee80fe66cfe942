/*
 * Turns SDL's live keyboard state into a table indexed by DirectInput code for a single device, 0,
 * which exists once Initialize has been given a window.
 */
#include "compat/sdl/DirectInputSource.h"

#include "compat/sdl/KeyboardLayout.h"

#include <SDL.h>
#include <cstring>

namespace Fm3
{

bool DirectInputSource::Initialize(SDL_Window* window)
{
    mpWindow = window;
    return window != nullptr;
}

bool DirectInputSource::ReadState(int device, unsigned char (&out)[256])
{
    if (device != 0 || !mpWindow || SDL_GetKeyboardFocus() != mpWindow)
        return false;
    int count = 0;
    // SDL refreshes this array only when events are pumped.
    const Uint8* keys = SDL_GetKeyboardState(&count);
    if (!keys)
        return false;
    std::memset(out, 0, sizeof out);
    for (int scancode = 0; scancode < count; ++scancode)
    {
        if (!keys[scancode])
            continue;
        const int code = KeyboardLayout::DirectInputCodeFromScancode(scancode);
        // Code 0 marks a scancode without a DirectInput code; the two keys that share code 43 set
        // the same byte.
        if (code > 0 && code < 256)
            out[code] = 1;
    }
    return true;
}

int DirectInputSource::GetDeviceCount()
{
    return mpWindow ? 1 : 0;
}

std::string DirectInputSource::GetDeviceName(int device)
{
    return device == 0 && mpWindow ? "system keyboard" : "";
}

} // namespace Fm3
