/*
 * Turns UTF-8 text into glyphs and uses them to measure, wrap and draw. Text is decoded into code
 * points, and each one is looked up in a single process-wide cache that opens the font on first
 * use and renders a glyph when it is first asked for. The public methods that touch the cache hold
 * its mutex for their whole run, and the helpers below them rely on that. When the font cannot be
 * opened, measuring, wrapping and drawing are handed to BitmapFont.
 */
#include "compat/sdl/WidgetFont.h"

#include "compat/sdl/BitmapFont.h"

#include <SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <mutex>
#include <utility>

namespace Fm3
{

namespace
{

// One character rendered at one size. While present is false the numbers stay 0, so an absent
// character takes no room in a line and draws nothing.
struct Glyph
{
    bool present = false;
    int advance = 0; // pixels
    // Columns from the pen to the bitmap's first column; negative when the glyph reaches back over
    // the pen.
    int left = 0;
    // Rows from the baseline up to the bitmap's first row. With the top of the line as 0, that row
    // lies at ascent - top: an ascent of 12 and a top of 9 put it at row 3.
    int top = 0;
    int width = 0;
    int rows = 0;
    // One byte a pixel, width * rows in all, without padding between rows.
    std::vector<unsigned char> coverage;
};

// Whole pixels, rounded up from the font's values; descent is positive downwards.
struct Metrics
{
    int ascent = 0;
    int descent = 0;
    int lineHeight = 0;
};

// The font, opened on first use, and the glyphs rendered so far.
class FontCache
{
public:
    static FontCache& Instance()
    {
        static FontCache cache;
        return cache;
    }

    // Locked by the WidgetFont methods, not by the members here. It is not recursive, so code that
    // holds it must not call a WidgetFont method that locks it again; WidthOf exists beside
    // GetTextWidth for that reason.
    std::mutex mutex;

    bool Available()
    {
        Open();
        return face != nullptr;
    }

    // Without the font these are all 0, so callers ask Available first and take the bitmap font's
    // measures instead.
    const Metrics& MetricsOf(WidgetFont::Size size)
    {
        Open();
        return metrics[size == WidgetFont::Large ? 1 : 0];
    }

    // Looks the glyph up and renders it on a miss. The caller must hold the mutex, for the map and
    // for the FreeType face, whose size and glyph slot change here.
    const Glyph& GlyphOf(char32_t character, WidgetFont::Size size)
    {
        const auto key = std::make_pair(static_cast<int>(size), character);
        auto found = glyphs.find(key);
        if (found != glyphs.end())
            return found->second;
        // The entry is made before rendering, so a character that fails is remembered as absent
        // and not tried again. References into a std::map stay valid when more glyphs are added,
        // so the one returned outlives later calls.
        Glyph& glyph = glyphs[key];
        if (!Available())
            return glyph;
        const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(character));
        // Index 0 is FreeType's missing glyph. It is refused so that no placeholder box is drawn;
        // only the blank may go on with it.
        if (index == 0 && character != U' ')
            return glyph;
        // One face serves both sizes, so the size must be set again before each load. A width of 0
        // means the same as the height.
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(WidgetFont::GetPixelSize(size)));
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) != 0 ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            return glyph;
        const FT_GlyphSlot slot = face->glyph;
        glyph.present = true;
        // FreeType counts advances in 64ths of a pixel; adding 32 rounds to the nearest. 420 (6.56
        // pixels) gives 452 >> 6 = 7, and 410 (6.41 pixels) gives 442 >> 6 = 6.
        glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.width = static_cast<int>(slot->bitmap.width);
        glyph.rows = static_cast<int>(slot->bitmap.rows);
        glyph.coverage.resize(static_cast<std::size_t>(glyph.width) * glyph.rows);
        for (int row = 0; row < glyph.rows; ++row)
        {
            // Rows in FreeType's bitmap lie pitch bytes apart, which can be more than the width,
            // so they are copied one by one into the closely packed coverage. The slot is
            // overwritten by the next load, hence the copy.
            const unsigned char* source = slot->bitmap.buffer + static_cast<std::ptrdiff_t>(row) * slot->bitmap.pitch;
            std::copy(source, source + glyph.width, glyph.coverage.begin() + static_cast<std::ptrdiff_t>(row) * glyph.width);
        }
        return glyph;
    }

private:
    FontCache() = default;
    // The face goes before the library: FT_Done_FreeType also frees the faces that belong to it,
    // and a face released afterwards would be freed twice.
    ~FontCache()
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }

    void Open()
    {
        if (opened)
            return;
        // Set before the attempt, so a failed opening is not repeated with each text; the fallback
        // then holds for the rest of the process.
        opened = true;
        if (FT_Init_FreeType(&library) != 0)
        {
            library = nullptr;
            return;
        }
        if (FT_New_Face(library, WidgetFont::FontPath, 0, &face) != 0)
        {
            face = nullptr;
            return;
        }
        for (int i = 0; i < 2; ++i)
        {
            // Entry 0 is the small size and entry 1 the large one, the same order as in MetricsOf.
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(WidgetFont::GetPixelSize(i ? WidgetFont::Large : WidgetFont::Small)));
            const FT_Size_Metrics& size = face->size->metrics;
            // Rounded up from 64ths, so no part of a glyph's row is lost: 705 (11.02 pixels) gives
            // 768 >> 6 = 12. FreeType's descender is negative below the baseline and is negated
            // first: -181 gives 244 >> 6 = 3.
            metrics[i].ascent = static_cast<int>((size.ascender + 63) >> 6);
            metrics[i].descent = static_cast<int>((-size.descender + 63) >> 6);
            metrics[i].lineHeight = static_cast<int>((size.height + 63) >> 6);
            // Rounding each value on its own can leave the line shorter than its two parts; it is
            // raised so that neighbouring lines do not overlap.
            if (metrics[i].lineHeight < metrics[i].ascent + metrics[i].descent)
                metrics[i].lineHeight = metrics[i].ascent + metrics[i].descent;
        }
    }

    bool opened = false;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    Metrics metrics[2];
    // Keyed by size, then character. Entries are never dropped, so the map grows with the number
    // of different characters shown.
    std::map<std::pair<int, char32_t>, Glyph> glyphs;
};

BitmapFont::Size BitmapSize(WidgetFont::Size size)
{
    return size == WidgetFont::Large ? BitmapFont::Large : BitmapFont::Small;
}

// The characters of UTF-8 text; a byte that starts no valid sequence is the
// Latin-1 character of its value.
std::u32string Decode(const std::string& text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();)
    {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The high bits of the first byte give the length; 0 marks a byte that cannot start a
        // sequence, such as a stray continuation byte. The value then starts with the bits left
        // over: for C3 A9 the length is 2, the start 3, and (3 << 6) | 0x29 gives U+00E9.
        int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        char32_t value = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        // A sequence cut off by the end of the text is invalid, which also keeps the loop below
        // from reading past the end.
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
        for (int k = 1; valid && k < length; ++k)
        {
            const unsigned char next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            value = (value << 6) | (next & 0x3F);
        }
        // A value that a shorter sequence could have held, or one above U+10FFFF, is refused too.
        // C0 80 would give 0, so it becomes the two characters C0 and 80.
        const bool overlong = (length == 2 && value < 0x80) || (length == 3 && value < 0x800) ||
                              (length == 4 && (value < 0x10000 || value > 0x10FFFF));
        if (!valid || overlong)
        {
            // Only the first byte is used up; the bytes after it are looked at afresh, so a valid
            // character following a bad byte is still found.
            out.push_back(lead);
            ++i;
            continue;
        }
        out.push_back(value);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

// The sum of the advances, without kerning, which matches how the pen moves in both drawing
// methods. The mutex must be held.
int WidthOf(const std::u32string& characters, WidgetFont::Size size)
{
    FontCache& cache = FontCache::Instance();
    int width = 0;
    for (char32_t c : characters)
        width += cache.GlyphOf(c, size).advance;
    return width;
}

} // namespace

bool WidgetFont::IsAvailable()
{
    FontCache& cache = FontCache::Instance();
    std::lock_guard<std::mutex> guard(cache.mutex);
    return cache.Available();
}

// Takes no lock, since the cache calls it while the mutex is held. These sizes are what FreeType
// is set to.
int WidgetFont::GetPixelSize(Size size)
{
    return size == Large ? 16 : 12;
}

int WidgetFont::GetLineHeight(Size size)
{
    FontCache& cache = FontCache::Instance();
    std::lock_guard<std::mutex> guard(cache.mutex);
    if (!cache.Available())
        return BitmapFont::GetLineHeight(BitmapSize(size));
    return cache.MetricsOf(size).lineHeight;
}

int WidgetFont::GetAscent(Size size)
{
    FontCache& cache = FontCache::Instance();
    std::lock_guard<std::mutex> guard(cache.mutex);
    if (!cache.Available())
        return BitmapFont::GlyphRows * BitmapFont::GetScale(BitmapSize(size));
    return cache.MetricsOf(size).ascent;
}

int WidgetFont::GetDescent(Size size)
{
    FontCache& cache = FontCache::Instance();
    std::lock_guard<std::mutex> guard(cache.mutex);
    if (!cache.Available())
        return 0;
    return cache.MetricsOf(size).descent;
}

int WidgetFont::GetTextWidth(const std::string& text, Size size)
{
    FontCache& cache = FontCache::Instance();
    std::lock_guard<std::mutex> guard(cache.mutex);
    if (!cache.Available())
        return BitmapFont::GetTextWidth(text, BitmapSize(size));
    return WidthOf(Decode(text), size);
}

std::vector<std::string> WidgetFont::Wrap(const std::string& text, int width, Size size)
{
    FontCache& cache = FontCache::Instance();
    std::lock_guard<std::mutex> guard(cache.mutex);
    if (!cache.Available())
        return BitmapFont::Wrap(text, width, BitmapSize(size));

    // Lines and words as characters; turned back into UTF-8 at the end.
    std::vector<std::u32string> lines;
    std::u32string line;
    std::u32string word;
    auto fits = [&](const std::u32string& candidate) { return WidthOf(candidate, size) <= width; };
    // Places the collected word: behind the line if it fits, else on a new line, else cut. Each
    // turn shortens the word or empties the line, so it ends even at a width of 0. With equal
    // letters and room for four, "ab cdefgh" gives "ab", then "cdef", and leaves "gh" as the open
    // line.
    auto flushWord = [&]()
    {
        while (!word.empty())
        {
            std::u32string joined = line.empty() ? word : line + U' ' + word;
            if (fits(joined))
            {
                line = joined;
                word.clear();
            }
            else if (line.empty())
            {
                // A word longer than a line is cut; at least one character a line.
                std::size_t count = 1;
                while (count < word.size() && fits(word.substr(0, count + 1)))
                    ++count;
                lines.push_back(word.substr(0, count));
                word.erase(0, count);
            }
            else
            {
                lines.push_back(line);
                line.clear();
            }
        }
    };
    for (char32_t c : Decode(text))
    {
        if (c == U'\n')
        {
            // The word must be placed before its line is closed. The line is stored even when
            // empty, so blank lines of the text are kept.
            flushWord();
            lines.push_back(line);
            line.clear();
        }
        else if (c == U' ')
        {
            // Further blanks find the word empty and do nothing, which is how a run of them
            // shrinks to one.
            flushWord();
        }
        else if (c != U'\r')
        {
            word += c;
        }
    }
    flushWord();
    // An empty rest adds nothing: a text ending in a line break gets no extra line, and an empty
    // text gives no lines at all.
    if (!line.empty())
        lines.push_back(line);

    std::vector<std::string> out;
    for (const std::u32string& characters : lines)
    {
        std::string utf8;
        for (char32_t c : characters)
        {
            // UTF-8 again, by size of the value: U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC.
            // A lone Latin-1 byte of the input leaves as a proper two-byte sequence.
            if (c < 0x80)
                utf8 += static_cast<char>(c);
            else if (c < 0x800)
            {
                utf8 += static_cast<char>(0xC0 | (c >> 6));
                utf8 += static_cast<char>(0x80 | (c & 0x3F));
            }
            else if (c < 0x10000)
            {
                utf8 += static_cast<char>(0xE0 | (c >> 12));
                utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                utf8 += static_cast<char>(0x80 | (c & 0x3F));
            }
            else
            {
                utf8 += static_cast<char>(0xF0 | (c >> 18));
                utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                utf8 += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        out.push_back(utf8);
    }
    return out;
}

void WidgetFont::Draw(SDL_Renderer* renderer, int x, int y, const std::string& text, Size size)
{
    FontCache& cache = FontCache::Instance();
    std::lock_guard<std::mutex> guard(cache.mutex);
    if (!cache.Available())
    {
        BitmapFont::Draw(renderer, x, y, text, BitmapSize(size));
        return;
    }
    const std::u32string characters = Decode(text);
    const Metrics& metrics = cache.MetricsOf(size);
    // Two spare columns and rows leave some room for glyphs that reach beyond their advance; what
    // goes further is cut by the checks below. A width of 2 therefore means there is nothing to
    // draw.
    const int width = WidthOf(characters, size) + 2;
    const int height = metrics.lineHeight + 2;
    if (width <= 2 || !renderer)
        return;
    Uint8 red = 0, green = 0, blue = 0, alpha = 255;
    // Read back from the renderer, so the caller sets the text's colour with
    // SDL_SetRenderDrawColor before calling.
    SDL_GetRenderDrawColor(renderer, &red, &green, &blue, &alpha);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
        return;
    // Alpha 0 throughout, so pixels no glyph touches let the background through.
    SDL_FillRect(surface, nullptr, 0);
    auto* pixels = static_cast<Uint32*>(surface->pixels);
    // The pitch is in bytes; the pixels are addressed as 4-byte values.
    const int pitch = surface->pitch / 4;
    const Uint32 colour = (static_cast<Uint32>(red) << 16) | (static_cast<Uint32>(green) << 8) | blue;
    int pen = 0;
    for (char32_t c : characters)
    {
        const Glyph& glyph = cache.GlyphOf(c, size);
        for (int row = 0; row < glyph.rows; ++row)
        {
            const int py = metrics.ascent - glyph.top + row;
            if (py < 0 || py >= height)
                continue;
            for (int column = 0; column < glyph.width; ++column)
            {
                const int px = pen + glyph.left + column;
                if (px < 0 || px >= width)
                    continue;
                const unsigned coverage = glyph.coverage[static_cast<std::size_t>(row) * glyph.width + column];
                Uint32& target = pixels[py * pitch + px];
                // Glyphs that overlap keep the stronger coverage.
                const unsigned present = target >> 24;
                const unsigned strength = coverage > present ? coverage : present;
                target = (static_cast<Uint32>(strength * alpha / 255) << 24) | colour;
            }
        }
        pen += glyph.advance;
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
    // The texture has its own copy of the pixels, so the surface can go even when creating the
    // texture failed.
    SDL_FreeSurface(surface);
    if (!texture)
        return;
    // Blending makes the alpha from the coverage count; a plain copy would paint the whole
    // rectangle over the background.
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    const SDL_Rect target = {x, y, width, height};
    SDL_RenderCopy(renderer, texture, nullptr, &target);
    SDL_DestroyTexture(texture);
}

void WidgetFont::DrawToPixels(std::vector<unsigned char>& rgb, int width, int height, int x, int y,
                              const std::string& text, Size size, const unsigned char (&colour)[3])
{
    // Mixes one pixel by coverage, adding 127 to round to the nearest: colour 200 over 100 at
    // coverage 128 gives (25600 + 12700 + 127) / 255 = 150. The range checks come before the index
    // is formed, and a buffer too small for width and height is left untouched.
    auto blend = [&](int px, int py, unsigned coverage)
    {
        if (px < 0 || py < 0 || px >= width || py >= height ||
            rgb.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3)
            return;
        unsigned char* pixel = &rgb[(static_cast<std::size_t>(py) * static_cast<std::size_t>(width) +
                                     static_cast<std::size_t>(px)) * 3];
        for (int c = 0; c < 3; ++c)
            pixel[c] = static_cast<unsigned char>((colour[c] * coverage + pixel[c] * (255 - coverage) + 127) / 255);
    };
    FontCache& cache = FontCache::Instance();
    std::lock_guard<std::mutex> guard(cache.mutex);
    if (!cache.Available())
    {
        const BitmapFont::Size bitmapSize = BitmapSize(size);
        const int scale = BitmapFont::GetScale(bitmapSize);
        int pen = x;
        // One cell for each byte, so a character of several UTF-8 bytes takes several cells here.
        // Full coverage replaces the pixel by the colour.
        for (char character : text)
        {
            for (int row = 0; row < BitmapFont::GlyphRows * scale; ++row)
                for (int column = 0; column < BitmapFont::GlyphColumns * scale; ++column)
                    if (BitmapFont::IsPixelSet(character, column / scale, row / scale))
                        blend(pen + column, y + row, 255);
            pen += BitmapFont::GetCellWidth(bitmapSize);
        }
        return;
    }
    const Metrics& metrics = cache.MetricsOf(size);
    int pen = x;
    for (char32_t c : Decode(text))
    {
        const Glyph& glyph = cache.GlyphOf(c, size);
        for (int row = 0; row < glyph.rows; ++row)
            for (int column = 0; column < glyph.width; ++column)
                blend(pen + glyph.left + column, y + metrics.ascent - glyph.top + row,
                      glyph.coverage[static_cast<std::size_t>(row) * static_cast<std::size_t>(glyph.width) +
                                     static_cast<std::size_t>(column)]);
        pen += glyph.advance;
    }
}

bool WidgetFont::GetGlyph(char32_t character, Size size, std::vector<unsigned char>& coverage, int& width, int& rows,
                          int& left, int& top)
{
    FontCache& cache = FontCache::Instance();
    std::lock_guard<std::mutex> guard(cache.mutex);
    if (!cache.Available())
        return false;
    // The results are written only on success; on false the caller's variables keep their values.
    const Glyph& glyph = cache.GlyphOf(character, size);
    if (!glyph.present)
        return false;
    coverage = glyph.coverage;
    width = glyph.width;
    rows = glyph.rows;
    left = glyph.left;
    top = glyph.top;
    return true;
}

} // namespace Fm3
