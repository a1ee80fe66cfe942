#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "engine/gui/font/GuiTextLines.h"

#include <cstdint>
#include <string_view>

namespace Fm3
{

class FileIO;
class GuiFont;
class Renderer;

// A bitmap font: a line height (its size, in GUI units) and its letter
// sheets, searched in order, with a table that substitutes typographic
// characters by codes the sheets hold. It measures characters and texts and
// breaks texts into lines for a width.
class GuiFontSet
{
public:
    // The font name: its three sheets name + "1" (codes 32-127), name + "2"
    // (160-255) and name + "3" (256-351), read through the file access
    // (null: none, the sheets then have no letters), and the substitutions.
    GuiFontSet(const String& name, float size, FileIO* fileIO);
    // A font of the size without sheets nor substitutions.
    explicit GuiFontSet(float size);
    // Deletes the sheets.
    virtual ~GuiFontSet();

    GuiFontSet(const GuiFontSet&) = delete;
    GuiFontSet& operator=(const GuiFontSet&) = delete;

    // The sum of the widths of the substituted characters from start (a
    // negative start counts back from the end) for count characters (0: to
    // the end; negative: to that many characters before the end), stopping
    // at the end of the text.
    virtual float GetTextWidth(std::u16string_view text, int start, int count);
    // The width of the code (not substituted) in the first sheet holding it;
    // 0 when none does.
    virtual float GetCharWidth(int code);
    // The substitute of the code, else the code itself; applied once.
    virtual char16_t MapChar(int code);
    virtual float GetSize();
    // The first sheet's baseline; 0 without sheets.
    virtual float GetBaseline();
    virtual int GetFontQuantity();
    // Breaks the text into lines of at most maxWidth and appends them to
    // lines: paragraphs at "<br/>" without their leading blanks and tabs,
    // words at blanks (a word from a backslash runs to the next backslash),
    // only a paragraph's first word broken by characters. Returns size x the
    // number of lines in the list (at least 1).
    virtual float LayoutText(std::u16string_view text, float maxWidth, GuiTextLines& lines);
    // The first sheet holding the code, its position written to index when
    // given; null when none.
    virtual GuiFont* FindFont(int code, int* index = nullptr);
    // Binds every sheet's texture through the renderer's texture manager.
    virtual void PrepareTextures(Renderer* renderer);
    // Appends the sheet (now owned) and makes this its owner.
    virtual void AddFont(GuiFont* font);
    virtual void AddCharMapping(int from, int to);

    // Index from 0 to the font quantity - 1.
    GuiFont* GetFont(int index) const { return fonts[index]; }
    int GetCharMappingQuantity() const { return fromCodes.GetQuantity(); }

private:
    // The width of the word of text from start to end (exclusive), without
    // its backslashes when it begins with one.
    float GetWordWidth(std::u16string_view text, int start, int end);

    float size;
    Array<GuiFont*> fonts;
    Array<std::int16_t> fromCodes;
    Array<std::int16_t> toCodes;
};

} // namespace Fm3
