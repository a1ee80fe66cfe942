#pragma once

#include "engine/gui/widget/GuiButton.h"

#include <string>

namespace Fm3
{

// The one-line text input of the GUI (tag "input"): a button drawn with the
// "textfield" pictures that keeps its own value and a cursor in it. While it
// has the focus, typed characters (key events with the 16-bit character)
// are inserted at the cursor when the field's character set, or else its
// type, accepts them and the length limit leaves room; Backspace and Delete
// remove, the arrows, Home and End move the cursor, and every change is
// sent to the parent as a command. A character outside the basic plane,
// typed as its two halves, is moved over and removed whole and never split. Passwords show one "*" per
// character. A value wider than the field shows the part around the cursor; the caret
// "|" stands at the cursor while the field has the focus.
class GuiInput : public GuiButton
{
    FM3_DECLARE_TYPE

public:
    // The field types, the index of the "type" names.
    enum Type
    {
        Text = 0,
        Number = 1,
        Password = 2,
        Ascii = 3,
        AlphaNum = 4,
        Email = 5,
        AlphaNum2 = 6,
        Letters = 7,
        Time = 8,
        Password2 = 9
    };

    // The button's attributes, then "width" (accepted, the button's width
    // stands), "type" (default "text"), "value", "size" (0 to 255, 0 = no
    // limit) and "charset" (UTF-8). An empty value is the loading dialog's
    // text of the id. Left aligned with a border of 0.1 ("number" centred),
    // no shadow, the cursor at the end.
    GuiInput(GuiSystem* gui, const TiXmlElement* xml);
    // Detaches the caret.
    ~GuiInput() override;

    // The factory of the tag "input".
    static GuiElement* Create(GuiSystem* gui, TiXmlElement* xml);

    // The button's layout of the display text, then the caret, and the part
    // of the value around the cursor shown.
    void Update(float parentWidth) override;
    bool HandleEvent(Event* event) override;
    // Sets the value: the cursor, at or beyond the end of the old value,
    // stays at the end; the part around the cursor is shown and the caret
    // placed at the cursor (hidden without the focus).
    void SetText(const std::u16string& newValue, bool onlyIfChanged) override;
    // The value is one line: never broken, never shrunk.
    float BreakText(const std::u16string& newText) override;
    // The button's node; the caret is made again in it by the next layout.
    Pointer<Node> CreateNode(GuiSystem* system) override;
    // The button's focus, shown pressed and with the caret.
    void SetFocus() override;
    void NotifyObtainFokus() override;
    // The focus mark and the pressed look go, and the caret with them.
    void BroadcastReleaseFokus() override;
    // Shows the pressed look exactly while the field has the focus,
    // whatever is asked.
    bool SetSelected(bool newDown) override;
    void SetMouseOver(bool over) override;

    virtual int GetInputType() const;
    virtual std::u16string GetValue() const;
    // The value read as a decimal integer: leading blanks, an optional sign,
    // then the digits up to the first other character; 0 without digits,
    // held at the limits of a 32-bit int when it lies beyond them.
    virtual int GetIntValue() const;
    virtual void SetInputType(int newType);

    // The value, or one "*" per character for the password types.
    std::u16string GetDisplayText() const;
    int GetCursor() const { return cursor; }
    int GetSize() const { return size; }
    const std::u16string& GetCharset() const { return charset; }
    Node* GetCaret() const { return caret; }

private:
    // Whether the character may be typed into the field.
    bool Accepts(char16_t character) const;
    // Whether the length limit leaves room for the character at the cursor.
    bool Fits(char16_t character) const;
    // The width of count characters of the text from start at font size;
    // 0 for no characters.
    float Measure(const std::u16string& shown, int start, int count) const;
    // The caret glyph built anew in the alignment its offset is measured
    // from, when it lies in another one.
    void BuildCaret(int alignment);
    // Hides the caret unless the field has the focus.
    void ShowCaret();
    // The value shown: the cursor kept within it, the part around it shown
    // and the caret placed at it (hidden without the focus).
    void ShowValue(bool onlyIfChanged);
    // The edited value set, the cursor where the edit left it, and the
    // parent told.
    void Edit(const std::u16string& edited, int newCursor);

    int type;
    std::u16string value;
    int size;
    int cursor;
    Pointer<Node> caret;
    std::u16string charset;
    // The alignment the caret glyph was built in; -1 before it is built.
    int caretAlignment;
};

} // namespace Fm3
