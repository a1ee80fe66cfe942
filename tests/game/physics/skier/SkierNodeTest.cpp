/*
 * Builds skier nodes from a demo scene and checks the models, shadow meshes, materials and
 * textures that come out. BuildModelNodes first splits the scene into body, skeleton, shadow and
 * ghost models; Skier::CreateNode then reads the settings and the node's colour and style fields,
 * so these are set between the two calls. SetAlpha and SetBrightness later rescale the finished
 * materials. The last tests go through a whole Skier and compare recorded body states byte by
 * byte, to show that rebuilding or drawing the model does not disturb the physics.
 */
#include "engine/foundation/LineCapture.h"
#include "game/physics/skier/SkierTestSupport.h"

#include "engine/effects/shadow/ShadowMesh.h"
#include "engine/effects/shadow/ShadowMeshController.h"
#include "engine/foundation/math/Maths.h"
#include "engine/scene/camera/Camera.h"
#include "engine/scene/bounds/BoundingVolume.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/geometry/Geometry.h"
#include "engine/scene/state/AlphaState.h"
#include "engine/scene/texture/FileImageDefinition.h"
#include "engine/scene/texture/Texture.h"
#include "game/physics/appearance/SkierTintImage.h"
#include "game/physics/body/RigidBody.h"
#include "game/physics/skier/SkierNode.h"
#include "game/terrain/distribution/DistributionMap.h"
#include "engine/services/image/MemoryPicture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace
{

using namespace Fm3;

// The demo skier scene handed out by installed settings.
// The red of the demo palette's last pixel: the colour of ski values all 0.
float LastPaletteRed(const AvatarSettings& settings)
{
    // Without a palette the answer is -1, which lies outside the 0 to 1 range of a colour byte
    // divided by 255.
    const Image* palette = settings.GetEquipPaletteImage();
    if (!palette)
        return -1.0f;
    // Pixels are stored as three bytes with red first. For a palette of 4 by 2 pixels the last
    // index is 7 and its red is byte 21.
    const int last = palette->GetWidth(0) * palette->GetHeight(0) - 1;
    return static_cast<float>(palette->GetLevelData(0)[3 * last]) / 255.0f;
}

// The base class is there for its construction order: C++ builds bases before members, so
// FactoriesFirst is complete when the settings member makes its scene and clips. The optional edit
// goes to MakeScene, which lets a test change the scene before the settings take it.
struct Settings : private SkierTesting::FactoriesFirst
{
    explicit Settings(const std::function<void(Node&)>& edit = nullptr)
        : settings(SkierTesting::SkierWorld::MakeScene(edit), DemoData::SkierSceneBuilder::BuildClips())
    {
        settings.Install();
    }

    DemoData::DemoAvatarSettings settings;
};

// Takes a node through the full build. The shadow level and the shadow colour must be in place
// before CreateNode, which uses both; race may stay null, and then there is no race to supply a
// light or a terrain.
Pointer<SkierNode> BuildNode(bool female, int polyShadow, Settings& s, RaceModeInterface* race = nullptr)
{
    s.settings.polyShadowLevel = polyShadow;
    Pointer<SkierNode> node(new SkierNode);
    node->BuildModelNodes(female);
    // Four different channel values, so that a check on one channel cannot pass with the value of
    // another.
    node->mShadowColor = ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f);
    Skier::CreateNode(&s.settings, race, *node);
    return node;
}

// Searches depth first, the object itself before its children, and stops at the first hit. A null
// object counts as no match, which also covers empty child slots.
bool HasNameWith(Object* object, const char* part)
{
    if (!object)
        return false;
    // An unset name may give a null text, and std::string must not be built from null, so it is
    // read as an empty one.
    if (std::string(object->GetName().GetText() ? object->GetName().GetText() : "").find(part) != std::string::npos)
        return true;
    if (object->IsKindOf(Node::ClassType()))
    {
        auto* node = static_cast<Node*>(object);
        for (int i = 0; i < node->GetQuantity(); ++i)
        {
            if (HasNameWith(node->GetChild(i), part))
                return true;
        }
    }
    return false;
}

// Null means either that the name was not found or that the object found is itself a root.
// Whatever carries the name must be a Spatial, as the cast does not check it.
Spatial* ParentOf(Node* root, const char* name)
{
    Object* found = root->FindObjectNamed(String(name));
    return found ? static_cast<Spatial*>(found)->GetParent() : nullptr;
}

TEST(SkierNodeTest, AFemaleModelLosesItsPrefixesAndTheEquipmentHangsFromTheBones)
{
    Settings s;
    for (bool female : {true, false})
    {
        Pointer<SkierNode> node(new SkierNode);
        node->BuildModelNodes(female);
        ASSERT_TRUE(node->mpModel);
        ASSERT_TRUE(node->mpSkeleton);
        EXPECT_EQ(node->mpModel->GetName(), String("model"));
        EXPECT_EQ(node->mpSkeleton->GetName(), String("bkn_c"));
        // Both parts have been taken out of the scene they came from, so each is the root of its
        // own tree.
        EXPECT_EQ(node->mpSkeleton->GetParent(), nullptr);
        EXPECT_EQ(node->mpModel->GetParent(), nullptr);
        EXPECT_NE(node->mpModel->FindObjectNamed(String("dressShape")), nullptr) << female;
        // Searching for "male_" is enough for both genders, because "female_" contains it too.
        EXPECT_FALSE(HasNameWith(node->mpModel, "male_")) << female;
        // The shoes of both genders join the model.
        EXPECT_NE(node->mpModel->FindObjectNamed(String("shoesShape")), nullptr);
        ASSERT_TRUE(node->mpShadowModel);
        ASSERT_TRUE(node->mpGhostModel);
        EXPECT_EQ(node->mpShadowModel->GetName(), String("shadowmodel"));
        EXPECT_EQ(node->mpGhostModel->GetName(), String("ghostmodel"));
        EXPECT_NE(node->mpShadowModel->FindObjectNamed(String("faceShape")), nullptr);
        EXPECT_NE(node->mpGhostModel->FindObjectNamed(String("dressShape")), nullptr);
        ASSERT_TRUE(node->mpSounds);
        EXPECT_EQ(node->mpSounds->GetName(), String("sounds"));
        EXPECT_EQ(node->mpSounds->GetUsedChildCount(), 2);
        EXPECT_NE(node->mpSounds->FindChild(String("sounds_ski")), nullptr);

        Bone* skeleton = node->mpSkeleton;
        // Each row holds an equipment node, the bone it must hang from and the shape that must sit
        // directly below it.
        const char* hung[4][3] = {{"ski1", "frs_l", "game_skiShape"},
                                  {"ski2", "frs_r", "game_ski1Shape"},
                                  {"pole1", "ctrl_stk_l", "game_poleShape"},
                                  {"pole2", "ctrl_stk_r", "game_pole1Shape"}};
        for (const auto& h : hung)
        {
            Spatial* parent = ParentOf(skeleton, h[0]);
            ASSERT_NE(parent, nullptr) << h[0];
            EXPECT_EQ(parent->GetName(), String(h[1])) << h[0];
            EXPECT_EQ(ParentOf(skeleton, h[2])->GetName(), String(h[0])) << h[2];
        }
    }
    // The female model is the female one: the male's parts are gone with it.
    Pointer<SkierNode> female(new SkierNode);
    female->BuildModelNodes(true);
    // The rename serves as a count: seven objects in the female model have "Shape" in their name.
    // Parts left over from the male model would raise the number.
    EXPECT_EQ(SkierNode::RenameSubtree(female->mpModel, String("Shape"), String("Part")), 7);
}

TEST(SkierNodeTest, RenameSubtreeReplacesEveryOccurrenceAndCounts)
{
    Pointer<Node> root(new Node(2, 1));
    root->SetName(String("male_male_x"));
    Pointer<Node> child(new Node);
    child->SetName(String("plain"));
    root->AttachChild(child);
    Pointer<Node> grandchild(new Node);
    grandchild->SetName(String("a_male_"));
    child->AttachChild(grandchild);
    // The result counts renamed objects, not replacements: three occurrences go, two of them in
    // the root's name, but the answer is 2. The plain child is not counted, yet the search still
    // goes on below it.
    EXPECT_EQ(SkierNode::RenameSubtree(root, String("male_"), String()), 2);
    EXPECT_EQ(root->GetName(), String("x"));
    EXPECT_EQ(child->GetName(), String("plain"));
    EXPECT_EQ(grandchild->GetName(), String("a_"));
    // A null root is allowed and renames nothing.
    EXPECT_EQ(SkierNode::RenameSubtree(nullptr, String("a"), String("b")), 0);
}

TEST(SkierNodeTest, PolyShadowLevelZeroBuildsNoShadow)
{
    Settings s;
    LineCapture log;
    Pointer<SkierNode> node = BuildNode(false, 0, s);
    // At level 0 the visible model is the model itself, with no extra node around it to hold a
    // shadow.
    EXPECT_EQ(node->mpVisibleModel, node->mpModel);
    EXPECT_FALSE(node->mpShadowCaster);
    EXPECT_FALSE(node->mpShadowMeshes);
    EXPECT_EQ(node->mShadowHolders.GetQuantity(), 0);
    EXPECT_TRUE(log.Contains("Skier::CreateNode: using model \"model\""));
    const BoundingVolume* own = node->GetWorldBound();
    const BoundingVolume* model = node->mpModel->GetWorldBound();
    // The node's bound has to match the model's without a separate update call, so CreateNode must
    // leave it up to date.
    EXPECT_EQ(own->GetCenter(), model->GetCenter());
    EXPECT_EQ(own->GetRadius(), model->GetRadius());
    node->SetAlpha(0.5f);
    // SetAlpha has to get by without a shadow material at this level and still fade the body.
    EXPECT_FALSE(node->mpShadowMaterial);
    EXPECT_EQ(node->mpBodyMaterial->diffuse.a, 0.5f);
}

TEST(SkierNodeTest, PolyShadowBuildsFiveGroupsOnTheSkierLight)
{
    Settings s;
    RaceTesting::RaceModeDouble race{RaceTesting::TrackLayout()};
    LineCapture log;
    Pointer<SkierNode> node = BuildNode(false, 2, s, &race);
    EXPECT_EQ(node->mpShadowCaster, node->mpShadowModel);
    EXPECT_TRUE(log.Contains("Skier::CreateNode: using shadow caster \"shadowmodel\""));
    EXPECT_TRUE(log.Contains("Skier: creating polyshadow"));
    ASSERT_TRUE(node->mpShadowMeshes);
    EXPECT_EQ(node->mpShadowMeshes->GetName(), String("shadowmeshes"));
    ASSERT_EQ(node->mShadowHolders.GetQuantity(), 5);
    // The first group gathers five meshes into one shadow, and the other four groups have one mesh
    // each.
    const int sources[5] = {5, 1, 1, 1, 1};
    for (int g = 0; g < 5; ++g)
    {
        const std::string name = "shadowMesh_" + std::to_string(g);
        Object* found = node->mpShadowMeshes->FindObjectNamed(String(name.c_str()));
        ASSERT_NE(found, nullptr) << name;
        ASSERT_TRUE(found->IsKindOf(ShadowMesh::ClassType()));
        auto* mesh = static_cast<ShadowMesh*>(found);
        // Mesh and holder are paired by index. The skier moves the holders each time it is
        // updated, so a swapped pair would tie a shadow to the wrong reference node.
        EXPECT_EQ(mesh->GetReferenceNode(), node->mShadowHolders[g].Get());
        EXPECT_EQ(mesh->GetQueryFlags(), -1);
        auto* controller = static_cast<ShadowMeshController*>(mesh->GetController(0));
        EXPECT_EQ(controller->GetSourceMeshes().GetQuantity(), sources[g]) << name;
        EXPECT_EQ(controller->GetLight(), race.skierLight.Get());
        EXPECT_EQ(controller->GetGroundQuery(), race.terrain);
    }
    // The shadow material: ambient the shadow colour, black with its alpha.
    ASSERT_TRUE(node->mpShadowMaterial);
    // The expected values come from the colour set in BuildNode: 0.3 is its blue and 0.4 its
    // alpha.
    EXPECT_EQ(node->mpShadowMaterial->ambient.b, 0.3f);
    EXPECT_EQ(node->mpShadowMaterial->diffuse.r, 0.0f);
    EXPECT_EQ(node->mpShadowMaterial->diffuse.a, 0.4f);
    EXPECT_EQ(node->mpShadowMeshes->GetGlobalState(GlobalState::Material), node->mpShadowMaterial.Get());
    ASSERT_NE(node->mpShadowMeshes->GetGlobalState(GlobalState::ZBuffer), nullptr);
    EXPECT_GT(node->GetLightCount(), 0);
    EXPECT_EQ(node->GetLightAt(0), race.skierLight.Get());

    node->SetAlpha(0.5f);
    // The shadow and the glass keep their own transparency and are scaled by the skier's: 0.4 *
    // 0.5 = 0.2 for the shadow and 0.5 * 0.5 = 0.25 for the glass.
    EXPECT_FLOAT_EQ(node->mpShadowMaterial->specular.a, 0.2f);
    EXPECT_FLOAT_EQ(node->mpGlassMaterial->diffuse.a, 0.25f);

    // Built again at level 0, the shadow goes.
    s.settings.polyShadowLevel = 0;
    // CreateNode may run again on a node that is already built. It has to drop the old meshes and
    // holders first, or the five groups from level 2 would remain.
    Skier::CreateNode(&s.settings, &race, *node);
    EXPECT_FALSE(node->mpShadowMeshes);
    EXPECT_EQ(node->mShadowHolders.GetQuantity(), 0);
}

TEST(SkierNodeTest, AMissingShadowMeshIsLoggedAndItsGroupBuiltFromTheRest)
{
    // Takes the face out of the shadow meshes before the settings see the scene. ASSERT_NE returns
    // only from the lambda, which is allowed because the lambda returns void.
    Settings s([](Node& scene) {
        Object* face = scene.FindObjectNamed(String("male_faceShape_shadow"));
        ASSERT_NE(face, nullptr);
        auto* spatial = static_cast<Spatial*>(face);
        static_cast<Node*>(spatial->GetParent())->DetachChild(spatial);
    });
    LineCapture log;
    Pointer<SkierNode> node = BuildNode(false, 1, s);
    // The log gives the short name: by this time the gender prefix and the "_shadow" ending of the
    // scene's name are gone.
    EXPECT_TRUE(log.Contains("CreatePolyShadow: mesh \"faceShape\" not found"));
    Object* body = node->mpShadowMeshes->FindObjectNamed(String("shadowMesh_0"));
    ASSERT_NE(body, nullptr);
    auto* controller = static_cast<ShadowMeshController*>(static_cast<ShadowMesh*>(body)->GetController(0));
    // The first group has five meshes when complete, so one missing leaves four. The group itself
    // and its holder are still made.
    EXPECT_EQ(controller->GetSourceMeshes().GetQuantity(), 4);
    EXPECT_EQ(node->mShadowHolders.GetQuantity(), 5);
}

TEST(SkierNodeTest, AlphaCullsBelowOnePercentAndBlends)
{
    Settings s;
    Pointer<SkierNode> node = BuildNode(false, 1, s);
    node->SetAlpha(0.005f);
    EXPECT_TRUE(node->forceCull);
    // The limit itself is still drawn: 0.005 culls the node, 0.01 does not.
    node->SetAlpha(0.01f);
    EXPECT_FALSE(node->forceCull);
    auto* blending = static_cast<AlphaState*>(node->GetGlobalState(GlobalState::Alpha));
    ASSERT_NE(blending, nullptr);
    EXPECT_TRUE(blending->blendEnabled);
    EXPECT_EQ(blending->sourceBlend, 4);
    EXPECT_EQ(blending->destinationBlend, 5);
    EXPECT_EQ(node->mpBodyMaterial->ambient.a, 0.01f);
    EXPECT_EQ(node->mpBodyMaterial->specular.a, 0.01f);
    // A second call keeps the same state.
    node->SetAlpha(1.0f);
    // The pointer must be the same one, since a new state for each call would pile up while the
    // skier fades. The state also stays attached at full opacity.
    EXPECT_EQ(node->GetGlobalState(GlobalState::Alpha), blending);
}

TEST(SkierNodeTest, BrightnessScalesTheBodyAndTheGlass)
{
    Settings s;
    Pointer<SkierNode> node = BuildNode(false, 0, s);
    ASSERT_TRUE(node->mpGlassReference);
    // A copy of the unscaled glass colour. Brightness is applied to this reference and not to the
    // last result, so repeated calls do not darken the glass further and further.
    const ColorRGBA glassDiffuse = node->mpGlassReference->diffuse;
    node->SetBrightness(1.0f);
    EXPECT_EQ(node->mBrightness, 1.0f);
    EXPECT_EQ(node->mpBodyMaterial->diffuse.r, 1.0f);
    EXPECT_EQ(node->mpBodyMaterial->diffuse.b, 1.0f);
    // Ambient light gets two thirds of the brightness, while diffuse takes all of it.
    EXPECT_FLOAT_EQ(node->mpBodyMaterial->ambient.g, 2.0f / 3.0f);
    EXPECT_EQ(node->mpBodyMaterial->specular.r, 1.0f);
    EXPECT_EQ(node->mpBodyMaterial->diffuse.a, 1.0f);

    node->mBrightnessMin = 0.2f;
    node->mBrightnessMax = 0.6f;
    node->SetBrightness(0.5f);
    // The input is mapped onto the range from minimum to maximum: 0.2 + 0.5 * (0.6 - 0.2) = 0.4.
    // The materials then work with 0.4 and not with the 0.5 passed in.
    EXPECT_FLOAT_EQ(node->mBrightness, 0.4f);
    // Specular falls faster than diffuse: 0.4 to the power of 1.5 is about 0.253.
    EXPECT_FLOAT_EQ(node->mpBodyMaterial->specular.g, std::pow(0.4f, 1.5f));
    EXPECT_FLOAT_EQ(node->mpGlassMaterial->diffuse.r, 0.4f * glassDiffuse.r);
    EXPECT_FLOAT_EQ(node->mpGlassMaterial->ambient.g, 2.0f * 0.4f / 3.0f * node->mpGlassReference->ambient.g);

    // Outside the world's shadow map the skier passes -1/255.
    node->mBrightnessMin = 0.0f;
    node->mBrightnessMax = 1.0f;
    node->SetBrightness(-1.0f / 255.0f);
    // A negative base with the exponent 1.5 would give NaN, so specular has to be held at 0.
    // Diffuse is not clamped and stays slightly below zero, at about -0.004.
    EXPECT_EQ(node->mpBodyMaterial->specular.r, 0.0f);
    EXPECT_TRUE(std::isfinite(node->mpGlassMaterial->specular.b));
    EXPECT_LT(node->mpBodyMaterial->diffuse.r, 0.0f);
}

// Null if the name is not in the tree. The object found has to be a Geometry, as the cast does not
// check it.
Effect* ActiveOf(Node* root, const char* name)
{
    Object* found = root->FindObjectNamed(String(name));
    return found ? static_cast<Geometry*>(found)->GetActiveEffect() : nullptr;
}

TEST(SkierNodeTest, TheAppearanceBakesTheSuitSmallPartsAndEquipment)
{
    Settings s;
    Pointer<SkierNode> node(new SkierNode);
    node->BuildModelNodes(false);
    // The hues are set before CreateNode, because the suit's colours are worked out there. They
    // lie half a turn apart, in radians, so that the suit and detail colours cannot be mistaken
    // for each other.
    node->mSuitHue = 0.0f;
    node->mDetailHue = Math::PI;
    Skier::CreateNode(&s.settings, nullptr, *node);

    Effect* dress = ActiveOf(node->mpModel, "dressShape");
    ASSERT_NE(dress, nullptr);
    ASSERT_EQ(dress->GetTextureCount(), 1);
    Texture* suit = dress->GetTexture(0);
    EXPECT_EQ(suit->GetName(), String("suit"));
    EXPECT_EQ(suit->GetApplyMode(), 2);
    EXPECT_EQ(suit->GetMagnificationFilter(), 1);
    EXPECT_EQ(suit->GetMinificationFilter(), 5);
    ASSERT_TRUE(suit->GetImage());
    auto* tint = static_cast<SkierTintImage*>(suit->GetImage().Get());
    // The tint image refers to the settings' own images, so the pointers are compared and not the
    // pixels.
    EXPECT_EQ(tint->mpMask.Get(), s.settings.GetDressBlendImage(0));
    EXPECT_EQ(tint->mpTexture.Get(), s.settings.GetDressDetailImage(0));
    EXPECT_EQ(tint->mpOverlay.Get(), s.settings.GetShirtImage());
    EXPECT_EQ(tint->mpMaterial->diffuse.r, 1.0f);
    EXPECT_NEAR(tint->mDetailColor.b, 1.0f, 1e-5f);
    Object* dressShape = node->mpModel->FindObjectNamed(String("dressShape"));
    EXPECT_EQ(static_cast<Spatial*>(dressShape)->GetGlobalState(GlobalState::Material), node->mpBodyMaterial.Get());

    // The edition's helmet, from the folder of the part's texture, modulated.
    Effect* helmet = ActiveOf(node->mpModel, "helmetShape");
    ASSERT_EQ(helmet->GetTextureCount(), 1);
    auto* helmetImage = static_cast<FileImageDefinition*>(helmet->GetTexture(0)->GetImage().Get());
    EXPECT_EQ(helmetImage->GetImageFile(), String("textures/skier/helmet_demo.dds"));
    EXPECT_EQ(helmet->GetTexture(0)->GetName(), String("textures/skier/helmet_demo.dds"));
    EXPECT_EQ(helmet->GetTexture(0)->GetApplyMode(), 2);

    // The glass has no texture; its look comes from its material alone, with the alpha taken from
    // mGlassAlpha.
    EXPECT_EQ(ActiveOf(node->mpModel, "glassShape")->GetTextureCount(), 0);
    EXPECT_EQ(node->mGlassAlpha, 0.5f);
    EXPECT_EQ(node->mpGlassMaterial->diffuse.a, 0.5f);
    Effect* gloves = ActiveOf(node->mpModel, "glovesShape");
    ASSERT_EQ(gloves->GetTextureCount(), 1);
    EXPECT_EQ(gloves->GetTexture(0)->GetName(), String("glovesShape"));
    EXPECT_EQ(static_cast<SkierTintImage*>(gloves->GetTexture(0)->GetImage().Get())->mpTexture.Get(),
              s.settings.GetGlovesImage());

    // Both skis and both poles use the same equipment image, so one set of checks fits all four
    // shapes.
    for (const char* name : {"game_skiShape", "game_ski1Shape", "game_poleShape", "game_pole1Shape"})
    {
        Effect* effect = ActiveOf(node->mpSkeleton, name);
        ASSERT_NE(effect, nullptr) << name;
        ASSERT_EQ(effect->GetTextureCount(), 1) << name;
        auto* equipment = static_cast<SkierTintImage*>(effect->GetTexture(0)->GetImage().Get());
        EXPECT_EQ(equipment->mpTexture.Get(), s.settings.GetEquipImage(0)) << name;
        // Ski values all 0: the palette's last pixel.
        EXPECT_EQ(equipment->mpMaterial->diffuse.r, LastPaletteRed(s.settings));
        Pointer<Image> baked;
        // Until here only the inputs of the tint were checked. This runs the baking itself and
        // requires that it delivers an image.
        equipment->CreateImage(baked);
        EXPECT_TRUE(baked) << name;
    }
}

TEST(SkierNodeTest, TheExtraSkiStyleLeavesTheEquipmentUntextured)
{
    Settings s;
    Pointer<SkierNode> node(new SkierNode);
    node->BuildModelNodes(false);
    node->mSkiStyle = 1; // the demo has one equipment image
    Skier::CreateNode(&s.settings, nullptr, *node);
    Object* ski = node->mpSkeleton->FindObjectNamed(String("game_skiShape"));
    ASSERT_NE(ski, nullptr);
    auto* part = static_cast<Geometry*>(ski);
    // Style 1 lies one past the only image, index 0. The part then goes without a texture, and its
    // colour has to come from its material.
    EXPECT_EQ(part->GetActiveEffect()->GetTextureCount(), 0);
    auto* material = static_cast<MaterialState*>(part->GetGlobalState(GlobalState::Material));
    ASSERT_NE(material, nullptr);
    // The equipment needs a material of its own, since writing the ski colour into the shared body
    // material would tint the suit as well.
    EXPECT_NE(material, node->mpBodyMaterial.Get());
    EXPECT_EQ(material->diffuse.r, LastPaletteRed(s.settings));
}

TEST(SkierNodeTest, TheSkierDrawsThroughItsNodeAndPlacesTheShadowUnderItsBody)
{
    SkierTesting::SkierWorld w;
    std::unique_ptr<Skier> skier = w.NewRun();
    SkierNode* node = skier->GetSkierNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->mSkiStyle, 0);
    EXPECT_EQ(node->mEquipAg, 40);
    EXPECT_EQ(node->mEquipGr, 30);
    ASSERT_EQ(node->mShadowHolders.GetQuantity(), 5);
    skier->Update(0.5);
    const RigidBody& main = *skier->GetMainBody();
    // The shadow's reference point lies 0.1 below the main body along the body's own up axis, not
    // the world's, so it tilts with the skier. All five holders share this point.
    const Vector3f expected = main.position - 0.1f * main.orientation.GetColumn(1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(node->mShadowHolders[i]->world.GetTranslate(), expected) << i;
    skier->SetOpacity(0.0f);
    EXPECT_TRUE(node->forceCull);
    // The zero alpha is still written to the material although the node is already culled.
    EXPECT_EQ(node->mpBodyMaterial->diffuse.a, 0.0f);

    // The world's shadow map lights the skier: 153 / 255 where it stands.
    EXPECT_EQ(node->mBrightness, -1.0f);
    // Both pixels hold the same value, so the result does not depend on where the skier stands on
    // the map: 153 / 255 = 0.6.
    DistributionMap map(ImageTesting::MemoryPicture::FromValues(2, 1, {153, 153}), w.race.track.trackShape.Get());
    w.race.worldShadowMap = &map;
    skier->Update(0.6);
    // The race keeps a bare pointer to a local object. The map is destroyed before the skier and
    // the world, which were declared earlier, so the pointer is cleared as soon as the update is
    // done.
    w.race.worldShadowMap = nullptr;
    EXPECT_FLOAT_EQ(node->mBrightness, 0.6f);
    EXPECT_FLOAT_EQ(node->mpBodyMaterial->diffuse.g, 0.6f);
}


TEST(SkierNodeTest, AttachModelRebuildsTheModelForAPolyShadowLevel)
{
    SkierTesting::SkierWorld w;
    std::unique_ptr<Skier> skier = w.NewRun();
    SkierNode* node = skier->GetSkierNode();
    ASSERT_NE(node, nullptr);
    // A new run already has a shadow caster, so losing it below is the work of AttachModel(0).
    ASSERT_TRUE(node->mpShadowCaster);
    skier->AttachModel(0);
    EXPECT_FALSE(node->mpShadowCaster);
    EXPECT_EQ(node->mpVisibleModel, node->mpModel);
    // Going back up must restore the caster, which shows that level 0 did not throw away the
    // shadow model.
    skier->AttachModel(2);
    EXPECT_EQ(node->mpShadowCaster, node->mpShadowModel);

    // The main camera's place is where the view is from.
    skier->Update(0.5);
    Camera* camera = skier->GetCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(skier->GetViewPosition(), camera->world.GetTranslate());

    // The easter-egg flag holds over frames until it is cleared.
    EXPECT_FALSE(skier->GetEasterEggAnimation());
    skier->SetEasterEggAnimation(true);
    skier->Update(0.6);
    EXPECT_TRUE(skier->GetEasterEggAnimation());
    skier->SetEasterEggAnimation(false);
    EXPECT_FALSE(skier->GetEasterEggAnimation());
}

// The main body's state as the physics records it.
ByteArray MainBodyState(const Skier& skier)
{
    ByteArray bytes;
    // Without a main body the result is empty, and two empty states compare as equal. A test that
    // relies on the comparison must therefore first check that there are bytes at all.
    if (const RigidBody* body = skier.GetMainBody())
        body->RecordState(bytes);
    return bytes;
}

bool SameBytes(const ByteArray& a, const ByteArray& b)
{
    // The sizes are compared first, so memcmp does not read past the end of the shorter array.
    return a.GetQuantity() == b.GetQuantity() &&
           std::memcmp(a.GetArray(), b.GetArray(), static_cast<std::size_t>(a.GetQuantity())) == 0;
}

TEST(SkierNodeTest, AttachModelWithoutAndThenWithTheShadowLeavesThePhysicsAsItWas)
{
    // Two runs on the same input; only the second rebuilds its model on the
    // way, without and then with its poly shadow.
    SkierTesting::SkierWorld w;
    std::unique_ptr<Skier> plain = w.NewRun();
    std::unique_ptr<Skier> rebuilt = w.NewRun();
    for (Skier* skier : {plain.get(), rebuilt.get()})
    {
        skier->StartPhysics();
        skier->SetInput(2, 1);
        // Fifty steps bring both runs to a state in motion. A model rebuilt at rest could reset
        // the speed to zero without anyone noticing.
        for (int i = 0; i < 50; ++i)
            skier->StepPhysics();
    }
    const ByteArray before = MainBodyState(*rebuilt);
    ASSERT_GT(before.GetQuantity(), 0);
    const Vector3f position = rebuilt->GetPosition();
    const int speed = rebuilt->GetSpeed();
    EXPECT_GT(speed, 0);

    SkierNode* node = rebuilt->GetSkierNode();
    ASSERT_NE(node, nullptr);
    rebuilt->AttachModel(0);
    EXPECT_FALSE(node->mpShadowCaster);
    EXPECT_FALSE(node->mpShadowMeshes);
    // No step lies between the two recordings, so a difference could only come from AttachModel.
    EXPECT_TRUE(SameBytes(MainBodyState(*rebuilt), before));
    rebuilt->AttachModel(2);
    EXPECT_EQ(node->mpShadowCaster, node->mpShadowModel);
    EXPECT_TRUE(node->mpShadowMeshes);
    EXPECT_TRUE(SameBytes(MainBodyState(*rebuilt), before));
    EXPECT_EQ(rebuilt->GetPosition(), position);
    EXPECT_EQ(rebuilt->GetSpeed(), speed);

    // The run goes on exactly as the other.
    for (Skier* skier : {plain.get(), rebuilt.get()})
    {
        for (int i = 0; i < 50; ++i)
            skier->StepPhysics();
    }
    // Equal bytes right after the rebuild cover only what the main body records. Fifty more steps
    // would also bring out a change elsewhere in the physics that acts on the body later.
    EXPECT_TRUE(SameBytes(MainBodyState(*rebuilt), MainBodyState(*plain)));
    EXPECT_EQ(rebuilt->GetPosition(), plain->GetPosition());
}

// Where the drawn poles are, by side (left, right): grip and tip in the
// world, and the hand and pelvis holding them.
struct DrawnPole
{
    // The origin of the pole's node in the world, the end that should meet the hand.
    Vector3f grip;
    Vector3f tip;
    Vector3f hand;
    // The pelvis's own up axis. The direction of the poles is measured against it, so the check
    // still holds when the skier leans.
    Vector3f up;
};

// Side 0 is left and 1 is right. It reads world transforms, so the skier must have been updated
// since its last step. The search includes its starting node, which is how "bkn_c", the skeleton's
// own root, is found.
DrawnPole PoleOf(SkierNode& node, int side)
{
    const char* poles[2] = {"pole1", "pole2"};
    const char* hands[2] = {"hnd_l", "hnd_r"};
    auto* pole = static_cast<Spatial*>(node.mpSkeleton->FindObjectNamed(String(poles[side])));
    auto* hand = static_cast<Spatial*>(node.mpSkeleton->FindObjectNamed(String(hands[side])));
    auto* pelvis = static_cast<Spatial*>(node.mpSkeleton->FindObjectNamed(String("bkn_c")));
    DrawnPole drawn;
    // The demo pole runs 1.2 m from its node's origin along -z.
    drawn.grip = pole->world.ApplyForward(Vector3f::ZERO);
    drawn.tip = pole->world.ApplyForward(Vector3f(0.0f, 0.0f, -1.2f));
    drawn.hand = hand->world.GetTranslate();
    drawn.up = pelvis->world.GetRotate().GetColumn(1);
    return drawn;
}

// In a run and in its replay the poles are drawn from the hands, hanging
// down; drawing the skier leaves its physics as it would be undrawn.
TEST(SkierNodeTest, ThePolesAreDrawnFromTheHandsInARunAndItsReplay)
{
    SkierTesting::SkierWorld w;
    std::unique_ptr<Skier> live = w.NewRun();
    ASSERT_TRUE(live->IsSetUp());
    live->StartPhysics();
    live->SetInput(2, 1);
    double t = 0.0;
    auto checkPoles = [](Skier& skier, const char* mode, int step) {
        for (int side = 0; side < 2; ++side)
        {
            const DrawnPole p = PoleOf(*skier.GetSkierNode(), side);
            EXPECT_LT((p.grip - p.hand).Length(), 1e-4f) << mode << " step " << step << " side " << side;
            // The tip has to lie more than 0.8 below the grip along the pelvis's up axis. With a
            // pole 1.2 long this allows about 48 degrees away from straight down, while a pole
            // pointing sideways or up fails.
            EXPECT_LT((p.tip - p.grip).Dot(p.up), -0.8f) << mode << " step " << step << " side " << side;
        }
    };
    for (int i = 0; i < 150; ++i)
    {
        // The input changes on the way, so the record holds more than one setting and the replay
        // has to switch at the same step.
        if (i == 60)
            live->SetInput(1, 1);
        live->StepPhysics();
        t += 0.01;
        // The time advances by 0.01 for each physics step, which keeps the drawn pose level with
        // the simulation.
        live->Update(t);
        // Checks after steps 9, 19 and so on up to 149, fifteen times in the run.
        if (i % 10 == 9)
            checkPoles(*live, "run", i);
    }

    // The replay drawn every step, and one never drawn.
    Skier drawn(&w.race, live->GetRecord(), false);
    Skier undrawn(&w.race, live->GetRecord(), false);
    ASSERT_TRUE(drawn.IsSetUp());
    ASSERT_TRUE(undrawn.IsSetUp());
    // Neither replay gets a SetInput call: the input has to come from the record of the live run.
    drawn.StartPhysics();
    undrawn.StartPhysics();
    t = 0.0;
    // The number of steps must equal that of the live run, or the final states could not be
    // compared.
    for (int i = 0; i < 150; ++i)
    {
        drawn.StepPhysics();
        undrawn.StepPhysics();
        t += 0.01;
        drawn.Update(t);
        if (i % 10 == 9)
            checkPoles(drawn, "replay", i);
    }
    // The first comparison shows that drawing leaves no trace in the physics, the second that the
    // replay ends exactly where the live run did.
    EXPECT_TRUE(SameBytes(MainBodyState(drawn), MainBodyState(undrawn)));
    EXPECT_TRUE(SameBytes(MainBodyState(drawn), MainBodyState(*live)));
}

} // namespace
