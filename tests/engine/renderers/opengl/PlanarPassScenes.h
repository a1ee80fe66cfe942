#pragma once

// The two planar-pass scenes whose pictures every back end must draw alike,
// for 64 x 64 pictures: a reflective floor and a planar shadow. A test binds
// and uploads the scene's textures, then draws the root under the camera.

#include "EffectPassScene.h"

#include "engine/effects/planar/PlanarReflectionEffect.h"
#include "engine/effects/planar/PlanarShadowEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace FmTest
{

// A red wall standing on a grey floor of side 2 that mirrors it at half
// reflectance; seen from the front, above the floor, looking down at 0.3.
struct ReflectiveFloorScene
{
    ReflectiveFloorScene()
    {
        using namespace Fm3;
        grey = MakePlainTexture(120, 120, 120);
        red = MakePlainTexture(240, 30, 30);
        // The floor is drawn by the pass alone: a floor in the mirrored
        // subtree would hide the mirror image under its own.
        floor = MakeFloor("floor", 0.0f, -1.0f, 1.0f, -1.0f, 1.0f, TexturedWith({grey}));
        Prepare(floor);
        effect = new PlanarReflectionEffect(1);
        effect->SetPlane(0, floor);
        effect->SetReflectance(0, 0.5f);
        root = new Node(1, 1);
        node = new Node(1, 1);
        node->AttachChild(MakeWall("object", -0.5f, 0.5f, 0.0f, 1.5f, 0.0f, TexturedWith({red})));
        node->AttachEffect(effect);
        node->SetActiveEffect(effect);
        root->AttachChild(node);
        Prepare(root);
        const float k = 1.0f / std::sqrt(1.09f);
        camera = MakeCamera(Vector3f(0, 1.5f, 4), Vector3f(1, 0, 0), Vector3f(0, k, -0.3f * k),
                            Vector3f(0, -0.3f * k, -k), 0.5f, 1.0f, 100.0f);
    }

    Fm3::Pointer<Fm3::Texture> grey;
    Fm3::Pointer<Fm3::Texture> red;
    Fm3::Pointer<Fm3::TriMesh> floor;
    Fm3::Pointer<Fm3::PlanarReflectionEffect> effect;
    Fm3::Pointer<Fm3::Node> root;
    Fm3::Pointer<Fm3::Node> node;
    Fm3::Pointer<Fm3::Camera> camera;
};

// Blue casters at height 2 over a white floor of side 12, their shadows
// thrown by a light falling at 45 degrees towards +x in half-transparent
// black; seen straight down from above.
struct PlanarShadowScene
{
    PlanarShadowScene()
    {
        using namespace Fm3;
        white = MakePlainTexture(255, 255, 255);
        blue = MakePlainTexture(40, 40, 200);
        light = MakeDirectional(Vector3f(1.0f, -1.0f, 0.0f));
        floor = MakeFloor("floor", 0.0f, -6.0f, 6.0f, -6.0f, 6.0f, TexturedWith({white}));
        effect = new PlanarShadowEffect(1);
        effect->SetPlane(0, floor);
        effect->SetProjector(0, light);
        effect->SetShadowColor(0, ColorRGBA(0.0f, 0.0f, 0.0f, 0.5f));
        root = new Node(2, 1);
        root->AttachChild(floor);
        node = new Node(1, 1);
        // Two layers over x -2 .. -0.5 and one more over -1.25 .. 0, all at
        // height 2: their shadows cover x 0 .. 1.5 twice and 0.75 .. 2 once
        // more.
        node->AttachChild(MakeQuads("casters",
                                    {Vector3f(-2, 2, 1), Vector3f(-0.5f, 2, 1), Vector3f(-0.5f, 2, -1),
                                     Vector3f(-2, 2, -1), Vector3f(-2, 2, 1), Vector3f(-0.5f, 2, 1),
                                     Vector3f(-0.5f, 2, -1), Vector3f(-2, 2, -1), Vector3f(-1.25f, 2, 1),
                                     Vector3f(0, 2, 1), Vector3f(0, 2, -1), Vector3f(-1.25f, 2, -1)},
                                    true, TexturedWith({blue})));
        node->AttachEffect(effect);
        node->SetActiveEffect(effect);
        root->AttachChild(node);
        Prepare(root);
        camera = MakeTopCamera();
    }

    // Single, double and triple cover all darken to half; the floor beside
    // and before the shadows stays white.
    static void ExpectEachPixelDarkenedOnce(const Image& image)
    {
        for (int x : {34, 39, 43})
        {
            const std::uint8_t* p = image.At(x, 32);
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(p[channel], 128, 2) << "x " << x;
        }
        EXPECT_EQ(Grey(image, 52, 32), 255);
        EXPECT_EQ(Grey(image, 35, 50), 255);
    }

    Fm3::Pointer<Fm3::Texture> white;
    Fm3::Pointer<Fm3::Texture> blue;
    Fm3::Pointer<Fm3::Light> light;
    Fm3::Pointer<Fm3::TriMesh> floor;
    Fm3::Pointer<Fm3::PlanarShadowEffect> effect;
    Fm3::Pointer<Fm3::Node> root;
    Fm3::Pointer<Fm3::Node> node;
    Fm3::Pointer<Fm3::Camera> camera;
};

} // namespace FmTest
