/*
 * Translates between SDL scancodes, DirectInput codes, virtual keys and characters by linear
 * searches of constant tables, in which the first matching row wins. The Keys table describes
 * places on a US keyboard; SDL's current keymap is consulted on top of it, so results that depend
 * on the layout can change between calls. A key press goes through VirtualKeyFromKey, and
 * CharFromVirtualKey can then turn the virtual key into a character. A DirectInput code is taken
 * to its scancode and keycode and ends in the same VirtualKeyFromKey, so both routes agree.
 * Nothing here keeps state of its own.
 */
#include "compat/sdl/KeyboardLayout.h"

#include <SDL.h>

namespace Fm3
{

namespace
{

// A physical key: its DirectInput code, the virtual key of its place and
// its unshifted character on the US layout (as CharFromVirtualKey gives it).
struct Key
{
    SDL_Scancode scancode;
    // Unique in the table except for 43, which two keys share.
    int code;
    // 0 for a key that has no virtual key, such as the international ones.
    int virtualKey;
    // Read only for digit and punctuation virtual keys, as the fallback when SDL's keymap gives no
    // usable character.
    char16_t character;
};

constexpr int VkShift = 16;
constexpr int VkControl = 17;
constexpr int VkMenu = 18;
constexpr int VkReturn = 13;

// In the order of the reverse look-up: the first key of a code wins.
constexpr Key Keys[] = {
    {SDL_SCANCODE_ESCAPE, 1, 27, 0},
    {SDL_SCANCODE_1, 2, '1', '1'},
    {SDL_SCANCODE_2, 3, '2', '2'},
    {SDL_SCANCODE_3, 4, '3', '3'},
    {SDL_SCANCODE_4, 5, '4', '4'},
    {SDL_SCANCODE_5, 6, '5', '5'},
    {SDL_SCANCODE_6, 7, '6', '6'},
    {SDL_SCANCODE_7, 8, '7', '7'},
    {SDL_SCANCODE_8, 9, '8', '8'},
    {SDL_SCANCODE_9, 10, '9', '9'},
    {SDL_SCANCODE_0, 11, '0', '0'},
    {SDL_SCANCODE_MINUS, 12, 189, '-'},
    {SDL_SCANCODE_EQUALS, 13, 187, '='},
    {SDL_SCANCODE_BACKSPACE, 14, 8, 8},
    {SDL_SCANCODE_TAB, 15, 9, 9},
    {SDL_SCANCODE_Q, 16, 'Q', 'Q'},
    {SDL_SCANCODE_W, 17, 'W', 'W'},
    {SDL_SCANCODE_E, 18, 'E', 'E'},
    {SDL_SCANCODE_R, 19, 'R', 'R'},
    {SDL_SCANCODE_T, 20, 'T', 'T'},
    {SDL_SCANCODE_Y, 21, 'Y', 'Y'},
    {SDL_SCANCODE_U, 22, 'U', 'U'},
    {SDL_SCANCODE_I, 23, 'I', 'I'},
    {SDL_SCANCODE_O, 24, 'O', 'O'},
    {SDL_SCANCODE_P, 25, 'P', 'P'},
    {SDL_SCANCODE_LEFTBRACKET, 26, 219, '['},
    {SDL_SCANCODE_RIGHTBRACKET, 27, 221, ']'},
    {SDL_SCANCODE_RETURN, 28, VkReturn, 13},
    {SDL_SCANCODE_LCTRL, 29, VkControl, 0},
    {SDL_SCANCODE_A, 30, 'A', 'A'},
    {SDL_SCANCODE_S, 31, 'S', 'S'},
    {SDL_SCANCODE_D, 32, 'D', 'D'},
    {SDL_SCANCODE_F, 33, 'F', 'F'},
    {SDL_SCANCODE_G, 34, 'G', 'G'},
    {SDL_SCANCODE_H, 35, 'H', 'H'},
    {SDL_SCANCODE_J, 36, 'J', 'J'},
    {SDL_SCANCODE_K, 37, 'K', 'K'},
    {SDL_SCANCODE_L, 38, 'L', 'L'},
    {SDL_SCANCODE_SEMICOLON, 39, 186, ';'},
    {SDL_SCANCODE_APOSTROPHE, 40, 222, '\''},
    {SDL_SCANCODE_GRAVE, 41, 192, '`'},
    {SDL_SCANCODE_LSHIFT, 42, VkShift, 0},
    {SDL_SCANCODE_BACKSLASH, 43, 220, '\\'},
    // The key left of return on ISO keyboards sits where backslash is.
    {SDL_SCANCODE_NONUSHASH, 43, 220, '\\'},
    {SDL_SCANCODE_Z, 44, 'Z', 'Z'},
    {SDL_SCANCODE_X, 45, 'X', 'X'},
    {SDL_SCANCODE_C, 46, 'C', 'C'},
    {SDL_SCANCODE_V, 47, 'V', 'V'},
    {SDL_SCANCODE_B, 48, 'B', 'B'},
    {SDL_SCANCODE_N, 49, 'N', 'N'},
    {SDL_SCANCODE_M, 50, 'M', 'M'},
    {SDL_SCANCODE_COMMA, 51, 188, ','},
    {SDL_SCANCODE_PERIOD, 52, 190, '.'},
    {SDL_SCANCODE_SLASH, 53, 191, '/'},
    {SDL_SCANCODE_RSHIFT, 54, VkShift, 0},
    {SDL_SCANCODE_KP_MULTIPLY, 55, 106, 0},
    {SDL_SCANCODE_LALT, 56, VkMenu, 0},
    {SDL_SCANCODE_SPACE, 57, 32, 32},
    {SDL_SCANCODE_CAPSLOCK, 58, 20, 0},
    {SDL_SCANCODE_F1, 59, 112, 0},
    {SDL_SCANCODE_F2, 60, 113, 0},
    {SDL_SCANCODE_F3, 61, 114, 0},
    {SDL_SCANCODE_F4, 62, 115, 0},
    {SDL_SCANCODE_F5, 63, 116, 0},
    {SDL_SCANCODE_F6, 64, 117, 0},
    {SDL_SCANCODE_F7, 65, 118, 0},
    {SDL_SCANCODE_F8, 66, 119, 0},
    {SDL_SCANCODE_F9, 67, 120, 0},
    {SDL_SCANCODE_F10, 68, 121, 0},
    {SDL_SCANCODE_NUMLOCKCLEAR, 69, 144, 0},
    {SDL_SCANCODE_SCROLLLOCK, 70, 145, 0},
    {SDL_SCANCODE_KP_7, 71, 103, 0},
    {SDL_SCANCODE_KP_8, 72, 104, 0},
    {SDL_SCANCODE_KP_9, 73, 105, 0},
    {SDL_SCANCODE_KP_MINUS, 74, 109, 0},
    {SDL_SCANCODE_KP_4, 75, 100, 0},
    {SDL_SCANCODE_KP_5, 76, 101, 0},
    {SDL_SCANCODE_KP_6, 77, 102, 0},
    {SDL_SCANCODE_KP_PLUS, 78, 107, 0},
    {SDL_SCANCODE_KP_1, 79, 97, 0},
    {SDL_SCANCODE_KP_2, 80, 98, 0},
    {SDL_SCANCODE_KP_3, 81, 99, 0},
    {SDL_SCANCODE_KP_0, 82, 96, 0},
    {SDL_SCANCODE_KP_PERIOD, 83, 110, 0},
    {SDL_SCANCODE_NONUSBACKSLASH, 86, 226, '\\'},
    {SDL_SCANCODE_F11, 87, 122, 0},
    {SDL_SCANCODE_F12, 88, 123, 0},
    {SDL_SCANCODE_F13, 100, 124, 0},
    {SDL_SCANCODE_F14, 101, 125, 0},
    {SDL_SCANCODE_F15, 102, 126, 0},
    {SDL_SCANCODE_INTERNATIONAL2, 112, 0, 0},
    {SDL_SCANCODE_INTERNATIONAL1, 115, 0, 0},
    {SDL_SCANCODE_INTERNATIONAL4, 121, 0, 0},
    {SDL_SCANCODE_INTERNATIONAL5, 123, 0, 0},
    {SDL_SCANCODE_INTERNATIONAL3, 125, 0, 0},
    {SDL_SCANCODE_KP_EQUALS, 141, 0, 0},
    {SDL_SCANCODE_KP_ENTER, 156, VkReturn, 0},
    {SDL_SCANCODE_RCTRL, 157, VkControl, 0},
    {SDL_SCANCODE_MUTE, 160, 173, 0},
    {SDL_SCANCODE_VOLUMEDOWN, 174, 174, 0},
    {SDL_SCANCODE_VOLUMEUP, 176, 175, 0},
    {SDL_SCANCODE_KP_COMMA, 179, 0, 0},
    {SDL_SCANCODE_KP_DIVIDE, 181, 111, 0},
    {SDL_SCANCODE_PRINTSCREEN, 183, 44, 0},
    {SDL_SCANCODE_RALT, 184, VkMenu, 0},
    {SDL_SCANCODE_PAUSE, 197, 19, 0},
    {SDL_SCANCODE_HOME, 199, 36, 0},
    {SDL_SCANCODE_UP, 200, 38, 0},
    {SDL_SCANCODE_PAGEUP, 201, 33, 0},
    {SDL_SCANCODE_LEFT, 203, 37, 0},
    {SDL_SCANCODE_RIGHT, 205, 39, 0},
    {SDL_SCANCODE_END, 207, 35, 0},
    {SDL_SCANCODE_DOWN, 208, 40, 0},
    {SDL_SCANCODE_PAGEDOWN, 209, 34, 0},
    {SDL_SCANCODE_INSERT, 210, 45, 0},
    {SDL_SCANCODE_DELETE, 211, 46, 0},
    {SDL_SCANCODE_LGUI, 219, 91, 0},
    {SDL_SCANCODE_RGUI, 220, 92, 0},
    {SDL_SCANCODE_APPLICATION, 221, 93, 0},
    {SDL_SCANCODE_POWER, 222, 0, 0},
    {SDL_SCANCODE_SLEEP, 223, 95, 0},
};

// The virtual keys of the keys whose SDL keycode names the key, not a
// character.
struct NamedKey
{
    SDL_Keycode keycode;
    int virtualKey;
};

constexpr NamedKey NamedKeys[] = {
    {SDLK_RETURN, VkReturn},  {SDLK_KP_ENTER, VkReturn}, {SDLK_ESCAPE, 27},      {SDLK_BACKSPACE, 8},
    {SDLK_TAB, 9},            {SDLK_SPACE, 32},          {SDLK_DELETE, 46},      {SDLK_CAPSLOCK, 20},
    {SDLK_F1, 112},           {SDLK_F2, 113},            {SDLK_F3, 114},         {SDLK_F4, 115},
    {SDLK_F5, 116},           {SDLK_F6, 117},            {SDLK_F7, 118},         {SDLK_F8, 119},
    {SDLK_F9, 120},           {SDLK_F10, 121},           {SDLK_F11, 122},        {SDLK_F12, 123},
    {SDLK_F13, 124},          {SDLK_F14, 125},           {SDLK_F15, 126},        {SDLK_F16, 127},
    {SDLK_F17, 128},          {SDLK_F18, 129},           {SDLK_F19, 130},        {SDLK_F20, 131},
    {SDLK_F21, 132},          {SDLK_F22, 133},           {SDLK_F23, 134},        {SDLK_F24, 135},
    {SDLK_PRINTSCREEN, 44},   {SDLK_SCROLLLOCK, 145},    {SDLK_PAUSE, 19},       {SDLK_INSERT, 45},
    {SDLK_HOME, 36},          {SDLK_PAGEUP, 33},         {SDLK_END, 35},         {SDLK_PAGEDOWN, 34},
    {SDLK_RIGHT, 39},         {SDLK_LEFT, 37},           {SDLK_DOWN, 40},        {SDLK_UP, 38},
    {SDLK_NUMLOCKCLEAR, 144}, {SDLK_KP_DIVIDE, 111},     {SDLK_KP_MULTIPLY, 106}, {SDLK_KP_MINUS, 109},
    {SDLK_KP_PLUS, 107},      {SDLK_KP_1, 97},           {SDLK_KP_2, 98},        {SDLK_KP_3, 99},
    {SDLK_KP_4, 100},         {SDLK_KP_5, 101},          {SDLK_KP_6, 102},       {SDLK_KP_7, 103},
    {SDLK_KP_8, 104},         {SDLK_KP_9, 105},          {SDLK_KP_0, 96},        {SDLK_KP_PERIOD, 110},
    {SDLK_APPLICATION, 93},   {SDLK_LCTRL, VkControl},   {SDLK_RCTRL, VkControl}, {SDLK_LSHIFT, VkShift},
    {SDLK_RSHIFT, VkShift},   {SDLK_LALT, VkMenu},       {SDLK_RALT, VkMenu},    {SDLK_LGUI, 91},
    {SDLK_RGUI, 92},          {SDLK_MUTE, 173},          {SDLK_VOLUMEDOWN, 174}, {SDLK_VOLUMEUP, 175},
    {SDLK_SLEEP, 95},
};

// The US punctuation characters and the virtual keys of their places.
struct Punctuation
{
    char16_t character;
    int virtualKey;
};

// 226 has no entry, because a backslash maps to 220 here; 226 is reached only through the place of
// the pressed key.
constexpr Punctuation UsPunctuation[] = {
    {';', 186}, {'=', 187}, {',', 188}, {'-', 189}, {'.', 190}, {'/', 191},
    {'`', 192}, {'[', 219}, {'\\', 220}, {']', 221}, {'\'', 222},
};

const Key* FindByScancode(int scancode)
{
    for (const Key& key : Keys)
    {
        if (key.scancode == scancode)
            return &key;
    }
    return nullptr;
}

// The first row wins, so 220 finds the backslash key and not the ISO key that shares it. Do not
// pass 0: it would match the first row without a virtual key.
const Key* FindByVirtualKey(int virtualKey)
{
    for (const Key& key : Keys)
    {
        if (key.virtualKey == virtualKey)
            return &key;
    }
    return nullptr;
}

// The digit row only, 48 to 57; the keypad digits have virtual keys 96 to 105 and stay outside.
bool IsDigit(int virtualKey)
{
    return virtualKey >= '0' && virtualKey <= '9';
}

// Each value accepted here has a row in Keys, which CharFromVirtualKey relies on to find a place
// for it. A value added here needs a row there too.
bool IsPunctuation(int virtualKey)
{
    return (virtualKey >= 186 && virtualKey <= 192) || (virtualKey >= 219 && virtualKey <= 222) || virtualKey == 226;
}

// A keycode that stands for a character of the basic plane.
bool IsCharacter(SDL_Keycode keycode)
{
    // Control codes end below 0x20 and 0x7F is the keycode of delete. SDL builds the keycodes of
    // keys without a character from the scancode and a high bit, which puts them above the upper
    // limit.
    return keycode >= 0x20 && keycode < 0x10000 && keycode != 0x7F && (keycode & SDLK_SCANCODE_MASK) == 0;
}

} // namespace

// No row has code 0, so 0 can only mean that the scancode is not in the table.
int KeyboardLayout::DirectInputCodeFromScancode(int sdlScancode)
{
    const Key* key = FindByScancode(sdlScancode);
    return key ? key->code : 0;
}

// Not an exact inverse of DirectInputCodeFromScancode: code 43 comes back as the backslash key
// even when the ISO key produced it.
int KeyboardLayout::ScancodeFromDirectInputCode(int code)
{
    for (const Key& key : Keys)
    {
        if (key.code == code)
            return key.scancode;
    }
    return SDL_SCANCODE_UNKNOWN;
}

int KeyboardLayout::VirtualKeyFromKey(int sdlKeycode, int sdlScancode)
{
    const SDL_Keycode keycode = sdlKeycode;
    // Named keys must come before the character tests: the keycode of space is 32 and would pass
    // IsCharacter, but its place is neither a digit nor punctuation, so it would end as 0.
    for (const NamedKey& named : NamedKeys)
    {
        if (named.keycode == keycode)
            return named.virtualKey;
    }
    // Letters follow the layout and ignore the place: on a French keyboard the key at the US Q
    // place sends 'a' and gives 'A', 65.
    if (keycode >= 'a' && keycode <= 'z')
        return keycode - 'a' + 'A';
    if (!IsCharacter(keycode))
        return 0;
    // A character key: the place decides, as long as it is not a letter's.
    const Key* key = FindByScancode(sdlScancode);
    // On a French keyboard the key at the US 1 place sends '&' but still gives '1', 49. On a
    // German one the key at the semicolon place sends 0xF6 and gives 186.
    if (key && (IsDigit(key->virtualKey) || IsPunctuation(key->virtualKey)))
        return key->virtualKey;
    // Reached when the key stands at a letter's place or has no row in the table; now the
    // character itself has to decide.
    if (keycode >= '0' && keycode <= '9')
        return keycode;
    // On a French keyboard the key at the US M place sends a comma. Its place is a letter's, so
    // the character is looked up and gives 188.
    for (const Punctuation& punctuation : UsPunctuation)
    {
        if (punctuation.character == keycode)
            return punctuation.virtualKey;
    }
    // A character that is neither a digit nor US punctuation, typed at a letter's place, has no
    // virtual key.
    return 0;
}

// An unknown code becomes scancode 0, which has no row in Keys, and so ends as 0.
int KeyboardLayout::VirtualKeyFromDirectInputCode(int code)
{
    const Key* key = FindByScancode(ScancodeFromDirectInputCode(code));
    if (!key)
        return 0;
    // The place comes from the table and the character from the layout: code 16 is the US Q place
    // and gives 'Q' on a US layout but 'A' on a French one.
    const SDL_Keycode keycode = SDL_GetKeyFromScancode(key->scancode);
    // Without a keymap (SDL's video not running) the key is a US one.
    return keycode == SDLK_UNKNOWN ? key->virtualKey : VirtualKeyFromKey(keycode, key->scancode);
}

char16_t KeyboardLayout::CharFromVirtualKey(int virtualKey)
{
    // VirtualKeyFromKey has already applied the layout to letters, so they are their own character
    // and need no look-up.
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return static_cast<char16_t>(virtualKey);
    if (virtualKey == 32 || virtualKey == 13 || virtualKey == 9 || virtualKey == 8)
        return static_cast<char16_t>(virtualKey);
    if (!IsDigit(virtualKey) && !IsPunctuation(virtualKey))
        return 0;
    // Goes back from the virtual key to its place, so that SDL can say what the current layout has
    // there: 186 leads to the semicolon key, which gives 0xF6 on a German layout.
    const Key* key = FindByVirtualKey(virtualKey);
    if (!key)
        return 0;
    const SDL_Keycode keycode = SDL_GetKeyFromScancode(key->scancode);
    // A layout may put a plain letter at a punctuation place. Only a to z are raised to upper
    // case; an accented letter is returned as SDL gives it.
    if (keycode >= 'a' && keycode <= 'z')
        return static_cast<char16_t>(keycode - 'a' + 'A');
    if (IsCharacter(keycode))
        return static_cast<char16_t>(keycode);
    // SDL gave no character of the basic plane for this place, so the US one from the table stands
    // in, such as '=' for 187.
    return key->character;
}

} // namespace Fm3
