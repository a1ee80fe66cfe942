/*
 * Turns three equipment values into a pixel position in the palette's top level and returns that
 * pixel as an opaque colour. The values are checked before the palette, so a bad value gives black
 * even when there is no palette.
 */
#include "game/physics/appearance/EquipPalette.h"

#include "engine/scene/texture/Image.h"

namespace Fm3
{

ColorRGBA EquipPalette::Lookup(const Image* palette, int ag, int gr, int gl)
{
    if (ag == 0 && gr == 0 && gl == 0)
    {
        gr = 100;
    }
    else if (ag < 0 || ag > 100 || gr < 0 || gr > 100 || gl < 0 || gl > 100)
    {
        return ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    }
    const ColorRGBA white(1.0f, 1.0f, 1.0f, 1.0f);
    if (!palette || palette->GetLevelCount() == 0 || palette->IsCompressed())
        return white;
    const int bytes = Image::GetBitsPerPixel(palette->GetFormat()) / 8;
    const std::uint8_t* pixels = palette->GetLevelData(0);
    if (bytes < 1 || !pixels)
        return white;
    const int w = palette->GetWidth(0);
    const int h = palette->GetHeight(0);
    // The difference runs from -100 to 100 and is shifted to 0 .. 200: in a picture 101 wide, gr
    // 50 and gl 50 give 100 * 100 / 200, column 50.
    const int x = static_cast<int>(static_cast<double>(gr - gl + 100) * static_cast<double>(w - 1) / 200.0);
    const int y = static_cast<int>(static_cast<double>(100 - ag) * static_cast<double>(h - 1) / 100.0);
    const long long offset = (static_cast<long long>(y) * w + x) * bytes;
    // Guards the read against level data shorter than the picture's size implies.
    if (offset + bytes > palette->GetLevelLength(0))
        return white;
    const std::uint8_t* p = pixels + offset;
    // A palette of fewer than three bytes a pixel is grey: its first byte
    // serves all three channels.
    const int g = bytes >= 3 ? 1 : 0;
    const int b = bytes >= 3 ? 2 : 0;
    return ColorRGBA(static_cast<float>(p[0]) / 255.0f, static_cast<float>(p[g]) / 255.0f,
                     static_cast<float>(p[b]) / 255.0f, 1.0f);
}

} // namespace Fm3
