#pragma once

// What the picture tests share: pictures as the GUI models hold them (a node
// whose first child is a textured quad, one unit wide, with its texture
// coordinates given), saved into the files as the model "gui/gui" together
// with the malformed ones; and a GUI system started over them on a window of
// 800 x 600 pixels (aspect ratio 4/3).

#include "tests/engine/gui/system/GuiSystemTestSupport.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/widget/GuiGauge.h"
#include "engine/gui/widget/GuiImage.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/geometry/Polyline.h"
#include "engine/scene/state/AlphaState.h"
#include "engine/scene/state/MaterialState.h"
#include "engine/scene/texture/Texture.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace ImageTests
{

constexpr int WindowWidth = 800;
constexpr int WindowHeight = 600;
constexpr float Ratio = 4.0f / 3.0f;

// One coordinate set of a quad: the corners (0, 0), (1, 0), (0, 1), (1, 1)
// of the quad in that order.
using Corners = std::vector<Fm3::Vector2f>;

inline Fm3::Vector2fArray* MakeCoordinates(const Corners& corners)
{
    auto* block = static_cast<Fm3::Vector2f*>(Fm3::System::Allocate(corners.size() * sizeof(Fm3::Vector2f)));
    for (std::size_t i = 0; i < corners.size(); ++i)
        block[i] = corners[i];
    return new Fm3::Vector2fArray(static_cast<int>(corners.size()), block, 0);
}

// A quad mesh over x 0..1 and y 0..height named name + "_mesh", its vertices
// kept as static device data (usage 2) as the model files have them, with
// a texture effect over the coordinate sets (none: no effect).
inline Fm3::Pointer<Fm3::TriMesh> MakeQuad(const std::string& name, float height,
                                           const std::vector<Corners>& sets)
{
    using namespace Fm3;
    auto* corners = static_cast<Vector3f*>(System::Allocate(4 * sizeof(Vector3f)));
    corners[0] = Vector3f(0.0f, 0.0f, 0.0f);
    corners[1] = Vector3f(1.0f, 0.0f, 0.0f);
    corners[2] = Vector3f(0.0f, height, 0.0f);
    corners[3] = Vector3f(1.0f, height, 0.0f);
    auto* triangles = static_cast<std::int32_t*>(System::Allocate(6 * sizeof(std::int32_t)));
    const std::int32_t order[6] = {0, 2, 1, 2, 3, 1};
    for (int i = 0; i < 6; ++i)
        triangles[i] = order[i];
    Pointer<TriMesh> mesh(
        new TriMesh(new Vector3fArray(4, corners, 2), new IntArray(6, triangles, 0), false, false));
    mesh->SetName(String((name + "_mesh").c_str()));
    if (!sets.empty())
    {
        Pointer<Texture> texture(new Texture);
        texture->SetApplyMode(0);
        Pointer<TextureEffect> effect(new TextureEffect(texture, MakeCoordinates(sets[0])));
        for (std::size_t i = 1; i < sets.size(); ++i)
            effect->AppendTextureCoordinates(MakeCoordinates(sets[i]));
        mesh->AttachEffect(effect);
    }
    return mesh;
}

// A strip one unit wide and 0.25 high over the whole texture, with
// vertices across it at x 0, 0.25, 0.5, 0.75 and 1 along its top edge and
// (0.25, 0.25), (0.75, 0.25) on its bottom edge, for the deformation.
inline Fm3::Pointer<Fm3::TriMesh> MakeStrip()
{
    using namespace Fm3;
    const Vector3f points[] = {{0.0f, 0.0f, 0.0f},  {0.25f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f},
                               {0.75f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f},  {0.25f, 0.25f, 0.0f},
                               {0.75f, 0.25f, 0.0f}};
    const int count = 7;
    auto* corners = static_cast<Vector3f*>(System::Allocate(count * sizeof(Vector3f)));
    for (int i = 0; i < count; ++i)
        corners[i] = points[i];
    auto* triangles = static_cast<std::int32_t*>(System::Allocate(6 * sizeof(std::int32_t)));
    const std::int32_t order[6] = {0, 5, 1, 3, 6, 4};
    for (int i = 0; i < 6; ++i)
        triangles[i] = order[i];
    Pointer<TriMesh> mesh(
        new TriMesh(new Vector3fArray(count, corners, 0), new IntArray(6, triangles, 0), false, false));
    mesh->SetName(String("strip_mesh"));
    Corners uv;
    for (int i = 0; i < count; ++i)
        uv.push_back(Vector2f(points[i].x, points[i].y * 4.0f));
    mesh->AttachEffect(new TextureEffect(new Texture, MakeCoordinates(uv)));
    return mesh;
}

// The whole texture.
inline Corners Whole()
{
    return {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
}

// The pictures of the GUI models:
// - "bar": 1 x 0.25 (aspect 4), the texture's part u 0.25..0.75, v 0..0.5;
// - "square": 1 x 1 over the whole texture;
// - "flat": 1 x 0.5 with a second set whose corners all lie at (0.5, 0.5) and
//   a third whose u is 0.3 everywhere while v spans 0..1;
// - "strip": the strip of MakeStrip;
// - "blank": a node without children; "plain": a mesh without effect;
// - "lone": a textured quad on its own, not inside a node;
// - "line": a line from (0, 0) to (1, 0.5), neither node nor mesh.
inline Fm3::Pointer<Fm3::Node> MakePictures()
{
    using namespace Fm3;
    Pointer<Node> root(new Node);
    root->SetName(String("gui"));
    auto add = [&](const char* name, Spatial* first)
    {
        Pointer<Node> picture(new Node);
        picture->SetName(String(name));
        if (first)
            picture->AttachChild(first);
        root->AttachChild(picture);
    };
    add("bar", MakeQuad("bar", 0.25f, {{{0.25f, 0.0f}, {0.75f, 0.0f}, {0.25f, 0.5f}, {0.75f, 0.5f}}}));
    add("square", MakeQuad("square", 1.0f, {Whole()}));
    add("flat", MakeQuad("flat", 0.5f,
                         {Whole(),
                          {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}},
                          {{0.3f, 0.0f}, {0.3f, 0.0f}, {0.3f, 1.0f}, {0.3f, 1.0f}}}));
    add("strip", MakeStrip());
    add("blank", nullptr);
    add("plain", MakeQuad("plain", 0.5f, {}));
    Pointer<TriMesh> lone = MakeQuad("lone", 0.5f, {Whole()});
    lone->SetName(String("lone"));
    root->AttachChild(lone);
    auto* ends = static_cast<Vector3f*>(System::Allocate(2 * sizeof(Vector3f)));
    ends[0] = Vector3f(0.0f, 0.0f, 0.0f);
    ends[1] = Vector3f(1.0f, 0.5f, 0.0f);
    Pointer<Polyline> line(new Polyline(new Vector3fArray(2, ends, 0), false, true));
    line->SetName(String("line"));
    root->AttachChild(line);
    return root;
}

// The classes a picture's copy goes through the object stream with.
inline void InitializePictureFactories()
{
    using namespace Fm3;
    Node::InitializeFactory();
    TriMesh::InitializeFactory();
    Vector3fArray::InitializeFactory();
    Vector2fArray::InitializeFactory();
    IntArray::InitializeFactory();
    SphereBV::InitializeFactory();
    Effect::InitializeFactory();
    TextureEffect::InitializeFactory();
    Texture::InitializeFactory();
    MaterialState::InitializeFactory();
    AlphaState::InitializeFactory();
    Polyline::InitializeFactory();
}

// Writes the pictures into the files as "gui/gui".
inline void SavePictures(SystemDoubles::MemoryFileIO& files)
{
    InitializePictureFactories();
    // The static vertex arrays are saved in streams of their own, named after
    // their meshes.
    GuiSystemTests::SaveModel(files, "gui/gui", MakePictures(),
                              {"bar_mesh", "square_mesh", "flat_mesh", "plain_mesh", "lone", "line"});
}

// The picture's mesh, through first children; null when there is none.
inline Fm3::TriMesh* PictureMesh(const Fm3::GuiImage& image)
{
    Fm3::Spatial* walk = image.GetPicture();
    while (walk && walk->IsKindOf(Fm3::Node::ClassType()))
    {
        auto* node = static_cast<Fm3::Node*>(walk);
        walk = node->GetQuantity() > 0 ? node->GetChild(0).Get() : nullptr;
    }
    return walk && walk->IsKindOf(Fm3::TriMesh::ClassType()) ? static_cast<Fm3::TriMesh*>(walk) : nullptr;
}

inline std::string Show(const Fm3::Vector3f& v)
{
    std::ostringstream out;
    out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return out.str();
}

inline void ExpectNear(const Fm3::Vector3f& actual, const Fm3::Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << Show(actual) << " vs " << Show(expected);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << Show(actual) << " vs " << Show(expected);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << Show(actual) << " vs " << Show(expected);
}

inline Fm3::Vector2f Coordinate(Fm3::Effect* effect, int set, int corner)
{
    return effect->GetTextureCoordinates(set)->GetData()[corner];
}

// The GUI system over the pictures on the 800 x 600 window.
class ImageFixture : public GuiSystemTests::GuiSystemFixture
{
protected:
    void SetUp() override
    {
        GuiSystemFixture::SetUp();
        system.width = WindowWidth;
        system.height = WindowHeight;
        SavePictures(*files);
    }

    void TearDown() override
    {
        made.reset();
        GuiSystemFixture::TearDown();
    }

    // The top-level definition id of the tag, made and laid out in the
    // width; kept until the next one.
    Fm3::GuiElement* Make(const char* id, const char* tag, float given = 1.0f)
    {
        made.reset();
        made.reset(gui->CreateElement(Fm3::String(id), Fm3::String(tag), given));
        return made.get();
    }

    template <typename T>
    T* Find(const char* id)
    {
        if (!made || !made->IsKindOf(Fm3::GuiContainer::ClassType()))
            return nullptr;
        Fm3::GuiElement* found =
            static_cast<Fm3::GuiContainer*>(made.get())->FindElement(Fm3::String(id), T::ClassType());
        return static_cast<T*>(found);
    }

    std::unique_ptr<Fm3::GuiElement> made;
};

} // namespace ImageTests
