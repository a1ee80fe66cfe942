/*
 * Drives a system object with made-up keyboards and pointer movements and checks what its input
 * queries answer. PollInput copies each keyboard's 256 state bytes into a buffer per device, where
 * device 0 is the first keyboard, 1 the pointer and 2 onwards the further keyboards; the key
 * queries then read those buffers. Fixed expectations and a walk over the key table cover the
 * translation between scan codes, key ids, virtual keys and characters. Pointer positions go in
 * through OnMouseMove and come out as fractions of the display size, and reading a movement uses
 * it up.
 */
#include "compat/sdl/DirectInputSource.h"
#include "compat/sdl/KeyboardLayout.h"
#include "engine/platform/system/KeyTable.h"
#include "engine/platform/system/NullSystem.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace Fm3;

namespace
{

// Keyboards whose states the test sets; a keyboard marked failing cannot be
// read (as one in the background).
class FakeKeyboards : public DirectInputSource
{
public:
    // The three vectors share one length and are indexed by the source's own device number. All
    // keys start released, because the new state arrays are zeroed.
    explicit FakeKeyboards(int count) : states(count), failing(count, false), reads(count, 0) {}

    std::vector<std::array<unsigned char, 256>> states;
    std::vector<bool> failing;
    // Counts attempts on existing devices, failed ones included, so a test can tell how often a
    // poll asked.
    std::vector<int> reads;

    // A failed read leaves the output untouched. That lets a test see whether the system keeps the
    // state it had before.
    bool ReadState(int device, unsigned char (&out)[256]) override
    {
        if (device < 0 || device >= GetDeviceCount())
            return false;
        ++reads[device];
        if (failing[device])
            return false;
        std::memcpy(out, states[device].data(), 256);
        return true;
    }
    int GetDeviceCount() override { return static_cast<int>(states.size()); }
    std::string GetDeviceName(int) override { return "fake keyboard"; }
};

// The system object with what the windowed kinds give it: the keyboards,
// the pointer's buttons and the window.
class InputSystem : public NullSystem
{
public:
    // The system owns the keyboards, and the returned pointer is only borrowed. It is good until
    // the next call, which deletes the previous source, or until the system ends.
    FakeKeyboards* UseKeyboards(int count)
    {
        FakeKeyboards* keyboards = new FakeKeyboards(count);
        mpInputSource.reset(keyboards);
        return keyboards;
    }
    // Writes straight into the pointer's buffer. That buffer exists only after a PollInput with at
    // least one keyboard; before that the assertion leaves the method instead of writing through
    // null.
    void SetPointerButton(int button, bool down)
    {
        unsigned char* pointer = GetKeyStateBuffer(1);
        ASSERT_NE(pointer, nullptr);
        pointer[button] = down ? 1 : 0;
    }
    // The window still belongs to the test, which has to keep it until the system is gone.
    void UseWindow(SDL_Window* window) { mpWindow = window; }
};

} // namespace

TEST(WinSystemKeys, KeyTableQueries)
{
    InputSystem system;
    system.UseKeyboards(1);
    // One keyboard and the pointer make two buffers. The poll has to come before the button is
    // set, as it creates the buffer the button lives in.
    ASSERT_EQ(system.PollInput(), 2);
    system.SetPointerButton(0, true);

    // Key id 56 is both the answer for the letter keys and the fallback for a code or virtual key
    // without an id, so code 12 gives it as well. A device and key pack into one number as device
    // * 256 + key: 257 is key 1 of device 1, and GetKeyId drops the device and answers 16, as it
    // does for 1. A key without a pointer button has scan code -1, which the key-down queries must
    // take as "not down", like any other code outside 0 to 255.
    struct Case
    {
        const char* what;
        // Captures the system by reference and runs only in the loop below, after the poll and the
        // button press.
        std::function<int()> query;
        int expected;
    } cases[] = {
        {"KeyIdFromChar(0) is the first row without a character", [&] { return system.KeyIdFromChar(0); }, 12},
        {"KeyIdFromChar(' ')", [&] { return system.KeyIdFromChar(u' '); }, 37},
        {"KeyIdFromChar(13)", [&] { return system.KeyIdFromChar(13); }, 17},
        {"KeyIdFromChar('a') is a character key", [&] { return system.KeyIdFromChar(u'a'); }, 56},
        {"KeyIdFromChar('A')", [&] { return system.KeyIdFromChar(u'A'); }, 56},
        {"GetScanCode(1, 19)", [&] { return system.GetScanCode(1, 19); }, 0},
        {"GetScanCode(1, 20)", [&] { return system.GetScanCode(1, 20); }, 1},
        {"GetScanCode(1, 21)", [&] { return system.GetScanCode(1, 21); }, 2},
        {"GetScanCode(1, 12)", [&] { return system.GetScanCode(1, 12); }, -1},
        {"GetScanCode(0, 12)", [&] { return system.GetScanCode(0, 12); }, 205},
        {"GetScanCode(0, 56) is the code of A", [&] { return system.GetScanCode(0, 56); }, 30},
        {"GetScanCode(2, 54)", [&] { return system.GetScanCode(2, 54); }, 156},
        {"GetScanCode(0, 99)", [&] { return system.GetScanCode(0, 99); }, 0},
        {"ScanCodeFromChar('A')", [&] { return system.ScanCodeFromChar(u'A'); }, 30},
        {"ScanCodeFromChar('a')", [&] { return system.ScanCodeFromChar(u'a'); }, 30},
        {"ScanCodeFromChar('z')", [&] { return system.ScanCodeFromChar(u'z'); }, 44},
        {"ScanCodeFromChar('0')", [&] { return system.ScanCodeFromChar(u'0'); }, 11},
        {"ScanCodeFromChar('9')", [&] { return system.ScanCodeFromChar(u'9'); }, 10},
        {"ScanCodeFromChar('-')", [&] { return system.ScanCodeFromChar(u'-'); }, 0},
        {"ScanCodeFromChar(' ')", [&] { return system.ScanCodeFromChar(u' '); }, 0},
        {"GetKeyId(205)", [&] { return system.GetKeyId(205); }, 12},
        {"GetKeyId(1)", [&] { return system.GetKeyId(1); }, 16},
        {"GetKeyId(256 + 1) looks at the code only", [&] { return system.GetKeyId(257); }, 16},
        {"GetKeyId(30)", [&] { return system.GetKeyId(30); }, 56},
        {"GetKeyId(12) has no id of its own", [&] { return system.GetKeyId(12); }, 56},
        {"GetKeyChar(30)", [&] { return static_cast<int>(system.GetKeyChar(30)); }, 'A'},
        {"GetKeyChar(57)", [&] { return static_cast<int>(system.GetKeyChar(57)); }, ' '},
        {"GetKeyChar(205)", [&] { return static_cast<int>(system.GetKeyChar(205)); }, 0},
        {"KeyIdFromVirtualKey(39)", [&] { return system.KeyIdFromVirtualKey(39); }, 12},
        {"KeyIdFromVirtualKey(16), generic shift", [&] { return system.KeyIdFromVirtualKey(16); }, 56},
        {"KeyIdFromVirtualKey(112)", [&] { return system.KeyIdFromVirtualKey(112); }, 0},
        {"CharFromVirtualKey('Q')", [&] { return static_cast<int>(system.CharFromVirtualKey('Q')); }, 'Q'},
        {"CharFromVirtualKey(27)", [&] { return static_cast<int>(system.CharFromVirtualKey(27)); }, 0},
        {"IsKeyDown(device 1, key 0) is the left button", [&] { return int(system.IsKeyDown(1 * 256 + 0)); }, 1},
        {"IsKeyDown(device 1, key 2)", [&] { return int(system.IsKeyDown(1 * 256 + 2)); }, 0},
        {"IsDeviceKeyDown(1, 0)", [&] { return int(system.IsDeviceKeyDown(1, 0)); }, 1},
        {"IsDeviceKeyDown(0, -1)", [&] { return int(system.IsDeviceKeyDown(0, -1)); }, 0},
        {"IsDeviceKeyDown(0, 300)", [&] { return int(system.IsDeviceKeyDown(0, 300)); }, 0},
        {"IsDeviceKeyDown(1, 256)", [&] { return int(system.IsDeviceKeyDown(1, 256)); }, 0},
        {"IsDeviceKeyDown(-1, 0)", [&] { return int(system.IsDeviceKeyDown(-1, 0)); }, 0},
        {"IsDeviceKeyDown(2, 0), no such device", [&] { return int(system.IsDeviceKeyDown(2, 0)); }, 0},
        {"IsKeyDown(-1)", [&] { return int(system.IsKeyDown(-1)); }, 0},
        {"IsKeyDown of an unbound key (GetScanCode -1)",
         [&] { return int(system.IsDeviceKeyDown(1, system.GetScanCode(1, 12))); }, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.query(), c.expected) << c.what;
}

TEST(WinSystemKeys, KeyTableAgreesWithTheKeyboardLayout)
{
    // Each row's code leads through the keyboard to the row's virtual key
    // and character; the window's messages carry the generic shift, control
    // and alt keys, and keypad enter is return.
    InputSystem system;
    // The comparison needs a fixed layout, so it stops if an earlier test in the same process has
    // left SDL video running.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u); // the US layout
    for (int row = 0; row < KeyTable::RowCount; ++row)
    {
        const int code = KeyTable::Get(row, KeyTable::DirectInputColumn);
        int virtualKey = KeyTable::Get(row, KeyTable::VirtualKeyColumn);
        int character = KeyTable::Get(row, KeyTable::CharacterColumn);
        // Left and right variants share one generic key: a row with 160 or 161 is expected to come
        // back from the keyboard layout as 16. Only the expectation is changed, not the table.
        if (virtualKey == 160 || virtualKey == 161)
            virtualKey = 16;
        else if (virtualKey == 162 || virtualKey == 163)
            virtualKey = 17;
        else if (virtualKey == 164 || virtualKey == 165)
            virtualKey = 18;
        else if (virtualKey == 108)
        {
            // Here the expected character changes along with the virtual key, since the keypad's
            // enter yields character 13 like return.
            virtualKey = 13;
            character = 13;
        }
        EXPECT_EQ(KeyboardLayout::VirtualKeyFromDirectInputCode(code), virtualKey) << "row " << row;
        EXPECT_EQ(system.GetKeyChar(code), character) << "row " << row;
        EXPECT_EQ(system.GetKeyId(code), KeyTable::Get(row, KeyTable::KeyIdColumn)) << "row " << row;
    }
    // 53 named keys, 26 letters, 10 digits, each code once.
    for (int row = 0; row < KeyTable::RowCount; ++row)
    {
        // Compares each pair of rows once. The key id check above needs unique codes, as a lookup
        // by a shared code could find only one of its rows.
        for (int other = row + 1; other < KeyTable::RowCount; ++other)
            EXPECT_NE(KeyTable::Get(row, KeyTable::DirectInputColumn), KeyTable::Get(other, KeyTable::DirectInputColumn))
                << row << " " << other;
    }
    // Spot checks at the borders of the blocks: letters fill rows 53 to 78, since 53 + 25 = 78 is
    // Z, and digits fill rows 79 to 88.
    EXPECT_EQ(KeyTable::Get(53, KeyTable::VirtualKeyColumn), 'A');
    EXPECT_EQ(KeyTable::Get(78, KeyTable::DirectInputColumn), 44);
    EXPECT_EQ(KeyTable::Get(79, KeyTable::CharacterColumn), '0');
    EXPECT_EQ(KeyTable::Get(88, KeyTable::DirectInputColumn), 10);
}

TEST(WinSystemKeys, PollInputKeepsOneBufferPerDeviceAndThePointersSecond)
{
    // Without a keyboard: the one buffer of device 0, and no pointer buffer,
    // so the pointer's buttons are never down.
    {
        InputSystem system;
        // No buffer exists until the first poll. That poll makes the one for device 0 even though
        // there is no keyboard to read.
        EXPECT_EQ(system.GetInputDeviceCount(), 0);
        EXPECT_EQ(system.PollInput(), 1);
        EXPECT_EQ(system.GetInputDeviceCount(), 1);
        EXPECT_FALSE(system.IsDeviceKeyDown(1, 0));
        EXPECT_FALSE(system.IsDeviceKeyDown(0, 30));
    }

    InputSystem system;
    FakeKeyboards* keyboards = system.UseKeyboards(2);
    // Indexes here are the source's own: its keyboard 0 is the system's device 0, but its keyboard
    // 1 is device 2, because the pointer takes number 1.
    keyboards->states[0][205] = 1;
    keyboards->states[1][30] = 0x80; // any non-zero byte is down
    ASSERT_EQ(system.PollInput(), 3);
    EXPECT_TRUE(system.IsDeviceKeyDown(0, 205));
    EXPECT_FALSE(system.IsDeviceKeyDown(0, 30));
    EXPECT_TRUE(system.IsDeviceKeyDown(2, 30));
    EXPECT_TRUE(system.IsKeyDown(2 * 256 + 30));
    EXPECT_FALSE(system.IsDeviceKeyDown(1, 30)); // the pointer's, never read
    // One poll reads each keyboard exactly once.
    EXPECT_EQ(keyboards->reads, (std::vector<int>{1, 1}));

    // A read that fails keeps what the previous one saw.
    keyboards->states[0][205] = 0;
    // Key 205 is released on a keyboard that can't be read, so the system must still show it down.
    // Key 30 is released on a readable one and must go up in the same poll.
    keyboards->failing[0] = true;
    keyboards->states[1][30] = 0;
    EXPECT_EQ(system.PollInput(), 3);
    EXPECT_TRUE(system.IsDeviceKeyDown(0, 205));
    EXPECT_FALSE(system.IsDeviceKeyDown(2, 30));

    // Fewer devices later: the buffers stay.
    system.UseKeyboards(1);
    // The new source has a single keyboard, yet the count stays at 3. The earlier keyboards
    // pointer is no longer valid here, as its object was deleted with the old source.
    EXPECT_EQ(system.PollInput(), 3);
    EXPECT_EQ(system.GetInputDeviceCount(), 3);
    // Device 0 is read again from the new keyboard, whose bytes are all 0, so the state held over
    // from the failed read is gone.
    EXPECT_FALSE(system.IsDeviceKeyDown(0, 205));
}

TEST(WinSystemPointer, MovementIsTheLastStepAndIsReadOnce)
{
    InputSystem system;
    // There is no window in this test, so the 200 x 100 of the display mode is what the fractions
    // are measured against.
    DisplayMode mode;
    mode.width = 200;
    mode.height = 100;
    system.SetDisplaySettings(mode, RendererSettings());

    // Starts away from 0, so the zeros expected below must really have been written by
    // GetMouseDelta.
    float dx = 1.0f;
    float dy = 1.0f;
    system.GetMouseDelta(dx, dy);
    // The second read must give 0 whatever the first one found.
    system.GetMouseDelta(dx, dy);
    EXPECT_EQ(dx, 0.0f);
    EXPECT_EQ(dy, 0.0f);

    // Cursor shown: the change of position, only the last step.
    system.OnMouseMove(20, 10);
    // The last step is (50 - 20) / 200 = 0.15 and (40 - 10) / 100 = 0.3. Adding up both steps from
    // the origin would give 0.25 and 0.4 instead, which are the values of the position.
    system.OnMouseMove(50, 40);
    float x = 0.0f;
    float y = 0.0f;
    system.GetMousePosition(x, y);
    EXPECT_FLOAT_EQ(x, 0.25f);
    EXPECT_FLOAT_EQ(y, 0.4f);
    system.GetMouseDelta(dx, dy);
    EXPECT_FLOAT_EQ(dx, 0.15f);
    EXPECT_FLOAT_EQ(dy, 0.3f);
    system.GetMouseDelta(dx, dy);
    EXPECT_EQ(dx, 0.0f);
    EXPECT_EQ(dy, 0.0f);

    // Cursor hidden: the distance from the centre.
    system.ShowCursor(0);
    EXPECT_EQ(system.GetCursorVisible(), 0);
    // Measured from the centre (100, 50), this is 50 / 200 = 0.25 and -25 / 100 = -0.25. Measured
    // from the last position (50, 40) it would be 0.5 and -0.15.
    system.OnMouseMove(150, 25);
    system.GetMouseDelta(dx, dy);
    EXPECT_FLOAT_EQ(dx, 0.25f);
    EXPECT_FLOAT_EQ(dy, -0.25f);
    // The position stays absolute with the cursor hidden: 150 / 200 and 25 / 100.
    system.GetMousePosition(x, y);
    EXPECT_FLOAT_EQ(x, 0.75f);
    EXPECT_FLOAT_EQ(y, 0.25f);
}

TEST(WinSystemPointer, HiddenCursorIsCentredAfterEachRead)
{
    // A window on SDL's offscreen driver; SDL leaves the signals alone.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // Both hints have to be set before SDL_Init, which is when the driver is chosen and the signal
    // handlers are installed.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("pointer", 0, 0, 200, 100, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    {
        // The inner scope ends the system before the window it points to is destroyed.
        InputSystem system;
        system.UseWindow(window);
        system.ShowCursor(0);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);

        system.OnMouseMove(150, 25);
        float dx = 0.0f;
        float dy = 0.0f;
        // Reading does two things here: it returns the distance from the centre and moves the real
        // pointer to (100, 50), half of each side of the window.
        system.GetMouseDelta(dx, dy);
        EXPECT_FLOAT_EQ(dx, 0.25f);
        EXPECT_FLOAT_EQ(dy, -0.25f);
        int x = 0;
        int y = 0;
        SDL_GetMouseState(&x, &y);
        EXPECT_EQ(x, 100);
        EXPECT_EQ(y, 50);

        // The pointer's move back to the centre is no movement.
        system.OnMouseMove(x, y);
        system.GetMouseDelta(dx, dy);
        EXPECT_EQ(dx, 0.0f);
        EXPECT_EQ(dy, 0.0f);

        // Shown again, reading leaves the pointer where it is.
        system.ShowCursor(1);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
        // Placed away from the centre, so a read that still centred the pointer would move it from
        // (10, 20) to (100, 50).
        SDL_WarpMouseInWindow(window, 10, 20);
        system.GetMouseDelta(dx, dy);
        SDL_GetMouseState(&x, &y);
        EXPECT_EQ(x, 10);
        EXPECT_EQ(y, 20);
    }
    SDL_DestroyWindow(window);
    // Shuts video down again, which the key table test needs if it runs later in the same process.
    SDL_Quit();
}
