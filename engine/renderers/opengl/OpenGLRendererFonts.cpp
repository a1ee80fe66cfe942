/*
 * Draws text with fonts kept as runs of OpenGL display lists, one list for each character from the
 * space on. A font is known by its index in the renderer's list of records: AddFont returns it and
 * SelectFont makes it current for DrawText. DrawText sets up a projection in window pixels, calls
 * one list per character, and then puts back the matrices, switches and list base it changed.
 */
#include "engine/renderers/opengl/OpenGLRenderer.h"

#include "engine/foundation/math/ColorRGBA.h"

#include <GL/gl.h>
#include <string>

namespace Fm3
{

int OpenGLRenderer::AddFont(std::uint32_t firstList, int count)
{
    GlFontRecord record;
    record.listCount = count;
    record.firstList = firstList;
    // glCallLists adds each character code to the base. With firstList 1000 the base is 968, and
    // 'A' (65) calls list 1033, the 34th of the font.
    record.listBase = firstList - 32u;
    fonts.push_back(record);
    return static_cast<int>(fonts.size()) - 1;
}

void OpenGLRenderer::DeleteFonts()
{
    for (const GlFontRecord& record : fonts)
        if (record.listCount > 0)
            glDeleteLists(record.firstList, record.listCount);
    fonts.clear();
    glGetError();
}

bool OpenGLRenderer::SelectFont(int font)
{
    if (font < 0 || font >= GetFontCount() || fonts[static_cast<std::size_t>(font)].listCount <= 0)
        return false;
    currentFont = font;
    return true;
}

void OpenGLRenderer::UnloadFont(int font)
{
    // Font 0 cannot be unloaded, as it is the one to fall back on.
    if (font <= 0 || font >= GetFontCount())
        return;
    const GlFontRecord record = fonts[static_cast<std::size_t>(font)];
    if (record.listCount > 0)
        glDeleteLists(record.firstList, record.listCount);
    glGetError();
    fonts.erase(fonts.begin() + font);
    if (currentFont == font)
        currentFont = 0;
}

void OpenGLRenderer::DrawText(int x, int y, const ColorRGBA& color, const char* text)
{
    if (!text || fonts.empty())
        return;
    // Bytes outside the font would call the lists of whatever follows it.
    std::string shown;
    for (const char* c = text; *c; ++c)
        if (*c >= 32 && *c <= 126)
            shown += *c;

    GLint listBase = 0;
    glGetIntegerv(GL_LIST_BASE, &listBase);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // The half-pixel shift puts whole coordinates on pixel centres: a width of 800 spans -0.5 to
    // 799.5.
    glOrtho(-0.5, width - 0.5, -0.5, height - 0.5, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    const GLboolean depth = glIsEnabled(GL_DEPTH_TEST);
    const GLboolean lighting = glIsEnabled(GL_LIGHTING);
    const GLboolean texturing = glIsEnabled(GL_TEXTURE_2D);
    if (depth)
        glDisable(GL_DEPTH_TEST);
    if (lighting)
        glDisable(GL_LIGHTING);
    if (texturing)
        glDisable(GL_TEXTURE_2D);

    const float rgba[4] = {color.r, color.g, color.b, color.a};
    // The raster position takes over the current colour, so the colour is set first, with lighting
    // and texturing already off.
    glColor4fv(rgba);
    glRasterPos3i(x, height - y - 1, 0);
    int font = currentFont < 0 ? 0 : currentFont;
    if (font >= GetFontCount())
        font = GetFontCount() - 1;
    glListBase(fonts[static_cast<std::size_t>(font)].listBase);
    if (!shown.empty())
        glCallLists(static_cast<GLsizei>(shown.size()), GL_UNSIGNED_BYTE, shown.data());

    if (depth)
        glEnable(GL_DEPTH_TEST);
    if (lighting)
        glEnable(GL_LIGHTING);
    if (texturing)
        glEnable(GL_TEXTURE_2D);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    ApplyCamera();
    glListBase(static_cast<GLuint>(listBase));
    glGetError();
}

} // namespace Fm3
