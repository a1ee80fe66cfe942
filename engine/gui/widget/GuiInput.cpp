/*
 * Runs a one-line text field on top of a button: keys edit a value, and the part of it around the
 * cursor is drawn with a caret. HandleEvent turns keys into a cursor move through SetText or a
 * change through Edit, and both end in ShowValue, which cuts the visible part and places the
 * caret. value holds the real content, while text holds what is displayed, masked or cut. The
 * cursor counts UTF-16 units of value, and hasFocus decides whether the start or the surroundings
 * of the cursor are shown.
 */
#include "engine/gui/widget/GuiInput.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/xml/XmlAttributeReader.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/font/GuiFontSet.h"
#include "engine/runtime/event/KeyEvent.h"

#include <cfloat>
#include <climits>
#include <cstdint>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GuiInput, "Fm3.GuiInput", GuiButton)

namespace
{

// Engine key ids.
constexpr int kFieldKeyRight = 12;
constexpr int kFieldKeyUp = 13;
constexpr int kFieldKeyLeft = 14;
constexpr int kFieldKeyDown = 15;
constexpr int kFieldKeyEnter = 17;
constexpr int kFieldKeyTab = 18;
constexpr int kFieldKeyHome = 24;
constexpr int kFieldKeyEnd = 25;
constexpr int kFieldKeyDelete = 29;
constexpr int kFieldKeyPadEnter = 54;
constexpr char16_t kFieldBackspace = 8;

constexpr int kFieldLeft = 0;
constexpr int kFieldCenter = 1;
constexpr int kFieldRight = 2;

const char* const FieldTypeNames[] = {"text",  "number",    "password", "ascii", "alphanum",
                                      "email", "alphanum2", "letters",  "time",  "password2"};

bool IsDecimalDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool IsLatinAlphaNum(char16_t c)
{
    return IsDecimalDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Whether the units at and after at form one character outside the basic
// plane.
bool IsPairAt(const std::u16string& text, int at)
{
    // Callers pass positions such as cursor - 2 without checking them, so a negative or too large
    // one yields false. The units D83D DE00, for instance, form one pair.
    return at >= 0 && at + 1 < static_cast<int>(text.size()) &&
           IsHighSurrogate(text[static_cast<std::size_t>(at)]) &&
           IsLowSurrogate(text[static_cast<std::size_t>(at + 1)]);
}

} // namespace

GuiInput::GuiInput(GuiSystem* system, const TiXmlElement* xml)
    : GuiButton(system, xml), type(Text), size(0), cursor(0), caretAlignment(-1)
{
    if (XmlAttributeReader* reader = system && xml ? system->GetAttributeReader() : nullptr)
    {
        float ignoredWidth = 1.0f;
        reader->ReadFloat(&ignoredWidth, String("width"), false, -FLT_MAX, FLT_MAX);
        reader->ReadEnum(&type, String("type"), FieldTypeNames, 10, false);
        String written;
        if (reader->ReadString(&written, String("value"), false))
            Utf8ToWide(value, written.GetText());
        // 0 means no limit, as Fits reads it; a paired character counts as two.
        reader->ReadInt(&size, String("size"), false, 0, 255);
        String allowed;
        if (reader->ReadString(&allowed, String("charset"), false))
            Utf8ToWide(charset, allowed.GetText());
    }
    if (value.empty() && dialog)
        dialog->GetText(value, name, String());
    text = GetDisplayText();
    border = 0.1f;
    valign = 1;
    halign = type == Number ? kFieldCenter : kFieldLeft;
    cursor = static_cast<int>(text.size());
    // A field always looks like one, whatever "src" says.
    src = String("textfield");
    shadowOn = false;
}

GuiInput::~GuiInput()
{
    if (node && caret)
        node->DetachChild(caret);
    caret = nullptr;
}

GuiElement* GuiInput::Create(GuiSystem* gui, TiXmlElement* xml)
{
    return new GuiInput(gui, xml);
}

Pointer<Node> GuiInput::CreateNode(GuiSystem* system)
{
    // The caret stays with the old node; the next layout builds it anew.
    if (node && caret)
        node->DetachChild(caret);
    caret = nullptr;
    // BuildCaret returns early when the alignment is unchanged; -1 matches none, so the new node
    // gets its caret.
    caretAlignment = -1;
    return GuiButton::CreateNode(system);
}

std::u16string GuiInput::GetDisplayText() const
{
    // One star per UTF-16 unit keeps positions equal in value and in the shown text, which
    // ShowValue relies on when it measures up to the cursor.
    if (type == Password || type == Password2)
        return std::u16string(value.size(), u'*');
    return value;
}

int GuiInput::GetInputType() const
{
    return type;
}

std::u16string GuiInput::GetValue() const
{
    return value;
}

// Reads blanks, one sign and then digits up to the first other character: "-12:30" gives -12, and
// an empty value gives 0.
int GuiInput::GetIntValue() const
{
    std::size_t i = 0;
    while (i < value.size() && (value[i] == u' ' || value[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == u'-' || value[i] == u'+'))
    {
        negative = value[i] == u'-';
        ++i;
    }
    // Up to 255 digits: counted on in 64 bits, held at the int's limits.
    std::int64_t magnitude = 0;
    // The negative limit is 2147483648, one more than the positive, and has to be formed in 64
    // bits because an int cannot hold it. Stopping once it is reached also keeps the
    // multiplication below from overflowing: "99999999999" gives 2147483647.
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(INT_MIN) : INT_MAX;
    for (; i < value.size() && IsDecimalDigit(value[i]); ++i)
    {
        magnitude = magnitude * 10 + (value[i] - u'0');
        if (magnitude >= limit)
        {
            magnitude = limit;
            break;
        }
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

void GuiInput::SetInputType(int newType)
{
    // The present value is not checked against the new type; masking and alignment follow at the
    // next ShowValue.
    type = newType;
}

bool GuiInput::Accepts(char16_t c) const
{
    // A charset replaces the rules of the type altogether: a number field with charset "-1" takes
    // a minus but no 2.
    if (!charset.empty())
        return charset.find(c) != std::u16string::npos;
    switch (type)
    {
        case Text:
        case Password2:
            return c != 0;
        case Number:
            return IsDecimalDigit(c);
        case Password:
        case Ascii:
            return c >= 32 && c <= 127;
        case AlphaNum:
            return IsLatinAlphaNum(c);
        case Email:
            return IsLatinAlphaNum(c) || c == u'-' || c == u'_' || c == u'@' || c == u'.';
        case AlphaNum2:
            return IsLatinAlphaNum(c) || c == u'-' || c == u' ';
        case Letters:
            return c != 0 && c != u'"' && c != u'&' && c != u'\'' && c != u'\\';
        case Time:
            // Each separator is accepted once, so after "1:30" another colon is refused but a dot
            // still goes in.
            return IsDecimalDigit(c) || ((c == u':' || c == u'.') && value.find(c) == std::u16string::npos);
        default:
            return false;
    }
}

bool GuiInput::Fits(char16_t c) const
{
    // A character outside the basic plane comes as its two halves: the
    // first needs room for both, the second only completes it, and neither
    // is ever kept alone.
    const int length = static_cast<int>(value.size());
    // The low half skips the size test because the high half reserved its place. With size 5, a
    // high half is refused at 4 units (4 + 2) but accepted at 3, and its low half then fills the
    // fifth.
    if (IsLowSurrogate(c))
        return cursor > 0 && IsHighSurrogate(value[static_cast<std::size_t>(cursor - 1)]) &&
               !IsPairAt(value, cursor - 1);
    const int units = IsHighSurrogate(c) ? 2 : 1;
    return size <= 0 || length + units <= size;
}

float GuiInput::Measure(const std::u16string& shown, int start, int count) const
{
    // The font reads a count of 0 as "to the end".
    return font && count > 0 ? font->GetTextWidth(shown, start, count) : 0.0f;
}

// Keeps the whole text on one line; cutting it to the width is left to ShowValue. The result is
// one line's size even for an empty text.
float GuiInput::BreakText(const std::u16string& newText)
{
    if (&newText != &text)
        text = newText;
    layout.Clear();
    lines.Clear();
    if (!text.empty())
    {
        layout.Append(text);
        lines.Append(text);
    }
    totalLineCount = lines.GetQuantity();
    shownLineCount = totalLineCount;
    return scale * (font ? font->GetSize() : 0.0f);
}

void GuiInput::BuildCaret(int alignment)
{
    if (!node || alignment == caretAlignment)
        return;
    Lines caretLine;
    caretLine.Append(u"|");
    // BuildTextMesh takes the alignment from halign, so it is swapped for the call and put back:
    // the text can be right-aligned while the caret is left-aligned.
    const int kept = halign;
    halign = alignment;
    BuildTextMesh(caret, caretLine, 0.0f, 0.0f);
    halign = kept;
    caretAlignment = alignment;
}

void GuiInput::ShowCaret()
{
    if (caret)
        caret->forceCull = !hasFocus;
}

void GuiInput::Update(float parentWidth)
{
    // text may hold just the part last shown, so the full display text is restored before the base
    // class updates.
    text = GetDisplayText();
    GuiButton::Update(parentWidth);
    // The width may have changed: the caret is built again, and the part
    // around the cursor shown in the new width.
    caretAlignment = -1;
    GuiInput::SetText(value, false);
}

// The cursor is compared with the old length, so this has to come before value is replaced: "abc"
// with cursor 3 set to "abcde" gives 5, while cursor 1 stays 1. Unlike Edit, this does not call
// Notify.
void GuiInput::SetText(const std::u16string& newValue, bool onlyIfChanged)
{
    // A cursor at the end stays at the end.
    if (cursor >= static_cast<int>(value.size()))
        cursor = static_cast<int>(newValue.size());
    if (&newValue != &value)
        value = newValue;
    ShowValue(onlyIfChanged);
}

void GuiInput::ShowValue(bool onlyIfChanged)
{
    const int length = static_cast<int>(value.size());
    if (cursor > length)
        cursor = length;
    if (cursor < 0)
        cursor = 0;

    const std::u16string shown = GetDisplayText();
    // Measured widths and inner are both before scale, which enters in the caret offsets. A border
    // of 0.1 on width 0.5 leaves 0.4.
    const float inner = (1.0f - 2.0f * border) * width;
    const float whole = Measure(shown, 0, length);
    const float caretWidth = font ? font->GetCharWidth(font->MapChar(u'|')) : 0.0f;
    float offset = 0.0f;
    std::u16string part = shown;
    if (whole > inner && !hasFocus)
    {
        // Without the focus the field shows the start of its value, as much
        // of it as fits (a character outside the basic plane whole or not at
        // all); the cursor stays for the next focus.
        int e = 0;
        while (e < length && Measure(shown, 0, e + 1) <= inner)
            ++e;
        if (e > 0 && e < length && IsHighSurrogate(shown[static_cast<std::size_t>(e - 1)]))
            --e;
        halign = kFieldLeft;
        part = shown.substr(0, static_cast<std::size_t>(e));
        BuildCaret(kFieldLeft);
    }
    else if (whole > inner)
    {
        // The window grows one character to the left, then one to the
        // right, until a step would overflow or it holds the whole text.
        int s = cursor;
        int e = cursor;
        for (;;)
        {
            if (s > 0)
            {
                if (Measure(shown, s - 1, e - s + 1) > inner)
                    break;
                --s;
            }
            else if (e >= length)
            {
                break;
            }
            if (e < length)
            {
                if (Measure(shown, s, e - s + 1) > inner)
                    break;
                ++e;
            }
        }
        halign = kFieldRight;
        // The part ends at the right edge, so the caret is found by going back from there over the
        // text behind the cursor. Half its own width centres the bar on the gap.
        offset = inner * scale - Measure(shown, cursor, e - cursor) * scale - caretWidth * scale / 2.0f;
        part = shown.substr(static_cast<std::size_t>(s), static_cast<std::size_t>(e - s));
        BuildCaret(kFieldLeft);
    }
    else if (type == Number)
    {
        halign = kFieldCenter;
        // Counted from the centre: with whole 0.2, 0.05 of it before the cursor and scale 1, the
        // caret sits at -0.05. Its mesh is itself centred, so no half width is taken off.
        offset = -whole * scale / 2.0f + Measure(shown, 0, cursor) * scale;
        BuildCaret(kFieldCenter);
    }
    else
    {
        halign = kFieldLeft;
        offset = Measure(shown, 0, cursor) * scale - caretWidth * scale / 2.0f;
        BuildCaret(kFieldLeft);
    }
    if (caret)
        caret->local.SetTranslate(Vector3f(offset, 0.0f, 0.0f));
    ShowCaret();
    // The base version is named because GuiInput::SetText would store the cut or masked part as
    // the value and call back here.
    GuiText::SetText(part, onlyIfChanged);
}

// SetText would move the cursor: after inserting X into "ab" at 1 the new cursor 2 equals the old
// length, and SetText would push it to 3. Notify comes last, when value and display agree.
void GuiInput::Edit(const std::u16string& edited, int newCursor)
{
    // The cursor stays where the edit left it, also just before the end.
    value = edited;
    cursor = newCursor;
    ShowValue(true);
    Notify();
}

// True means the key is used up, even when the cursor is already at the end it moves towards; what
// the field does not use goes to GuiButton.
bool GuiInput::HandleEvent(Event* event)
{
    if (!event || disabled || !IsVisible())
        return false;
    if (!event->IsKindOf(KeyEvent::ClassType()))
        return GuiButton::HandleEvent(event);
    const auto* key = static_cast<const KeyEvent*>(event);
    const bool pressed = key->state != 0;
    // A click on the field always brings the focus here, also when a flag
    // left from before says it has it.
    if (pressed && key->device == 1 && HitTest(event))
    {
        NotifyObtainFokus();
        return GuiButton::HandleEvent(event);
    }
    if (!pressed || key->device != 0 || !hasFocus)
        return GuiButton::HandleEvent(event);

    const int length = static_cast<int>(value.size());
    switch (key->keyId)
    {
        case kFieldKeyLeft:
            if (cursor > 0)
            {
                // A pair is crossed in one step so that the cursor does not land between its
                // halves.
                cursor -= IsPairAt(value, cursor - 2) ? 2 : 1;
                SetText(value, true);
            }
            return true;
        case kFieldKeyRight:
            if (cursor < length)
            {
                cursor += IsPairAt(value, cursor) ? 2 : 1;
                SetText(value, true);
            }
            return true;
        case kFieldKeyHome:
            cursor = 0;
            SetText(value, true);
            return true;
        case kFieldKeyEnd:
            cursor = length;
            SetText(value, true);
            return true;
        // Handled before the character tests, since a Text field accepts any character but 0 and
        // would insert what Enter or Tab may carry.
        case kFieldKeyUp:
        case kFieldKeyDown:
        case kFieldKeyEnter:
        case kFieldKeyTab:
        case kFieldKeyPadEnter:
            return GuiButton::HandleEvent(event);
        case kFieldKeyDelete:
            if (cursor < length)
            {
                std::u16string edited = value;
                edited.erase(static_cast<std::size_t>(cursor), IsPairAt(value, cursor) ? 2 : 1);
                Edit(edited, cursor);
            }
            return true;
        default:
            break;
    }
    // Type Text would accept the character 8, so backspace has to be caught before Accepts.
    if (key->character == kFieldBackspace)
    {
        if (cursor > 0)
        {
            const int units = IsPairAt(value, cursor - 2) ? 2 : 1;
            std::u16string edited = value;
            edited.erase(static_cast<std::size_t>(cursor - units), static_cast<std::size_t>(units));
            Edit(edited, cursor - units);
        }
        return true;
    }
    if (!Accepts(key->character) || !Fits(key->character))
        return GuiButton::HandleEvent(event);
    std::u16string edited = value;
    edited.insert(static_cast<std::size_t>(cursor), 1, key->character);
    Edit(edited, cursor + 1);
    return true;
}

void GuiInput::SetFocus()
{
    GuiButton::SetFocus();
    SetSelected(true);
    // The part around the cursor, with the caret.
    ShowValue(true);
}

void GuiInput::NotifyObtainFokus()
{
    Log::Debug("%s: NotifyObtainFokus()", name.GetText());
    GuiButton::NotifyObtainFokus();
    SetText(value, true);
}

void GuiInput::BroadcastReleaseFokus()
{
    Log::Debug("%s: BroadcastReleaseFokus()", name.GetText());
    // The base call comes first, as in SetFocus, because SetSelected and ShowValue both read
    // hasFocus.
    GuiButton::BroadcastReleaseFokus();
    SetSelected(false);
    // Back to the start of the value, the caret hidden.
    ShowValue(true);
}

bool GuiInput::SetSelected(bool newDown)
{
    Log::Debug("%s: SetSelected(%d) %d", name.GetText(), newDown ? 1 : 0, hasFocus ? 1 : 0);
    // newDown is just logged: the selection follows the focus, so a call with false leaves a
    // focused field selected.
    return GuiButton::SetSelected(hasFocus);
}

void GuiInput::SetMouseOver(bool over)
{
    // Logged before the base call, so the second number is the former state.
    Log::Debug("%s: SetMouseOver(%d) %d", name.GetText(), over ? 1 : 0, mouseOver ? 1 : 0);
    GuiButton::SetMouseOver(over);
}

} // namespace Fm3
