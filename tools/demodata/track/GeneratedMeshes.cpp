/*
 * Turns point lists, height functions and a few fixed sizes into engine scene objects for the demo
 * tracks: meshes, gate flags with their texture, curves, a light and camera zones. The height
 * field, the box and the flag's cloth go through MakeMesh, which names what MakeUnnamedMesh builds
 * from copies of the caller's lists. Nothing is kept between calls, so the order is free, except
 * that a flag's texture and a zone's two curves must be made before the flag or zone that takes
 * them.
 */
#include "tools/demodata/track/GeneratedMeshes.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/geometry/BSplineCurve.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/texture/Image.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"

namespace DemoData
{

// Three entries of triples make one triangle, each an index into points. Nothing checks them here,
// so the caller must keep them within 0 to points.size() - 1. Both lists are copied and may be
// discarded after the call; usage goes to both arrays alike.
Fm3::Pointer<Fm3::TriMesh> MakeUnnamedMesh(const std::vector<Fm3::Vector3f>& points,
                                           const std::vector<std::int32_t>& triples, int usage)
{
    // The shared arrays free their blocks with the engine's allocator.
    auto* vertices =
        static_cast<Fm3::Vector3f*>(Fm3::SystemCalls::Allocate(points.size() * sizeof(Fm3::Vector3f)));
    for (std::size_t i = 0; i < points.size(); ++i)
        vertices[i] = points[i];
    auto* indices =
        static_cast<std::int32_t*>(Fm3::SystemCalls::Allocate(triples.size() * sizeof(std::int32_t)));
    for (std::size_t i = 0; i < triples.size(); ++i)
        indices[i] = triples[i];
    return Fm3::Pointer<Fm3::TriMesh>(
        new Fm3::TriMesh(new Fm3::Vector3fArray(static_cast<int>(points.size()), vertices, usage),
                         new Fm3::IntArray(static_cast<int>(triples.size()), indices, usage), false, false));
}

Fm3::Pointer<Fm3::TriMesh> MakeMesh(const char* name, const std::vector<Fm3::Vector3f>& points,
                                    const std::vector<std::int32_t>& triples)
{
    // Usage 0: the arrays are saved in the stream of their mesh.
    Fm3::Pointer<Fm3::TriMesh> mesh = MakeUnnamedMesh(points, triples, 0);
    mesh->SetName(Fm3::String(name));
    return mesh;
}

// Appends (cellsX + 1) * (cellsZ + 1) points, row by row along x, then two triangles per cell. The
// indices count from 0 whatever points already holds, so points must be empty on entry.
void MakeHeightFieldGrid(int cellsX, int cellsZ, float size, const std::function<float(float, float)>& height,
                         float x0, float z0, std::vector<Fm3::Vector3f>& points,
                         std::vector<std::int32_t>& triples)
{
    for (int j = 0; j <= cellsZ; ++j)
    {
        for (int i = 0; i <= cellsX; ++i)
        {
            const float x = x0 + static_cast<float>(i) * size;
            const float z = z0 + static_cast<float>(j) * size;
            points.emplace_back(x, height(x, z), z);
        }
    }
    // A row has one point more than it has cells. With cellsX = 3, row is 4, and the cell i = 2, j
    // = 1 has the corners 6, 7, 10 and 11.
    const int row = cellsX + 1;
    for (int j = 0; j < cellsZ; ++j)
    {
        for (int i = 0; i < cellsX; ++i)
        {
            const int v00 = j * row + i;
            const int v10 = v00 + 1;
            const int v01 = v00 + row;
            const int v11 = v01 + 1;
            // Both triangles run counter-clockwise seen from above, so their normals point to +y;
            // swapping two indices would turn that triangle's face down.
            triples.insert(triples.end(), {v00, v01, v10, v10, v01, v11});
        }
    }
}

Fm3::Pointer<Fm3::TriMesh> MakeHeightField(const char* name, int cellsX, int cellsZ, float size,
                                           const std::function<float(float, float)>& height, float x0,
                                           float z0)
{
    std::vector<Fm3::Vector3f> points;
    std::vector<std::int32_t> triples;
    MakeHeightFieldGrid(cellsX, cellsZ, size, height, x0, z0, points, triples);
    return MakeMesh(name, points, triples);
}

Fm3::Pointer<Fm3::TriMesh> MakeBox(const char* name, const Fm3::Vector3f& low, const Fm3::Vector3f& high)
{
    std::vector<Fm3::Vector3f> corners;
    // The bits of i choose the corner: 1 for high x, 2 for high y, 4 for high z. Corner 5 is thus
    // (high.x, low.y, high.z). The index list below relies on this numbering.
    for (int i = 0; i < 8; ++i)
        corners.emplace_back((i & 1) ? high.x : low.x, (i & 2) ? high.y : low.y, (i & 4) ? high.z : low.z);
    // Two triangles per side, in the order low z, high z, low y, high y, low x, high x, all wound
    // so that their normals point outward.
    const std::vector<std::int32_t> triples = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                               2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    return MakeMesh(name, corners, triples);
}

Fm3::Pointer<Fm3::SegmentedCurvef> MakeCurve(const char* name, const std::vector<Fm3::Vector3f>& points)
{
    using namespace Fm3;
    Pointer<SegmentedCurvef> curve(new SegmentedCurvef());
    curve->SetName(String(name));
    // A B-spline needs at least one control point more than its degree, so three points get degree
    // 2 and longer lists degree 3; fewer than three are too few. The curve is drawn towards its
    // inner points and need not pass through them.
    curve->Build(BSplineCurvef(static_cast<int>(points.size()), points.data(), points.size() > 3 ? 3 : 2, false,
                               true),
                 1.0f);
    return curve;
}

Fm3::Pointer<Fm3::Texture> MakeFlagTexture(bool red)
{
    using namespace Fm3;
    const int size = 16;
    Pointer<Image> image(new Image(Image::RGB8, size, size, 1, red ? "flagRed.mif" : "flagBlue.mif"));
    const int length = image->GetLevelLength(0);
    auto* pixels = static_cast<std::uint8_t*>(SystemCalls::Allocate(static_cast<std::size_t>(length)));
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            // Three bytes per pixel, matching RGB8. Rows 6 to 9 form the white band, with six
            // coloured rows on either side of it.
            std::uint8_t* p = pixels + 3 * (y * size + x);
            const bool band = y >= 6 && y < 10;
            p[0] = band ? 255 : (red ? 220 : 20);
            p[1] = band ? 255 : 20;
            p[2] = band ? 255 : (red ? 20 : 200);
        }
    }
    image->SetLevelData(0, pixels);
    return Pointer<Texture>(new Texture(image.Get()));
}

// The position sits on the outer node alone; the cloth keeps local coordinates, 0.8 m along +x and
// 1.4 m up from that point.
Fm3::Pointer<Fm3::Node> MakeGateFlag(const std::string& name, const Fm3::Vector3f& at, Fm3::Texture* texture)
{
    using namespace Fm3;
    Pointer<Node> flag(new Node(1, 1));
    flag->SetName(String(name.c_str()));
    flag->local.SetTranslate(at);
    Pointer<Node> holder(new Node(1, 1));
    flag->AttachChild(holder);
    Pointer<TriMesh> cloth = MakeMesh(
        (name + "Shape").c_str(),
        {{0.0f, 0.0f, 0.0f}, {0.8f, 0.0f, 0.0f}, {0.0f, 1.4f, 0.0f}, {0.8f, 1.4f, 0.0f}}, {0, 1, 2, 2, 1, 3});
    // One pair per corner, in the order of the cloth's points: v is 1 along the bottom edge and 0
    // along the top.
    auto* uv = static_cast<Vector2f*>(SystemCalls::Allocate(4 * sizeof(Vector2f)));
    uv[0] = Vector2f(0.0f, 1.0f);
    uv[1] = Vector2f(1.0f, 1.0f);
    uv[2] = Vector2f(0.0f, 0.0f);
    uv[3] = Vector2f(1.0f, 0.0f);
    cloth->AttachEffect(new TextureEffect(texture, new Vector2fArray(4, uv, 0)));
    holder->AttachChild(cloth);
    return flag;
}

void AttachSkierNodes(Fm3::Node& root)
{
    using namespace Fm3;
    // The skier's node is left empty; only its name and its place under the root are set.
    Pointer<Node> skier(new Node(1, 1));
    skier->SetName(String("skier"));
    root.AttachChild(skier);

    Pointer<Light> light(new Light(Light::Directional));
    light->SetName(String("skierlight"));
    Vector3f direction(-0.575f, -1.376f, -1.0f);
    // The given vector is about 1.8 long; normalizing keeps its downward slant and makes it a unit
    // direction.
    direction.Normalize();
    light->SetDirection(direction);
    light->SetAmbient(ColorRGBA(1, 1, 1, 1));
    light->SetDiffuse(ColorRGBA(1, 1, 1, 1));
    light->SetSpecular(ColorRGBA(1, 1, 1, 1));
    root.AttachChild(light);
}

Fm3::Pointer<Fm3::ReplayCamera> MakeCameraZone(const std::string& name, Fm3::SegmentedCurvef* guide,
                                               Fm3::SegmentedCurvef* rail, const Fm3::Vector3f& centre,
                                               float halfWidth, float halfLength)
{
    using namespace Fm3;
    Pointer<ReplayCamera> zone(new ReplayCamera());
    zone->SetName(String(name.c_str()));
    zone->SetGuideCurve(guide);
    zone->SetCameraCurve(rail);
    // The extents reach to both sides of the centre, so the caller passes halves: a 150 m stretch
    // gives 75, and neighbouring zones meet end to end. The 200 m up and down leave ample room for
    // the slope's fall within a zone, 37.5 m at 0.25 per metre.
    zone->activationBox.center = centre;
    zone->activationBox.extent[0] = halfWidth;
    zone->activationBox.extent[1] = 200.0f;
    zone->activationBox.extent[2] = halfLength;
    zone->lookMode = ReplayCamera::LookAtObject;
    zone->maxAcceleration = 20.0f;
    // The angle of view follows the distance to the racer, so that he
    // stands about a quarter of the picture high however far the rail is;
    // at the cut it starts near what a camera beside the course needs.
    zone->zoomFactor = 20.0f;
    zone->startFieldOfView = 35.0f;
    zone->maxFieldOfViewSpeed = 30.0f;
    zone->tag = 3;
    return zone;
}

} // namespace DemoData
