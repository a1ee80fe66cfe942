#include "tests/engine/gui/widget/ButtonTestSupport.h"

#include "engine/foundation/log/LogCategory.h"
#include "engine/gui/widget/GuiInput.h"

#include <algorithm>
#include <climits>
#include <functional>

namespace ButtonTests
{
namespace
{

constexpr int KeyHome = 24;
constexpr int KeyEnd = 25;
constexpr int KeyDelete = 29;
constexpr int KeyBackspace = 30;
constexpr int KeySpace = 37;
constexpr char16_t Backspace = 8;

// Fields on a square window, their pictures "textfield"; a letter of the
// test font is 1/64 wide, so a field 0.2 wide (inner width 0.16 with its
// border of 0.1) shows ten letters.
class InputTest : public ButtonFixture
{
protected:
    void SetUp() override
    {
        ButtonFixture::SetUp();
        AddStates("textfield", 4.0f);
    }

    void TearDown() override
    {
        Fm3::DefaultLogCategory.SetLevel(level);
        ButtonFixture::TearDown();
    }

    // A dialog of the given fields in one row, opened.
    Fm3::GuiDialog* OpenFields(const std::string& fields)
    {
        Begin(R"(<dialog id="d"><tr>)" + fields + "</tr></dialog>");
        return Open("d");
    }

    Fm3::GuiInput* Field(const char* id) { return Find<Fm3::GuiInput>(id); }

    // Typed as the window gives it: pressed with the character, released.
    void Type(char16_t character) { Stroke(character == u' ' ? KeySpace : KeyCharacter, character); }
    void Type(const std::u16string& typed)
    {
        for (char16_t c : typed)
            Type(c);
    }

    static std::string Narrow(const std::u16string& text) { return SystemDoubles::Narrow(text); }

    // The left edge of every glyph the field's text draws (of both font
    // sheets), from the left.
    static std::vector<float> GlyphLefts(const Fm3::GuiInput* field)
    {
        std::vector<float> lefts;
        for (const char* name : {"text0", "text1"})
        {
            TextTests::SheetMesh sheet = TextTests::Sheet(*field, name);
            for (int q = 0; sheet && q < sheet.Glyphs(); ++q)
                lefts.push_back(sheet.Corner(q).x);
        }
        std::sort(lefts.begin(), lefts.end());
        return lefts;
    }

    // Where the caret glyph's middle stands: its mesh placed by the node's
    // translation.
    static float CaretMiddle(const Fm3::GuiInput* field)
    {
        Fm3::Node* caret = field->GetCaret();
        EXPECT_NE(caret, nullptr);
        if (!caret)
            return -1.0f;
        for (int i = 0; i < caret->GetQuantity(); ++i)
        {
            Fm3::Spatial* child = caret->GetChild(i);
            if (child && child->GetName() == Fm3::String("text0"))
            {
                const auto* mesh = static_cast<Fm3::TriMesh*>(child);
                return mesh->GetVertices()->GetData()[0].x + caret->local.GetTranslate().x +
                       TextTests::LetterWidth / 2.0f;
            }
        }
        ADD_FAILURE() << "no caret glyph";
        return -1.0f;
    }

    // The x of the cursor in the drawn text: the left edge of the glyph
    // after it, or the right edge of the last one.
    static float CursorX(const Fm3::GuiInput* field, int firstShown)
    {
        const std::vector<float> lefts = GlyphLefts(field);
        const int at = field->GetCursor() - firstShown;
        if (lefts.empty())
            return -1.0f;
        if (at < static_cast<int>(lefts.size()))
            return lefts[static_cast<std::size_t>(at)];
        return lefts.back() + TextTests::LetterWidth;
    }

    bool CaretShown(const Fm3::GuiInput* field) const
    {
        return field->GetCaret() && !field->GetCaret()->forceCull;
    }

    int level = Fm3::DefaultLogCategory.GetLevel();
};

TEST_F(InputTest, TypedKeysAreFilteredByTypeCharsetAndSize)
{
    struct Case
    {
        const char* title;
        const char* attributes;
        std::u16string typed;
        std::u16string value;
        std::u16string shown;
        int halign;
    } cases[] = {
        {"number: digits only", R"(type="number")", u"a-7", u"7", u"7", 1},
        {"time: one colon and one point", R"(type="time")", u"12:34:..5", u"12:34.5", u"12:34.5", 0},
        {"password: stars shown", R"(type="password")", u"secret\u00e9", u"secret", u"******", 0},
        {"password2: any character", R"(type="password2")", u"s\u00e9", u"s\u00e9", u"**", 0},
        {"charset over the number type", R"(type="number" charset="abc")", u"axb1c-a", u"abca", u"abca", 1},
        {"charset over the text type", R"(charset="xyz")", u"xaby zq", u"xyz", u"xyz", 0},
        {"size 3: the fourth refused", R"(size="3")", u"abcd", u"abc", u"abc", 0},
        {"text: anything", "", u"a \"&'\\\u00e9", u"a \"&'\\\u00e9", u"a \"&'\\\u00e9", 0},
        {"letters: no quotes, ampersand, backslash", R"(type="letters")", u"a \"&'\\\u00e9", u"a \u00e9",
         u"a \u00e9", 0},
        {"ascii: 32 to 127", R"(type="ascii")", u"a \u00e9~", u"a ~", u"a ~", 0},
        {"alphanum", R"(type="alphanum")", u"aZ9 -_@.", u"aZ9", u"aZ9", 0},
        {"email", R"(type="email")", u"a.b-c_d@e f!", u"a.b-c_d@ef", u"a.b-c_d@ef", 0},
        {"alphanum2", R"(type="alphanum2")", u"a b-c_d.", u"a b-cd", u"a b-cd", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        gui.reset();
        layout.Clear();
        commands.clear();
        // No text for the field: it starts empty.
        texts->texts["d_f"] = u"";
        ASSERT_NE(OpenFields(std::string(R"(<input id="f" width="0.5" )") + c.attributes + "/>"), nullptr);
        Fm3::GuiInput* field = Field("f");
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(field->HasFocus());
        Type(c.typed);
        EXPECT_EQ(Narrow(field->GetValue()), Narrow(c.value));
        EXPECT_EQ(Narrow(field->GetText()), Narrow(c.shown));
        EXPECT_EQ(field->GetCursor(), static_cast<int>(c.value.size()));
        EXPECT_EQ(field->GetHAlign(), c.halign);
        // One notification for each character taken.
        EXPECT_EQ(commands, std::vector<std::string>(c.value.size(), "f"));
        // The drawn text: centred, or from the left border.
        const std::vector<float> lefts = GlyphLefts(field);
        ASSERT_EQ(lefts.size(), c.shown.size());
        const float drawn = static_cast<float>(lefts.size()) * TextTests::LetterWidth;
        const float start = c.halign == 1 ? (field->GetWidth() - drawn) / 2.0f : 0.1f * field->GetWidth();
        EXPECT_NEAR(lefts.front(), start, 1e-5f);
        // The caret stands at the end of the text.
        EXPECT_NEAR(CaretMiddle(field), start + drawn, 1e-5f);
    }
}

TEST_F(InputTest, EditingKeysMoveTheCursorAndChangeOnlyWhatTheyReach)
{
    ASSERT_NE(OpenFields(R"(<input id="f" width="0.5" value="abc"/>)"), nullptr);
    Fm3::GuiInput* field = Field("f");
    ASSERT_NE(field, nullptr);
    struct Step
    {
        const char* title;
        int keyId;
        char16_t character;
        const char* value;
        int cursor;
        int notifications;
    } steps[] = {
        {"Home", KeyHome, 0, "abc", 0, 0},
        {"Backspace at the start", KeyBackspace, Backspace, "abc", 0, 0},
        {"Left at the start", KeyLeft, 0, "abc", 0, 0},
        {"End", KeyEnd, 0, "abc", 3, 0},
        {"Delete at the end", KeyDelete, 0, "abc", 3, 0},
        {"Right at the end", KeyRight, 0, "abc", 3, 0},
        {"Left", KeyLeft, 0, "abc", 2, 0},
        {"Backspace", KeyBackspace, Backspace, "ac", 1, 1},
        {"typed in the middle", KeyCharacter, u'x', "axc", 2, 2},
        {"Delete", KeyDelete, 0, "ax", 2, 3},
        {"Home and Delete", KeyHome, 0, "ax", 0, 3},
        {"Delete at the start", KeyDelete, 0, "x", 0, 4},
        {"Right", KeyRight, 0, "x", 1, 4},
        {"refused character 0 (a shift key)", KeyCharacter, 0, "x", 1, 4},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.title);
        EXPECT_TRUE(Key(step.keyId, true, step.character));
        Key(step.keyId, false, step.character);
        EXPECT_EQ(Narrow(field->GetValue()), step.value);
        EXPECT_EQ(Narrow(field->GetText()), step.value);
        EXPECT_EQ(field->GetCursor(), step.cursor);
        EXPECT_EQ(commands, std::vector<std::string>(static_cast<std::size_t>(step.notifications), "f"));
        EXPECT_NEAR(CaretMiddle(field), CursorX(field, 0), 1e-5f);
    }
}

// A character outside the basic plane arrives as its two halves, one key
// event each, and is kept, moved over and removed whole.
TEST_F(InputTest, CharactersOutsideTheBasicPlaneAreEditedWhole)
{
    const std::u16string smile = u"\U0001F600";
    const char16_t high = smile[0];
    const char16_t low = smile[1];
    ASSERT_NE(OpenFields(R"(<input id="f" width="0.5" size="4" value="a"/>)"), nullptr);
    Fm3::GuiInput* field = Field("f");
    ASSERT_NE(field, nullptr);
    struct Step
    {
        const char* title;
        int keyId;
        char16_t character;
        std::u16string value;
        int cursor;
        int notifications;
    } steps[] = {
        {"a second half alone is refused", KeyCharacter, low, u"a", 1, 0},
        {"the first half", KeyCharacter, high, u"a" + smile.substr(0, 1), 2, 1},
        {"the second half completes it", KeyCharacter, low, u"a" + smile, 3, 2},
        {"Left steps over both", KeyLeft, 0, u"a" + smile, 1, 2},
        {"no half inside a pair", KeyCharacter, low, u"a" + smile, 1, 2},
        {"Right steps over both", KeyRight, 0, u"a" + smile, 3, 2},
        {"no room left for both halves", KeyCharacter, high, u"a" + smile, 3, 2},
        {"one unit still fits", KeyCharacter, u'b', u"a" + smile + u"b", 4, 3},
        {"Left", KeyLeft, 0, u"a" + smile + u"b", 3, 3},
        {"Backspace removes both", KeyBackspace, Backspace, u"ab", 1, 4},
        {"typed again", KeyCharacter, high, u"a" + smile.substr(0, 1) + u"b", 2, 5},
        {"and completed", KeyCharacter, low, u"a" + smile + u"b", 3, 6},
        {"Home", KeyHome, 0, u"a" + smile + u"b", 0, 6},
        {"Right over one unit", KeyRight, 0, u"a" + smile + u"b", 1, 6},
        {"Delete removes both", KeyDelete, 0, u"ab", 1, 7},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.title);
        Key(step.keyId, true, step.character);
        Key(step.keyId, false, step.character);
        EXPECT_TRUE(field->GetValue() == step.value) << Narrow(field->GetValue());
        EXPECT_EQ(field->GetCursor(), step.cursor);
        EXPECT_EQ(commands, std::vector<std::string>(static_cast<std::size_t>(step.notifications), "f"));
    }
}

TEST_F(InputTest, WideValueShowsTheWindowAroundTheCursor)
{
    ASSERT_NE(OpenFields(R"(<input id="f" width="0.2" value="abcdefghijklmnopqrst"/>)"), nullptr);
    Fm3::GuiInput* field = Field("f");
    ASSERT_NE(field, nullptr);
    ASSERT_NEAR(field->GetWidth(), 0.2f, 1e-6f);
    // One line, not broken nor shrunk, and the field keeps its height.
    EXPECT_FLOAT_EQ(field->GetScale(), 1.0f);
    EXPECT_EQ(field->GetLines().GetQuantity(), 1);
    const float height = field->GetHeight();

    struct Step
    {
        const char* title;
        std::function<void()> act;
        const char* value;
        int cursor;
        int first; // the first character shown
        const char* shown;
    } steps[] = {
        {"laid out: the end shown", [] {}, "abcdefghijklmnopqrst", 20, 10, "klmnopqrst"},
        {"Home: the start shown", [&] { Stroke(KeyHome); }, "abcdefghijklmnopqrst", 0, 0, "abcdefghij"},
        {"to the middle",
         [&]
         {
             for (int i = 0; i < 12; ++i)
                 Stroke(KeyRight);
         },
         "abcdefghijklmnopqrst", 12, 7, "hijklmnopq"},
        {"typed in the middle", [&] { Type(u'X'); }, "abcdefghijklXmnopqrst", 13, 8, "ijklXmnopq"},
        {"Backspace", [&] { Key(KeyBackspace, true, Backspace); }, "abcdefghijklmnopqrst", 12, 7,
         "hijklmnopq"},
        {"Delete", [&] { Key(KeyDelete, true); }, "abcdefghijklnopqrst", 12, 7, "hijklnopqr"},
        {"End", [&] { Stroke(KeyEnd); }, "abcdefghijklnopqrst", 19, 9, "jklnopqrst"},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.title);
        step.act();
        EXPECT_EQ(Narrow(field->GetValue()), step.value);
        EXPECT_EQ(field->GetCursor(), step.cursor);
        EXPECT_EQ(Narrow(field->GetText()), step.shown);
        EXPECT_EQ(field->GetHAlign(), 2);
        // The part shown ends at the right border, the caret at the cursor.
        const std::vector<float> lefts = GlyphLefts(field);
        ASSERT_EQ(lefts.size(), 10u);
        EXPECT_NEAR(lefts.back() + TextTests::LetterWidth, 0.9f * field->GetWidth(), 1e-5f);
        EXPECT_NEAR(CaretMiddle(field), CursorX(field, step.first), 1e-5f);
        EXPECT_FLOAT_EQ(field->GetHeight(), height);
    }
    // Short again: from the left border.
    field->SetText(u"abc", false);
    EXPECT_EQ(field->GetHAlign(), 0);
    EXPECT_EQ(Narrow(field->GetText()), "abc");
    EXPECT_EQ(field->GetCursor(), 3);
    EXPECT_NEAR(CaretMiddle(field), CursorX(field, 0), 1e-5f);
}

// A wide value shows its start in a field without the focus, whichever way
// the focus left it (Tab, a click on another field, the state's focus), and
// a value the state sets there; with the focus back the part around the
// cursor, which stayed where it was.
TEST_F(InputTest, AWideValueShowsItsStartWithoutTheFocus)
{
    ASSERT_NE(OpenFields(R"(<td width="0.5"><input id="a" width="0.2" value="abcdefghijklmnopqrst"/></td>)"
                         R"(<td width="0.5"><input id="b" width="0.2" value="b"/></td>)"),
              nullptr);
    Fm3::GuiInput* a = Field("a");
    Fm3::GuiInput* b = Field("b");
    ASSERT_TRUE(a && b);
    Fm3::GuiDialog* dialog = a->GetDialog();
    ASSERT_TRUE(a->HasFocus());
    ASSERT_EQ(Narrow(a->GetText()), "klmnopqrst");
    Stroke(KeyLeft);
    Stroke(KeyLeft);
    ASSERT_EQ(a->GetCursor(), 18);
    const std::string focusedPart = Narrow(a->GetText());

    struct Case
    {
        const char* name;
        std::function<void()> away;
        std::function<void()> back;
    } cases[] = {
        {"Tab", [&] { Stroke(KeyTab); }, [&] { Stroke(KeyTab); }},
        {"a click", [&] { Click(b); }, [&] { Click(a); }},
        {"the state's focus", [&] { dialog->FocusButton(Fm3::String("b")); },
         [&] { dialog->FocusButton(Fm3::String("a")); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.away();
        ASSERT_TRUE(b->HasFocus());
        ASSERT_FALSE(a->HasFocus());
        EXPECT_EQ(Narrow(a->GetText()), "abcdefghij");
        EXPECT_EQ(a->GetHAlign(), 0);
        EXPECT_FALSE(CaretShown(a));
        // From the left border.
        const std::vector<float> lefts = GlyphLefts(a);
        ASSERT_EQ(lefts.size(), 10u);
        EXPECT_NEAR(lefts.front(), 0.1f * a->GetWidth(), 1e-5f);
        // A layout pass keeps it so.
        a->Update(1.0f);
        EXPECT_EQ(Narrow(a->GetText()), "abcdefghij");
        c.back();
        ASSERT_TRUE(a->HasFocus());
        EXPECT_EQ(a->GetCursor(), 18);
        EXPECT_EQ(Narrow(a->GetText()), focusedPart);
        EXPECT_TRUE(CaretShown(a));
    }

    // A value set while the field lacks the focus shows from its start.
    Stroke(KeyTab);
    ASSERT_FALSE(a->HasFocus());
    a->SetText(u"0123456789ABCDEFGHIJ", false);
    EXPECT_EQ(Narrow(a->GetText()), "0123456789");
    EXPECT_EQ(a->GetHAlign(), 0);
}

TEST_F(InputTest, CaretAndPressedLookFollowTheFocusWhichWritesDebugLines)
{
    Fm3::DefaultLogCategory.SetLevel(3);
    texts->texts["d_b"] = u"from the dialog";
    ASSERT_NE(OpenFields(R"(<td width="0.5"><input id="a" width="0.3"/></td>)"
                         R"(<td width="0.5"><input id="b" width="0.3" src="other"/></td>)"),
              nullptr);
    Fm3::GuiInput* a = Field("a");
    Fm3::GuiInput* b = Field("b");
    ASSERT_TRUE(a && b);
    // An empty value comes from the dialog's text; the pictures are always
    // the field's.
    EXPECT_EQ(Narrow(b->GetValue()), "from the dialog");
    EXPECT_EQ(Narrow(a->GetValue()), "a") << "the dialog's text of an unknown id is the id";
    EXPECT_EQ(PictureOf(b, 0), "textfield_n");
    EXPECT_FALSE(b->IsShadowOn());
    EXPECT_STREQ(b->GetType()->GetName(), "Fm3.GuiInput");
    EXPECT_EQ(b->GetType()->GetBase(), &Fm3::GuiButton::ClassType());

    // The first field has the focus: caret and pressed look.
    EXPECT_TRUE(a->HasFocus());
    EXPECT_TRUE(CaretShown(a));
    EXPECT_FALSE(CaretShown(b));
    EXPECT_EQ(a->GetShownState(), 3);
    EXPECT_EQ(b->GetShownState(), 0);

    log.lines.clear();
    Mouse(b, true);
    Mouse(b, false);
    EXPECT_TRUE(b->HasFocus());
    EXPECT_FALSE(a->HasFocus());
    EXPECT_TRUE(CaretShown(b));
    EXPECT_FALSE(CaretShown(a));
    EXPECT_EQ(b->GetShownState(), 3);
    EXPECT_EQ(a->GetShownState(), 0);
    for (const char* line : {"b: NotifyObtainFokus()", "a: BroadcastReleaseFokus()", "a: SetSelected(0) 0",
                             "a: SetMouseOver(0) 1", "b: SetMouseOver(1) 0", "b: SetSelected(1) 1"})
        EXPECT_TRUE(log.Has(line)) << line << "\n" << log.All();
    EXPECT_TRUE(commands.empty()) << "a click on a field notifies nothing";

    // Typing goes to the focused field only; Tab moves the focus on.
    Type(u"!");
    EXPECT_EQ(Narrow(b->GetValue()), "from the dialog!");
    EXPECT_EQ(Narrow(a->GetValue()), "a");
    log.lines.clear();
    Key(KeyTab, true);
    Key(KeyTab, false);
    EXPECT_TRUE(a->HasFocus());
    EXPECT_TRUE(CaretShown(a));
    EXPECT_FALSE(CaretShown(b));
    EXPECT_TRUE(log.Has("a: NotifyObtainFokus()")) << log.All();
    EXPECT_TRUE(log.Has("b: BroadcastReleaseFokus()")) << log.All();

    // A layout pass keeps the caret hidden on the field without the focus.
    b->Update(1.0f);
    EXPECT_FALSE(CaretShown(b));
    a->Update(1.0f);
    EXPECT_TRUE(CaretShown(a));
}

TEST_F(InputTest, FocusGivenByTheStateSurvivesALayoutAndAClickAlwaysMovesIt)
{
    ASSERT_NE(OpenFields(R"(<td width="0.5"><input id="nickname" width="0.3"/></td>)"
                         R"(<td width="0.5"><input id="password" width="0.3"/></td>)"),
              nullptr);
    Fm3::GuiDialog* dialog = Field("nickname")->GetDialog();
    Fm3::GuiInput* nickname = Field("nickname");
    Fm3::GuiInput* password = Field("password");
    ASSERT_TRUE(dialog && nickname && password);
    struct Case
    {
        const char* name;
        // Where the focus stands before the layout.
        Fm3::GuiInput* focused;
    };
    for (const Case& c :
         {Case{"the state focuses the password", password}, Case{"nickname focused", nickname}})
    {
        SCOPED_TRACE(c.name);
        dialog->FocusButton(c.focused->GetName());
        // A layout pass after the state gave the focus (the page opened
        // again) keeps it where it is, on one field only.
        dialog->InitFocus();
        EXPECT_TRUE(c.focused->HasFocus());
        EXPECT_EQ(nickname->HasFocus() + password->HasFocus(), 1);
    }

    // Whatever flags were left, a click on a field takes the focus there,
    // and typing reaches that field alone.
    nickname->SetFocus();
    password->SetFocus();
    Mouse(password, true);
    Mouse(password, false);
    EXPECT_TRUE(password->HasFocus());
    EXPECT_FALSE(nickname->HasFocus());
    const std::u16string before = nickname->GetValue();
    Type(u"99");
    EXPECT_EQ(nickname->GetValue(), before);
    EXPECT_EQ(Narrow(password->GetValue()).substr(Narrow(password->GetValue()).size() - 2), "99");
}

TEST_F(InputTest, IntValueReadsTheLeadingNumberHeldAtTheIntLimits)
{
    ASSERT_NE(OpenFields(R"(<input id="f" width="0.5"/>)"), nullptr);
    Fm3::GuiInput* field = Field("f");
    ASSERT_NE(field, nullptr);
    const std::u16string nines(300, u'9');
    struct Case
    {
        std::u16string value;
        int expected;
    } cases[] = {
        {u"42ab", 42},
        {u"abc", 0},
        {u"", 0},
        {u" -7x", -7},
        {u"\t+15", 15},
        {u"- 5", 0},
        {u"2147483647", INT_MAX},
        {u"2147483648", INT_MAX},
        {u"-2147483648", INT_MIN},
        {u"-2147483649", INT_MIN},
        {nines, INT_MAX},
        {u"-" + nines, INT_MIN},
        {u"000000000000000000000000000012", 12},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Narrow(c.value).substr(0, 20));
        field->SetText(c.value, false);
        EXPECT_EQ(field->GetIntValue(), c.expected);
    }
}

} // namespace
} // namespace ButtonTests
