/*
 * Compiles the built-in bitmap font into OpenGL display lists and picks the font size for a wanted
 * height. Build scales each glyph into one reused bit buffer and records a glBitmap call from it
 * per list. The buffer may be reused because glBitmap's data is copied into the list while it is
 * compiled.
 */
#include "engine/renderers/opengl/GlGlyphLists.h"

#include <GL/gl.h>
#include <algorithm>
#include <vector>

namespace Fm3
{

void GlGlyphLists::Build(std::uint32_t firstList, BitmapFont::Size size, bool bold)
{
    const int scale = BitmapFont::GetScale(size);
    const int columns = BitmapFont::GlyphColumns * scale;
    const int rows = BitmapFont::GlyphRows * scale;
    // Rounds up to whole bytes: 10 columns need 2 bytes a row.
    const int rowBytes = (columns + 7) / 8;
    const float advance = static_cast<float>(BitmapFont::GetCellWidth(size));

    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // Rows are packed to the byte, so the default alignment of 4 would make OpenGL read them
    // skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<GLubyte> bits(static_cast<std::size_t>(rowBytes * rows));
    for (int i = 0; i < ListCount; ++i)
    {
        const char character = static_cast<char>(BitmapFont::FirstCharacter + i);
        std::fill(bits.begin(), bits.end(), GLubyte(0));
        // OpenGL bitmaps start with the bottom row, the leftmost pixel in the
        // high bit.
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
                if (BitmapFont::IsPixelSet(character, x / scale, y / scale))
                    bits[static_cast<std::size_t>((rows - 1 - y) * rowBytes + x / 8)] |=
                        static_cast<GLubyte>(0x80u >> (x % 8));
        glNewList(firstList + static_cast<std::uint32_t>(i), GL_COMPILE);
        if (bold)
        {
            // Moves one pixel, so the second copy lands beside the first.
            glBitmap(columns, rows, 0.0f, 0.0f, 1.0f, 0.0f, bits.data());
            glBitmap(columns, rows, 0.0f, 0.0f, advance, 0.0f, bits.data());
        }
        else
        {
            glBitmap(columns, rows, 0.0f, 0.0f, advance, 0.0f, bits.data());
        }
        glEndList();
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glGetError();
}

BitmapFont::Size GlGlyphLists::NearestSize(int height)
{
    // A negative height counts by its size.
    const int wanted = height < 0 ? -height : height;
    const int small = BitmapFont::GetLineHeight(BitmapFont::Small);
    const int large = BitmapFont::GetLineHeight(BitmapFont::Large);
    const int toSmall = wanted > small ? wanted - small : small - wanted;
    const int toLarge = wanted > large ? wanted - large : large - wanted;
    return toLarge < toSmall ? BitmapFont::Large : BitmapFont::Small;
}

} // namespace Fm3
