#pragma once

// A generated eco model file, eco group elements and a flat terrain for the
// eco tests.

#include "engine/scene/SceneTestSupport.h"

#include "engine/effects/billboard/BillboardNode.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/geometry/GroundQuery.h"
#include "engine/scene/animation/VertexAnimationController.h"
#include "engine/scene/buffers/ColorRGBArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/texture/Texture.h"

#include <tinyxml.h>

#include <memory>
#include <string>
#include <vector>

namespace EcoTesting
{

using namespace Fm3;

inline void InstallEcoFactories()
{
    SceneTesting::InstallSceneFactories();
    SceneObject::InitializeFactory();
    Spatial::InitializeFactory();
    Geometry::InitializeFactory();
    TriMesh::InitializeFactory();
    BillboardNode::InitializeFactory();
    Vector3fArray::InitializeFactory();
    Vector2fArray::InitializeFactory();
    IntArray::InitializeFactory();
    ColorRGBArray::InitializeFactory();
    TextureEffect::InitializeFactory();
    Texture::InitializeFactory();
    Controller::InitializeFactory();
    VertexAnimationController::InitializeFactory();
}

template <typename T>
T* Block(const std::vector<T>& values)
{
    auto* block = static_cast<T*>(SystemCalls::Allocate(sizeof(T) * (values.empty() ? 1 : values.size())));
    for (std::size_t i = 0; i < values.size(); ++i)
        block[i] = values[i];
    return block;
}

// A textured mesh of the given vertices and triangles; its coordinate sets
// are named "map1" and, with a second set, "flagmap".
inline Pointer<TriMesh> MakeMesh(const std::string& name, const std::vector<Vector3f>& vertices,
                                 const std::vector<std::int32_t>& indices, Texture* texture,
                                 bool secondSet = false)
{
    const int n = static_cast<int>(vertices.size());
    // Usage 0: the arrays travel inside the one model stream.
    Pointer<TriMesh> mesh(new TriMesh(new Vector3fArray(n, Block(vertices), 0),
                                      new IntArray(static_cast<int>(indices.size()), Block(indices), 0),
                                      false, false));
    mesh->SetName(name.c_str());
    std::vector<Vector2f> uvs;
    for (const Vector3f& v : vertices)
        uvs.emplace_back(v.x, v.z);
    Pointer<Vector2fArray> first(new Vector2fArray(n, Block(uvs), 0));
    first->SetName("map1");
    Pointer<TextureEffect> effect(new TextureEffect(texture, first));
    if (secondSet)
    {
        Pointer<Vector2fArray> second(new Vector2fArray(n, Block(uvs), 0));
        second->SetName("flagmap");
        effect->AppendTextureCoordinates(second);
    }
    mesh->AttachEffect(effect);
    return mesh;
}

// A box of the given extent standing on y = 0 (or along +z from the axis).
inline std::vector<Vector3f> Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return {{x0, y0, z0}, {x1, y0, z0}, {x0, y1, z0}, {x1, y1, z0},
            {x0, y0, z1}, {x1, y0, z1}, {x0, y1, z1}, {x1, y1, z1}};
}

inline const std::vector<std::int32_t>& BoxTriangles()
{
    static const std::vector<std::int32_t> triangles = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                                        2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    return triangles;
}

// A vertex animation whose frame count and duration are set directly.
class FlagAnimation : public VertexAnimationController
{
public:
    FlagAnimation(int count, float length)
    {
        frameCount = count;
        duration = length;
    }
};

// Holds the model under a node of that name below root.
inline void Hold(Node* root, const std::string& name, Spatial* model)
{
    Pointer<Node> holder(new Node);
    holder->SetName(name.c_str());
    holder->AttachChild(model);
    root->AttachChild(holder);
}

// The eco model file: the fir parts (trunk, top, five branches), the sick
// branch, a billboard plane and a fan flag with a prepared vertex animation
// of two frames over 2 seconds.
inline Pointer<Node> MakeEcoModel()
{
    Pointer<Texture> bark(new Texture);
    bark->SetName("bark");
    Pointer<Texture> leaves(new Texture);
    leaves->SetName("leaves");
    Pointer<Node> root(new Node);
    root->SetName("eco");
    Hold(root, "tree_fir_trunk",
         MakeMesh("trunk", Box(-0.2f, 0.0f, -0.2f, 0.2f, 2.0f, 0.2f), BoxTriangles(), bark));
    Hold(root, "tree_fir_top",
         MakeMesh("top", Box(-0.5f, 0.0f, -0.5f, 0.5f, 1.0f, 0.5f), BoxTriangles(), leaves));
    for (int k = 1; k <= 5; ++k)
    {
        const auto length = static_cast<float>(k);
        Hold(root, "tree_fir_branch" + std::to_string(k),
             MakeMesh("branch" + std::to_string(k), Box(-0.1f, -0.05f, 0.0f, 0.1f, 0.05f, length),
                      BoxTriangles(), leaves));
    }
    Hold(root, "tree_larch_branch_1",
         MakeMesh("sick", Box(-0.1f, -0.05f, 0.0f, 0.1f, 0.05f, 1.0f), BoxTriangles(), leaves));
    Hold(root, "pPlane1",
         MakeMesh("plane", {{-1, 0, 0}, {1, 0, 0}, {-1, 2, 0}, {1, 2, 0}}, {0, 1, 2, 1, 3, 2}, leaves));
    // Three copies of a quad: two frames and the one they blend towards.
    std::vector<Vector3f> flag;
    for (int copy = 0; copy < 3; ++copy)
        for (const Vector3f& v : std::vector<Vector3f>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}})
            flag.push_back(Vector3f(v.x, v.y, v.z + 0.1f * static_cast<float>(copy)));
    Pointer<TriMesh> flagMesh = MakeMesh("flag", flag, {0, 1, 2, 1, 3, 2}, leaves, true);
    Pointer<FlagAnimation> animation(new FlagAnimation(2, 2.0f));
    flagMesh->AttachController(animation);
    animation->Setup();
    Hold(root, "fanflag", flagMesh);
    return root;
}

// A parsed document; Root() is its first element.
struct Xml
{
    explicit Xml(const std::string& text) { document.Parse(text.c_str()); }
    TiXmlElement* Root() { return document.RootElement(); }
    TiXmlDocument document;
};

// Flat ground at height level over [x0, x1) x [z0, z1); nothing elsewhere.
class FlatGround : public GroundQuery
{
public:
    FlatGround(float x0, float z0, float x1, float z1, float level)
        : x0(x0), z0(z0), x1(x1), z1(z1), level(level)
    {
    }
    bool HeightAndNormal(GroundHit& out, const Vector3f& origin, const Vector3f&, float, int) const override
    {
        if (origin.x < x0 || origin.x >= x1 || origin.z < z0 || origin.z >= z1)
            return false;
        out.point = Vector3f(origin.x, level, origin.z);
        out.normal = Vector3f(0.0f, 1.0f, 0.0f);
        return true;
    }

private:
    float x0, z0, x1, z1, level;
};

} // namespace EcoTesting

#include "engine/foundation/LogCapture.h"

namespace EcoTesting
{

// The log's text so far, narrowed (the eco messages are plain ASCII).
inline std::string Logged(const LogTesting::LogCapture& capture)
{
    std::string text;
    for (char16_t c : capture.Text())
        text += c < 128 ? static_cast<char>(c) : '?';
    return text;
}

inline int CountOf(const std::string& text, const std::string& line)
{
    int n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++n;
    return n;
}

} // namespace EcoTesting

#include "engine/scene/SceneStreamSupport.h"

namespace EcoTesting
{

// The model saved to an object stream and loaded back, as a model file is.
inline Fm3::Pointer<Fm3::Node> Streamed(Fm3::Node* model)
{
    const auto roots = SceneTesting::LoadRoots(SceneTesting::SaveRoots({model}));
    if (roots.empty() || !roots[0]->IsKindOf(Fm3::Node::ClassType()))
        return Fm3::Pointer<Fm3::Node>();
    return Fm3::Pointer<Fm3::Node>(static_cast<Fm3::Node*>(roots[0].Get()));
}

} // namespace EcoTesting
