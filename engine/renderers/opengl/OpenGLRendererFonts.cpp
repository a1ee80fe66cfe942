#include "engine/renderers/opengl/OpenGLRenderer.h"

#include <GL/gl.h>

namespace Fm3
{

int OpenGLRenderer::AddFont(std::uint32_t firstList, int count)
{
    GlFontRecord record;
    record.listCount = count;
    record.firstList = firstList;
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

} // namespace Fm3
