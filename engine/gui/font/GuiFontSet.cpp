/*
 * Measures and wraps text for a bitmap font made of letter sheets. A character first goes through
 * the substitution table, and the resulting code is then looked up in the sheets in the order they
 * were added; the first sheet that holds it gives the width. Text widths are sums of these single
 * widths, and line breaking works on the same sums, so both agree on what fits. The set owns its
 * sheets and makes itself their owner as they are added.
 */
#include "engine/gui/font/GuiFontSet.h"

#include "engine/gui/font/GuiFont.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/texture/TextureManager.h"

namespace Fm3
{

namespace
{

constexpr int SheetColumns = 16;
constexpr int SheetRows = 6;
// A sheet has 16 x 6 = 96 cells, so the first ends at 32 + 95 = 127. Codes 128 to 159 belong to no
// sheet and measure 0.
constexpr int SheetFirstCodes[3] = {32, 160, 256};

// The typographic characters and the codes of the sheets they are drawn as.
constexpr int CharMappings[][2] = {
    {8230, 127},             // horizontal ellipsis: cell 127 of sheet 1
    {8211, 45},              // en dash
    {8217, 180},             // right single quotation mark: the acute accent
    {8220, 34},              // left double quotation mark
    {8222, 34},              // low double quotation mark
    {8364, 160},             // euro sign: the first cell of sheet 2
    {160, 32},               // no-break space
    {268, 256},  {269, 257}, // C with caron
    {381, 258},  {382, 259}, // Z with caron
    {352, 260},  {353, 261}, // S with caron
    {272, 262},  {273, 263}, // D with stroke
    {262, 264},  {263, 265}, // C with acute
};

constexpr char16_t Blank = u' ';
constexpr char16_t Tab = u'\t';
constexpr char16_t Backslash = u'\\';
constexpr std::u16string_view LineBreak = u"<br/>";

} // namespace

GuiFontSet::GuiFontSet(const String& name, float fontSize, FileIO* fileIO) : size(fontSize)
{
    for (int k = 0; k < 3; ++k)
    {
        // A string of one character: '1' + k gives "1", "2" and "3", and each sheet takes the
        // first code at the same index k.
        const char digit[2] = {static_cast<char>('1' + k), '\0'};
        AddFont(new GuiFont(name + String(digit), SheetColumns, SheetRows, SheetFirstCodes[k], fileIO));
    }
    for (const auto& mapping : CharMappings)
        AddCharMapping(mapping[0], mapping[1]);
}

GuiFontSet::GuiFontSet(float fontSize) : size(fontSize)
{
}

GuiFontSet::~GuiFontSet()
{
    // AddFont took these plain pointers over and the set cannot be copied, so this is the place
    // that frees them.
    for (int i = 0; i < fonts.GetQuantity(); ++i)
        delete fonts[i];
}

float GuiFontSet::GetTextWidth(std::u16string_view text, int start, int count)
{
    const int length = static_cast<int>(text.size());
    // For a text of 10 characters, start -3 becomes 7; with count -2 the end is 8, and only
    // character 7 is measured. A start further back than the text is long is cut to 0.
    if (start < 0)
        start += length;
    if (start < 0)
        start = 0;
    int end = length;
    // The count is compared with what is left instead of being added first, so a huge count cannot
    // overflow. A start beyond the text, or a negative count larger than it, leaves the end at or
    // below the start and the width at 0.
    if (count > 0 && count < length - start)
        end = start + count;
    else if (count < 0)
        end = length + count;
    float width = 0.0f;
    for (int i = start; i < end; ++i)
        width += GetCharWidth(MapChar(text[static_cast<std::size_t>(i)]));
    return width;
}

float GuiFontSet::GetCharWidth(int code)
{
    GuiFont* font = FindFont(code);
    return font ? font->GetCharWidth(code) : 0.0f;
}

char16_t GuiFontSet::MapChar(int code)
{
    // One lookup only: the euro sign 8364 becomes 160 and stays 160. Looking the result up again
    // would find the pair for the no-break space and turn the euro into a blank.
    const char16_t unit = static_cast<char16_t>(code);
    for (int i = 0; i < fromCodes.GetQuantity(); ++i)
    {
        // The table stores signed 16-bit values, so both sides are compared as char16_t; a code
        // above 32767, stored as a negative number, still matches.
        if (static_cast<char16_t>(fromCodes[i]) == unit)
            return static_cast<char16_t>(toCodes[i]);
    }
    return unit;
}

float GuiFontSet::GetSize()
{
    return size;
}

float GuiFontSet::GetBaseline()
{
    return fonts.GetQuantity() > 0 ? fonts[0]->GetBaseline() : 0.0f;
}

int GuiFontSet::GetFontQuantity()
{
    return fonts.GetQuantity();
}

float GuiFontSet::GetWordWidth(std::u16string_view text, int start, int end)
{
    // The character at start is read without a check, so start must lie inside the text and before
    // end.
    if (text[static_cast<std::size_t>(start)] != Backslash)
        return GetTextWidth(
            text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)), 0, 0);
    // Measured between the backslashes, without them.
    int close = start + 1;
    while (close < end && text[static_cast<std::size_t>(close)] != Backslash)
        ++close;
    return GetTextWidth(
        text.substr(static_cast<std::size_t>(start + 1), static_cast<std::size_t>(close - start - 1)), 0, 0);
}

float GuiFontSet::LayoutText(std::u16string_view text, float maxWidth, GuiTextLines& lines)
{
    const float blankWidth = GetCharWidth(MapChar(Blank));
    std::size_t paragraphStart = 0;
    for (;;)
    {
        const std::size_t paragraphBreak = text.find(LineBreak, paragraphStart);
        const std::size_t paragraphEnd =
            paragraphBreak == std::u16string_view::npos ? text.size() : paragraphBreak;
        std::u16string_view paragraph = text.substr(paragraphStart, paragraphEnd - paragraphStart);
        std::size_t lead = 0;
        while (lead < paragraph.size() && (paragraph[lead] == Blank || paragraph[lead] == Tab))
            ++lead;
        paragraph.remove_prefix(lead);

        const int length = static_cast<int>(paragraph.size());
        float lineWidth = 0.0f;
        int lineWords = 0;
        int lineStart = 0;
        int lineEnd = 0;
        bool firstWord = true;
        int i = 0;
        while (i < length)
        {
            // Blanks only separate words here. Those inside a line come back with the substring
            // from lineStart to lineEnd.
            if (paragraph[static_cast<std::size_t>(i)] == Blank)
            {
                ++i;
                continue;
            }
            const int wordStart = i;
            if (paragraph[static_cast<std::size_t>(i)] == Backslash)
            {
                // Blanks between the backslashes belong to the word.
                ++i;
                while (i < length && paragraph[static_cast<std::size_t>(i)] != Backslash)
                    ++i;
                // Steps over the closing backslash. When there is none, i already stands at the
                // end and the word takes the rest of the paragraph.
                if (i < length)
                    ++i;
            }
            while (i < length && paragraph[static_cast<std::size_t>(i)] != Blank)
                ++i;
            const int wordEnd = i;
            const float wordWidth = GetWordWidth(paragraph, wordStart, wordEnd);

            if (lineWords > 0)
            {
                // With maxWidth 10, a blank of 1 and words of 4, the second word gives 4 + 1 + 4 =
                // 9 and joins the line; the third would give 14, so the line is stored and the
                // word opens the next one.
                const float joined = lineWidth + blankWidth + wordWidth;
                if (joined <= maxWidth)
                {
                    lineWidth = joined;
                    lineEnd = wordEnd;
                    ++lineWords;
                }
                else
                {
                    lines.Append(paragraph.substr(static_cast<std::size_t>(lineStart),
                                                  static_cast<std::size_t>(lineEnd - lineStart)));
                    // The word opens its line whole, so a later word wider than maxWidth makes a
                    // line that exceeds it.
                    lineStart = wordStart;
                    lineEnd = wordEnd;
                    lineWidth = wordWidth;
                    lineWords = 1;
                }
            }
            else if (wordWidth <= maxWidth || !firstWord)
            {
                lineStart = wordStart;
                lineEnd = wordEnd;
                lineWidth = wordWidth;
                lineWords = 1;
            }
            else
            {
                // The paragraph's first word is too wide: broken into pieces
                // that fit, the last one left open as the line's start.
                int pieceStart = wordStart;
                float pieceWidth = 0.0f;
                for (int c = wordStart; c < wordEnd; ++c)
                {
                    const float charWidth = GetCharWidth(MapChar(paragraph[static_cast<std::size_t>(c)]));
                    // With maxWidth 10 and characters of 3, a piece closes before its fourth
                    // character, as 9 + 3 is too much. The test on c keeps at least one character
                    // in a piece; without it a character wider than maxWidth would store an empty
                    // line.
                    if (pieceWidth + charWidth > maxWidth && c > pieceStart)
                    {
                        lines.Append(paragraph.substr(static_cast<std::size_t>(pieceStart),
                                                      static_cast<std::size_t>(c - pieceStart)));
                        pieceStart = c;
                        pieceWidth = charWidth;
                    }
                    else
                    {
                        pieceWidth += charWidth;
                    }
                }
                lineStart = pieceStart;
                lineEnd = wordEnd;
                lineWidth = pieceWidth;
                lineWords = 1;
            }
            firstWord = false;
        }
        // Stores the line still open at the paragraph's end. A paragraph without words adds none,
        // so "a<br/><br/>b" gives two lines.
        if (lineWords > 0)
            lines.Append(paragraph.substr(static_cast<std::size_t>(lineStart),
                                          static_cast<std::size_t>(lineEnd - lineStart)));
        if (paragraphBreak == std::u16string_view::npos)
            break;
        paragraphStart = paragraphBreak + LineBreak.size();
    }
    const int quantity = lines.GetQuantity();
    return size * static_cast<float>(quantity > 1 ? quantity : 1);
}

GuiFont* GuiFontSet::FindFont(int code, int* index)
{
    for (int i = 0; i < fonts.GetQuantity(); ++i)
    {
        if (fonts[i]->HasLetter(code))
        {
            if (index)
                *index = i;
            return fonts[i];
        }
    }
    return nullptr;
}

void GuiFontSet::PrepareTextures(Renderer* renderer)
{
    TextureManager* manager = renderer ? renderer->GetTextureManager() : nullptr;
    if (!manager)
        return;
    for (int i = 0; i < fonts.GetQuantity(); ++i)
    {
        Pointer<Texture> texture = fonts[i]->GetTexture();
        if (texture)
            manager->Bind(texture);
    }
}

void GuiFontSet::AddFont(GuiFont* font)
{
    if (!font)
        return;
    fonts.Append(font);
    font->SetOwner(this);
}

void GuiFontSet::AddCharMapping(int from, int to)
{
    // Both arrays grow together, as MapChar uses one index for the two. Of two pairs with the same
    // source code the earlier one wins.
    fromCodes.Append(static_cast<std::int16_t>(from));
    toCodes.Append(static_cast<std::int16_t>(to));
}

} // namespace Fm3
