/*
 * Builds dialogs and HUDs from small layouts and checks what they do for their elements: size and
 * placement, keyboard focus and the tab chain of the buttons, shortcuts that reach an element by
 * name and type, and the lookup of texts. Two element types defined here supply buttons that need
 * no pictures and an element that grabs the focus. A test first starts the GUI with its layout,
 * which also registers these types, and then makes the dialog. Tables of cases run partly on one
 * dialog that keeps its state, partly on a dialog or GUI made anew.
 */
#include "tests/engine/gui/system/GuiSystemTestSupport.h"
#include "tests/engine/gui/widget/ImageTestSupport.h"

#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiCheckBox.h"
#include "engine/gui/widget/GuiGauge.h"
#include "engine/gui/widget/GuiImage.h"
#include "engine/gui/widget/GuiSlider.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/event/MouseEvent.h"

#include <climits>
#include <cstring>

namespace GuiDialogTests
{

using GuiSystemTests::GuiSystemFixture;
using GuiSystemTests::ItemElement;

// "button": a real button made from its XML element (no pictures: it keeps
// the size its attributes give); "disabled" and "hidden" (0 or 1) set its
// marks as it is made, before the dialog makes its focus.
class TestButton : public Fm3::GuiButton
{
public:
    // The marks have to be known this early because the tab chain, made along with the dialog,
    // passes over disabled and hidden buttons.
    TestButton(Fm3::GuiSystem* gui, TiXmlElement* xml) : GuiButton(gui, xml)
    {
        int marked = 0;
        Fm3::XmlAttributeReader* reader = gui->GetAttributeReader();
        reader->ReadInt(&marked, Fm3::String("disabled"), false, 0, 1);
        disabled = marked != 0;
        reader->ReadInt(&marked, Fm3::String("hidden"), false, 0, 1);
        hidden = marked != 0;
    }

    void RecreateNode(Fm3::GuiSystem* system) override
    {
        // The base makes the node first; the mark is then put on it, and again whenever the node
        // is made anew.
        GuiButton::RecreateNode(system);
        SetVisible(!hidden);
    }

    // Has the form RegisterFactory asks for, so a button element in a layout becomes a TestButton.
    static Fm3::GuiElement* Create(Fm3::GuiSystem* gui, TiXmlElement* xml) { return new TestButton(gui, xml); }

    // Kept apart from the node's own visibility, so that RecreateNode can apply it again.
    bool hidden = false;
};

// "grabber": an element that, while grab is set, takes the keyboard focus of
// its dialog whenever a key reaches it; it never handles the key.
class Grabber : public ItemElement
{
public:
    using ItemElement::ItemElement;

    bool HandleEvent(Fm3::Event* event) override
    {
        // The focus is taken while the key is being routed, yet the key is reported as not
        // handled. The dialog can therefore notice the change only by looking at its focus, not by
        // the return value.
        if (grab && event->IsKindOf(Fm3::KeyEvent::ClassType()))
            GetDialog()->SetFocus(this);
        return false;
    }

    static Fm3::GuiElement* Create(Fm3::GuiSystem* gui, TiXmlElement* xml) { return new Grabber(gui, xml); }

    // Off at first; a test switches it on for the dialog it has just made.
    bool grab = false;
};

class DialogTest : public GuiSystemFixture
{
protected:
    void Begin(const std::string& definitions)
    {
        // Start makes the GUI, so the factories can only be registered after it, and they must be
        // in place before a dialog that uses them is made.
        Start(definitions);
        gui->RegisterFactory(Fm3::String("button"), &TestButton::Create);
        gui->RegisterFactory(Fm3::String("grabber"), &Grabber::Create);
    }

    Fm3::GuiButton* Button(Fm3::GuiDialog* dialog, const char* id)
    {
        // Asking for the type is what makes the cast valid. Check boxes are found this way too, as
        // they are a kind of button.
        return static_cast<Fm3::GuiButton*>(
            dialog->FindElement(Fm3::String(id), Fm3::GuiButton::ClassType()));
    }

    // Turns a missing element into a text, so that it can be compared like any name and a failed
    // check prints something readable.
    static std::string NameOf(const Fm3::GuiElement* element)
    {
        return element ? element->GetName().GetText() : "(none)";
    }
};

// Without an aspect the size is the width itself, 1 by default. With one it is width * aspect /
// window aspect: 0.5 * 1.333 / (1600 / 900) is about 0.375. The size may exceed the window's
// width, as an aspect of 2 gives 1.125.
TEST_F(DialogTest, SizeIsTheWidthKeptInProportionByTheAspectOnTheWindow)
{
    struct Case
    {
        const char* attributes;
        int windowWidth;
        int windowHeight;
        float size;
    } cases[] = {
        {"", 1600, 900, 1.0f},
        {R"(width="0.5")", 1600, 900, 0.5f},
        {R"(aspect="1.333" width="0.5")", 1600, 900, 0.375f},
        {R"(aspect="1.333" width="0.5")", 800, 600, 0.5f * 1.333f / (800.0f / 600.0f)},
        {R"(aspect="2")", 1600, 900, 2.0f * 900.0f / 1600.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        // The window gets its size before the GUI and the dialog are made anew, as the dialog's
        // size is worked out from it.
        system.width = c.windowWidth;
        system.height = c.windowHeight;
        gui.reset();
        layout.Clear();
        Begin(std::string("<dialog id=\"sized\" ") + c.attributes + "><item id=\"a\"/></dialog>");
        Fm3::GuiDialog* dialog = Create("sized");
        ASSERT_NE(dialog, nullptr);
        EXPECT_NEAR(dialog->GetSize(), c.size, 1e-3f);
        // Laid out in the full width, snapped to whole pixels.
        EXPECT_NEAR(dialog->GetWidth(), dialog->GetSize(), 1.0f / static_cast<float>(c.windowWidth));
    }
}

// A node's name repeats the opening tag with its id, which tells a dialog from a HUD in the scene.
// The types form the chain GuiContainer, GuiDialog, GuiHUD.
TEST_F(DialogTest, DialogAndHudNameTheirNodesAfterTheirTags)
{
    Begin(R"(<dialog id="main"><item id="a"/></dialog><hud id="status"><item id="a"/></hud>)");
    Fm3::GuiDialog* dialog = Create("main");
    Fm3::GuiHUD* hud = gui->CreateHud(Fm3::String("status"), 0, 0, 0, 0.0f);
    ASSERT_TRUE(dialog && hud);
    EXPECT_STREQ(dialog->GetNode()->GetName().GetText(), "<dialog id=\"main\">");
    EXPECT_STREQ(hud->GetNode()->GetName().GetText(), "<hud id=\"status\">");
    EXPECT_STREQ(dialog->GetType()->GetName(), "Fm3.GuiDialog");
    EXPECT_EQ(dialog->GetType()->GetBase(), &Fm3::GuiContainer::ClassType());
    EXPECT_STREQ(hud->GetType()->GetName(), "Fm3.GuiHUD");
    EXPECT_EQ(hud->GetType()->GetBase(), &Fm3::GuiDialog::ClassType());
}

TEST_F(DialogTest, PlacementKeepsEqualPixelMarginsOnBothAxes)
{
    Begin(R"(<dialog id="box" width="0.5"><item id="a" height="0.2"/></dialog>)");
    Fm3::GuiDialog* dialog = Create("box");
    ASSERT_NE(dialog, nullptr);
    const float w = dialog->GetWidth();
    const float h = dialog->GetHeight();
    ASSERT_GT(h, 0.0f);
    // The 800 x 600 window: a margin of 0.02 screen heights is 0.015 of its width.
    struct Case
    {
        int horizontal;
        int vertical;
        float margin;
        float x;
        float y;
    } cases[] = {
        {0, 0, 0.02f, 0.015f, 0.02f},
        {2, 2, 0.02f, 1.0f - 0.015f - w, 1.0f - 0.02f - h},
        {1, 1, 0.3f, (1.0f - w) / 2.0f, (1.0f - h) / 2.0f},
        {1, 2, 0.1f, (1.0f - w) / 2.0f, 1.0f - 0.1f - h},
        {7, -1, 0.04f, 0.03f, 0.04f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.horizontal << ", " << c.vertical << ", " << c.margin);
        // The same dialog is placed again and again, so each call must replace the placement
        // before it. The node has to follow at once, since no update runs in between.
        dialog->SetPlacement(c.horizontal, c.vertical, c.margin);
        EXPECT_FLOAT_EQ(dialog->GetX(), c.x);
        EXPECT_FLOAT_EQ(dialog->GetY(), c.y);
        EXPECT_FLOAT_EQ(dialog->GetNode()->local.GetTranslate().x, c.x);
        EXPECT_FLOAT_EQ(dialog->GetNode()->local.GetTranslate().y, c.y);
    }
}

// The elements see a released navigation key first. If none of them takes the focus, the dialog
// gives it back to the previous holder, so it goes from nobody to "first". With grab set, the
// element's own choice stays and becomes the previous focus as well.
TEST_F(DialogTest, ReleasedNavigationKeysBringThePreviousFocusBackUnlessAnElementTookIt)
{
    Begin(R"(<dialog id="keys"><tr><button id="first"/></tr><tr><button id="second"/></tr>)"
          R"(<tr><grabber id="grab"/></tr><tr><item id="enter" takes="0"/></tr></dialog>)");
    struct Case
    {
        const char* title;
        int keyId;
        int state;
        bool grab;
        bool handled;
        const char* focus;
        const char* previous;
    } cases[] = {
        {"tab released, nobody takes the focus", 18, 0, false, true, "first", "first"},
        {"arrow released, nobody takes the focus", 15, 0, false, true, "first", "first"},
        // The button with the focus mark takes it and hands its mark on.
        {"tab pressed is routed like any key", 18, 1, false, true, "first", "first"},
        {"another key released is routed like any key", 17, 0, false, false, "(none)", "first"},
        {"tab released while an element takes the focus", 18, 0, true, true, "grab", "grab"},
        {"up released while an element takes the focus", 13, 0, true, true, "grab", "grab"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        // A closed dialog goes at the next update, so one is run before the next dialog is made.
        gui->CloseAllDialogs();
        gui->Update(0.0);
        Fm3::GuiDialog* dialog = Create("keys");
        ASSERT_NE(dialog, nullptr);
        gui->Update(0.0);
        // A new dialog gives the focus to nobody yet. It only remembers the first button as the
        // previous focus, which is what a released key can bring back.
        EXPECT_EQ(dialog->GetFocus(), nullptr);
        EXPECT_EQ(NameOf(dialog->GetPreviousFocus()), "first") << "the first button, by InitFocus";
        // The cast relies on the layout, where this id belongs to a grabber.
        static_cast<Grabber*>(dialog->FindElementByName(Fm3::String("grab")))->grab = c.grab;
        // The first argument is 0 for the keyboard and 1 for the mouse; the state is 0 for a
        // released key and 1 for a pressed one.
        Fm3::KeyEvent key(0, c.keyId, u'\0', c.state, Fm3::MouseEvent(0.5f, 0.5f));
        EXPECT_EQ(gui->HandleEvent(&key), c.handled);
        EXPECT_EQ(NameOf(dialog->GetFocus()), c.focus);
        EXPECT_EQ(NameOf(dialog->GetPreviousFocus()), c.previous);
    }
}

// The events go straight to the dialog, so the result is its own and not that of the GUI system's
// routing. The two events differ in nothing but their device.
TEST_F(DialogTest, ReleasedNavigationKeyOfTheMouseOrWithoutAnyFocusIsNoFocusChange)
{
    Begin(R"(<dialog id="plain"><item id="a"/></dialog>)");
    Fm3::GuiDialog* dialog = Create("plain");
    ASSERT_NE(dialog, nullptr);
    // No button: nothing to come back to, and the release is handled all the same.
    Fm3::KeyEvent tab(0, 18, u'\0', 0, Fm3::MouseEvent(0.5f, 0.5f));
    EXPECT_TRUE(dialog->HandleEvent(&tab));
    EXPECT_EQ(dialog->GetFocus(), nullptr);
    // The same key id from the mouse is no navigation key.
    Fm3::KeyEvent mouse(1, 18, u'\0', 0, Fm3::MouseEvent(0.5f, 0.5f));
    EXPECT_FALSE(dialog->HandleEvent(&mouse));
}

// Neighbour 4 is where a tab leads. A disabled or hidden button is never a target but still gets a
// link itself. The chain wraps round at the end: with c hidden, a leads to b, b and c lead to d,
// and d leads to a. With fewer than two usable buttons nobody gets a link, not even a disabled
// button next to a usable one.
TEST_F(DialogTest, TabChainLeadsEveryButtonToTheNextUsableOne)
{
    struct Case
    {
        const char* title;
        const char* buttons;
        // Filled from the front: the first nullptr ends the check, as a case may have fewer than
        // four buttons.
        const char* next[4]; // tab neighbour of a, b, c, d
        // The first button in each case, even where it is disabled: unlike the links, the mark
        // does not look for a usable button when the dialog is made.
        const char* marked;  // the button showing the focus mark
    } cases[] = {
        {"the second disabled",
         R"(<button id="a"/><button id="b" disabled="1"/><button id="c"/>)",
         {"c", "c", "a", nullptr},
         "a"},
        {"the first disabled",
         R"(<button id="a" disabled="1"/><button id="b"/><button id="c"/>)",
         {"b", "c", "b", nullptr},
         "a"},
        {"a hidden one is passed over like a disabled one",
         R"(<button id="a"/><button id="b"/><button id="c" hidden="1"/><button id="d"/>)",
         {"b", "d", "d", "a"},
         "a"},
        {"one usable button leads nowhere",
         R"(<button id="a" disabled="1"/><button id="b"/>)",
         {"(none)", "(none)", nullptr, nullptr},
         "a"},
        {"none usable",
         R"(<button id="a" disabled="1"/><button id="b" disabled="1"/>)",
         {"(none)", "(none)"},
         "a"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        // Each case has a layout of its own, so the GUI and the layout are both begun afresh.
        gui.reset();
        layout.Clear();
        Begin(std::string("<dialog id=\"chain\"><tr><layout>") + c.buttons + "</layout></tr></dialog>");
        Fm3::GuiDialog* dialog = Create("chain");
        ASSERT_NE(dialog, nullptr);
        const char* names[] = {"a", "b", "c", "d"};
        for (int i = 0; i < 4 && c.next[i]; ++i)
        {
            Fm3::GuiButton* button = Button(dialog, names[i]);
            ASSERT_NE(button, nullptr) << names[i];
            EXPECT_EQ(NameOf(button->GetNeighbour(4)), c.next[i]) << names[i];
            EXPECT_EQ(button->HasFocus(), std::string(names[i]) == c.marked) << names[i];
        }
        EXPECT_EQ(NameOf(dialog->GetPreviousFocus()), c.marked);
    }
}

// InitFocus makes the chain anew on a dialog that already has one. A button that gets no new link
// must also lose its old one, or a tab would still lead to a button disabled since.
TEST_F(DialogTest, TabChainMadeAgainKeepsNoLinkOfTheEarlierOne)
{
    Begin(
        R"(<dialog id="chain"><tr><layout><button id="a"/><button id="b"/><button id="c"/></layout></tr></dialog>)");
    Fm3::GuiDialog* dialog = Create("chain");
    ASSERT_NE(dialog, nullptr);
    Fm3::GuiButton* a = Button(dialog, "a");
    Fm3::GuiButton* b = Button(dialog, "b");
    Fm3::GuiButton* c = Button(dialog, "c");
    ASSERT_TRUE(a && b && c);
    // This is the link that has to vanish in the first case, where b becomes disabled.
    ASSERT_EQ(a->GetNeighbour(4), b);
    struct Case
    {
        const char* title;
        bool disabled[3];
        const char* next[3];
    } cases[] = {
        {"only a usable: a tab leads nowhere, least of all to a disabled button",
         {false, true, true},
         {"(none)", "(none)", "(none)"}},
        {"c usable again", {false, true, false}, {"c", "c", "a"}},
        {"none usable", {true, true, true}, {"(none)", "(none)", "(none)"}},
    };
    Fm3::GuiButton* buttons[] = {a, b, c};
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.title);
        // All three marks are set in each case, so what could carry over from the case before is a
        // link, and that is what the check looks for.
        for (int i = 0; i < 3; ++i)
            buttons[i]->SetDisabled(k.disabled[i]);
        dialog->InitFocus();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(NameOf(buttons[i]->GetNeighbour(4)), k.next[i]) << NameOf(buttons[i]);
    }
}

// InitFocus respects a focus that was set by hand as long as its button can be used; otherwise it
// starts again from the first button.
TEST_F(DialogTest, FocusSetBeforeInitFocusStaysUnlessItsButtonIsDisabled)
{
    Begin(R"(<dialog id="chain"><tr><button id="a"/></tr><tr><button id="b"/></tr></dialog>)");
    Fm3::GuiDialog* dialog = Create("chain");
    ASSERT_NE(dialog, nullptr);
    Fm3::GuiButton* a = Button(dialog, "a");
    Fm3::GuiButton* b = Button(dialog, "b");
    // Making the dialog has already marked a. That is released first, so that a mark found on a
    // further down would have to come from InitFocus.
    dialog->ReleaseFocus();
    dialog->SetFocus(b);
    dialog->InitFocus();
    EXPECT_EQ(dialog->GetFocus(), b);
    EXPECT_FALSE(a->HasFocus()) << "a focus that stays marks no other button";

    // With its button disabled the focus on b no longer counts: a becomes the previous focus and
    // carries the mark.
    b->SetDisabled(true);
    dialog->InitFocus();
    EXPECT_EQ(dialog->GetPreviousFocus(), a);
    EXPECT_TRUE(a->HasFocus());
}

// The shortcuts look for an element by name and type together. A name that belongs to an element
// of another type changes nothing, as c shows when a button is asked for.
TEST_F(DialogTest, ShortcutsActOnTheNamedElementOfTheTypeOnly)
{
    Begin(
        R"(<dialog id="cuts"><tr><button id="a"/></tr><tr><button id="b"/></tr><tr><item id="c"/></tr></dialog>)");
    Fm3::GuiDialog* dialog = Create("cuts");
    ASSERT_NE(dialog, nullptr);
    Fm3::GuiButton* a = Button(dialog, "a");
    Fm3::GuiButton* b = Button(dialog, "b");
    Fm3::GuiElement* c = dialog->FindElementByName(Fm3::String("c"));
    ASSERT_TRUE(a && b && c);
    ASSERT_TRUE(a->HasFocus());

    // Making the dialog marked a, so this call has to take one mark away as well as set another.
    dialog->FocusButton(Fm3::String("b"));
    EXPECT_FALSE(a->HasFocus()) << "every other button loses its mark";
    EXPECT_TRUE(b->HasFocus());
    dialog->FocusButton(Fm3::String("c"));
    EXPECT_TRUE(b->HasFocus()) << "c is no button";

    dialog->SelectButton(Fm3::String("a"), true);
    EXPECT_TRUE(a->IsDown());
    dialog->SelectButton(Fm3::String("a"), false);
    EXPECT_FALSE(a->IsDown());
    dialog->DisableButton(Fm3::String("b"), true);
    EXPECT_TRUE(b->IsDisabled());
    // There is no such element; nothing is left to check but that the call returns.
    dialog->DisableButton(Fm3::String("missing"), true);

    dialog->SetElementHidden(Fm3::String("c"), true, Fm3::GuiButton::ClassType());
    EXPECT_TRUE(c->IsVisible()) << "c is no button";
    dialog->SetElementHidden(Fm3::String("c"), true, Fm3::GuiElement::ClassType());
    EXPECT_FALSE(c->IsVisible());
    // The star matches any name while the type still filters. Just the first match is changed, so
    // b stays visible.
    dialog->SetElementHidden(Fm3::String("*"), true, Fm3::GuiButton::ClassType());
    EXPECT_FALSE(a->IsVisible()) << "the first button in search order";
    EXPECT_TRUE(b->IsVisible());
    dialog->SetElementHidden(Fm3::String("c"), false, Fm3::GuiElement::ClassType());
    EXPECT_TRUE(c->IsVisible());
}

// A number is padded with zeros up to the digits and followed by the suffix, as printf does with a
// width and the 0 flag, then cut after 31 characters. So -5 in 3 digits is "-05", but in 100
// digits it is a minus and 30 zeros: neither the 5 nor the suffix fits.
TEST_F(DialogTest, TextShortcutsReachTextElementsOfTheAskedTypeOnly)
{
    Begin(R"(<dialog id="cuts"><tr><p id="score">start</p></tr><tr><item id="c"/></tr></dialog>)");
    Fm3::GuiDialog* dialog = Create("cuts");
    ASSERT_NE(dialog, nullptr);
    auto* score =
        static_cast<Fm3::GuiText*>(dialog->FindElement(Fm3::String("score"), Fm3::GuiText::ClassType()));
    ASSERT_NE(score, nullptr);
    const Fm3::Rtti& text = Fm3::GuiText::ClassType();
    struct Case
    {
        const char* title;
        int value;
        // A negative count acts like a negative printf width, with blanks after the number: 5 with
        // -4 becomes "5", three blanks and the suffix. INT_MIN is a case of its own because its
        // positive counterpart does not fit in an int.
        int digits;
        std::u16string suffix;
        const Fm3::Rtti* type;
        std::u16string shown;
    } cases[] = {
        {"zeros up to the digits, then the suffix", 7, 3, u" pts", &text, u"007 pts"},
        {"a sign counts as a digit", -5, 3, u"", &text, u"-05"},
        {"more digits than asked", 12345, 2, u"m", &text, u"12345m"},
        {"cut after 31 characters", 1, 1, std::u16string(40, u'x'), &text, u"1" + std::u16string(30, u'x')},
        {"a button is asked for", 99, 1, u"", &Fm3::GuiButton::ClassType(), u"1" + std::u16string(30, u'x')},
        {"zeros beyond the characters", -5, 100, u"s", &text, u"-" + std::u16string(30, u'0')},
        {"the widest field", 5, INT_MAX, u"s", &text, std::u16string(31, u'0')},
        {"a negative width pads with blanks after", 5, -4, u"s", &text, u"5   s"},
        {"the widest negative field", 5, INT_MIN, u"s", &text, u"5" + std::u16string(30, u' ')},
    };
    // All cases write to the same text, so their order matters: the one that asks for a button
    // must leave what the case before it wrote.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        dialog->SetElementNumber(Fm3::String("score"), c.value, c.digits, *c.type, c.suffix);
        EXPECT_EQ(SystemDoubles::Narrow(score->GetText()), SystemDoubles::Narrow(c.shown));
    }
    // For a text the found element's own type decides, so asking for any element is enough. A
    // colour, further down, goes by the type that was asked for.
    dialog->SetElementText(Fm3::String("score"), u"done", Fm3::GuiElement::ClassType());
    EXPECT_EQ(SystemDoubles::Narrow(score->GetText()), "done") << "found as an element, set as a text";
    // The element is found here but is no text, so the call has nothing to set.
    dialog->SetElementText(Fm3::String("c"), u"never", Fm3::GuiElement::ClassType());

    const Fm3::ColorRGBA red(1.0f, 0.0f, 0.0f, 1.0f);
    // A copy, so it still holds the old colour when the calls below are checked against it.
    const Fm3::ColorRGBA before = score->GetColor();
    dialog->SetElementColor(Fm3::String("score"), red, Fm3::GuiElement::ClassType());
    EXPECT_FALSE(score->GetColor() != before) << "only a text type sets the text's colour";
    dialog->SetElementColor(Fm3::String("c"), red, text);
    EXPECT_FALSE(score->GetColor() != before);
    dialog->SetElementColor(Fm3::String("score"), red, text);
    EXPECT_FALSE(score->GetColor() != red);
}

// A gauge is a kind of image, so it takes a colour whether asked for as an image or as a gauge.
// The reverse fails: an image is not found as a gauge. Asked for as a plain element, the image is
// left alone too.
TEST_F(DialogTest, GaugeAndImageShortcutsReachTheirTypesOnly)
{
    // The pictures are saved before the dialog is made, as its gauge and image name them as their
    // sources.
    ImageTests::SavePictures(*files);
    Begin(R"(<dialog id="cuts"><tr><gauge id="g" src="square" max="10" value="10"/></tr>)"
          R"(<tr><img id="pic" src="bar"/></tr><tr><p id="score">start</p></tr></dialog>)");
    Fm3::GuiDialog* dialog = Create("cuts");
    ASSERT_NE(dialog, nullptr);
    // These lookups go by name alone, so the casts rely on the layout; the check after them only
    // catches a missing element.
    auto* gauge = static_cast<Fm3::GuiGauge*>(dialog->FindElementByName(Fm3::String("g")));
    auto* image = static_cast<Fm3::GuiImage*>(dialog->FindElementByName(Fm3::String("pic")));
    auto* score = static_cast<Fm3::GuiText*>(dialog->FindElementByName(Fm3::String("score")));
    ASSERT_TRUE(gauge && image && score);

    dialog->SetGaugeValue(Fm3::String("g"), 4.0f);
    EXPECT_FLOAT_EQ(gauge->GetValue(), 4.0f);
    // The layout sets max to 10, so 40 ends up as 10, while the 4 before it was kept as it was.
    dialog->SetGaugeValue(Fm3::String("g"), 40.0f);
    EXPECT_FLOAT_EQ(gauge->GetValue(), 10.0f) << "kept within the gauge's range";
    // An image and a name that does not exist: neither call may do anything.
    dialog->SetGaugeValue(Fm3::String("pic"), 4.0f);
    dialog->SetGaugeValue(Fm3::String("missing"), 4.0f);

    const Fm3::ColorRGBA white(1.0f, 1.0f, 1.0f, 1.0f);
    const Fm3::ColorRGBA red(1.0f, 0.0f, 0.0f, 1.0f);
    const Fm3::ColorRGBA textColour = score->GetColor();
    // Compares exactly, without a tolerance, because the colour has to arrive unchanged.
    auto same = [](const Fm3::ColorRGBA& a, const Fm3::ColorRGBA& b) {
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    };
    // Reads the colour from the material on the picture's mesh. If there is no mesh or no material
    // the result is -1 in each component, which equals none of the colours used here.
    auto tint = [](Fm3::GuiImage* element) {
        Fm3::TriMesh* mesh = ImageTests::PictureMesh(*element);
        Fm3::GlobalState* state = mesh ? mesh->GetGlobalState(Fm3::GlobalState::Material) : nullptr;
        return state ? static_cast<Fm3::MaterialState*>(state)->ambient : Fm3::ColorRGBA(-1, -1, -1, -1);
    };
    struct Case
    {
        const char* title;
        const char* id;
        const Fm3::Rtti* type;
        bool image;
        bool gauge;
        bool text;
    } cases[] = {
        {"an image asked as an image", "pic", &Fm3::GuiImage::ClassType(), true, false, false},
        {"a gauge asked as an image", "g", &Fm3::GuiImage::ClassType(), false, true, false},
        {"a gauge asked as a gauge", "g", &Fm3::GuiGauge::ClassType(), false, true, false},
        {"an image asked as a gauge", "pic", &Fm3::GuiGauge::ClassType(), false, false, false},
        {"an image asked as an element", "pic", &Fm3::GuiElement::ClassType(), false, false, false},
        {"a text asked as an image", "score", &Fm3::GuiImage::ClassType(), false, false, false},
        {"a text asked as a text", "score", &Fm3::GuiText::ClassType(), false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        // All three colours are put back, so any red found after the call comes from this case.
        image->SetColor(white);
        gauge->SetColor(white);
        score->SetColor(textColour);
        dialog->SetElementColor(Fm3::String(c.id), red, *c.type);
        // The element's own colour and its material's are both checked, as the shortcut must reach
        // what is drawn and not just the stored value.
        EXPECT_EQ(same(image->GetColor(), red), c.image);
        EXPECT_EQ(same(tint(image), red), c.image);
        EXPECT_EQ(same(gauge->GetColor(), red), c.gauge);
        EXPECT_EQ(same(tint(gauge), red), c.gauge);
        EXPECT_EQ(same(score->GetColor(), red), c.text);
    }
}

// SetCheckBox works on check boxes alone, whereas SetElementImage serves two types: an image gets
// a new source, a button a new icon. Where an image and a button share an id, one call changes
// both.
TEST_F(DialogTest, CheckBoxAndElementImageShortcutsReachTheirTypes)
{
    ImageTests::SavePictures(*files);
    Begin(R"(<dialog id="cuts"><tr><img id="pic" src="bar"/></tr><tr><button id="b" width="0.2"/></tr>)"
          R"(<tr><checkbox id="c" img="square" width="0.1"/></tr><tr><img id="both" src="bar"/></tr>)"
          R"(<tr><button id="both" width="0.2"/></tr></dialog>)");
    Fm3::GuiDialog* dialog = Create("cuts");
    ASSERT_NE(dialog, nullptr);
    // Two elements are called "both", so the type asked for decides which of them is returned.
    auto* image = static_cast<Fm3::GuiImage*>(dialog->FindElement(Fm3::String("pic"), Fm3::GuiImage::ClassType()));
    auto* bothImage =
        static_cast<Fm3::GuiImage*>(dialog->FindElement(Fm3::String("both"), Fm3::GuiImage::ClassType()));
    Fm3::GuiButton* b = Button(dialog, "b");
    Fm3::GuiButton* bothButton = Button(dialog, "both");
    // Looked up as a button, which a check box also is; that it really is a check box follows from
    // the layout.
    auto* check = static_cast<Fm3::GuiCheckBox*>(dialog->FindElement(Fm3::String("c"), Fm3::GuiButton::ClassType()));
    ASSERT_TRUE(image && bothImage && b && bothButton && check);

    // The down state and the visibility of the check picture have to change together, in both
    // directions.
    dialog->SetCheckBox(Fm3::String("c"), true);
    EXPECT_TRUE(check->IsDown());
    EXPECT_TRUE(check->GetCheckImage()->IsVisible());
    dialog->SetCheckBox(Fm3::String("b"), true);
    EXPECT_FALSE(b->IsDown()) << "a plain button is no check box";
    dialog->SetCheckBox(Fm3::String("c"), false);
    EXPECT_FALSE(check->IsDown());
    EXPECT_FALSE(check->GetCheckImage()->IsVisible());

    struct Case
    {
        const char* id;
        bool image;
        bool button;
        bool bothImage;
        bool bothButton;
    } cases[] = {
        {"pic", true, false, false, false},
        {"b", false, true, false, false},
        {"both", false, false, true, true},
        {"missing", false, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        // Undoes the case before: the images go back to "bar", and an icon by the name of
        // "nothing" leaves a button with none, so a later icon must come from the shortcut.
        image->LoadImage(gui.get(), Fm3::String("bar"));
        bothImage->LoadImage(gui.get(), Fm3::String("bar"));
        b->SetIcon(Fm3::String("nothing"), 1.0f, nullptr);
        bothButton->SetIcon(Fm3::String("nothing"), 1.0f, nullptr);
        dialog->SetElementImage(Fm3::String(c.id), Fm3::String("square"));
        EXPECT_EQ(image->GetSrc() == Fm3::String("square"), c.image);
        EXPECT_EQ(bothImage->GetSrc() == Fm3::String("square"), c.bothImage);
        EXPECT_EQ(b->GetIcon() != nullptr, c.button);
        EXPECT_EQ(bothButton->GetIcon() != nullptr, c.bothButton);
    }
}

// The slider with a grid goes to the nearest step: 0.4 / 0.25 = 1.6 rounds to 2 steps, which is
// 0.5. Values beyond the range end at its limit, so 7 becomes 1.
TEST_F(DialogTest, SliderShortcutSnapsTheNamedSliderToItsGridAndLeavesOtherTypes)
{
    ImageTests::SavePictures(*files);
    Begin(R"(<dialog id="cuts"><tr><slider id="s" grid="0.25"/></tr><tr><slider id="free"/></tr>)"
          R"(<tr><gauge id="g" src="square"/></tr></dialog>)");
    Fm3::GuiDialog* dialog = Create("cuts");
    ASSERT_NE(dialog, nullptr);
    auto* snapped = static_cast<Fm3::GuiSlider*>(dialog->FindElement(Fm3::String("s"), Fm3::GuiSlider::ClassType()));
    auto* free = static_cast<Fm3::GuiSlider*>(dialog->FindElement(Fm3::String("free"), Fm3::GuiSlider::ClassType()));
    auto* gauge = static_cast<Fm3::GuiGauge*>(dialog->FindElement(Fm3::String("g"), Fm3::GuiGauge::ClassType()));
    ASSERT_TRUE(snapped && free && gauge);

    dialog->SetSliderValue(Fm3::String("s"), 0.4f);
    EXPECT_FLOAT_EQ(snapped->GetValue(), 0.5f);
    dialog->SetSliderValue(Fm3::String("s"), 7.0f);
    EXPECT_FLOAT_EQ(snapped->GetValue(), 1.0f) << "clamped to max";
    dialog->SetSliderValue(Fm3::String("free"), 0.3f);
    EXPECT_FLOAT_EQ(free->GetValue(), 0.3f) << "without a grid the value stays";
    // Differs from the 0.2 sent next, so a shortcut that reached the gauge by mistake would show.
    gauge->SetValue(0.5f);
    dialog->SetSliderValue(Fm3::String("g"), 0.2f);
    dialog->SetSliderValue(Fm3::String("missing"), 0.2f);
    EXPECT_FLOAT_EQ(gauge->GetValue(), 0.5f) << "a gauge is no slider";
    EXPECT_FLOAT_EQ(free->GetValue(), 0.3f);
}

// A dialog tries main_ok, then dialog_ok; a HUD tries hud_ok, status_ok, then dialog_ok. If no
// text is found the plain id comes back. The cases take away more and more of the texts, so that
// the later choices show.
TEST_F(DialogTest, TextsTryTheOwnNameThenDialogThenTheIdAndForAHudFirstHud)
{
    Begin(R"(<dialog id="main"><item id="ok"/></dialog><hud id="status"><item id="ok"/></hud>)");
    struct Case
    {
        const char* title;
        std::vector<const char*> defined;
        const char* dialogText;
        const char* hudText;
    } cases[] = {
        {"all defined", {"main_ok", "status_ok", "dialog_ok", "hud_ok"}, "main_ok", "hud_ok"},
        {"no hud text", {"main_ok", "status_ok", "dialog_ok"}, "main_ok", "status_ok"},
        {"only the shared dialog text", {"dialog_ok"}, "dialog_ok", "dialog_ok"},
        {"none", {}, "ok", "ok"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        gui->CloseAllDialogs();
        gui->Update(0.0);
        texts->texts.clear();
        // Each text equals its own id, so the result tells which id was found. The ids are plain
        // ASCII, so each char can become one char16_t.
        for (const char* id : c.defined)
            texts->texts[id] = std::u16string(id, id + std::strlen(id));
        Fm3::GuiDialog* dialog = Create("main");
        Fm3::GuiHUD* hud = gui->CreateHud(Fm3::String("status"), 0, 0, 0, 0.0f);
        ASSERT_TRUE(dialog && hud);
        gui->Update(0.0);
        std::u16string out;
        dialog->GetText(out, Fm3::String("ok"), Fm3::String());
        EXPECT_EQ(SystemDoubles::Narrow(out), c.dialogText);
        // The HUD is the dialog being made last, where the GUI system comes back.
        hud->GetText(out, Fm3::String("ok"), Fm3::String());
        EXPECT_EQ(SystemDoubles::Narrow(out), c.hudText);
    }
}

// Holds a button and an element set to take events, both of which could answer in a dialog. The
// HUD must refuse before asking either, so the count of offers stays 0. It also gives its button
// neither focus nor tab link.
TEST_F(DialogTest, HudTakesNoEventEvenWhereADialogWould)
{
    Begin(R"(<hud id="status"><tr><button id="a"/></tr><tr><item id="b" takes="1"/></tr></hud>)");
    Fm3::GuiHUD* hud = gui->CreateHud(Fm3::String("status"), 0, 0, 0, 0.0f);
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->GetPreviousFocus(), nullptr) << "a HUD has no focus";
    EXPECT_EQ(static_cast<Fm3::GuiButton*>(hud->FindElementByName(Fm3::String("a")))->GetNeighbour(4),
              nullptr);
    // A plain dialog handles this released tab even when it has no button, so a result of false is
    // the HUD's doing.
    Fm3::KeyEvent tab(0, 18, u'\0', 0, Fm3::MouseEvent(0.5f, 0.5f));
    Fm3::KeyEvent enter(0, 17, u'\0', 1, Fm3::MouseEvent(0.5f, 0.5f));
    Fm3::MouseEvent pointer(0.01f, 0.01f);
    ItemElement::offered = 0;
    // The list's type is spelled out because the three pointers have different types, from which
    // none could be deduced.
    for (Fm3::Event* event : std::initializer_list<Fm3::Event*>{&tab, &enter, &pointer})
        EXPECT_FALSE(hud->HandleEvent(event));
    EXPECT_EQ(ItemElement::offered, 0);
}

} // namespace GuiDialogTests
