#pragma once

#include "engine/foundation/core/String.h"
#include "engine/foundation/math/ColorRGBA.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/texture/Image.h"

// What the skier reads of the game application: the edition's avatar (from
// the "avatar" element of the edition in "AppConfig.xml"), the machine's
// graphics settings and the indices of the skier's animation groups in the
// skeleton's mixer.
//
// The game's application object implements it. Physics sits below the game,
// so the game registers an accessor from a static initialiser; with the game
// not linked in there is none.
class AvatarSettings
{
public:
    // The first animation of each group: filled when the skier's animations
    // are loaded into the mixer, handed to the skier controller by the rig.
    struct SkierAnimations
    {
        int poseGridFirst = 0;
        int jumpGridFirst = 0;
        int finishFirst = 0;
        int startFirst = 0;
        int missFlagAnimation = 0;
        int lookBackAnimation = 0;
    };

    AvatarSettings() = default;
    virtual ~AvatarSettings();

    AvatarSettings(const AvatarSettings&) = delete;
    AvatarSettings& operator=(const AvatarSettings&) = delete;

    // The edition's avatar: the regular dress and ski styles, one extra
    // dress and one extra ski style when named (empty: none), and the names
    // of the shirt and helmet textures.
    virtual int GetDressCount() const = 0;
    virtual const Fm3::String& GetDressName() const = 0;
    virtual int GetSkiCount() const = 0;
    virtual const Fm3::String& GetSkiName() const = 0;
    virtual const Fm3::String& GetShirtName() const = 0;
    virtual const Fm3::String& GetHelmetName() const = 0;

    // The ski count plus one when an extra ski is named.
    int GetSkiStyleCount() const;

    // The machine's graphics settings. Particles 1, 2 or 3 choose how much
    // snow the skier throws up; other values switch the puffs off.
    virtual int GetViewDistance() const = 0;
    virtual int GetScenery() const = 0;
    virtual int GetPolyShadowLevel() const = 0;
    virtual int GetParticles() const = 0;

    virtual const SkierAnimations& GetSkierAnimations() const = 0;
    // A private deep copy of the loaded skier scene (its skeleton "bkn_c"
    // with the skis and poles, the models and the sound nodes); null while
    // none is loaded.
    virtual Fm3::Pointer<Fm3::Node> CopySkierScene() const { return Fm3::Pointer<Fm3::Node>(); }
    virtual void SetSkierAnimations(const SkierAnimations& animations) = 0;

    // The avatar's images once loaded, else null: per dress style the mask
    // of the detail colour and the detail texture, per ski style the
    // equipment texture, and the shirt, gloves and shoes textures.
    virtual Fm3::Image* GetDressBlendImage(int /*style*/) const { return nullptr; }
    virtual Fm3::Image* GetDressDetailImage(int /*style*/) const { return nullptr; }
    virtual Fm3::Image* GetEquipImage(int /*style*/) const { return nullptr; }
    // How many equipment images there are (loaded or not).
    virtual int GetEquipImageCount() const { return 0; }
    virtual Fm3::Image* GetShirtImage() const { return nullptr; }
    virtual Fm3::Image* GetGlovesImage() const { return nullptr; }
    virtual Fm3::Image* GetShoesImage() const { return nullptr; }
    // The palette of the equipment colours, once loaded.
    virtual Fm3::Image* GetEquipPaletteImage() const { return nullptr; }
    // The palette's colour of the three ski values (EquipPalette::Lookup).
    Fm3::ColorRGBA GetEquipColor(int ag, int gr, int gl) const;

    using Accessor = AvatarSettings* (*)();

    static void RegisterAccessor(Accessor accessor) { accessorFunction = accessor; }
    // The running game's settings, or null when no accessor is registered
    // (or the game has none yet).
    static AvatarSettings* Get() { return accessorFunction ? accessorFunction() : nullptr; }

private:
    static inline Accessor accessorFunction = nullptr;
};
