// The menu avatar's and ski display's appearance.
#include "game/app/Game.h"

#include "engine/runtime/system/System.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/effect/ShaderEffect.h"
#include "engine/scene/geometry/Geometry.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/state/MaterialState.h"
#include "engine/scene/texture/Texture.h"
#include "engine/scene/texture/TextureManager.h"
#include "game/physics/appearance/HueToColor.h"
#include "game/physics/appearance/SkierTintImage.h"

#include <string>

namespace
{

using namespace Fm3;

Pointer<MaterialState> NewMaterial(const ColorRGBA& ambient, const ColorRGBA& diffuse, const ColorRGBA& specular)
{
    Pointer<MaterialState> material(new MaterialState);
    material->ambient = ambient;
    material->diffuse = diffuse;
    material->specular = specular;
    material->shininess = 70.0f;
    return material;
}

// Ambient and diffuse take the same colour, including its alpha; the grey highlight does not
// depend on the part.
Pointer<MaterialState> PartMaterial(const ColorRGBA& colour)
{
    return NewMaterial(colour, colour, ColorRGBA(0.4f, 0.4f, 0.4f, 1.0f));
}

Pointer<Texture> BakedTexture(SkierTintImage* tint, const std::string& name)
{
    Pointer<Texture> texture(new Texture(tint));
    texture->SetApplyMode(2);
    texture->SetMagnificationFilter(1);
    texture->SetMinificationFilter(5);
    // An empty name leaves the texture unnamed.
    if (!name.empty())
        texture->SetName(String(name.c_str()));
    return texture;
}

void SetOnlyTexture(Effect& effect, Texture* texture)
{
    // Removing from the end keeps the remaining indices valid. A null texture leaves the effect
    // with none.
    while (effect.GetTextureCount() > 0)
        effect.RemoveTexture(effect.GetTextureCount() - 1);
    if (texture)
        effect.AppendTexture(texture);
}

} // namespace

// Colours the avatar in one of two ways. Without textureLayers, a part's colour and pictures are
// combined in a SkierTintImage and the part gets the neutral body material, so the colour is not
// applied twice. With textureLayers, the colour goes into the part's material and the texture
// stays a plain picture. Parts that are not found are skipped. A false result can mean that
// textures are still loading: the materials have been set by then, unless the avatar was null.
bool Game::ApplyAvatarAppearance(Node* avatar, int suitStyle, int skiStyle, float suitHue, float detailHue,
                                 const int equipment[3], bool fullBright, bool textureLayers)
{
    if (!avatar)
        return false;
    const std::string prefix = avatar->GetName().GetText() ? avatar->GetName().GetText() : "";
    // Names beginning with '_' belong to the avatar's own parts.
    const auto find = [&](const std::string& name) -> Geometry* {
        // For an avatar named "skier", "_dressShape" is looked up as "skier_dressShape", while
        // "shoesShape" is looked up unchanged.
        const std::string full = !name.empty() && name[0] == '_' ? prefix + name : name;
        Object* found = avatar->FindObjectNamed(String(full.c_str()));
        return found && found->IsKindOf(Geometry::ClassType()) ? static_cast<Geometry*>(found) : nullptr;
    };
    // A style out of range falls back to style 0 instead of failing.
    if (suitStyle < 0 || suitStyle >= GetSuitStyleCount())
        suitStyle = 0;
    if (skiStyle < 0 || skiStyle >= GetSkiStyleCount())
        skiStyle = 0;
    // The extra ski style has no equipment image: its parts go untextured.
    Image* equipImage = skiStyle < mEquipLoaders.GetQuantity() ? GetEquipImage(skiStyle) : nullptr;
    const bool equipTextured = skiStyle < mEquipLoaders.GetQuantity();

    // The material for parts whose colour is already in their texture. The full bright one has
    // black diffuse and specular, so the direction of the light makes no difference to it.
    Pointer<MaterialState> body =
        fullBright ? NewMaterial(ColorRGBA(1, 1, 1, 1), ColorRGBA(0, 0, 0, 1), ColorRGBA(0, 0, 0, 1))
                   : NewMaterial(ColorRGBA(0.5f, 0.5f, 0.5f, 1), ColorRGBA(0.8f, 0.8f, 0.8f, 1),
                                 ColorRGBA(0.5f, 0.5f, 0.5f, 1));

    if (Geometry* dress = find("_dressShape"); dress && dress->GetEffectCount() > 0)
    {
        Effect* effect = dress->GetEffect(0);
        // A shader effect in first place is passed over for the second effect. If there is no
        // second one, the dress is left as it is.
        if (effect && effect->IsKindOf(ShaderEffect::ClassType()))
            effect = dress->GetEffectCount() > 1 ? dress->GetEffect(1) : nullptr;
        Pointer<MaterialState> hue = PartMaterial(HueToColor(suitHue, 1.0f));
        if (effect && !textureLayers)
        {
            Pointer<SkierTintImage> tint(new SkierTintImage);
            tint->mpMaterial = hue;
            tint->mpMask = GetDressBlendImage(suitStyle);
            tint->mDetailColor = HueToColor(detailHue, 1.0f);
            tint->mpTexture = GetDressDetailImage(suitStyle);
            tint->mpOverlay = GetShirtImage();
            SetOnlyTexture(*effect, BakedTexture(tint, "suit"));
            // The effect chosen above may be the second one, so it has to be made the active
            // effect for the baked suit to show.
            dress->SetActiveEffect(effect);
            dress->SetGlobalState(body);
        }
        else if (effect)
        {
            // The two hues travel separately here: the detail hue as the texture's blend colour,
            // the suit hue in the material.
            if (effect->GetTextureCount() > 0 && effect->GetTexture(0))
                effect->GetTexture(0)->SetBlendColor(HueToColor(detailHue, 1.0f));
            dress->SetGlobalState(hue);
        }
    }

    // The order matters, since the loop picks pictures by index: 0 takes the gloves, 1 the shoes,
    // and both glasses parts take the equipment image. Only the last part, the glass, is given 0.3
    // as its alpha.
    const char* smallParts[4] = {"_glovesShape", "shoesShape", "_glassframeShape", "_glassShape"};
    const float alphas[4] = {1.0f, 1.0f, 1.0f, 0.3f};
    for (int i = 0; i < 4; ++i)
    {
        Geometry* part = find(smallParts[i]);
        if (!part)
            continue;
        Pointer<MaterialState> material = PartMaterial(HueToColor(detailHue, alphas[i]));
        Effect* effect = part->GetActiveEffect();
        // A part without a texture has nothing to bake into, so it takes the coloured material in
        // either mode.
        if (!textureLayers && effect && effect->GetTextureCount() > 0)
        {
            Pointer<SkierTintImage> tint(new SkierTintImage);
            tint->mpMaterial = material;
            tint->mpTexture = i == 0 ? GetGlovesImage() : (i == 1 ? GetShoesImage() : equipImage);
            const std::string name = smallParts[i][0] == '_' ? prefix + smallParts[i] : smallParts[i];
            SetOnlyTexture(*effect, BakedTexture(tint, name));
            part->SetGlobalState(body);
        }
        else
        {
            // Coloured live, a textured part shows the picture it is baked
            // from over its colour, as the baked texture does: the scene's
            // own texture would show a colour of its own until the bake.
            Image* picture = i == 0 ? GetGlovesImage() : (i == 1 ? GetShoesImage() : equipImage);
            // The last condition keeps repeated calls from making a new texture when the picture
            // is already shown. Without a picture, as with the extra ski style for the glasses,
            // the existing texture stays.
            if (textureLayers && effect && effect->GetTextureCount() > 0 && picture &&
                !(effect->GetTexture(0) && effect->GetTexture(0)->GetImage() == picture))
            {
                Pointer<Texture> live(new Texture(picture));
                live->SetApplyMode(1);
                live->SetMagnificationFilter(1);
                live->SetMinificationFilter(5);
                const std::string name = smallParts[i][0] == '_' ? prefix + smallParts[i] : smallParts[i];
                live->SetName(String(name.c_str()));
                SetOnlyTexture(*effect, live);
            }
            part->SetGlobalState(material);
        }
    }

    const ColorRGBA equipColour = GetEquipColor(equipment[0], equipment[1], equipment[2]);
    for (const char* name : {"menu_skiShape", "menu_poleShape", "game_skiShape", "game_ski1Shape", "game_poleShape",
                             "game_pole1Shape"})
    {
        Array<Object*> found(1, 1);
        // Several objects can share one of these names, so all of them are collected instead of
        // just the first.
        avatar->CollectObjectsNamed(String(name), found);
        int j = 0;
        for (int k = 0; k < found.GetQuantity(); ++k)
        {
            if (!found[k] || !found[k]->IsKindOf(Geometry::ClassType()))
                continue;
            auto* part = static_cast<Geometry*>(found[k]);
            // The number keeps the baked names apart, as in "menu_skiShape0" and "menu_skiShape1".
            // It counts geometries only, and one without an effect still uses up its number.
            const int number = j++;
            Effect* effect = part->GetActiveEffect();
            if (!effect)
                continue;
            Pointer<MaterialState> material = PartMaterial(equipColour);
            if (!textureLayers && equipTextured)
            {
                Pointer<SkierTintImage> tint(new SkierTintImage);
                tint->mpMaterial = material;
                tint->mpTexture = equipImage;
                SetOnlyTexture(*effect, BakedTexture(tint, name + std::to_string(number)));
                part->SetGlobalState(body);
            }
            else
            {
                // Reached without textureLayers only for the extra ski style: the old textures are
                // removed so that the plain colour shows. With textureLayers the textures are
                // kept.
                if (!textureLayers)
                    SetOnlyTexture(*effect, nullptr);
                part->SetGlobalState(material);
            }
        }
    }

    for (const char* name : {"_helmetShape", "_face"})
    {
        Geometry* part = find(name);
        if (!part)
            continue;
        // Helmet and face take no hue in either mode; they keep their own textures under the
        // neutral material.
        part->SetGlobalState(body);
        Effect* effect = part->GetActiveEffect();
        if (effect && effect->GetTextureCount() > 0 && effect->GetTexture(0))
            effect->GetTexture(0)->SetApplyMode(2);
    }

    System* system = System::Current();
    Renderer* renderer = system ? system->GetRenderer() : nullptr;
    TextureManager* manager = renderer ? renderer->GetTextureManager() : nullptr;
    // Without a texture manager the loading cannot be checked, so the result is false although the
    // parts above have been changed.
    if (!manager)
        return false;
    manager->LoadTexture();
    // The question is put to the manager as a whole, so textures that do not belong to the avatar
    // can also hold the result at false.
    return manager->AreAllLoaded();
}
