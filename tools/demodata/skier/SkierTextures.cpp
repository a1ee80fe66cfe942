#include "tools/demodata/skier/SkierTextures.h"

#include "tools/demodata/media/JpegFile.h"
#include "tools/demodata/media/PictureFiles.h"
#include "tools/demodata/skier/AvatarStyles.h"

#include <cmath>
#include <cstdint>
#include <filesystem>

namespace DemoData
{

namespace
{

const char Folder[] = "textures/skier/";

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A colour of its own for each file: from the bytes of its name.
std::uint32_t Seed(const std::string& name)
{
    std::uint32_t hash = 2166136261u;
    for (char c : name)
        hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
    return hash;
}

// The pictures are laid over the skier's parts from the top of a part
// (row 0) to its bottom and from its right side (column 0) to its left;
// the dress's rows run from the helmet's rim (row 0) to the boots, its
// columns from hand to hand.
struct Texel
{
    std::uint8_t r, g, b, a;
};

bool EndsWithStem(const std::string& name, const std::string& stem)
{
    return name.find(stem) != std::string::npos;
}

// What each picture shows: the skier's colours come from the player's two
// hues, so the style pictures mostly let them through (alpha 0) and only
// add seams, cuffs, soles and the style's own marks.
Texel Look(const std::string& name, int x, int y)
{
    const int size = SkierTextures::Size;
    const double u = (x + 0.5) / size;
    const double v = (y + 0.5) / size;
    // Colour-blend masks (the first byte selects the detail hue): style 0
    // has the shoulders and a stripe down each leg in the detail colour,
    // style 1 the sleeves and the whole lower leg.
    if (EndsWithStem(name, "dress_colorblend"))
    {
        const bool second = EndsWithStem(name, "colorblend1");
        bool detail = false;
        if (!second)
            detail = v < 0.14 || (v > 0.42 && v < 0.47) || (v > 0.47 && std::abs(u - 0.5) > 0.17 && std::abs(u - 0.5) < 0.22);
        else
            detail = (std::abs(u - 0.5) > 0.25 && v < 0.4) || v > 0.72;
        const std::uint8_t m = detail ? 255 : 0;
        return {m, m, m, 255};
    }
    // The gold dress: gold yoke, belt, cuffs and boot-tops with seams across,
    // the suit's colour between them. The gold skis: gold of their own,
    // whatever the equipment colour.
    if (EndsWithStem(name, "dress_detail_gold_"))
    {
        const bool gold = v < 0.12 || (v > 0.4 && v < 0.44) || std::abs(u - 0.5) > 0.42 || v > 0.86;
        const bool seam = gold && y % 16 == 0;
        return {static_cast<std::uint8_t>(seam ? 120 : 212), static_cast<std::uint8_t>(seam ? 90 : 175),
                static_cast<std::uint8_t>(seam ? 20 : 55), static_cast<std::uint8_t>(gold ? 240 : 0)};
    }
    if (EndsWithStem(name, "_gold_"))
    {
        const bool seam = y % 16 == 0;
        return {static_cast<std::uint8_t>(seam ? 120 : 212), static_cast<std::uint8_t>(seam ? 90 : 175),
                static_cast<std::uint8_t>(seam ? 20 : 55), static_cast<std::uint8_t>(seam ? 255 : 230)};
    }
    // Dress details: dark seams across the body (style 0) or a chevron on
    // the chest (style 1); clear elsewhere.
    if (EndsWithStem(name, "dress_detail"))
    {
        const bool second = EndsWithStem(name, "detail1");
        const bool seam = second ? (v < 0.35 && std::abs(std::abs(u - 0.5) - (0.35 - v)) < 0.02)
                                 : (y % 16 == 8 || x == size / 2);
        return {30, 30, 40, static_cast<std::uint8_t>(seam ? 150 : 0)};
    }
    // The shirt: the start bib on the chest, white with a dark border.
    if (EndsWithStem(name, "shirt_"))
    {
        const bool bib = std::abs(u - 0.5) < 0.12 && v > 0.16 && v < 0.32;
        const bool border = bib && (std::abs(u - 0.5) > 0.1 || v < 0.18 || v > 0.3);
        const std::uint8_t c = border ? 40 : 245;
        return {c, c, c, static_cast<std::uint8_t>(bib ? 235 : 0)};
    }
    // Gloves and boots: a dark cuff at the top, a dark sole at the bottom.
    if (EndsWithStem(name, "gloves"))
        return {25, 25, 30, static_cast<std::uint8_t>(v < 0.25 ? 210 : 0)};
    if (EndsWithStem(name, "shoes"))
        return {25, 25, 30, static_cast<std::uint8_t>(v > 0.75 ? 230 : 0)};
    // Skis and poles in the equipment colour: style 0 plain with dark
    // edges, style 1 with white stripes across.
    if (EndsWithStem(name, "equip1"))
    {
        const bool stripe = (x + y) % 16 < 5;
        return {250, 250, 250, static_cast<std::uint8_t>(stripe ? 255 : 0)};
    }
    if (EndsWithStem(name, "equip0"))
    {
        const bool edge = x < 4 || x >= size - 4;
        return {20, 20, 20, static_cast<std::uint8_t>(edge ? 200 : 0)};
    }
    // The equipment palette: the hue runs along x, the colour darkens
    // downwards.
    if (EndsWithStem(name, "equipcolors"))
    {
        const double hue = 6.0 * u * 5.0 / 6.0;
        const int sector = static_cast<int>(hue);
        const double f = hue - sector;
        double rgb[3] = {0.0, 0.0, 0.0};
        switch (sector)
        {
        case 0: rgb[0] = 1.0; rgb[1] = f; break;
        case 1: rgb[0] = 1.0 - f; rgb[1] = 1.0; break;
        case 2: rgb[1] = 1.0; rgb[2] = f; break;
        case 3: rgb[1] = 1.0 - f; rgb[2] = 1.0; break;
        default: rgb[0] = f; rgb[2] = 1.0; break;
        }
        const double bright = 1.0 - 0.6 * v;
        return {static_cast<std::uint8_t>(255.0 * rgb[0] * bright), static_cast<std::uint8_t>(255.0 * rgb[1] * bright),
                static_cast<std::uint8_t>(255.0 * rgb[2] * bright), 255};
    }
    // Anything else: stripes of the file's own colour over a lighter ground.
    const std::uint32_t seed = Seed(name);
    const bool stripe = ((x + y) / 8) % 2 == 0;
    Texel t{};
    std::uint8_t* channels[3] = {&t.r, &t.g, &t.b};
    for (int c = 0; c < 3; ++c)
    {
        const auto base = static_cast<std::uint8_t>(seed >> (8 * c));
        *channels[c] = stripe ? base : static_cast<std::uint8_t>(255 - (255 - base) / 2);
    }
    t.a = stripe ? static_cast<std::uint8_t>(seed >> 24) : 255;
    return t;
}

// The picture's colour channels, or (for an alpha file, one channel) the
// alpha of its colour file.
Bytes Pattern(const std::string& name, int channels)
{
    const int size = SkierTextures::Size;
    // "shirt_alpha.png" goes with "shirt_demo_color.jpg", "x_alpha.png" with
    // "x_color.jpg".
    std::string look = name;
    const std::size_t alpha = look.rfind("_alpha.png");
    if (alpha != std::string::npos)
        look = look.substr(0, alpha) + "_color.jpg";
    Bytes pixels(static_cast<std::size_t>(size) * size * channels);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const Texel t = Look(look, x, y);
            std::uint8_t* pixel = &pixels[(static_cast<std::size_t>(y) * size + x) * channels];
            if (channels == 1)
                pixel[0] = t.a;
            else
            {
                pixel[0] = t.r;
                pixel[1] = t.g;
                pixel[2] = t.b;
            }
        }
    return pixels;
}

// A DXT1 file of one colour with every level down to 1 x 1.
Bytes SolidDds(const std::string& name)
{
    // The face in a skin tone and the edition's helmet in white; the other
    // parts' pictures are replaced when the skier is dressed.
    std::uint32_t seed = Seed(name);
    if (EndsWith(name, "face.dds"))
        seed = 0xE0 | 0xB0 << 8 | 0x90 << 16;
    else if (EndsWithStem(name, "helmet_"))
        seed = 0xE8 | 0xE8 << 8 | 0xF0 << 16;
    const std::uint16_t colour = static_cast<std::uint16_t>(
        ((seed >> 3) & 0x1F) << 11 | ((seed >> 10) & 0x3F) << 5 | ((seed >> 19) & 0x1F));
    const Bytes block = {static_cast<std::uint8_t>(colour),
                         static_cast<std::uint8_t>(colour >> 8),
                         static_cast<std::uint8_t>(colour),
                         static_cast<std::uint8_t>(colour >> 8),
                         0,
                         0,
                         0,
                         0};
    std::vector<Bytes> levels;
    int levelCount = 0;
    for (int size = SkierTextures::Size; size >= 1; size /= 2, ++levelCount)
    {
        Bytes level;
        for (std::size_t i = 0; i < DdsLevelBytes("DXT1", size, size) / block.size(); ++i)
            level.insert(level.end(), block.begin(), block.end());
        levels.push_back(level);
    }
    return WriteDds("DXT1", SkierTextures::Size, SkierTextures::Size, levelCount, levels);
}

} // namespace

std::vector<std::string> SkierTextures::Files()
{
    std::vector<std::string> names;
    auto add = [&](const std::string& name) { names.push_back(Folder + name); };
    auto colourAndAlpha = [&](const std::string& stem)
    {
        add(stem + "_color.jpg");
        add(stem + "_alpha.png");
    };
    for (int i = 0; i < AvatarStyles::DressCount; ++i)
    {
        add("dress_colorblend" + std::to_string(i) + ".jpg");
        colourAndAlpha("dress_detail" + std::to_string(i));
    }
    colourAndAlpha(std::string("dress_detail_") + AvatarStyles::DressName);
    add(std::string("shirt_") + AvatarStyles::ShirtName + "_color.jpg");
    add("shirt_alpha.png");
    for (int i = 0; i < AvatarStyles::SkiCount; ++i)
        colourAndAlpha("equip" + std::to_string(i));
    colourAndAlpha(std::string("equip_") + AvatarStyles::SkiName);
    colourAndAlpha("shoes");
    colourAndAlpha("gloves");
    add(std::string("helmet_") + AvatarStyles::HelmetName + ".dds");
    add("equipcolors.jpg");
    // What the scene's parts carry before the avatar is dressed.
    for (const char* part : {"face", "gloves", "helmet", "glassframe", "glass", "shoes", "equip"})
        add(std::string(part) + ".dds");
    return names;
}

std::vector<std::uint8_t> SkierTextures::Pixels(const std::string& name, bool withAlpha)
{
    const Bytes colour = Pattern(Folder + name, 3);
    if (!withAlpha)
        return colour;
    std::string alphaName = name;
    const std::size_t at = alphaName.rfind("_color.jpg");
    if (at != std::string::npos)
        alphaName = alphaName.substr(0, at) + "_alpha.png";
    if (alphaName.rfind("shirt_", 0) == 0)
        alphaName = "shirt_alpha.png";
    const Bytes alpha = Pattern(Folder + alphaName, 1);
    Bytes rgba(alpha.size() * 4);
    for (std::size_t i = 0; i < alpha.size(); ++i)
    {
        for (int c = 0; c < 3; ++c)
            rgba[4 * i + c] = colour[3 * i + c];
        rgba[4 * i + 3] = alpha[i];
    }
    return rgba;
}

bool SkierTextures::Write(const std::string& folder, std::string& error)
{
    std::error_code code;
    std::filesystem::create_directories(folder + "/" + Folder, code);
    if (code)
    {
        error = "cannot create " + folder + "/" + Folder + ": " + code.message();
        return false;
    }
    for (const std::string& name : Files())
    {
        const std::string path = folder + "/" + name;
        bool written = false;
        if (EndsWith(name, ".jpg"))
            written = JpegFile::Write(path, Size, Size, Pattern(name, 3), error);
        else if (EndsWith(name, ".png"))
            written = SavePicture(path, WritePng(Size, Size, 1, Pattern(name, 1)), error);
        else
            written = SavePicture(path, SolidDds(name), error);
        if (!written)
            return false;
    }
    return true;
}

} // namespace DemoData
