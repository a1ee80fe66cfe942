/*
 * Builds and copies key events and computes the code that identifies a key.
 */
#include "engine/runtime/event/KeyEvent.h"

#include "engine/runtime/system/System.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(KeyEvent, "Fm3.KeyEvent", Event)

KeyEvent::KeyEvent() : Event(), device(0), keyId(0), character(0), state(0), pointer(0.0f, 0.0f)
{
}

// Both targets are handed to the base by hand, since a copy constructor would otherwise use the
// base's default ones.
KeyEvent::KeyEvent(const KeyEvent& other)
    : Event(other.mpTargetMode, other.mpTargetState), device(other.device), keyId(other.keyId),
      character(other.character), state(other.state), pointer(other.pointer)
{
}

KeyEvent::KeyEvent(int device, int keyId, char16_t character, int state, const MouseEvent& pointer)
    : Event(), device(device), keyId(keyId), character(character), state(static_cast<std::uint8_t>(state)),
      pointer(pointer)
{
}

KeyEvent& KeyEvent::operator=(const KeyEvent& other) = default;

// A character takes precedence over the key id. Device 1 with scan code 3 gives 1 * 256 + 3 = 259.
int KeyEvent::GetKeyCode() const
{
    // Without a running system no key has a scan code.
    System* system = System::Current();
    int scanCode = 0;
    if (system)
        scanCode = character != 0 ? system->ScanCodeFromChar(character) : system->GetScanCode(device, keyId);
    return device * 256 + scanCode;
}

} // namespace Fm3
