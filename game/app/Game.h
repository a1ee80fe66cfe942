#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/services/image/ImageLoader.h"
#include "engine/runtime/app/Application.h"
#include "engine/scene/animation/Mixer.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/texture/Image.h"
#include "game/physics/avatar/AvatarSettings.h"
#include "game/race/app/RaceHost.h"

namespace Fm3
{
class StateLoadingLegacy;
}

// The game's application object. This far it runs without GUI, texts or
// start-up settings window, and its only mode is the stand-in scene; the
// menus, modes and configuration files come with the game's own subsystem.
//
// It holds the shared skier scene, its animations and the avatar images,
// loaded once through a loading state, and offers them to the skiers as
// their avatar settings, and its load steps to the race modes as their host
// (both installed while the game object lives).
class Game : public Fm3::Application, public AvatarSettings, public RaceHost
{
public:
    Game();
    ~Game() override;

    // Avatar loading, step one: queues the skier scene, every avatar image
    // and the skier's animations on the state. Nothing once the scene is set.
    void LoadAvatarTextures(Fm3::StateLoadingLegacy& state) override;
    // Step two, once the state's loaders are done: takes the loaded scene,
    // gives its skeleton's mixer the animations and prepares it. Nothing
    // once the scene is set.
    void LoadSkierScene(Fm3::StateLoadingLegacy& state) override;
    // The 57 animations in the fixed order the skier controller indexes:
    // queued on the state, or added to the mixer, noting where each group
    // begins.
    void LoadSkierAnimations(bool queueOnly, Fm3::Mixer* mixer, Fm3::StateLoadingLegacy& state);
    void LoadSkierAnimation(const Fm3::String& name, Fm3::StateLoadingLegacy& state, bool queueOnly,
                            Fm3::Mixer* mixer);

    // The ski display of the style (clamped to the styles there are): copies
    // of the menu ski and the cameras, the ski textured for the style. Null
    // without a scene.
    Fm3::Pointer<Fm3::Node> CreateSki(int skiStyle);
    // The menu avatar: type 0 male, 1 female, 2 skis only, holding skis and
    // pole in its hands; with dressTextures the dress gets the texture
    // layers of the style. Null without a scene.
    Fm3::Pointer<Fm3::Node> CreateAvatarNode(int type, int suitStyle, int skiStyle, bool dressTextures);
    // Dresses a menu avatar or ski display: baked textures, or (with
    // textureLayers) the layers' colours; fullBright lights it evenly. True
    // when the texture manager has every texture loaded.
    bool ApplyAvatarAppearance(Fm3::Node* avatar, int suitStyle, int skiStyle, float suitHue, float detailHue,
                               const int equipment[3], bool fullBright, bool textureLayers);
    // Dress styles: the regular ones and the extra one when named.
    int GetDressStyleCount() const { return mDressCount + (mDressName.GetLength() > 0 ? 1 : 0); }

    // The avatar settings.
    int GetDressCount() const override { return mDressCount; }
    const Fm3::String& GetDressName() const override { return mDressName; }
    int GetSkiCount() const override { return mSkiCount; }
    const Fm3::String& GetSkiName() const override { return mSkiName; }
    const Fm3::String& GetShirtName() const override { return mShirtName; }
    const Fm3::String& GetHelmetName() const override { return mHelmetName; }
    int GetViewDistance() const override { return mViewDistance; }
    int GetScenery() const override { return mScenery; }
    int GetPolyShadowLevel() const override { return mPolyShadowLevel; }
    int GetParticles() const override { return mParticles; }
    const SkierAnimations& GetSkierAnimations() const override { return mSkierAnimations; }
    void SetSkierAnimations(const SkierAnimations& animations) override { mSkierAnimations = animations; }
    // A deep copy of the loaded skier scene; null without one.
    Fm3::Pointer<Fm3::Node> CopySkierScene() const override;
    // The loaded image of the style's loader; null for a style past the
    // loaders, a null loader or one not finished.
    Fm3::Image* GetDressBlendImage(int style) const override;
    Fm3::Image* GetDressDetailImage(int style) const override;
    Fm3::Image* GetEquipImage(int style) const override;
    int GetEquipImageCount() const override { return mEquipLoaders.GetQuantity(); }
    Fm3::Image* GetShirtImage() const override;
    Fm3::Image* GetGlovesImage() const override;
    Fm3::Image* GetShoesImage() const override;
    // The palette "textures/skier/equipcolors.jpg": its loader is made on
    // the first call; null until it has loaded.
    Fm3::Image* GetEquipPaletteImage() const override;

    // The edition's avatar.
    int mDressCount = 0;
    Fm3::String mDressName;
    int mSkiCount = 0;
    Fm3::String mSkiName;
    Fm3::String mShirtName;
    Fm3::String mHelmetName;
    // The graphics settings the skiers read.
    int mViewDistance = 1;
    int mScenery = 1;
    int mPolyShadowLevel = 1;
    int mParticles = 2;

    Fm3::Pointer<Fm3::Node> mpSkierScene;
    Fm3::Array<Fm3::Pointer<Fm3::ImageLoader>> mDressBlendLoaders{1, 1};
    Fm3::Array<Fm3::Pointer<Fm3::ImageLoader>> mDressDetailLoaders{1, 1};
    Fm3::Pointer<Fm3::ImageLoader> mpShirtLoader;
    Fm3::Array<Fm3::Pointer<Fm3::ImageLoader>> mEquipLoaders{1, 1};
    Fm3::Pointer<Fm3::ImageLoader> mpShoesLoader;
    Fm3::Pointer<Fm3::ImageLoader> mpGlovesLoader;
    mutable Fm3::Pointer<Fm3::Image> mpEquipPalette;
    mutable Fm3::Pointer<Fm3::ImageLoader> mpEquipPaletteLoader;
    int mAnimFirstMenu = 0;
    int mAnimFirstH = 0;
    int mAnimFirstJ = 0;
    int mAnimFirstFinish = 0;
    int mAnimFirstStart = 0;
    int mAnimMissFlag = 0;
    int mAnimLookBack = 0;
    SkierAnimations mSkierAnimations;

    // The base's start, then the options of the system configuration with
    // their defaults (the renderer, the display mode, the texture quality).
    bool PreStartup(Fm3::CommandLine& commandLine) override;
    // Hands the display mode of the system configuration to the system.
    bool Startup(Fm3::CommandLine& commandLine) override;
    // Starts the stand-in scene (a slope of 100,352 lit triangles).
    bool PostStartup(Fm3::CommandLine& commandLine) override;
    // None yet: the run goes straight on.
    Fm3::Launcher* CreateLauncher(Fm3::CommandLine& commandLine) override;
    // None yet: the frame runs without GUI.
    Fm3::GuiSystemInterface* CreateGuiSystem(Fm3::FileIO* fileIO) override;
    // None yet: key names fall back to their ids.
    Fm3::TextTableInterface* LoadTexts(Fm3::FileIO* fileIO) override;
};
