#include "compat/sdl/GameWindow.h"
#include "compat/sdl/WidgetWindow.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Fm3;

namespace
{

// A window of each kind of widget on SDL's offscreen driver; events are
// made by hand.
class WidgetWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        ASSERT_TRUE(GameWindow::StartVideo()) << SDL_GetError();
        ASSERT_TRUE(window.Create("widgets", 0, 0, 300, 200)) << WidgetWindow::LastError();
        window.ReplaceWidgets(Widgets());
    }
    void TearDown() override
    {
        window.Destroy();
        SDL_Quit();
    }

    static std::vector<Widget> Widgets()
    {
        std::vector<Widget> widgets(5);
        widgets[0].text = "right\nbottom";
        widgets[0].x = 10;
        widgets[0].y = 10;
        widgets[0].width = 100;
        widgets[0].height = 60;
        widgets[0].alignRight = true;
        widgets[0].alignBottom = true;

        widgets[1].kind = Widget::Button;
        widgets[1].id = 102;
        widgets[1].text = "OK";
        widgets[1].x = 150;
        widgets[1].y = 10;
        widgets[1].width = 100;
        widgets[1].height = 30;
        widgets[1].isDefault = true;

        widgets[2].kind = Widget::CheckBox;
        widgets[2].id = 110;
        widgets[2].x = 150;
        widgets[2].y = 50;
        widgets[2].width = 13;
        widgets[2].height = 13;
        widgets[2].checked = true;

        widgets[3].kind = Widget::DropDown;
        widgets[3].x = 10;
        widgets[3].y = 80;
        widgets[3].width = 120;
        widgets[3].height = 21;
        widgets[3].items = {"one", "two", "three"};
        widgets[3].selection = 1;
        widgets[3].listHeight = 200;

        widgets[4].kind = Widget::Slider;
        widgets[4].id = 111;
        widgets[4].x = 150;
        widgets[4].y = 150;
        widgets[4].width = 100;
        widgets[4].height = 25;
        widgets[4].minimum = 0;
        widgets[4].maximum = 2;
        widgets[4].position = 2;
        return widgets;
    }

    SDL_Event Button(bool down, int x, int y, Uint8 button = SDL_BUTTON_LEFT)
    {
        SDL_Event event = {};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = window.GetWindowId();
        event.button.button = button;
        event.button.x = x;
        event.button.y = y;
        return event;
    }
    SDL_Event Motion(int x, int y, Uint32 state)
    {
        SDL_Event event = {};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = window.GetWindowId();
        event.motion.x = x;
        event.motion.y = y;
        event.motion.state = state;
        return event;
    }
    SDL_Event Key(SDL_Keycode key, Uint16 mod = KMOD_NONE)
    {
        SDL_Event event = {};
        event.type = SDL_KEYDOWN;
        event.key.windowID = window.GetWindowId();
        event.key.keysym.sym = key;
        event.key.keysym.mod = mod;
        return event;
    }
    // The input of one event.
    WidgetInput Input(const SDL_Event& event)
    {
        WidgetInput input;
        EXPECT_TRUE(window.HandleInput(event, input));
        return input;
    }
    std::string Text(const WidgetInput& input)
    {
        return std::to_string(input.type) + " " + std::to_string(input.control) + " " + std::to_string(input.id) +
               " " + std::to_string(input.value) + " " + std::to_string(input.focus);
    }

    WidgetWindow window;
};

} // namespace

TEST_F(WidgetWindowTest, ButtonsAndCheckBoxesReportTheirIdWhenClickedInside)
{
    // Pressed and released on the button: its id; the press gives focus.
    EXPECT_EQ(Text(Input(Button(true, 160, 20))), "0 -1 0 0 1");
    EXPECT_EQ(Text(Input(Button(false, 240, 35))), "1 1 102 0 -1");
    // Released outside: nothing.
    Input(Button(true, 160, 20));
    EXPECT_EQ(Input(Button(false, 10, 190)).type, WidgetInput::None);
    // The check box reacts to its 13 x 13 square only.
    Input(Button(true, 155, 55));
    EXPECT_EQ(Text(Input(Button(false, 162, 62))), "1 2 110 0 -1");
    Input(Button(true, 164, 55));
    EXPECT_EQ(Input(Button(false, 164, 55)).type, WidgetInput::None);
    // Texts and the right button do nothing.
    Input(Button(true, 50, 50));
    EXPECT_EQ(Input(Button(false, 50, 50)).type, WidgetInput::None);
    Input(Button(true, 160, 20, SDL_BUTTON_RIGHT));
    EXPECT_EQ(Input(Button(false, 160, 20, SDL_BUTTON_RIGHT)).type, WidgetInput::None);

    // The old way: the command of a click.
    int command = -1;
    EXPECT_TRUE(window.HandleEvent(Button(true, 160, 20), command));
    EXPECT_EQ(command, 0);
    EXPECT_TRUE(window.HandleEvent(Button(false, 160, 20), command));
    EXPECT_EQ(command, 102);
}

TEST_F(WidgetWindowTest, APressSurvivesNewWidgetsOfTheSameKind)
{
    Input(Button(true, 160, 20));
    window.ReplaceWidgets(Widgets()); // the focus moved: drawn anew
    EXPECT_EQ(Input(Button(false, 160, 20)).id, 102);

    Input(Button(true, 160, 20));
    std::vector<Widget> other = Widgets();
    other[1].id = 104; // another page's button at that place
    window.ReplaceWidgets(other);
    EXPECT_EQ(Input(Button(false, 160, 20)).type, WidgetInput::None);
}

TEST_F(WidgetWindowTest, ADropDownOpensItsListAndReportsTheChosenEntry)
{
    EXPECT_EQ(Text(Input(Button(true, 50, 90))), "0 -1 0 0 3");
    Input(Button(false, 50, 90));
    ASSERT_EQ(window.GetOpenList(), 3);
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(window.GetListRect(x, y, width, height));
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 101);
    EXPECT_EQ(width, 120);
    EXPECT_EQ(height, 3 * WidgetWindow::GetItemHeight() + 2);
    // The third entry.
    const WidgetInput chosen = Input(Button(true, 50, y + 1 + 2 * WidgetWindow::GetItemHeight() + 3));
    EXPECT_EQ(Text(chosen), "2 3 0 2 -1");
    EXPECT_EQ(window.GetOpenList(), -1);
    Input(Button(false, 50, 130));

    // A click elsewhere, or a key, closes it without a choice; Escape goes
    // no further.
    Input(Button(true, 50, 90));
    EXPECT_EQ(Input(Button(true, 280, 190)).type, WidgetInput::None);
    EXPECT_EQ(window.GetOpenList(), -1);
    Input(Button(false, 280, 190));
    Input(Button(true, 50, 90));
    EXPECT_EQ(Input(Key(SDLK_ESCAPE)).type, WidgetInput::None);
    EXPECT_EQ(window.GetOpenList(), -1);
    Input(Button(true, 50, 90));
    EXPECT_EQ(Input(Key(SDLK_RETURN)).value, WidgetInput::ReturnKey);
    EXPECT_EQ(window.GetOpenList(), -1);
}

TEST_F(WidgetWindowTest, ASliderReportsThePointerWhilePressed)
{
    EXPECT_EQ(Text(Input(Button(true, 160, 160))), "3 4 111 10 4");
    EXPECT_EQ(Text(Input(Motion(400, 10, SDL_BUTTON_LMASK))), "4 4 111 250 -1");
    EXPECT_EQ(Text(Input(Motion(100, 10, SDL_BUTTON_LMASK))), "4 4 111 -50 -1");
    EXPECT_EQ(Text(Input(Button(false, 120, 10))), "5 4 111 -30 -1");
    // Released: moves are nobody's.
    EXPECT_EQ(Input(Motion(160, 160, SDL_BUTTON_LMASK)).type, WidgetInput::None);
}

TEST_F(WidgetWindowTest, KeysAndTheCloseBox)
{
    struct Case
    {
        SDL_Keycode key;
        Uint16 mod;
        int value;
        bool shift;
    };
    const Case cases[] = {
        {SDLK_TAB, KMOD_NONE, WidgetInput::TabKey, false},   {SDLK_TAB, KMOD_LSHIFT, WidgetInput::TabKey, true},
        {SDLK_RETURN, KMOD_NONE, WidgetInput::ReturnKey, false}, {SDLK_KP_ENTER, KMOD_NONE, WidgetInput::ReturnKey, false},
        {SDLK_ESCAPE, KMOD_NONE, WidgetInput::EscapeKey, false}, {SDLK_SPACE, KMOD_NONE, WidgetInput::SpaceKey, false},
        {SDLK_UP, KMOD_NONE, WidgetInput::UpKey, false},     {SDLK_DOWN, KMOD_NONE, WidgetInput::DownKey, false},
        {SDLK_a, KMOD_NONE, WidgetInput::OtherKey, false},
    };
    for (const Case& c : cases)
    {
        const WidgetInput input = Input(Key(c.key, c.mod));
        EXPECT_EQ(input.type, WidgetInput::Key);
        EXPECT_EQ(input.value, c.value) << c.key;
        EXPECT_EQ(input.shift, c.shift) << c.key;
    }

    SDL_Event close = {};
    close.type = SDL_WINDOWEVENT;
    close.window.windowID = window.GetWindowId();
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    EXPECT_EQ(Input(close).type, WidgetInput::Close);
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    EXPECT_EQ(Input(quit).type, WidgetInput::Close);
    // The old way leaves the quit request to the game's window.
    int command = 0;
    EXPECT_FALSE(window.HandleEvent(quit, command));
    // Another window's events are not taken.
    SDL_Event other = Key(SDLK_RETURN);
    other.key.windowID = window.GetWindowId() + 100;
    WidgetInput input;
    EXPECT_FALSE(window.HandleInput(other, input));
}

TEST_F(WidgetWindowTest, DrawsTextAgainstItsEdgesAndTheSlidersThumbAtItsPosition)
{
    int width = 0;
    int height = 0;
    const std::vector<std::uint8_t> pixels = window.ReadPixels(width, height);
    ASSERT_EQ(width, 300);
    ASSERT_EQ(height, 200);
    ASSERT_EQ(pixels.size(), 300u * 200u * 3u);
    auto pixel = [&](int x, int y)
    {
        const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
        return std::to_string(pixels[at]) + "," + std::to_string(pixels[at + 1]) + "," + std::to_string(pixels[at + 2]);
    };
    // Dark pixels: the text is smoothed, so its edges are grey.
    auto inkIn = [&](int left, int top, int right, int bottom)
    {
        int ink = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
            {
                const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
                ink += pixels[at] < 100 && pixels[at + 1] < 100 && pixels[at + 2] < 100;
            }
        return ink;
    };
    // Two lines at the bottom right of the text's box: nothing in its top
    // left.
    EXPECT_EQ(inkIn(10, 10, 60, 45), 0);
    EXPECT_GT(inkIn(60, 50, 110, 70), 20);
    // The default button's black frame.
    EXPECT_EQ(pixel(150, 10), "0,0,0");
    EXPECT_EQ(pixel(249, 39), "0,0,0");
    // The check box's mark.
    EXPECT_GT(inkIn(151, 51, 162, 62), 5);
    // The thumb at the right end (position 2 of 0..2): its light edge at
    // 150 + (100 - 16), nothing of it at the left end.
    EXPECT_EQ(pixel(234, 150), "255,255,255");
    EXPECT_EQ(pixel(166, 150), "212,208,200");
}

TEST_F(WidgetWindowTest, AProgressBarFillsItsInsideFromTheLeftByPositionOfMaximum)
{
    struct Case
    {
        int position;
        int maximum;
        int filled; // pixels of the inside (100 wide)
    };
    const Case cases[] = {
        {25, 100, 25},        // a quarter
        {1, 3, 33},           // rounded toward zero
        {300, 1000000, 0},    // less than one pixel
        {30000000, 40000000, 75}, // large figures do not overflow
        {200, 100, 100},      // more than the maximum fills it
        {-5, 100, 0},         // less than nothing fills nothing
        {50, 0, 0},           // no maximum: nothing to fill
    };
    for (const Case& c : cases)
    {
        Widget bar;
        bar.kind = Widget::ProgressBar;
        bar.x = 20;
        bar.y = 100;
        bar.width = 102;
        bar.height = 20;
        bar.position = c.position;
        bar.maximum = c.maximum;
        window.ReplaceWidgets({bar});
        int width = 0;
        int height = 0;
        const std::vector<std::uint8_t> pixels = window.ReadPixels(width, height);
        ASSERT_EQ(pixels.size(), 300u * 200u * 3u);
        auto pixel = [&](int x, int y)
        {
            const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
            return std::to_string(pixels[at]) + "," + std::to_string(pixels[at + 1]) + "," +
                   std::to_string(pixels[at + 2]);
        };
        const std::string label = std::to_string(c.position) + " of " + std::to_string(c.maximum);
        // The sunken edge: dark at the top left, light at the bottom right.
        EXPECT_EQ(pixel(20, 100), "128,128,128") << label;
        EXPECT_EQ(pixel(121, 119), "255,255,255") << label;
        // The fill ends after its pixels; the rest shows the face.
        int filled = 0;
        while (filled < 100 && pixel(21 + filled, 110) == "128,128,128")
            ++filled;
        EXPECT_EQ(filled, c.filled) << label;
        if (filled < 100)
        {
            EXPECT_EQ(pixel(21 + filled, 110), "212,208,200") << label;
        }
        EXPECT_EQ(pixel(21, 101), filled > 0 ? "128,128,128" : "212,208,200") << label;
        EXPECT_EQ(pixel(21, 118), filled > 0 ? "128,128,128" : "212,208,200") << label;
        // A bar takes no clicks.
        WidgetInput input;
        EXPECT_TRUE(window.HandleInput(Button(true, 30, 110), input));
        EXPECT_EQ(input.focus, -1) << label;
        EXPECT_TRUE(window.HandleInput(Button(false, 30, 110), input));
        EXPECT_EQ(input.type, WidgetInput::None) << label;
    }
}
