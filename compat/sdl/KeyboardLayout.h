#pragma once

namespace Fm3
{

// The keyboard as the game knows it, over SDL's keys. Each physical key (an
// SDL scancode) has its DirectInput code: its scan code in the PC set 1,
// extended keys + 0x80 (right arrow 205, keypad enter 156), the index of the
// key-state buffers and of key bindings. Each key press has a virtual key
// (the codes of the key table's virtual-key column), from which its unshifted
// character in the current layout follows. Until SDL's video runs, the
// layout is the US one.
class KeyboardLayout
{
public:
    // The DirectInput code of an SDL scancode; 0 for keys that have none.
    static int DirectInputCodeFromScancode(int sdlScancode);
    // The SDL scancode of a DirectInput code; 0 (unknown) when none.
    static int ScancodeFromDirectInputCode(int code);

    // The virtual key of a pressed key, from SDL's keycode (which follows the
    // layout) and scancode (the key's place): letters are their upper-case
    // letter, the digit row and the punctuation keys the virtual key of their
    // place, named keys their own; shift, control and alt the generic ones of
    // both sides, keypad enter the one of return. 0 for keys without one.
    static int VirtualKeyFromKey(int sdlKeycode, int sdlScancode);
    // The virtual key of the key with this DirectInput code in the current
    // layout.
    static int VirtualKeyFromDirectInputCode(int code);
    // The unshifted character of a virtual key in the current layout:
    // upper-case letters, the layout's characters of the digit row and the
    // punctuation keys, space, return (13), tab (9) and backspace (8); 0 for
    // every other key.
    static char16_t CharFromVirtualKey(int virtualKey);
};

} // namespace Fm3
