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
// (handed out as private copies with the clips in their mixer) and the
// clips' indices. Install() makes it the settings
// skiers read; the destructor takes it out again.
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
    const Fm3::String& GetHelmetName() const override { return empty; }
    int GetViewDistance() const override { return 1; }
    int GetScenery() const override { return 1; }
    int GetPolyShadowLevel() const override { return 0; }
    int GetParticles() const override { return particles; }
    const SkierAnimations& GetSkierAnimations() const override { return animations; }
    void SetSkierAnimations(const SkierAnimations& value) override { animations = value; }
    Fm3::Pointer<Fm3::Node> CopySkierScene() const override;

    int particles = 2;

private:
    static AvatarSettings* Current();

    Fm3::Pointer<Fm3::Node> scene;
    std::vector<Fm3::Pointer<Fm3::Animation>> clips;
    Fm3::String empty;
    SkierAnimations animations;
};

} // namespace DemoData
