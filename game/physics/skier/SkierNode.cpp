/*
 * Splits a skier scene into named parts, colours them and passes transform, render-state and draw
 * work on to them. The parts are found again by mesh name, so the renaming in BuildModelNodes has
 * to come before ApplyAppearance and CreatePolyShadow. ApplyAppearance works on mpVisibleModel and
 * on the skeleton that carries skis and poles, and leaves its materials in members. SetAlpha and
 * SetBrightness then write straight into those shared materials, which is how one call reaches
 * many meshes. CreatePolyShadow adds a shadow material that SetAlpha fades along with the rest.
 */
#include "game/physics/skier/SkierNode.h"

#include "engine/effects/shadow/ShadowMesh.h"
#include "engine/foundation/log/Log.h"
#include "engine/runtime/system/System.h"
#include "engine/scene/bounds/BoundingVolume.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/effect/ShaderEffect.h"
#include "engine/scene/geometry/Geometry.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/state/AlphaState.h"
#include "engine/scene/state/ZBufferState.h"
#include "engine/scene/texture/FileImageDefinition.h"
#include "engine/scene/texture/Texture.h"
#include "engine/scene/texture/TextureManager.h"
#include "game/physics/appearance/EquipPalette.h"
#include "game/physics/appearance/HueToColor.h"
#include "game/physics/appearance/SkierTintImage.h"
#include "game/physics/avatar/AvatarSettings.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace Fm3
{

namespace
{

// Makes a separate state on each call, so a later change of alpha or brightness in one material
// does not leak into another. Emissive keeps its default.
Pointer<MaterialState> NewMaterial(const ColorRGBA& ambient, const ColorRGBA& diffuse, const ColorRGBA& specular)
{
    Pointer<MaterialState> material(new MaterialState);
    material->ambient = ambient;
    material->diffuse = diffuse;
    material->specular = specular;
    material->shininess = 70.0f;
    return material;
}

// A part's material: ambient and diffuse the colour, a grey specular.
Pointer<MaterialState> PartMaterial(const ColorRGBA& colour)
{
    return NewMaterial(colour, colour, ColorRGBA(0.4f, 0.4f, 0.4f, 1.0f));
}

// The direct child of that name when it is a node, detached from the scene.
Pointer<Node> TakeChild(Node* scene, const char* name)
{
    Pointer<Spatial> child = scene->FindChild(String(name));
    if (!child || !child->IsKindOf(Node::ClassType()))
        return Pointer<Node>();
    // The local pointer holds a reference, so the child outlives its removal from the scene.
    scene->DetachChild(child);
    return Pointer<Node>(static_cast<Node*>(child.Get()));
}

// The node of that name below the root, detached from its parent.
Pointer<Node> TakeFrom(Node* root, const char* name)
{
    if (!root)
        return Pointer<Node>();
    Object* found = root->FindObjectNamed(String(name));
    if (!found || !found->IsKindOf(Node::ClassType()))
        return Pointer<Node>();
    // Take the reference before detaching: the parent may hold the last one, and the node would be
    // deleted with it.
    Pointer<Node> node(static_cast<Node*>(found));
    if (Spatial* parent = node->GetParent(); parent && parent->IsKindOf(Node::ClassType()))
        static_cast<Node*>(parent)->DetachChild(node);
    return node;
}

// Child slots can be empty, so this names the first slot that holds something, not simply slot 0.
// A null node ends the loop at once.
void NameFirstChild(Node* node, const char* name)
{
    for (int i = 0; node && i < node->GetQuantity(); ++i)
    {
        if (Pointer<Spatial> child = node->GetChild(i))
        {
            child->SetName(String(name));
            return;
        }
    }
}

// Gives null both for a missing name and for an object that is no geometry, so callers need a
// single test. The pointer is not owning.
Geometry* FindGeometry(Node* root, const char* name)
{
    if (!root)
        return nullptr;
    Object* found = root->FindObjectNamed(String(name));
    return found && found->IsKindOf(Geometry::ClassType()) ? static_cast<Geometry*>(found) : nullptr;
}

// A texture on the baked image of the tint: modulated, linear, mipmapped.
Pointer<Texture> BakedTexture(SkierTintImage* tint)
{
    Pointer<Texture> texture(new Texture(tint));
    texture->SetApplyMode(2);
    texture->SetMagnificationFilter(1);
    texture->SetMinificationFilter(5);
    return texture;
}

// Leaves the given texture at index 0, whatever the effect held before. Removing from the end
// keeps the remaining indices valid.
void SetOnlyTexture(Effect& effect, Texture* texture)
{
    while (effect.GetTextureCount() > 0)
        effect.RemoveTexture(effect.GetTextureCount() - 1);
    effect.AppendTexture(texture);
}

// Keeps the first textures and drops the rest from the end; an effect with no more than that many
// is left alone.
void RemoveTextures(Effect& effect, int keep)
{
    while (effect.GetTextureCount() > keep)
        effect.RemoveTexture(effect.GetTextureCount() - 1);
}

// The folder of a file name: up to and including its last '\' or '/'.
String FolderOf(const String& file)
{
    const char* text = file.GetText();
    // Stays 0 without a separator, which gives an empty folder. For "a\b/c.dds" it becomes 2 at
    // the first separator and 4 at the second, so the folder is "a\b/".
    int end = 0;
    for (int i = 0; i < file.GetLength(); ++i)
    {
        if (text[i] == '\\' || text[i] == '/')
            end = i + 1;
    }
    std::string folder(text ? text : "", static_cast<std::size_t>(end));
    return String(folder.c_str());
}

// The object's rotation below the top of its tree, from the local
// transforms alone.
Matrix3f RestRotation(const Spatial* object)
{
    // Each ancestor multiplies from the left: for a chain top, middle, object the result is top *
    // middle * object. World transforms are not read, so this works before the first update of the
    // tree.
    Matrix3f rotation = object->local.GetRotate();
    for (const Spatial* above = object->GetParent(); above; above = above->GetParent())
        rotation = above->local.GetRotate() * rotation;
    return rotation;
}

// Null while there is no system or no renderer, so callers must test it.
TextureManager* CurrentTextureManager()
{
    System* system = System::Current();
    Renderer* renderer = system ? system->GetRenderer() : nullptr;
    return renderer ? renderer->GetTextureManager() : nullptr;
}

} // namespace

// The brightness starts at -1, outside the default limits 0 and 1, until SetBrightness stores a
// computed value.
SkierNode::SkierNode()
    : mGlassAlpha(0.0f), mBrightness(-1.0f), mBrightnessMin(0.0f), mBrightnessMax(1.0f),
      mShadowColor(0.0f, 0.0f, 0.0f, 0.0f), mSuitStyle(0), mSkiStyle(0), mSuitHue(0.0f), mDetailHue(0.0f),
      mEquipAg(0), mEquipGr(0), mEquipGl(0), mShadowHolders(1, 1)
{
}

SkierNode::~SkierNode() = default;

void SkierNode::BuildModelNodes(bool female)
{
    const AvatarSettings* settings = AvatarSettings::Get();
    // This local pointer owns the copied scene during the call. The parts taken out of it live on
    // through the members.
    Pointer<Node> scene = settings ? settings->CopySkierScene() : Pointer<Node>();
    BuildModelNodes(scene.Get(), female);
}

// Parts are detached first, then renamed, then equipped. Each missing part is passed over, so a
// caller may find null members afterwards. A null scene leaves the members as they were.
void SkierNode::BuildModelNodes(Node* scene, bool female)
{
    if (!scene)
        return;
    Pointer<Spatial> skeleton = scene->FindChild(String("bkn_c"));
    if (skeleton && skeleton->IsKindOf(Bone::ClassType()))
    {
        mpSkeleton = static_cast<Bone*>(skeleton.Get());
        scene->DetachChild(skeleton);
    }
    mpShadowModel = TakeChild(scene, "skier_shadow");
    if (mpShadowModel)
        mpShadowModel->SetName(String("shadowmodel"));
    mpGhostModel = TakeChild(scene, "skier_ghost");
    if (mpGhostModel)
        mpGhostModel->SetName(String("ghostmodel"));
    mpModel = TakeChild(scene, female ? "skier_female" : "skier_male");
    if (mpModel)
        mpModel->SetName(String("model"));

    // The shoes come from the same node for both genders. They are attached to the model before
    // the renaming below, so that the gender prefix is also removed from names under them.
    Pointer<Spatial> both = scene->FindChild(String("skier_both"));
    Node* bothNode = both && both->IsKindOf(Node::ClassType()) ? static_cast<Node*>(both.Get()) : nullptr;
    if (Pointer<Node> shoes = TakeFrom(bothNode, "shoes"); shoes && mpModel)
        mpModel->AttachChild(shoes);
    Pointer<Node> sounds = TakeFrom(bothNode, "sounds");
    Pointer<Node> skiSounds = TakeFrom(bothNode, "sounds_ski");
    // Made even when neither sound node was found, so mpSounds is not null once a scene has been
    // taken apart.
    mpSounds = new Node(1, 1);
    mpSounds->SetName(String("sounds"));
    if (sounds)
        mpSounds->AttachChild(sounds);
    if (skiSounds)
        mpSounds->AttachChild(skiSounds);

    // Brings the names in the three models to the same form, so one mesh name finds the part in
    // whichever is used: "male_dressShape_shadow" loses "_shadow", then "male_", and ends as
    // "dressShape". The female model must have "female_" removed as a whole, since taking out
    // "male_" would turn "female_dressShape" into "fedressShape". Shadow and ghost lose "male_"
    // for both genders.
    RenameSubtree(mpShadowModel, String("_shadow"), String());
    RenameSubtree(mpGhostModel, String("_ghost"), String());
    RenameSubtree(mpModel, String(female ? "female_" : "male_"), String());
    RenameSubtree(mpShadowModel, String("male_"), String());
    RenameSubtree(mpGhostModel, String("male_"), String());

    Pointer<Spatial> game = scene->FindChild(String("skier_game"));
    Node* gameNode = game && game->IsKindOf(Node::ClassType()) ? static_cast<Node*>(game.Get()) : nullptr;
    // Slots 0 and 1 hold the skis, 2 and 3 the poles, from 2 * piece and 2 * piece + 1. The bone
    // list further down uses the same order. A missing source leaves both of its slots null.
    Pointer<Node> equipment[4];
    const struct
    {
        const char* source;
        const char* names[2];
        const char* shapes[2];
    } pieces[2] = {{"game_ski", {"ski1", "ski2"}, {"game_skiShape", "game_ski1Shape"}},
                   {"game_pole", {"pole1", "pole2"}, {"game_poleShape", "game_pole1Shape"}}};
    for (int piece = 0; piece < 2; ++piece)
    {
        Pointer<Node> first = TakeFrom(gameNode, pieces[piece].source);
        if (!first)
            continue;
        first->SetName(String(pieces[piece].names[0]));
        // The two shapes of a pair need different names, because later searches run through the
        // whole skeleton by name and would otherwise stop at the same one for both sides.
        NameFirstChild(first, pieces[piece].shapes[0]);
        Pointer<Object> copy = first->Copy();
        Pointer<Node> second;
        // If the copy is no node, the second slot stays empty and the attaching loop skips it.
        if (copy && copy->IsKindOf(Node::ClassType()))
        {
            second = static_cast<Node*>(copy.Get());
            second->SetName(String(pieces[piece].names[1]));
            NameFirstChild(second, pieces[piece].shapes[1]);
        }
        equipment[2 * piece] = first;
        equipment[2 * piece + 1] = second;
    }

    // Skis under the feet, poles in the hands: they follow the animated
    // skeleton.
    if (mpSkeleton)
    {
        // Matches the equipment slots one by one: "ski1" goes to "frs_l", "ski2" to "frs_r",
        // "pole1" to "ctrl_stk_l" and "pole2" to "ctrl_stk_r".
        const char* bones[4] = {"frs_l", "frs_r", "ctrl_stk_l", "ctrl_stk_r"};
        for (int i = 0; i < 4; ++i)
        {
            Object* bone = mpSkeleton->FindObjectNamed(String(bones[i]));
            if (bone && bone->IsKindOf(Node::ClassType()) && equipment[i])
                static_cast<Node*>(bone)->AttachChild(equipment[i]);
        }
        // The poles' rest rotations in the pelvis's frame, from the local
        // transforms of the rest pose.
        Object* pelvis = mpSkeleton->FindObjectNamed(String("bkn_c"));
        mpPelvis = pelvis && pelvis->IsKindOf(Spatial::ClassType()) ? static_cast<Spatial*>(pelvis) : nullptr;
        const char* hands[2] = {"hnd_l", "hnd_r"};
        for (int side = 0; side < 2; ++side)
        {
            Object* hand = mpSkeleton->FindObjectNamed(String(hands[side]));
            mpHands[side] = hand && hand->IsKindOf(Spatial::ClassType()) ? static_cast<Spatial*>(hand) : nullptr;
            mpPoles[side] = equipment[2 + side] ? equipment[2 + side].Get() : nullptr;
            // With P the pelvis's rest rotation and Q the pole's, this stores P^T * Q; the
            // transpose of a rotation is its inverse. HoldPolesInHands multiplies by the pelvis's
            // current rotation, which gives Q again in the rest pose. The poles must already hang
            // on their bones, since RestRotation climbs through the parents. A pole without pelvis
            // or hand is set to null, so a non-null mpPoles entry means that its hand was found
            // too.
            if (mpPelvis && mpHands[side] && mpPoles[side])
                mPoleInPelvis[side] = RestRotation(mpPelvis).Transpose() * RestRotation(mpPoles[side]);
            else
                mpPoles[side] = nullptr;
        }
    }
}

// Works from the top down and goes on below objects whose own name does not match. The count is of
// names, not of replacements: a name that contains the text twice counts once.
int SkierNode::RenameSubtree(Object* object, const String& find, const String& replace)
{
    if (!object)
        return 0;
    int count = 0;
    String name = object->GetName();
    if (name.ReplaceAll(find, replace) > 0)
    {
        object->SetName(name);
        count = 1;
    }
    if (object->IsKindOf(Node::ClassType()))
    {
        Node* node = static_cast<Node*>(object);
        for (int i = 0; i < node->GetQuantity(); ++i)
        {
            if (Pointer<Spatial> child = node->GetChild(i))
                count += RenameSubtree(child, find, replace);
        }
    }
    return count;
}

// Builds new body and glass materials on each call, so earlier alpha and brightness are lost and
// SetAlpha and SetBrightness have to be called again afterwards. The player's colours go mostly
// into baked textures, while the materials on the meshes stay grey for the light to work on.
void SkierNode::ApplyAppearance()
{
    const AvatarSettings* settings = AvatarSettings::Get();
    // SetAlpha multiplies by this, so a skier at alpha 0.8 has glass at 0.4.
    mGlassAlpha = 0.5f;
    mpGlassMaterial = nullptr;
    // One state shared by suit, helmet, face, gloves, shoes, glass frame and textured equipment: a
    // single write to it dims or fades them together.
    mpBodyMaterial = NewMaterial(ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f), ColorRGBA(0.8f, 0.8f, 0.8f, 1.0f),
                                 ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f));

    // The suit: colour, detail colour through the dress mask, the dress
    // texture and the shirt over it.
    if (Geometry* dress = FindGeometry(mpVisibleModel, "dressShape"))
    {
        Effect* effect = dress->GetEffect(0);
        // When the first effect is a shader effect, the second one is used and made active below,
        // if there is one. With a single effect the index is 1 - 1 = 0 and the first is kept.
        if (effect && effect->IsKindOf(ShaderEffect::ClassType()))
            effect = dress->GetEffect(dress->GetEffectCount() > 1 ? 1 : dress->GetEffectCount() - 1);
        if (effect)
        {
            // The image combines the suit colour, the detail colour where the mask applies, and
            // the two pictures. Without settings the pictures and the mask are null and just the
            // colours are passed.
            Pointer<SkierTintImage> tint(new SkierTintImage);
            tint->mpMaterial = PartMaterial(HueToColor(mSuitHue, 1.0f));
            tint->mpMask = settings ? settings->GetDressBlendImage(mSuitStyle) : nullptr;
            tint->mDetailColor = HueToColor(mDetailHue, 1.0f);
            tint->mpTexture = settings ? settings->GetDressDetailImage(mSuitStyle) : nullptr;
            tint->mpOverlay = settings ? settings->GetShirtImage() : nullptr;
            Pointer<Texture> texture = BakedTexture(tint);
            texture->SetName(String("suit"));
            SetOnlyTexture(*effect, texture);
            dress->SetActiveEffect(effect);
        }
        dress->SetGlobalState(mpBodyMaterial);
    }

    // The helmet of the edition, from the folder of the helmet's texture.
    if (Geometry* helmet = FindGeometry(mpVisibleModel, "helmetShape"))
    {
        Effect* effect = helmet->GetActiveEffect();
        // The folder can be learned only from a first texture that was loaded from a file;
        // otherwise the helmet keeps what it has. If that file lies in "skier/" and the helmet
        // name is "x", the new file is "skier/helmet_x.dds". The replacement is a file image in
        // the same folder, so a later call can repeat the step.
        Texture* first = effect && effect->GetTextureCount() > 0 ? effect->GetTexture(0) : nullptr;
        Pointer<SceneObject> image = first ? first->GetImage() : Pointer<SceneObject>();
        if (image && image->IsKindOf(FileImageDefinition::ClassType()))
        {
            const String folder = FolderOf(static_cast<FileImageDefinition*>(image.Get())->GetImageFile());
            const String helmetName = settings ? settings->GetHelmetName() : String();
            const String file = folder + String("helmet_") + helmetName + String(".dds");
            Pointer<Texture> texture(new Texture(new FileImageDefinition(file, String())));
            texture->SetName(file);
            SetOnlyTexture(*effect, texture);
        }
    }

    // Gloves, shoes, glass frame and glass in the detail colour.
    const char* smallParts[4] = {"glovesShape", "shoesShape", "glassframeShape", "glassShape"};
    for (int i = 0; i < 4; ++i)
    {
        Geometry* part = FindGeometry(mpVisibleModel, smallParts[i]);
        if (!part)
            continue;
        // The glass, at index 3, is the one part whose colour is translucent. The other three
        // colours are opaque because they are baked into a texture.
        Pointer<MaterialState> material = PartMaterial(HueToColor(mDetailHue, i == 3 ? mGlassAlpha : 1.0f));
        Effect* effect = part->GetActiveEffect();
        if (i == 3)
        {
            // The glass has no baked image: it loses its textures and shows the material's own
            // colour.
            if (effect)
                RemoveTextures(*effect, 0);
            mpGlassMaterial = material;
            // A separate copy, because SetBrightness writes into the glass material. Scaling that
            // material by its own last result would add up: 0.5 applied twice would leave 0.25.
            mpGlassReference = NewMaterial(material->ambient, material->diffuse, material->specular);
            mpGlassReference->emissive = material->emissive;
            mpGlassReference->shininess = material->shininess;
            part->SetGlobalState(mpGlassMaterial);
            continue;
        }
        if (effect && effect->GetTextureCount() > 0)
        {
            // The detail colour goes into the baked texture, and the mesh itself gets the shared
            // body material, so light and fading still reach it.
            Pointer<SkierTintImage> tint(new SkierTintImage);
            tint->mpMaterial = material;
            if (settings)
                tint->mpTexture = i == 0 ? settings->GetGlovesImage()
                                         : (i == 1 ? settings->GetShoesImage() : settings->GetEquipImage(mSkiStyle));
            Pointer<Texture> texture = BakedTexture(tint);
            texture->SetName(String(smallParts[i]));
            SetOnlyTexture(*effect, texture);
        }
        part->SetGlobalState(mpBodyMaterial);
    }

    // Skis and poles, below the skeleton's feet and hands, in the equipment
    // colour.
    const char* equipment[4] = {"game_skiShape", "game_ski1Shape", "game_poleShape", "game_pole1Shape"};
    const ColorRGBA equipColour =
        settings ? settings->GetEquipColor(mEquipAg, mEquipGr, mEquipGl)
                 : EquipPalette::Lookup(nullptr, mEquipAg, mEquipGr, mEquipGl);
    for (const char* name : equipment)
    {
        // Searched below the skeleton, not the visible model, because BuildModelNodes hung skis
        // and poles on the bones.
        Geometry* part = FindGeometry(mpSkeleton, name);
        if (!part)
            continue;
        Effect* effect = part->GetActiveEffect();
        // With three equipment images, styles 0 to 2 have one and style 3 has none. Being true
        // also proves that settings is not null, which the baking step below relies on.
        const bool styleHasImage = settings && mSkiStyle >= 0 && mSkiStyle < settings->GetEquipImageCount();
        if (effect && !styleHasImage)
        {
            // The extra ski style has no equipment image: the part shows
            // the equipment colour untextured.
            RemoveTextures(*effect, 0);
            part->SetGlobalState(PartMaterial(equipColour));
            continue;
        }
        if (effect)
        {
            Pointer<SkierTintImage> tint(new SkierTintImage);
            tint->mpMaterial = PartMaterial(equipColour);
            tint->mpTexture = settings->GetEquipImage(mSkiStyle);
            SetOnlyTexture(*effect, BakedTexture(tint));
        }
        part->SetGlobalState(mpBodyMaterial);
    }

    // Helmet and face keep their first texture, modulated by the material.
    for (const char* name : {"helmetShape", "faceShape"})
    {
        Geometry* part = FindGeometry(mpVisibleModel, name);
        if (!part)
            continue;
        Effect* effect = part->GetActiveEffect();
        if (effect && effect->GetTextureCount() > 0)
        {
            // Runs after the helmet's texture was exchanged, so texture 0 is the new one here. Its
            // apply mode is set at this point; SetOnlyTexture does not do it.
            RemoveTextures(*effect, 1);
            if (Texture* first = effect->GetTexture(0))
                first->SetApplyMode(2);
        }
        part->SetGlobalState(mpBodyMaterial);
    }

    // Last, when the textures of all parts are in place. Without a renderer this step is left out.
    if (TextureManager* manager = CurrentTextureManager())
        manager->LoadTexture();
}

// Body, glass and shadow fade together but keep their own share: with alpha 0.5, a glass alpha of
// 0.5 and a shadow alpha of 0.4, they get 0.5, 0.25 and 0.2. Materials not built yet are skipped,
// so a call made before ApplyAppearance or CreatePolyShadow has no effect on what those create.
void SkierNode::SetAlpha(float alpha)
{
    if (mpBodyMaterial)
    {
        mpBodyMaterial->ambient.a = alpha;
        mpBodyMaterial->diffuse.a = alpha;
        mpBodyMaterial->specular.a = alpha;
    }
    if (mpGlassMaterial)
    {
        const float glass = alpha * mGlassAlpha;
        mpGlassMaterial->ambient.a = glass;
        mpGlassMaterial->diffuse.a = glass;
        mpGlassMaterial->specular.a = glass;
    }
    if (mpShadowMaterial)
    {
        const float shadow = alpha * mShadowColor.a;
        mpShadowMaterial->ambient.a = shadow;
        mpShadowMaterial->diffuse.a = shadow;
        mpShadowMaterial->specular.a = shadow;
    }
    GlobalState* state = GetGlobalState(GlobalState::Alpha);
    AlphaState* blending = state ? static_cast<AlphaState*>(state) : nullptr;
    // The blending state is made on the first call and stays on this node, where later calls find
    // it again.
    if (!blending)
    {
        blending = new AlphaState;
        blending->sourceBlend = 4;
        blending->destinationBlend = 5;
        SetGlobalState(blending);
    }
    blending->blendEnabled = true;
    // A skier at exactly 0.01 is still drawn. A later call with a higher alpha brings a culled
    // skier back.
    forceCull = alpha < 0.01f;
}

// Turns one factor into three strengths. With limits 0 and 1 and factor 0.25, diffuse is 0.25,
// ambient 2 * 0.25 / 3 = 0.167 and specular 0.25^1.5 = 0.125, so highlights fade faster than the
// rest. Alpha is not touched, so this and SetAlpha can be called in either order.
void SkierNode::SetBrightness(float factor)
{
    // A linear blend of the limits: with 0.2 and 1.0, a factor of 0.5 gives 0.2 + 0.8 * 0.5 = 0.6.
    const float x = mBrightnessMin + (mBrightnessMax - mBrightnessMin) * factor;
    // Outside the world's shadow map the factor is slightly negative: no
    // light, not a root of a negative number.
    const float s = x > 0.0f ? std::pow(x, 1.5f) : 0.0f;
    const float a = 2.0f * x / 3.0f;
    if (mpBodyMaterial)
    {
        // The body material is overwritten with plain grey, since its colours are in the textures.
        // The glass carries its colour in the material and is scaled from the reference instead.
        mpBodyMaterial->ambient.r = mpBodyMaterial->ambient.g = mpBodyMaterial->ambient.b = a;
        mpBodyMaterial->diffuse.r = mpBodyMaterial->diffuse.g = mpBodyMaterial->diffuse.b = x;
        mpBodyMaterial->specular.r = mpBodyMaterial->specular.g = mpBodyMaterial->specular.b = s;
    }
    if (mpGlassMaterial && mpGlassReference)
    {
        const MaterialState& r = *mpGlassReference;
        MaterialState& g = *mpGlassMaterial;
        g.ambient.r = a * r.ambient.r;
        g.ambient.g = a * r.ambient.g;
        g.ambient.b = a * r.ambient.b;
        g.diffuse.r = x * r.diffuse.r;
        g.diffuse.g = x * r.diffuse.g;
        g.diffuse.b = x * r.diffuse.b;
        g.specular.r = s * r.specular.r;
        g.specular.g = s * r.specular.g;
        g.specular.b = s * r.specular.b;
    }
    // Keeps the value between the limits, not the factor that was passed in.
    mBrightness = x;
}

// The parts have no parent to update them, so it is done here after the node's own transform.
void SkierNode::ComputeWorldTransform(double time)
{
    Spatial::ComputeWorldTransform(time);
    // The skeleton comes first and its poles are corrected right after it, before the other parts
    // are updated. The shadow caster is moved here too, although Draw does not go through this
    // pointer.
    Spatial* held[4] = {mpSkeleton.Get(), mpVisibleModel.Get(), mpShadowCaster.Get(), mpShadowMeshes.Get()};
    for (Spatial* part : held)
    {
        if (part)
            part->UpdateTransformsAndBounds(time, false);
        if (part == mpSkeleton.Get())
            HoldPolesInHands(time);
    }
}

void SkierNode::HoldPolesInHands(double time)
{
    // The pelvis is found only together with a skeleton, so this also covers a skier without one.
    if (!mpPelvis)
        return;
    for (int side = 0; side < 2; ++side)
    {
        Spatial* pole = mpPoles[side].Get();
        // A pole that came off in a crash lies where its body is.
        if (!pole || !pole->GetParent())
            continue;
        // The hand needs no test of its own: BuildModelNodes keeps a pole only if its hand exists.
        // The skeleton must have been updated in this pass, or the pole would follow last frame's
        // hand.
        pole->world.SetTranslate(mpHands[side]->world.GetTranslate());
        pole->world.SetRotate(mpPelvis->world.GetRotate() * mPoleInPelvis[side]);
        // Marks the world transform as given, so that the update carries it down to the pole's
        // mesh instead of working it out again from the local transform. The flag is cleared
        // afterwards, or the pole would stay fixed in later skeleton updates.
        pole->worldIsCurrent = true;
        pole->UpdateTransformsAndBounds(time, true);
        pole->worldIsCurrent = false;
    }
}

void SkierNode::ComputeWorldBound()
{
    // A bound that was set from outside is left alone.
    if (worldBoundIsCurrent)
        return;
    const BoundingVolume* model = mpVisibleModel ? mpVisibleModel->GetWorldBound() : nullptr;
    const BoundingVolume* shadow = mpShadowMeshes ? mpShadowMeshes->GetWorldBound() : nullptr;
    if (model)
    {
        // Copying first lets the bound shrink again; growing the old one would keep everything it
        // had covered before. With neither model nor shadow the old bound stays.
        worldBound->CopyFrom(model);
        if (shadow)
            worldBound->GrowToContain(shadow);
    }
    else if (shadow)
    {
        worldBound->CopyFrom(shadow);
    }
}

// Hands the stacks on, so that this node's states, such as the blending from SetAlpha, and its
// lights reach parts that are not its children.
void SkierNode::GatherRenderStates(GlobalStateStack* stacks, LightStack* lightStack)
{
    Spatial* held[3] = {mpSkeleton.Get(), mpVisibleModel.Get(), mpShadowMeshes.Get()};
    for (Spatial* part : held)
    {
        if (part)
            part->UpdateRenderStateStacks(stacks, lightStack);
    }
}

void SkierNode::Draw(Renderer* renderer, bool flag)
{
    // Shadows first: they write no depth, so skeleton and model drawn afterwards cover them where
    // they overlap.
    Spatial* held[3] = {mpShadowMeshes.Get(), mpSkeleton.Get(), mpVisibleModel.Get()};
    for (Spatial* part : held)
    {
        if (part)
            part->CullAndDraw(renderer, flag);
    }
}

void CreatePolyShadow(SkierNode& node, Pointer<Light> light, GroundQuery* ground)
{
    // The old shadow is dropped before the test for a caster, so a call without one also removes
    // the shadow.
    node.mpShadowMeshes = nullptr;
    node.mShadowHolders.RemoveAll();
    if (!node.mpShadowCaster)
        return;
    Log::Info("Skier: creating polyshadow");
    node.mpShadowMeshes = new Node(1, 1);
    node.mpShadowMeshes->SetName(String("shadowmeshes"));

    Pointer<ZBufferState> depth(new ZBufferState);
    depth->enabled = true;
    // Depth is tested but not written: the ground's relief can still hide the shadow, while the
    // flat shadow meshes do not block one another or what is drawn later.
    depth->writable = false;
    const float shadowAlpha = node.mShadowColor.a;
    // Starts at the full shadow alpha, so a fade already set with SetAlpha must be applied again
    // after a rebuild. The node keeps this pointer for that purpose.
    node.mpShadowMaterial = NewMaterial(node.mShadowColor, ColorRGBA(0.0f, 0.0f, 0.0f, shadowAlpha),
                                        ColorRGBA(0.0f, 0.0f, 0.0f, shadowAlpha));

    // Each inner list becomes one shadow mesh, so the body's five meshes share one while skis and
    // poles get their own. The names are the ones left by RenameSubtree.
    const std::vector<std::vector<const char*>> groups = {
        {"dressShape", "faceShape", "glovesShape", "helmetShape", "shoesShape"},
        {"game_skiShape"},
        {"game_ski1Shape"},
        {"game_poleShape"},
        {"game_pole1Shape"}};
    for (std::size_t g = 0; g < groups.size(); ++g)
    {
        Array<Geometry*> meshes(1, 1);
        for (const char* name : groups[g])
        {
            Object* found = node.mpShadowCaster->FindObjectNamed(String(name));
            // Skis and poles hang from the skeleton, so names not found as a mesh in the caster
            // are looked up there. A name missing in both is logged and skipped, and a group left
            // without meshes gives no shadow.
            if ((!found || !found->IsKindOf(TriMesh::ClassType())) && node.mpSkeleton)
                found = node.mpSkeleton->FindObjectNamed(String(name));
            if (!found || !found->IsKindOf(TriMesh::ClassType()))
            {
                Log::Error("CreatePolyShadow: mesh \"%s\" not found", name);
                continue;
            }
            meshes.Append(static_cast<Geometry*>(found));
        }
        if (meshes.GetQuantity() == 0)
            continue;
        Pointer<Spatial> holder(new Node(1, 1));
        Pointer<ShadowMesh> shadow = ShadowMesh::Create(meshes, light, ground, -1, holder);
        if (!shadow)
            continue;
        char name[32];
        std::snprintf(name, sizeof name, "shadowMesh_%d", static_cast<int>(g));
        shadow->SetName(String(name));
        node.mpShadowMeshes->AttachChild(shadow);
        // Stored only together with its shadow, so holders and children of "shadowmeshes" keep the
        // same order. The number in the name is the group's: if group 1 is missing, "shadowMesh_2"
        // is the second child and its holder is at index 1.
        node.mShadowHolders.Append(holder);
    }
    // Set once on the parent, so that the same depth and material states hold for the shadow
    // meshes below it.
    node.mpShadowMeshes->SetGlobalState(depth);
    node.mpShadowMeshes->SetGlobalState(node.mpShadowMaterial);
}

} // namespace Fm3
