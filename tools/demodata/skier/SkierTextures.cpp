#include "tools/demodata/skier/SkierTextures.h"

#include "tools/demodata/media/JpegFile.h"
#include "tools/demodata/media/PictureFiles.h"
#include "tools/demodata/skier/AvatarStyles.h"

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

// Stripes of the file's colour over a lighter ground.
Bytes Pattern(const std::string& name, int channels)
{
    const std::uint32_t seed = Seed(name);
    const int size = SkierTextures::Size;
    Bytes pixels(static_cast<std::size_t>(size) * size * channels);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const bool stripe = ((x + y) / 8) % 2 == 0;
            std::uint8_t* pixel = &pixels[(static_cast<std::size_t>(y) * size + x) * channels];
            for (int c = 0; c < channels; ++c)
            {
                const auto base = static_cast<std::uint8_t>(seed >> (8 * c));
                pixel[c] = stripe ? base : static_cast<std::uint8_t>(255 - (255 - base) / 2);
            }
        }
    return pixels;
}

// A DXT1 file of one colour with every level down to 1 x 1.
Bytes SolidDds(const std::string& name)
{
    const std::uint32_t seed = Seed(name);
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
