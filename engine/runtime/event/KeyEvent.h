#pragma once

#include "engine/runtime/event/Event.h"
#include "engine/runtime/event/MouseEvent.h"

#include <cstdint>

namespace Fm3
{

// A key or mouse button going down or up, or a typed character (key id 56).
class KeyEvent : public Event
{
    FM3_DECLARE_TYPE

public:
    // All fields 0, pointer at (0, 0).
    KeyEvent();
    KeyEvent(const KeyEvent& other);
    // Targets null; the pointer copies the given mouse event, targets included.
    KeyEvent(int device, int keyId, char16_t character, int state, const MouseEvent& pointer);
    KeyEvent& operator=(const KeyEvent& other);

    // Identifies the physical key for key bindings: device * 256 plus the
    // scan code of the character, or of the key id when there is none.
    int GetKeyCode() const;

    int device;         // 0 keyboard, 1 mouse
    int keyId;          // engine key id; 56 for any character key
    char16_t character; // 0 when the key has none
    std::uint8_t state; // 1 pressed, 0 released
    MouseEvent pointer; // the pointer at the time of the key
};

} // namespace Fm3
