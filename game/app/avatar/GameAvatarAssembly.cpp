// The menu avatars and ski displays, assembled from copies of the skier
// scene.
#include "game/app/Game.h"

#include "engine/foundation/log/Log.h"
#include "engine/runtime/system/System.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/texture/FileImageDefinition.h"
#include "engine/scene/texture/Texture.h"

#include <string>
#include <vector>

namespace
{

using namespace Fm3;

Object* Find(Node* root, const std::string& name)
{
    return root ? root->FindObjectNamed(String(name.c_str())) : nullptr;
}

Node* FindNode(Node* root, const std::string& name)
{
    Object* found = Find(root, name);
    return found && found->IsKindOf(Node::ClassType()) ? static_cast<Node*>(found) : nullptr;
}

Spatial* FindSpatial(Node* root, const std::string& name)
{
    Object* found = Find(root, name);
    return found && found->IsKindOf(Spatial::ClassType()) ? static_cast<Spatial*>(found) : nullptr;
}

// Takes the object out of its parent node; it stays alive in the pointer.
Pointer<Spatial> Detach(Spatial* object)
{
    Pointer<Spatial> held(object);
    if (object && object->GetParent() && object->GetParent()->IsKindOf(Node::ClassType()))
        static_cast<Node*>(object->GetParent())->DetachChild(object);
    return held;
}

Pointer<Spatial> Copy(Spatial* object)
{
    Pointer<Object> copy = object ? object->Copy() : Pointer<Object>();
    return copy && copy->IsKindOf(Spatial::ClassType()) ? Pointer<Spatial>(static_cast<Spatial*>(copy.Get()))
                                                        : Pointer<Spatial>();
}

// The folder of a file name: up to and including its last '\' or '/'.
std::string FolderOf(const String& file)
{
    const std::string text = file.GetText() ? file.GetText() : "";
    const std::size_t end = text.find_last_of("\\/");
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// The folder of the image of the effect's first texture; empty when that
// image is not a file's.
std::string FolderOfFirst(const Effect& effect)
{
    Texture* first = effect.GetTextureCount() > 0 ? effect.GetTexture(0) : nullptr;
    Pointer<SceneObject> image = first ? first->GetImage() : Pointer<SceneObject>();
    if (!image || !image->IsKindOf(FileImageDefinition::ClassType()))
        return std::string();
    return FolderOf(static_cast<FileImageDefinition*>(image.Get())->GetImageFile());
}

// A texture on the file (and its alpha file, when named), named after the
// file.
Pointer<Texture> FileTexture(const std::string& image, const std::string& alpha, int applyMode)
{
    Pointer<Texture> texture(
        new Texture(new FileImageDefinition(String(image.c_str()), String(alpha.c_str()))));
    texture->SetApplyMode(applyMode);
    texture->SetName(String(image.c_str()));
    return texture;
}

void ReplaceTextures(Effect& effect, const std::vector<Pointer<Texture>>& textures)
{
    while (effect.GetTextureCount() > 0)
        effect.RemoveTexture(effect.GetTextureCount() - 1);
    for (const Pointer<Texture>& texture : textures)
        effect.AppendTexture(texture);
}

void ReplaceFirstTexture(Effect& effect, const Pointer<Texture>& texture)
{
    std::vector<Pointer<Texture>> textures;
    for (int i = 0; i < effect.GetTextureCount(); ++i)
        textures.emplace_back(effect.GetTexture(i));
    if (textures.empty())
        return;
    textures[0] = texture;
    ReplaceTextures(effect, textures);
}

// The equipment textures of the equipment name on the shape's first
// texture, in the folder of its image.
void TextureEquipment(Spatial* shape, const std::string& equipment)
{
    Effect* effect = shape ? shape->GetActiveEffect() : nullptr;
    if (!effect || effect->GetTextureCount() == 0)
        return;
    const std::string folder = FolderOfFirst(*effect);
    ReplaceFirstTexture(*effect,
                        FileTexture(folder + equipment + "_color.jpg", folder + equipment + "_alpha.png", 1));
}

Renderer* CurrentRenderer()
{
    System* system = System::Current();
    return system ? system->GetRenderer() : nullptr;
}

void SelectEffects(Spatial& root)
{
    System* system = System::Current();
    if (Renderer* renderer = CurrentRenderer())
        root.SelectEffect(renderer, system->GetSoundRenderer());
}

} // namespace

Pointer<Node> Game::CreateSki(int skiStyle)
{
    if (!mpSkierScene)
    {
        Log::Error("Game::CreateSki: no skier node");
        return Pointer<Node>();
    }
    const int styles = GetSkiStyleCount();
    if (skiStyle >= styles)
        skiStyle = styles - 1;
    if (skiStyle < 0)
        skiStyle = 0;

    Pointer<Node> display(new Node(1, 1));
    Pointer<Spatial> ski = Copy(FindSpatial(FindNode(mpSkierScene, "skier_menu"), "menu_ski"));
    if (ski)
        display->AttachChild(ski);
    if (Pointer<Spatial> cameras = mpSkierScene->FindChild(String("cameras")))
    {
        if (Pointer<Spatial> copy = Copy(cameras))
            display->AttachChild(copy);
    }

    std::string equipment = "equip0";
    if (skiStyle < mSkiCount)
        equipment = "equip" + std::to_string(skiStyle);
    else if (mSkiName.GetLength() > 0)
        equipment = std::string("equip_") + mSkiName.GetText();
    if (ski && ski->IsKindOf(Node::ClassType()))
    {
        Node* skiNode = static_cast<Node*>(ski.Get());
        for (int i = 0; i < skiNode->GetQuantity(); ++i)
        {
            if (Pointer<Spatial> shape = skiNode->GetChild(i))
            {
                TextureEquipment(shape, equipment);
                break;
            }
        }
    }
    return display;
}

Pointer<Node> Game::CreateAvatarNode(int type, int suitStyle, int skiStyle, bool dressTextures)
{
    if (!mpSkierScene)
    {
        Log::Error("Game::CreateAvatarNode() no avatar node present");
        return Pointer<Node>();
    }
    Log::Debug("copying skier node");
    Pointer<Node> scene;
    if (Pointer<Object> copy = mpSkierScene->Copy(); copy && copy->IsKindOf(Node::ClassType()))
        scene = static_cast<Node*>(copy.Get());
    if (!scene)
        return Pointer<Node>();
    Pointer<Node> root(new Node(1, 1));
    if (suitStyle < 0 || suitStyle >= GetSuitStyleCount())
        suitStyle = 0;
    if (skiStyle < 0 || skiStyle >= GetSkiStyleCount())
        skiStyle = 0;

    Pointer<Spatial> bone = scene->FindChild(String("bkn_c"));
    if (bone)
        scene->DetachChild(bone);
    const std::string prefix = type == 1 ? "female" : (type == 0 ? "male" : "ski");
    root->SetName(String(prefix.c_str()));
    if (type == 0 || type == 1)
    {
        if (bone)
            root->AttachChild(bone);
        Pointer<Spatial> body = Detach(FindSpatial(scene, type == 1 ? "skier_female" : "skier_male"));
        if (body)
        {
            body->SetName(String(prefix.c_str()));
            root->AttachChild(body);
            Pointer<Spatial> both = scene->FindChild(String("skier_both"));
            if (both && body->IsKindOf(Node::ClassType()))
            {
                scene->DetachChild(both);
                static_cast<Node*>(body.Get())->AttachChild(both);
            }
        }
    }
    if (type == 2)
    {
        if (Pointer<Spatial> ski = Detach(FindSpatial(scene, "menu_ski")))
            root->AttachChild(ski);
    }
    else if (Pointer<Spatial> menu = scene->FindChild(String("skier_menu")))
    {
        scene->DetachChild(menu);
        root->AttachChild(menu);
    }
    if (Pointer<Spatial> cameras = scene->FindChild(String("cameras")))
    {
        scene->DetachChild(cameras);
        root->AttachChild(cameras);
    }

    // The dress in texture layers: colour blend (when the renderer has the
    // units for it), detail and shirt.
    Spatial* dress = dressTextures ? FindSpatial(root, prefix + "_dressShape") : nullptr;
    Effect* dressEffect = dress ? dress->GetActiveEffect() : nullptr;
    if (dressEffect && dressEffect->GetTextureCount() > 2)
    {
        const bool regular = suitStyle < mDressCount;
        const std::string number = std::to_string(regular ? suitStyle : 0);
        const std::string folder = FolderOfFirst(*dressEffect);
        const std::string suffix = regular ? number : std::string("_") + mDressName.GetText();
        std::vector<Pointer<Texture>> layers;
        Renderer* renderer = CurrentRenderer();
        if (!renderer || renderer->GetMaxTextureUnits() >= 3)
            layers.push_back(FileTexture(folder + "dress_colorblend" + number + ".jpg", "", 3));
        layers.push_back(FileTexture(folder + "dress_detail" + suffix + "_color.jpg",
                                     folder + "dress_detail" + suffix + "_alpha.png", 1));
        layers.push_back(FileTexture(folder + "shirt_" + (mShirtName.GetText() ? mShirtName.GetText() : "") +
                                         "_color.jpg",
                                     folder + "shirt_alpha.png", 1));
        ReplaceTextures(*dressEffect, layers);
    }

    if (Spatial* helmet = FindSpatial(root, prefix + "_helmetShape"))
    {
        Effect* effect = helmet->GetActiveEffect();
        if (effect && effect->GetTextureCount() > 0)
        {
            const std::string file = FolderOfFirst(*effect) + "helmet_" +
                                     (mHelmetName.GetText() ? mHelmetName.GetText() : "") + ".dds";
            Pointer<Texture> texture(new Texture(new FileImageDefinition(String(file.c_str()), String())));
            texture->SetName(String(file.c_str()));
            ReplaceFirstTexture(*effect, texture);
        }
    }

    Node* rightHand = bone && bone->IsKindOf(Node::ClassType()) ? FindNode(static_cast<Node*>(bone.Get()), "ctrl_stk_r")
                                                                 : nullptr;
    Node* leftHand = bone && bone->IsKindOf(Node::ClassType()) ? FindNode(static_cast<Node*>(bone.Get()), "ctrl_stk_l")
                                                                : nullptr;
    std::string equipment;
    if (skiStyle < mSkiCount || mSkiName.GetLength() == 0)
        equipment = "equip" + std::to_string(skiStyle < mSkiCount ? skiStyle : 0);
    else
        equipment = std::string("equip_") + mSkiName.GetText();

    Pointer<Spatial> skiShape(FindSpatial(root, "menu_skiShape"));
    if (skiShape && (type == 0 || type == 1))
        Detach(skiShape);
    TextureEquipment(skiShape, equipment);
    Pointer<Spatial> poleShape = Detach(FindSpatial(root, "menu_poleShape"));
    TextureEquipment(poleShape, equipment);
    if (type == 0 || type == 1)
    {
        // Skis and pole in the avatar's hands.
        if (skiShape && rightHand)
        {
            rightHand->AttachChild(skiShape);
            skiShape->local.SetTranslate(rightHand->local.GetTranslate());
        }
        if (poleShape && leftHand)
        {
            leftHand->AttachChild(poleShape);
            poleShape->local.SetTranslate(leftHand->local.GetTranslate());
        }
    }

    // The children into the lowest slots, in their order.
    for (int i = 0; i < root->GetQuantity(); ++i)
    {
        Pointer<Spatial> child = root->GetChild(i);
        if (!child)
            continue;
        root->DetachChild(child);
        root->AttachChild(child);
    }
    Log::Debug("...copied");
    SelectEffects(*root);
    return root;
}
