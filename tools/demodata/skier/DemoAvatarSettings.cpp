#include "tools/demodata/skier/DemoAvatarSettings.h"

#include "engine/foundation/core/SystemCalls.h"
#include "tools/demodata/skier/AvatarStyles.h"
#include "tools/demodata/skier/SkierSceneBuilder.h"

#include <cstdint>

namespace DemoData
{

namespace
{

DemoAvatarSettings* installed = nullptr;

// Stripes, checks and a soft frame: enough variety for the bake to show.
int Stripes(int, int x, int, int channel)
{
    return channel == 3 ? (x % 2 ? 255 : 96) : (x * 31 + channel * 70) % 256;
}

int Checks(int level, int x, int y, int channel)
{
    return ((x + y + level) % 2) ? 220 - channel * 20 : 40 + channel * 30;
}

int Frame(int, int x, int y, int channel)
{
    const bool edge = x == 0 || y == 0;
    return channel == 3 ? (edge ? 200 : 0) : (edge ? 250 : 10);
}

int Mask(int, int x, int, int)
{
    return x < 4 ? 255 : 0;
}

// The palette: red rising along x, green along y, blue a constant.
int Palette(int, int x, int y, int channel)
{
    return channel == 0 ? x * 60 : (channel == 1 ? y * 100 : 128);
}

} // namespace

DemoAvatarSettings::DemoAvatarSettings(Fm3::Node* skierScene,
                                       const std::vector<Fm3::Pointer<Fm3::Animation>>& skierClips)
    : scene(skierScene), clips(skierClips), animations(SkierSceneBuilder::Animations()),
      dressBlend(MakeImage(Fm3::Image::RGB8, 8, 8, &Mask)), dressDetail(MakeImage(Fm3::Image::RGBA8, 8, 8, &Stripes)),
      equip(MakeImage(Fm3::Image::RGB8, 8, 8, &Checks)), shirt(MakeImage(Fm3::Image::RGBA8, 8, 8, &Frame)),
      gloves(MakeImage(Fm3::Image::RGBA8, 8, 8, &Stripes)), shoes(MakeImage(Fm3::Image::RGB8, 8, 8, &Checks)),
      palette(MakeImage(Fm3::Image::RGB8, 5, 3, &Palette)), helmet(AvatarStyles::HelmetName)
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
        image->SetLevelData(level, data);
    }
    return image;
}

Fm3::Image* DemoAvatarSettings::GetDressBlendImage(int style) const
{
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
    SkierSceneBuilder::AddClips(*node, clips);
    return node;
}

} // namespace DemoData
