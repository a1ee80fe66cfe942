#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/scene/animation/Animation.h"
#include "engine/scene/graph/Node.h"
#include "game/physics/avatar/AvatarSettings.h"

#include <vector>

namespace DemoData
{

// The avatar settings the game would offer, for running skiers without the
// game: one dress and one ski style, the loaded skier scene and its clips
// (handed out as private copies with the clips in their mixer), the clips'
// indices and the avatar's images, made in memory from the pixels of the
// game's pictures (SkierTextures) with their mip levels, so that a skier
// run without the game looks as in it. Install() makes it the settings
// skiers read;
// the destructor takes it out again.
class DemoAvatarSettings : public AvatarSettings
{
public:
    DemoAvatarSettings(Fm3::Node* skierScene, const std::vector<Fm3::Pointer<Fm3::Animation>>& skierClips);
    ~DemoAvatarSettings() override;

    void Install();

    int GetDressCount() const override { return 1; }
    const Fm3::String& GetDressName() const override { return empty; }
    int GetSkiCount() const override { return 1; }
    const Fm3::String& GetSkiName() const override { return empty; }
    const Fm3::String& GetShirtName() const override { return empty; }
    // The edition's helmet, whose picture the data set writes.
    const Fm3::String& GetHelmetName() const override { return helmet; }
    int GetViewDistance() const override { return 1; }
    int GetScenery() const override { return 1; }
    int GetPolyShadowLevel() const override { return polyShadowLevel; }
    int GetParticles() const override { return particles; }
    const SkierAnimations& GetSkierAnimations() const override { return animations; }
    void SetSkierAnimations(const SkierAnimations& value) override { animations = value; }
    Fm3::Pointer<Fm3::Node> CopySkierScene() const override;
    Fm3::Image* GetDressBlendImage(int style) const override;
    Fm3::Image* GetDressDetailImage(int style) const override;
    Fm3::Image* GetEquipImage(int style) const override;
    int GetEquipImageCount() const override { return 1; }
    Fm3::Image* GetShirtImage() const override { return shirt; }
    Fm3::Image* GetGlovesImage() const override { return gloves; }
    Fm3::Image* GetShoesImage() const override { return shoes; }
    Fm3::Image* GetEquipPaletteImage() const override { return palette; }

    // A generated image of that size and format (RGB8 or RGBA8) with all its
    // mip levels, each pixel of level l from fill(l, x, y, channel).
    static Fm3::Pointer<Fm3::Image> MakeImage(int format, int width, int height,
                                              int (*fill)(int level, int x, int y, int channel));

    int particles = 2;
    int polyShadowLevel = 1;

private:
    static AvatarSettings* Current();

    Fm3::Pointer<Fm3::Node> scene;
    std::vector<Fm3::Pointer<Fm3::Animation>> clips;
    Fm3::String empty;
    SkierAnimations animations;
    Fm3::Pointer<Fm3::Image> dressBlend;
    Fm3::Pointer<Fm3::Image> dressDetail;
    Fm3::Pointer<Fm3::Image> equip;
    Fm3::Pointer<Fm3::Image> shirt;
    Fm3::Pointer<Fm3::Image> gloves;
    Fm3::Pointer<Fm3::Image> shoes;
    Fm3::Pointer<Fm3::Image> palette;
    Fm3::String helmet;
};

} // namespace DemoData
