#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/texture/Texture.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace DemoData
{

// The rectangle of the ground a track's lighting picture spans: x from x0
// to x1, z from z0 to z1.
struct GroundFrame
{
    float x0;
    float x1;
    float z0;
    float z1;
};

// What every track of the data set shows around its course: the sky, the
// snow's textures lit by the sun, and the eco models (trees, crowd, fan
// flags, huts).
class Scenery
{
public:
    // Half the side of the sky box. The race draws the box round the camera
    // with the camera's far plane, so that its corners (about 69 m away)
    // stay inside the shortest view distance the game offers.
    static constexpr float SkyHalfSide = 40.0f;

    // The sky "sbox": the box "sboxShape" round the origin with its faces
    // turned inward, deep blue overhead fading to a pale blue at the horizon
    // and below it.
    static Fm3::Pointer<Fm3::Node> SkyBox();

    // The snow's three layers, one effect with the coordinate sets "map1" ..
    // "map3": the snow's colour, a grain repeated every 4 m, and the
    // lighting picture over the frame, the sun's light on the ground's
    // slopes (the race draws the snow unlit, so its shading is this picture).
    static void TextureSnow(Fm3::TriMesh& mesh, const std::function<float(float, float)>& height,
                            const GroundFrame& frame);

    // The grey value of the lighting picture for the slope at (x, z).
    static std::uint8_t Shade(const std::function<float(float, float)>& height, float x, float z);

    // The eco models: the model file's name (below "scene/<track>/") and its
    // top node with the nodes the eco groups of the edition name.
    static std::vector<std::pair<std::string, Fm3::Pointer<Fm3::Node>>> EcoModels();

    // A texture named name of an 8 x 8 picture of one colour, or, with a
    // second colour, of two halves (upper rows the first colour).
    static Fm3::Pointer<Fm3::Texture> ColourTexture(const char* name, const std::uint8_t rgb[3],
                                                    const std::uint8_t* lower = nullptr);
    // One effect with a texture per coordinate set "map1" .. "mapN", each
    // set the vertices' x and z times its scale.
    static void ApplyPlanarTextures(Fm3::TriMesh& mesh,
                                    const std::vector<Fm3::Pointer<Fm3::Texture>>& textures,
                                    const std::vector<float>& scales);
};

} // namespace DemoData
