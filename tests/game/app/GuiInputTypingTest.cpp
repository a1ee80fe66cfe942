// Characters typed into the game window reach an input field of the GUI:
// the window's events as the system posts them, handed to the GUI system as
// the game hands them on. The GUI lies below the platform, so this test
// program, above both, joins them.

#include "RenderHarness.h"
#include "engine/gui/widget/ButtonTestSupport.h"
#include "engine/platform/XwdDump.h"
#include "engine/platform/system/ScriptedSdlEvents.h"
#include "engine/runtime/SystemDoubles.h"

#include "compat/sdl/GameWindow.h"
#include "engine/gui/widget/GuiInput.h"
#include "engine/platform/system/NullSystem.h"
#include "engine/runtime/event/KeyEvent.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace GuiInputTyping
{

constexpr const char* Options = "game -installation 00112233445566778899aabbccddeeff -game fm -edition demo";

// The GUI over the test font and the field's pictures; the commands raised
// are recorded by the name of their source.
class FieldGui : public TextTests::TextGui
{
public:
    FieldGui(Fm3::FileIO* files, std::vector<std::string>& commands) : TextGui(files), commands(commands) {}

    void AddGuiElements(const Fm3::String& path) override
    {
        if (!(path == Fm3::String("gui/gui")))
            return;
        Fm3::Pointer<Fm3::Node> models(new Fm3::Node);
        for (const char* suffix : {"_n", "_mo", "_dwn", "_dwnmo"})
            models->AttachChild(ButtonTests::MakePicture((std::string("textfield") + suffix).c_str(), 8.0f));
        modelRoots.Append(models);
    }
    bool SendCommand(Fm3::GuiElement* source) override
    {
        commands.push_back(source->GetName().GetText());
        return true;
    }

private:
    std::vector<std::string>& commands;
};

// Hands every event to the GUI, as the game's states do.
class GuiApplication : public SystemDoubles::TestApplication
{
public:
    using TestApplication::TestApplication;
    Fm3::GuiSystem* gui = nullptr;
    std::vector<std::string> keys;

    void OnEvent(Fm3::Event* event) override
    {
        if (auto* key = dynamic_cast<Fm3::KeyEvent*>(event))
            keys.push_back(std::to_string(key->keyId) + " " +
                           std::to_string(static_cast<int>(key->character)) + " " +
                           std::to_string(key->state));
        if (gui)
            gui->HandleEvent(event);
    }
};

// The game window of the system on the video driver the test chose, and a
// dialog of one text field (focused) in the GUI that its events reach.
class TypingFixture : public ::testing::Test
{
protected:
    void StartWindow()
    {
        TextTests::InitializeTextFactories();
        Fm3::Polyline::InitializeFactory();
        Fm3::DisplayMode mode;
        mode.width = 200;
        mode.height = 100;
        system.SetDisplaySettings(mode, Fm3::RendererSettings());
        files = new SystemDoubles::MemoryFileIO;
        auto* texts = new SystemDoubles::JournalTextTable(&journal);
        texts->texts["windowtitle"] = u"Game";
        texts->texts["d_name"] = u"";
        ASSERT_TRUE(system.Initialize(files, commandLine, texts, nullptr, &application));
        ASSERT_TRUE(system.CreateMainWindow());
    }

    void OpenField()
    {
        layout.Parse(R"(<gui><dialog id="d"><tr><input id="name" width="0.8"/></tr></dialog></gui>)");
        ASSERT_FALSE(layout.Error()) << layout.ErrorDesc();
        gui = std::make_unique<FieldGui>(files, commands);
        ASSERT_TRUE(gui->Initialize(layout.RootElement()->FirstChildElement(), nullptr));
        Fm3::GuiDialog* dialog = gui->CreateDialog(Fm3::String("d"), false, Fm3::String("dialog"), 0);
        ASSERT_NE(dialog, nullptr);
        gui->Update(0.0);
        Fm3::GuiElement* found = dialog->FindElementByName(Fm3::String("name"));
        ASSERT_TRUE(found && found->IsKindOf(Fm3::GuiInput::ClassType()));
        field = static_cast<Fm3::GuiInput*>(found);
        ASSERT_TRUE(field->HasFocus());
        application.gui = gui.get();
    }

    void TearDown() override
    {
        application.gui = nullptr;
        field = nullptr;
        gui.reset();
        system.DestroyMainWindow();
    }

    SystemDoubles::Journal journal;
    GuiApplication application{&journal};
    Fm3::CommandLine commandLine{Options};
    Fm3::NullSystem system;
    SystemDoubles::MemoryFileIO* files = nullptr;
    CapturedLog log;
    TiXmlDocument layout;
    std::vector<std::string> commands;
    std::unique_ptr<Fm3::GuiSystem> gui;
    Fm3::GuiInput* field = nullptr;
};

using FmTest::KeyEventOf;
using FmTest::TextOf;

// A key as the window system sends it: down, its text (if any), up.
std::vector<SDL_Event> Stroke(SDL_Scancode scancode, SDL_Keycode keycode, const char* text = nullptr)
{
    std::vector<SDL_Event> events = {KeyEventOf(SDL_KEYDOWN, scancode, keycode)};
    if (text)
        events.push_back(TextOf(text));
    events.push_back(KeyEventOf(SDL_KEYUP, scancode, keycode));
    return events;
}

// On SDL's offscreen driver, with SDL's event queue scripted by the test.
class ScriptedTyping : public TypingFixture
{
protected:
    void SetUp() override
    {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        ASSERT_TRUE(Fm3::GameWindow::StartVideo()) << SDL_GetError();
        StartWindow();
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        OpenField();
    }
    // The next test of the program starts video afresh, on its own driver.
    void TearDown() override
    {
        TypingFixture::TearDown();
        SDL_Quit();
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }

    void Dispatch(std::vector<SDL_Event> events)
    {
        for (SDL_Event& event : events)
        {
            event.key.windowID = SDL_GetWindowID(system.GetWindow());
            SDL_PushEvent(&event);
        }
        system.DispatchMessages();
    }
};

// On a private X server, typed through XTest.
class XTyping : public TypingFixture
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(FmTest::EnsureXServer(error)) << error;
        ASSERT_TRUE(Fm3::GameWindow::StartVideo()) << SDL_GetError();
        ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
        StartWindow();
        Fm3::GameWindow::Show(system.GetWindow());
        SDL_RaiseWindow(system.GetWindow());
        SDL_SetWindowInputFocus(system.GetWindow());
        ASSERT_TRUE(PumpUntil([&] { return SDL_GetKeyboardFocus() == system.GetWindow(); }));
        OpenField();
    }
    void TearDown() override
    {
        Display* display = boundKeycode != 0 ? WindowDisplay() : nullptr;
        if (display)
        {
            KeySym none[2] = {NoSymbol, NoSymbol};
            XChangeKeyboardMapping(display, boundKeycode, 2, none, 1);
            XSync(display, False);
        }
        TypingFixture::TearDown();
        SDL_Quit();
    }

    // The X connection of the window; null when there is none.
    Display* WindowDisplay()
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(system.GetWindow(), &info) || info.subsystem != SDL_SYSWM_X11)
            return nullptr;
        return info.info.x11.display;
    }

    // Binds a keycode that the X server's keyboard leaves free to the keysym
    // (free again when the test ends), so that XTest types it as it is; the
    // keycode, 0 when none is free.
    int BindFreeKeycode(unsigned long keysym)
    {
        Display* display = WindowDisplay();
        if (!display)
            return 0;
        int first = 0;
        int last = 0;
        XDisplayKeycodes(display, &first, &last);
        int perCode = 0;
        KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &perCode);
        int free = 0;
        for (int code = last; map && code >= first && free == 0; --code)
        {
            bool empty = true;
            for (int i = 0; i < perCode; ++i)
                empty = empty && map[(code - first) * perCode + i] == NoSymbol;
            if (empty)
                free = code;
        }
        if (map)
            XFree(map);
        if (free == 0)
            return 0;
        KeySym bound[2] = {keysym, keysym};
        XChangeKeyboardMapping(display, free, 2, bound, 1);
        XSync(display, False);
        boundKeycode = free;
        return free;
    }

    int boundKeycode = 0;

    bool PumpUntil(const std::function<bool()>& holds)
    {
        return FmTest::WaitUntil(
            [&]
            {
                SDL_PumpEvents();
                system.DispatchMessages();
                return holds();
            });
    }
};

TEST_F(ScriptedTyping, WindowEventsEditTheFocusedField)
{
    struct Step
    {
        const char* title;
        std::vector<SDL_Event> events;
        std::u16string value;
        int cursor;
        int notifications;
    };
    const Step steps[] = {
        {"letters", Stroke(SDL_SCANCODE_A, SDLK_a, "a"), u"a", 1, 1},
        {"space", Stroke(SDL_SCANCODE_SPACE, SDLK_SPACE, " "), u"a ", 2, 2},
        {"beyond ASCII", {TextOf("\xc3\xa9")}, u"a \u00e9", 3, 3},
        // One character outside the basic plane: its two surrogate halves.
        {"outside the basic plane", {TextOf("\xf0\x9f\x98\x80")}, u"a \u00e9\U0001F600", 5, 5},
        {"home", Stroke(SDL_SCANCODE_HOME, SDLK_HOME), u"a \u00e9\U0001F600", 0, 5},
        {"delete", Stroke(SDL_SCANCODE_DELETE, SDLK_DELETE), u" \u00e9\U0001F600", 0, 6},
        {"backspace at the start", Stroke(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), u" \u00e9\U0001F600", 0,
         6},
        {"end", Stroke(SDL_SCANCODE_END, SDLK_END), u" \u00e9\U0001F600", 4, 6},
        {"right at the end", Stroke(SDL_SCANCODE_RIGHT, SDLK_RIGHT), u" \u00e9\U0001F600", 4, 6},
        {"home again", Stroke(SDL_SCANCODE_HOME, SDLK_HOME), u" \u00e9\U0001F600", 0, 6},
        {"right arrow", Stroke(SDL_SCANCODE_RIGHT, SDLK_RIGHT), u" \u00e9\U0001F600", 1, 6},
        {"right arrow again", Stroke(SDL_SCANCODE_RIGHT, SDLK_RIGHT), u" \u00e9\U0001F600", 2, 6},
        {"left arrow", Stroke(SDL_SCANCODE_LEFT, SDLK_LEFT), u" \u00e9\U0001F600", 1, 6},
        {"backspace", Stroke(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), u"\u00e9\U0001F600", 0, 7},
        {"a shift key is no character", Stroke(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT), u"\u00e9\U0001F600", 0, 7},
        {"end again", Stroke(SDL_SCANCODE_END, SDLK_END), u"\u00e9\U0001F600", 3, 7},
        {"left over both halves", Stroke(SDL_SCANCODE_LEFT, SDLK_LEFT), u"\u00e9\U0001F600", 1, 7},
        {"delete removes both halves", Stroke(SDL_SCANCODE_DELETE, SDLK_DELETE), u"\u00e9", 1, 8},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.title);
        Dispatch(step.events);
        EXPECT_EQ(SystemDoubles::Narrow(field->GetValue()), SystemDoubles::Narrow(step.value));
        EXPECT_TRUE(field->GetValue() == step.value) << "the exact UTF-16 units";
        EXPECT_EQ(field->GetCursor(), step.cursor);
        EXPECT_EQ(commands, std::vector<std::string>(static_cast<std::size_t>(step.notifications), "name"));
    }
}

TEST_F(XTyping, CharactersTypedThroughXTestReachTheField)
{
    SDL_PumpEvents();
    system.DispatchMessages();
    // Two letters, a blank and a character outside the basic plane.
    ASSERT_TRUE(RunCommand("xdotool type --delay 20 'ab c'"));
    // The character outside the basic plane on a key of its own: XTest
    // sends that key, and the window's keyboard layout gives the character.
    ASSERT_NE(BindFreeKeycode(0x0101F600), 0);
    ASSERT_TRUE(RunCommand("xdotool key U1F600"));
    const std::u16string expected = u"ab c\U0001F600";
    EXPECT_TRUE(PumpUntil([&] { return field->GetValue().size() >= expected.size(); }));
    EXPECT_TRUE(field->GetValue() == expected) << SystemDoubles::Narrow(field->GetValue());
    EXPECT_EQ(commands, std::vector<std::string>(expected.size(), "name"));
    // The last two key events pressed are the surrogate halves.
    std::vector<std::string> pressed;
    for (const std::string& key : application.keys)
    {
        if (key.size() > 2 && key.compare(key.size() - 2, 2, " 1") == 0)
            pressed.push_back(key);
    }
    ASSERT_GE(pressed.size(), 2u);
    EXPECT_EQ(pressed[pressed.size() - 2], "56 55357 1");
    EXPECT_EQ(pressed[pressed.size() - 1], "56 56832 1");
}

} // namespace GuiInputTyping
