#pragma once

#include <string>

struct SDL_Window;

namespace Fm3
{

// The keyboards the game polls once per frame. SDL knows one keyboard, the
// system keyboard, device 0; its state is read only while the game window
// has the input focus, as a foreground device. Tests put a source of their
// own in its place.
class DirectInputSource
{
public:
    DirectInputSource() = default;
    virtual ~DirectInputSource() = default;

    DirectInputSource(const DirectInputSource&) = delete;
    DirectInputSource& operator=(const DirectInputSource&) = delete;

    // Binds the source to the game window; false without one.
    bool Initialize(SDL_Window* window);

    // The state of a device: byte c is 1 when the key with DirectInput code
    // c is down, else 0. False, with out untouched, when the device does not
    // exist or cannot be read (the window is in the background).
    virtual bool ReadState(int device, unsigned char (&out)[256]);
    // The devices created.
    virtual int GetDeviceCount();
    // The product name of a device; empty for one that does not exist.
    virtual std::string GetDeviceName(int device);

private:
    SDL_Window* mpWindow = nullptr;
};

} // namespace Fm3
