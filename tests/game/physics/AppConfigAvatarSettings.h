#pragma once

// Test double of the game's avatar settings: the edition's avatar comes from
// the "avatar" element of an "AppConfig.xml" document, as the game reads it;
// the graphics settings and animation indices are plain values the test sets.

#include "game/physics/avatar/AvatarSettings.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class TiXmlDocument;

class AppConfigAvatarSettings : public AvatarSettings
{
public:
    // Reads editions/edition[edition]/avatar below the document's root:
    // "dressCount" and "skiCount" are mandatory integers, "dressName",
    // "skiName", "shirtName" and "helmetName" optional texts. False, with the
    // reader's error line, when the element is missing or incomplete.
    bool Read(TiXmlDocument& document, const Fm3::String& edition);

    int GetDressCount() const override { return dressCount; }
    const Fm3::String& GetDressName() const override { return dressName; }
    int GetSkiCount() const override { return skiCount; }
    const Fm3::String& GetSkiName() const override { return skiName; }
    const Fm3::String& GetShirtName() const override { return shirtName; }
    const Fm3::String& GetHelmetName() const override { return helmetName; }

    int GetViewDistance() const override { return viewDistance; }
    int GetScenery() const override { return scenery; }
    int GetPolyShadowLevel() const override { return polyShadowLevel; }
    int GetParticles() const override { return particles; }

    const SkierAnimations& GetSkierAnimations() const override { return animations; }
    void SetSkierAnimations(const SkierAnimations& value) override { animations = value; }

    int dressCount = 0;
    Fm3::String dressName;
    int skiCount = 0;
    Fm3::String skiName;
    Fm3::String shirtName;
    Fm3::String helmetName;
    int viewDistance = 0;
    int scenery = 0;
    int polyShadowLevel = 0;
    int particles = 0;
    SkierAnimations animations;
};

// An "AppConfig.xml" document (root "appconfig") whose edition `edition`
// has an avatar element with exactly the given attributes, in order.
std::unique_ptr<TiXmlDocument> MakeAppConfig(const char* edition,
                                             const std::vector<std::pair<std::string, std::string>>& avatar);
