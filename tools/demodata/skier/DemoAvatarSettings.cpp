/*
 * Serves avatar settings to skiers from one object that holds a skier scene, its clips and its
 * pictures. The constructor builds the pictures once with their mip levels, and the image getters
 * hand out the same ones on each call, while the scene is copied anew per request. Nothing is
 * served through the game's accessor until Install() has run, which stores the object in a
 * file-wide pointer that the static Current() returns.
 */
#include "tools/demodata/skier/DemoAvatarSettings.h"

#include "engine/foundation/core/SystemCalls.h"
#include "tools/demodata/skier/AvatarStyles.h"
#include "tools/demodata/skier/SkierSceneBuilder.h"
#include "tools/demodata/skier/SkierTextures.h"

#include <algorithm>
#include <string>
#include <vector>

#include <cstdint>

namespace DemoData
{

namespace
{

// Not owned: the object's owner decides its lifetime, and the destructor clears this pointer.
DemoAvatarSettings* installed = nullptr;

// The game's picture of that name (SkierTextures), with all its mip
// levels, each a box filter of the one above.
Fm3::Pointer<Fm3::Image> Picture(const std::string& name, bool withAlpha)
{
    const int size = SkierTextures::Size;
    const int bytes = withAlpha ? 4 : 3;
    const int format = withAlpha ? Fm3::Image::RGBA8 : Fm3::Image::RGB8;
    Fm3::Pointer<Fm3::Image> image(new Fm3::Image(format, size, size, Fm3::Image::CountLevels(size, size), nullptr));
    std::vector<std::uint8_t> level = SkierTextures::Pixels(name, withAlpha);
    int side = size;
    for (int l = 0; l < image->GetLevelCount(); ++l)
    {
        // The block comes from the engine's allocator and is not freed here once SetLevelData has
        // it.
        auto* data = static_cast<std::uint8_t*>(
            Fm3::SystemCalls::Allocate(static_cast<std::size_t>(image->GetLevelLength(l))));
        std::copy(level.begin(), level.end(), data);
        image->SetLevelData(l, data);
        // Halving stops at 1, so the step after a 1 x 1 level still has a valid size.
        const int half = side > 1 ? side / 2 : 1;
        std::vector<std::uint8_t> next(static_cast<std::size_t>(half * half * bytes));
        for (int y = 0; y < half; ++y)
            for (int x = 0; x < half; ++x)
                for (int c = 0; c < bytes; ++c)
                {
                    int sum = 0;
                    for (int k = 0; k < 4; ++k)
                    {
                        // Bits 0 and 1 of k pick the pixel of a 2 x 2 block: target (1, 0)
                        // averages (2, 0), (3, 0), (2, 1) and (3, 1). The clamp keeps a side of 1
                        // from reading past its only pixel.
                        const int sx = std::min(2 * x + (k & 1), side - 1);
                        const int sy = std::min(2 * y + (k >> 1), side - 1);
                        sum += level[static_cast<std::size_t>((sy * side + sx) * bytes + c)];
                    }
                    next[static_cast<std::size_t>((y * half + x) * bytes + c)] = static_cast<std::uint8_t>(sum / 4);
                }
        level = next;
        side = half;
    }
    return image;
}

} // namespace

// The animation indices count clips in the order SkierSceneBuilder makes them, so skierClips must
// keep it: 3 x 3 x 2 x 2 = 36 grid poses put the first jump at 36, and nine jumps put the first
// finish clip at 45.
DemoAvatarSettings::DemoAvatarSettings(Fm3::Node* skierScene,
                                       const std::vector<Fm3::Pointer<Fm3::Animation>>& skierClips)
    : scene(skierScene), clips(skierClips), animations(SkierSceneBuilder::Animations()),
      dressBlend(Picture("dress_colorblend0.jpg", false)), dressDetail(Picture("dress_detail0_color.jpg", true)),
      equip(Picture("equip0_color.jpg", true)), shirt(Picture("shirt_demo_color.jpg", true)),
      gloves(Picture("gloves_color.jpg", true)), shoes(Picture("shoes_color.jpg", true)),
      palette(Picture("equipcolors.jpg", false)), helmet(AvatarStyles::HelmetName)
{
}

Fm3::Pointer<Fm3::Image> DemoAvatarSettings::MakeImage(int format, int width, int height,
                                                       int (*fill)(int level, int x, int y, int channel))
{
    Fm3::Pointer<Fm3::Image> image(
        new Fm3::Image(format, width, height, Fm3::Image::CountLevels(width, height), nullptr));
    const int bytes = Fm3::Image::GetBitsPerPixel(format) / 8;
    for (int level = 0; level < image->GetLevelCount(); ++level)
    {
        const int w = image->GetWidth(level);
        const int h = image->GetHeight(level);
        auto* data = static_cast<std::uint8_t*>(
            Fm3::SystemCalls::Allocate(static_cast<std::size_t>(image->GetLevelLength(level))));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < bytes; ++c)
                    data[(y * w + x) * bytes + c] = static_cast<std::uint8_t>(fill(level, x, y, c));
        // Pixels lie row by row without padding, and fill's result is cut to eight bits, so 256
        // would become 0.
        image->SetLevelData(level, data);
    }
    return image;
}

Fm3::Image* DemoAvatarSettings::GetDressBlendImage(int style) const
{
    // Style 0 is the only one, matching the count of 1; other numbers give null.
    return style == 0 ? dressBlend.Get() : nullptr;
}

Fm3::Image* DemoAvatarSettings::GetDressDetailImage(int style) const
{
    return style == 0 ? dressDetail.Get() : nullptr;
}

Fm3::Image* DemoAvatarSettings::GetEquipImage(int style) const
{
    return style == 0 ? equip.Get() : nullptr;
}

DemoAvatarSettings::~DemoAvatarSettings()
{
    // If another object was installed later, destroying this one leaves that one in place.
    if (installed == this)
    {
        installed = nullptr;
        RegisterAccessor(nullptr);
    }
}

AvatarSettings* DemoAvatarSettings::Current()
{
    return installed;
}

void DemoAvatarSettings::Install()
{
    installed = this;
    RegisterAccessor(&DemoAvatarSettings::Current);
}

Fm3::Pointer<Fm3::Node> DemoAvatarSettings::CopySkierScene() const
{
    if (!scene)
        return Fm3::Pointer<Fm3::Node>();
    Fm3::Pointer<Fm3::Object> copy = scene->Copy();
    if (!copy || !copy->IsKindOf(Fm3::Node::ClassType()))
        return Fm3::Pointer<Fm3::Node>();
    Fm3::Pointer<Fm3::Node> node(static_cast<Fm3::Node*>(copy.Get()));
    // Clips go into the copy's mixer, so the stored scene stays as it was loaded.
    SkierSceneBuilder::AddClips(*node, clips);
    return node;
}

} // namespace DemoData
