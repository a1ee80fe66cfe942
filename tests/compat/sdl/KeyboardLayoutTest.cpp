#include "compat/sdl/DirectInputSource.h"
#include "compat/sdl/KeyboardLayout.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <map>

using namespace Fm3;

TEST(KeyboardLayout, ScancodesHaveTheirPcScanCodes)
{
    struct Case
    {
        SDL_Scancode scancode;
        int code;
    } cases[] = {
        {SDL_SCANCODE_ESCAPE, 1},    {SDL_SCANCODE_1, 2},       {SDL_SCANCODE_0, 11},
        {SDL_SCANCODE_A, 30},        {SDL_SCANCODE_Z, 44},      {SDL_SCANCODE_LSHIFT, 42},
        {SDL_SCANCODE_RSHIFT, 54},   {SDL_SCANCODE_LALT, 56},   {SDL_SCANCODE_SPACE, 57},
        {SDL_SCANCODE_F11, 87},      {SDL_SCANCODE_F12, 88},    {SDL_SCANCODE_KP_MULTIPLY, 55},
        {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_RCTRL, 157}, {SDL_SCANCODE_KP_DIVIDE, 181},
        {SDL_SCANCODE_RALT, 184},    {SDL_SCANCODE_UP, 200},    {SDL_SCANCODE_LEFT, 203},
        {SDL_SCANCODE_RIGHT, 205},   {SDL_SCANCODE_DOWN, 208},  {SDL_SCANCODE_DELETE, 211},
        {SDL_SCANCODE_LGUI, 219},    {SDL_SCANCODE_RGUI, 220},  {SDL_SCANCODE_AC_BACK, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyboardLayout::DirectInputCodeFromScancode(c.scancode), c.code) << SDL_GetScancodeName(c.scancode);

    // No two keys share a code, except the ISO key that sits where
    // backslash is; every code leads back to its key.
    std::map<int, int> keyOfCode;
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode)
    {
        const int code = KeyboardLayout::DirectInputCodeFromScancode(scancode);
        if (code == 0)
            continue;
        EXPECT_LT(code, 256);
        if (scancode == SDL_SCANCODE_NONUSHASH)
        {
            EXPECT_EQ(code, KeyboardLayout::DirectInputCodeFromScancode(SDL_SCANCODE_BACKSLASH));
            continue;
        }
        EXPECT_TRUE(keyOfCode.emplace(code, scancode).second) << "code " << code << " twice";
        EXPECT_EQ(KeyboardLayout::ScancodeFromDirectInputCode(code), scancode) << "code " << code;
    }
    EXPECT_EQ(KeyboardLayout::ScancodeFromDirectInputCode(0), SDL_SCANCODE_UNKNOWN);
    EXPECT_EQ(KeyboardLayout::ScancodeFromDirectInputCode(255), SDL_SCANCODE_UNKNOWN);
}

TEST(KeyboardLayout, KeyPressesHaveTheVirtualKeysOfTheirPlaceOrLetter)
{
    struct Case
    {
        const char* what;
        SDL_Keycode keycode;
        SDL_Scancode scancode;
        int virtualKey;
    } cases[] = {
        {"a on US", 'a', SDL_SCANCODE_A, 'A'},
        {"q where US has a", 'q', SDL_SCANCODE_A, 'Q'},
        {"digit", '7', SDL_SCANCODE_7, '7'},
        {"ampersand of a French digit row", '&', SDL_SCANCODE_1, '1'},
        {"minus", '-', SDL_SCANCODE_MINUS, 189},
        {"sharp s where US has minus", 0xDF, SDL_SCANCODE_MINUS, 189},
        {"minus where US has slash", '-', SDL_SCANCODE_SLASH, 191},
        {"ISO key beside left shift", '<', SDL_SCANCODE_NONUSBACKSLASH, 226},
        {"comma on a letter's place", ',', SDL_SCANCODE_M, 188},
        {"a character of no place and no US key", 0x20AC, SDL_SCANCODE_E, 0},
        {"space", SDLK_SPACE, SDL_SCANCODE_SPACE, 32},
        {"return", SDLK_RETURN, SDL_SCANCODE_RETURN, 13},
        {"keypad enter is return", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 13},
        {"backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 8},
        {"delete", SDLK_DELETE, SDL_SCANCODE_DELETE, 46},
        {"left shift is shift", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 16},
        {"right control is control", SDLK_RCTRL, SDL_SCANCODE_RCTRL, 17},
        {"right alt is alt", SDLK_RALT, SDL_SCANCODE_RALT, 18},
        {"right arrow", SDLK_RIGHT, SDL_SCANCODE_RIGHT, 39},
        {"F10", SDLK_F10, SDL_SCANCODE_F10, 121},
        {"keypad 0", SDLK_KP_0, SDL_SCANCODE_KP_0, 96},
        {"unknown", SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyboardLayout::VirtualKeyFromKey(c.keycode, c.scancode), c.virtualKey) << c.what;
}

TEST(KeyboardLayout, WithoutVideoTheLayoutIsTheUsOne)
{
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    struct Case
    {
        int code;
        int virtualKey;
        char16_t character;
    } cases[] = {
        {30, 'A', u'A'}, {11, '0', u'0'}, {12, 189, u'-'}, {40, 222, u'\''}, {57, 32, u' '},
        {28, 13, 13},    {15, 9, 9},      {14, 8, 8},      {1, 27, 0},       {205, 39, 0},
        {156, 13, 13},   {42, 16, 0},     {82, 96, 0},     {0, 0, 0},        {255, 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(KeyboardLayout::VirtualKeyFromDirectInputCode(c.code), c.virtualKey) << c.code;
        EXPECT_EQ(KeyboardLayout::CharFromVirtualKey(c.virtualKey), c.character) << c.code;
    }
}

TEST(DirectInputSource, WithoutAWindowThereIsNoDeviceToRead)
{
    DirectInputSource source;
    EXPECT_FALSE(source.Initialize(nullptr));
    EXPECT_EQ(source.GetDeviceCount(), 0);
    EXPECT_EQ(source.GetDeviceName(0), "");
    unsigned char state[256];
    state[7] = 0xA5;
    EXPECT_FALSE(source.ReadState(0, state));
    EXPECT_EQ(state[7], 0xA5);
}
