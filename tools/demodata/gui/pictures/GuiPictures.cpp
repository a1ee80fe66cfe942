/*
 * Writes the GUI's model files, their texture pages, the model views' scenes and the benchmark
 * picture below one folder. Write gathers the picture names once and hands the same list to the
 * writer of each model, which picks out its own kind. WriteModel draws the pictures, packs them
 * into atlas pages, saves the pages and then builds a node tree whose quads point into them;
 * WriteFlags builds the same kind of tree on separate picture files. The first failure stops the
 * chain with its reason in error, and files written before it stay on disk.
 */
#include "tools/demodata/gui/pictures/GuiPictures.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/texture/FileImageDefinition.h"
#include "engine/scene/texture/Texture.h"
#include "tools/demodata/gui/pictures/ModelViewScenes.h"
#include "tools/demodata/gui/pictures/PictureArt.h"
#include "tools/demodata/gui/pictures/PictureAtlas.h"
#include "tools/demodata/media/JpegFile.h"
#include "tools/demodata/media/PictureFiles.h"
#include "tools/demodata/set/StreamFile.h"
#include "tools/demodata/track/GeneratedMeshes.h"

#include <cmath>
#include <filesystem>
#include <map>

namespace DemoData
{

namespace
{

using namespace Fm3;

bool MakeFolder(const std::string& path, std::string& error)
{
    // The overload with an error code reports a failure without throwing. The code is tested and
    // not the return value, which is also false when the folder already exists.
    std::error_code code;
    std::filesystem::create_directories(path, code);
    if (code)
    {
        error = "cannot create " + path + ": " + code.message();
        return false;
    }
    return true;
}

Pointer<Texture> FileTexture(const std::string& file)
{
    // The name goes in without the output folder, so the model refers to "gui/pictures/gui0.png"
    // and not to a path on the machine that wrote it.
    Pointer<Texture> texture(new Texture(new FileImageDefinition(String(file.c_str()), String())));
    texture->SetName(String(file.c_str()));
    // Pictures are drawn about their own size: no mipmaps to blur them.
    texture->SetMinificationFilter(1);
    return texture;
}

// A picture as the GUI models hold it: a node named name whose first child
// is a quad from (0, 0) to (1, height), textured with the rectangle.
Pointer<Node> Picture(const std::string& name, float height, Texture* texture, const PictureAtlas::Cell& cell)
{
    // The vertices run along y = 0 first and then along y = height. The two triangles share the
    // edge between vertices 1 and 2 and wind the same way, so both face the same side.
    Pointer<TriMesh> mesh = MakeMesh((name + "_mesh").c_str(),
                                     {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f),
                                      Vector3f(0.0f, height, 0.0f), Vector3f(1.0f, height, 0.0f)},
                                     {0, 2, 1, 2, 3, 1});
    auto* uv = static_cast<Vector2f*>(SystemCalls::Allocate(4 * sizeof(Vector2f)));
    // One coordinate for each vertex, in the order of the mesh above: v0 belongs to y = 0 and v1
    // to y = height. Changing one order without the other would twist the picture.
    uv[0] = Vector2f(cell.u0, cell.v0);
    uv[1] = Vector2f(cell.u1, cell.v0);
    uv[2] = Vector2f(cell.u0, cell.v1);
    uv[3] = Vector2f(cell.u1, cell.v1);
    Pointer<TextureEffect> effect(new TextureEffect(texture, new Vector2fArray(4, uv, 0)));
    mesh->AttachEffect(effect);
    mesh->SetActiveEffect(effect);
    Pointer<Node> node(new Node(1, 1));
    node->SetName(String(name.c_str()));
    node->AttachChild(mesh);
    return node;
}

std::string PageFile(PictureModel model, int page)
{
    // Only the GUI and HUD models have pages; the first HUD page is "gui/pictures/hud0.png". The
    // kind in the name keeps the two models from overwriting each other's pages.
    const char* kind = model == PictureModel::Hud ? "hud" : "gui";
    return std::string(GuiPictures::PageFolder) + kind + std::to_string(page) + ".png";
}

// One model file's pictures drawn into its atlas pages and saved with them.
bool WriteModel(const std::string& folder, PictureModel model, const std::vector<GuiPicture>& pictures,
                std::string& error)
{
    // What must outlast the drawing: the node's name, the quad's height for a width of one, and
    // the place in the atlas.
    struct Placed
    {
        std::string name;
        float height;
        PictureAtlas::Cell cell;
    };
    std::vector<Placed> placed;
    PictureAtlas atlas;
    for (const GuiPicture& picture : pictures)
    {
        if (picture.model != model)
            continue;
        int width = 0;
        int height = 0;
        PictureArt::SizeOf(picture.name, width, height);
        // A picture of 128 x 32 pixels gets the height 32 / 128 = 0.25. The division is done in
        // floats, as whole numbers would give 0.
        placed.push_back(Placed{picture.name, static_cast<float>(height) / static_cast<float>(width),
                                atlas.Add(width, height, PictureArt::Draw(picture.name, width, height))});
    }
    // Pointers into placed are taken only now that it has stopped growing; taken in the loop
    // above, they would dangle once the vector moved its elements.
    std::vector<PictureAtlas::Cell*> cells;
    for (Placed& p : placed)
        cells.push_back(&p.cell);
    // Finish gets the cells by pointer and so can still change them. It has to run before the
    // pages are saved and before the quads read their coordinates.
    atlas.Finish(cells);
    std::vector<Pointer<Texture>> textures;
    for (int page = 0; page < atlas.PageCount(); ++page)
    {
        const std::string file = PageFile(model, page);
        if (!SavePicture(folder + "/" + file,
                         WritePng(PictureAtlas::PageWidth, atlas.PageHeight(page), 4, atlas.PagePixels(page)),
                         error))
            return false;
        // Pages are added in order, so the index in textures is the page number that a cell holds.
        textures.push_back(FileTexture(file));
    }
    Pointer<Node> root(new Node(static_cast<int>(placed.size()), 1));
    root->SetName(String(model == PictureModel::Hud ? "hud" : "gui"));
    for (const Placed& p : placed)
        root->AttachChild(Picture(p.name, p.height, textures[static_cast<std::size_t>(p.cell.page)], p.cell));
    // Done once the tree is complete, so that the bounds take in the children attached above.
    root->UpdateTransformsAndBounds(0.0, true);
    return StreamFile::Save(folder + "/" + GuiPictures::ModelPath(model) + ".fmof", {root.Get()}, error);
}

// The flags use their pictures as they are: 24 x 16 pixels.
bool WriteFlags(const std::string& folder, const std::vector<GuiPicture>& pictures, std::string& error)
{
    Pointer<Node> root(new Node(1, 1));
    root->SetName(String("flags"));
    // The cell of a whole picture: only the far corner is set, the near one keeps the cell's
    // defaults.
    PictureAtlas::Cell whole;
    whole.u1 = 1.0f;
    whole.v1 = 1.0f;
    for (const GuiPicture& picture : pictures)
    {
        // No pixels are written here: each flag has its own texture that refers to the picture
        // file by name. The quad is 16 / 24, about 0.67, high.
        if (picture.model == PictureModel::Flags)
            root->AttachChild(Picture(picture.name, 16.0f / 24.0f, FileTexture(picture.name), whole));
    }
    root->UpdateTransformsAndBounds(0.0, true);
    return StreamFile::Save(folder + "/" + GuiPictures::ModelPath(PictureModel::Flags) + ".fmof",
                            {root.Get()}, error);
}

// The benchmark's screen: a night-blue slope under a band of level bars
// that rise from left to right, as if the quality was being measured.
std::vector<std::uint8_t> BenchmarkPixels(int width, int height)
{
    // Three bytes a pixel, row after row. The cast makes the product a size_t before it can
    // overflow an int.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const double u = static_cast<double>(x) / width;
            const double v = static_cast<double>(y) / height;
            double r = 10 + 30 * v;
            double g = 20 + 50 * v;
            double b = 60 + 110 * v;
            // The slope's edge runs from v = 0.7 at the left to 0.45 at the right; greater v lies
            // on the slope.
            const double slope = 0.7 - 0.25 * u;
            if (v > slope)
            {
                r = 200 - 60 * (v - slope);
                g = 210 - 50 * (v - slope);
                b = 235 - 30 * (v - slope);
            }
            // Fourteen bars, one a quality level.
            const int bar = static_cast<int>(u * 16.0) - 1;
            const double inBar = u * 16.0 - std::floor(u * 16.0);
            if (bar >= 0 && bar < 14 && inBar > 0.2 && inBar < 0.8)
            {
                // The bars share the bottom 0.6, and their tops go from 0.55 for bar 0 to 0.16 for
                // bar 13.
                const double top = 0.55 - 0.03 * bar;
                if (v > top && v < 0.6)
                {
                    // Bar 13 gets r = 216 and g = 116. More bars or steeper steps must keep the
                    // channels within 0 to 255, as the casts below do not clamp.
                    r = 60 + 12 * bar;
                    g = 220 - 8 * bar;
                    b = 90;
                }
            }
            std::uint8_t* pixel = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            pixel[0] = static_cast<std::uint8_t>(r);
            pixel[1] = static_cast<std::uint8_t>(g);
            pixel[2] = static_cast<std::uint8_t>(b);
        }
    return rgb;
}

} // namespace

std::string GuiPictures::ModelPath(PictureModel model)
{
    switch (model)
    {
        case PictureModel::Hud:
            return "gui/hud";
        case PictureModel::Flags:
            return "gui/flags";
        case PictureModel::Gui:
            break;
    }
    // Reached for Gui, and for a value outside the enumeration too.
    return "gui/gui";
}

bool GuiPictures::Write(const std::string& folder, std::string& error)
{
    // This also makes "gui" itself, the parent folder, where the model files and the benchmark
    // picture go.
    if (!MakeFolder(folder + "/" + PageFolder, error))
        return false;
    const std::vector<GuiPicture> pictures = GuiPictureNames::All();
    // The order counts only on failure: && skips the writers after the first one that fails, so
    // its reason in error is not overwritten.
    return WriteModel(folder, PictureModel::Gui, pictures, error) &&
           WriteModel(folder, PictureModel::Hud, pictures, error) && WriteFlags(folder, pictures, error) &&
           ModelViewScenes::Write(folder, error) &&
           JpegFile::Write(folder + "/" + Benchmark, BenchmarkWidth, BenchmarkHeight,
                           BenchmarkPixels(BenchmarkWidth, BenchmarkHeight), error);
}

} // namespace DemoData
