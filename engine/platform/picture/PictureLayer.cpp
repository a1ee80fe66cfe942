/*
 * Cuts a picture into square tiles and builds a small scene from them: one textured quad per tile
 * under a root node, and a parallel camera that sees the unit square. The constructor builds all
 * of it and brings transforms and render states up to date, so the layer can be drawn before its
 * first Update. Prepare, Draw, Update and SetAlpha then work on the same root and camera. Pixel
 * sizes are turned into screen fractions once, while building, so another screen size needs a new
 * layer.
 */
#include "engine/platform/picture/PictureLayer.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/services/image/SlicedFileImageDefinition.h"
#include "engine/services/image/SlicedImageDefinition.h"
#include "engine/runtime/system/System.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/ParallelCamera.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/state/AlphaState.h"
#include "engine/scene/state/ZBufferState.h"
#include "engine/scene/texture/Texture.h"

#include <cstdio>

namespace Fm3
{

namespace
{
// Raw memory for count elements: no constructor runs, so the caller has to fill every one.
template <typename T>
T* AllocateElements(int count)
{
    return static_cast<T*>(SystemCalls::Allocate(sizeof(T) * static_cast<std::size_t>(count)));
}

// A quad of tw x th from the origin with the slice's texture over it.
TriMesh* MakeTile(Texture* texture, float tw, float th)
{
    auto* points = AllocateElements<Vector3f>(4);
    points[0] = Vector3f(0.0f, 0.0f, 0.0f);
    points[1] = Vector3f(tw, 0.0f, 0.0f);
    points[2] = Vector3f(tw, th, 0.0f);
    points[3] = Vector3f(0.0f, th, 0.0f);
    auto* indices = AllocateElements<std::int32_t>(6);
    // Both triangles share the diagonal from corner 0 to corner 2 and are wound the same way, so
    // culling treats them alike.
    const std::int32_t triangles[6] = {0, 2, 1, 2, 0, 3};
    for (int i = 0; i < 6; ++i)
        indices[i] = triangles[i];
    auto* uvs = AllocateElements<Vector2f>(4);
    // The second coordinate grows with y, which points down the screen, so 0 lies on the tile's
    // upper edge.
    uvs[0] = Vector2f(0.0f, 0.0f);
    uvs[1] = Vector2f(1.0f, 0.0f);
    uvs[2] = Vector2f(1.0f, 1.0f);
    uvs[3] = Vector2f(0.0f, 1.0f);
    // White leaves the texture's colours as they are. The array must exist even so, because
    // SetAlpha passes over effects without colours.
    auto* colours = AllocateElements<ColorRGBA>(4);
    for (int i = 0; i < 4; ++i)
        colours[i] = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);

    Pointer<TextureEffect> effect(new TextureEffect(texture, new Vector2fArray(4, uvs)));
    effect->SetColorRGBAs(new ColorRGBAArray(4, colours));
    auto* mesh = new TriMesh(new Vector3fArray(4, points), new IntArray(6, indices), false, false);
    mesh->AttachEffect(effect);
    return mesh;
}
} // namespace

PictureLayer::PictureLayer(SlicedFileImageDefinition* source, int x, int y, int imageWidth, int imageHeight,
                           int screenWidth, int screenHeight, int tileSize)
{
    if (source)
        name = source->GetImageFile();
    BuildTiles(source, x, y, imageWidth, imageHeight, screenWidth, screenHeight, tileSize);

    Pointer<AlphaState> blending(new AlphaState);
    // Without blending, the alpha that SetAlpha writes into the vertex colours would not show.
    blending->blendEnabled = true;
    blending->sourceBlend = 4;
    blending->destinationBlend = 5;
    root->SetGlobalState(blending);

    // The screen is the unit square seen from in front, y downwards. The
    // camera stays outside the tiles' root, so that the root's translation
    // moves the picture on the screen and not the view with it.
    camera = new ParallelCamera;
    // From the centre (0.5, 0.5), half a unit to either side covers 0 to 1 on both axes, and the
    // axis (0, -1, 0) turns y downwards. The tiles at z = 0 are 5 units away, inside the depth
    // range of 0.1 to 20.
    camera->SetLocation(Vector3f(0.5f, 0.5f, -5.0f));
    camera->SetAxes(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f));
    camera->SetFrustum(-0.5f, 0.5f, -0.5f, 0.5f, 0.1f, 20.0f);
    camera->UpdateTransformsAndBounds(0.0, true);
    root->UpdateTransformsAndBounds(0.0, true);
    root->UpdateRenderStateStacks(nullptr, nullptr);
}

PictureLayer::~PictureLayer() = default;

void PictureLayer::BuildTiles(SlicedFileImageDefinition* source, int x, int y, int imageWidth, int imageHeight,
                              int screenWidth, int screenHeight, int tileSize)
{
    // Made before the sizes are checked: the constructor and the other methods use the root
    // without a null test, so an empty layer needs one too.
    root = new Node(1, 1);
    Pointer<ZBufferState> depth(new ZBufferState);
    depth->enabled = false;
    depth->writable = false;
    root->SetGlobalState(depth);
    // Without a size there is nothing to cut or place.
    if (!source || tileSize <= 0 || screenWidth <= 0 || screenHeight <= 0 || imageWidth <= 0 || imageHeight <= 0)
        return;
    const float sw = static_cast<float>(screenWidth);
    const float sh = static_cast<float>(screenHeight);
    // A tile's size in screen fractions: 256 pixels on 1280 x 720 give 0.2 by about 0.356.
    const float tw = static_cast<float>(tileSize) / sw;
    const float th = static_cast<float>(tileSize) / sh;
    // Rounded up, so a partly filled tile still counts: with tiles of 256, a picture of 1280 x 720
    // takes 5 columns and 3 rows.
    const int columns = (imageWidth + tileSize - 1) / tileSize;
    const int rows = (imageHeight + tileSize - 1) / tileSize;
    const String prefix = String("screenimage_") + source->GetName() + String("_");
    for (int r = 0; r < rows; ++r)
    {
        for (int c = 0; c < columns; ++c)
        {
            // Slices at the right and lower edge keep the full tile size and may reach past the
            // picture: the third row of a 720 pixel high one covers rows 512 to 767.
            Pointer<SlicedImageDefinition> slice(
                new SlicedImageDefinition(c * tileSize, r * tileSize, tileSize, tileSize, source));
            Pointer<Texture> texture(new Texture(slice));
            char place[32];
            // Column first, then row: the ending "4_2" is the fifth tile of the third row. This
            // keeps the names within one picture distinct.
            std::snprintf(place, sizeof(place), "%i_%i", c, r);
            texture->SetName(prefix + String(place));
            texture->SetApplyMode(2);
            Pointer<TriMesh> tile(MakeTile(texture, tw, th));
            tile->local.SetTranslate(Vector3f(static_cast<float>(c) * tw, static_cast<float>(r) * th, 0.0f));
            root->AttachChild(tile);
        }
    }
    root->local.SetTranslate(Vector3f(static_cast<float>(x) / sw, static_cast<float>(y) / sh, 0.0f));
}

void PictureLayer::Prepare(Renderer* renderer)
{
    if (renderer)
        root->SelectEffect(renderer, 0);
}

void PictureLayer::Draw()
{
    Renderer* renderer = System::CurrentRenderer();
    // EndScene runs only after SetCamera has succeeded, together with DrawScene.
    if (renderer && renderer->SetCamera(camera))
    {
        renderer->DrawScene(root);
        renderer->EndScene();
    }
}

void PictureLayer::Update(double time)
{
    camera->UpdateTransformsAndBounds(time, true);
    root->UpdateTransformsAndBounds(time, true);
    // Done at every update, so that children attached after construction, such as the loading
    // animation, get the root's states too.
    root->UpdateRenderStateStacks(nullptr, nullptr);
}

void PictureLayer::SetAlpha(float alpha)
{
    // Looks at the root's direct children only; meshes deeper down, as in an attached animation,
    // keep their colours.
    for (int i = 0; i < root->GetQuantity(); ++i)
    {
        const Pointer<Spatial> child = root->GetChild(i);
        if (!child || !child->IsKindOf(TriMesh::ClassType()))
            continue;
        // The tile's effect, whether or not a renderer has selected it yet.
        for (int e = 0; e < child->GetEffectCount(); ++e)
        {
            Effect* effect = child->GetEffect(e);
            ColorRGBAArray* colours = effect ? effect->GetColorRGBAs() : nullptr;
            if (!colours)
                continue;
            for (int k = 0; k < colours->GetQuantity(); ++k)
                colours->GetData()[k] = ColorRGBA(1.0f, 1.0f, 1.0f, alpha);
        }
    }
}

} // namespace Fm3
