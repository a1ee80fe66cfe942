#include "tools/demodata/set/EditionTrackFiles.h"

#include "tools/demodata/media/PictureFiles.h"
#include "tools/demodata/set/EditionConfig.h"
#include "tools/demodata/set/EditionFiles.h"
#include "tools/demodata/set/StreamFile.h"
#include "tools/demodata/track/EditionSceneBuilder.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>

namespace DemoData
{

namespace
{

bool WriteBytes(const std::string& path, const Bytes& bytes, std::string& error)
{
    std::error_code code;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), code);
    return SavePicture(path, bytes, error);
}

// A grey picture over the ground's map rectangle: value(x, z) at each
// pixel's centre, row 0 at the rectangle's smallest z.
Bytes GreyMap(const TrackGround& ground, const std::function<std::uint8_t(float, float)>& value)
{
    const int width = EditionTrackFiles::MapWidth;
    const int height = EditionTrackFiles::MapHeight;
    const GroundFrame& frame = ground.frame;
    Bytes pixels(static_cast<std::size_t>(width * height));
    for (int row = 0; row < height; ++row)
    {
        const float z = frame.z0 + (frame.z1 - frame.z0) * (static_cast<float>(row) + 0.5f) / height;
        for (int column = 0; column < width; ++column)
        {
            const float x = frame.x0 + (frame.x1 - frame.x0) * (static_cast<float>(column) + 0.5f) / width;
            pixels[static_cast<std::size_t>(row * width + column)] = value(x, z);
        }
    }
    return WritePng(width, height, 1, pixels);
}

// Metres beyond the piste's edge (negative inside it).
float Beyond(const TrackGround& ground, float x, float z)
{
    return std::fabs(x - ground.centreX(z)) - ground.halfWidth;
}

} // namespace

bool EditionTrackFiles::Write(const std::string& folder, const EditionTrack& track, std::string& error)
{
    const std::string& name = track.config.name;
    const std::string sceneFolder = folder + "/scene/" + name + "/";
    std::error_code code;
    std::filesystem::create_directories(sceneFolder, code);
    if (code)
    {
        error = "cannot create " + sceneFolder + ": " + code.message();
        return false;
    }

    const EditionScene scene = EditionSceneBuilder::Build(track);
    std::vector<Fm3::Object*> objects = {scene.root.Get()};
    for (const auto& curve : scene.curves)
        objects.push_back(curve.Get());
    std::vector<Fm3::Object*> cameras;
    for (const auto& camera : scene.cameras)
        cameras.push_back(camera.Get());
    if (!StreamFile::Save(sceneFolder + name + ".fmof", objects, error) ||
        !StreamFile::Save(sceneFolder + name + "_cam.fmof", cameras, error) ||
        !WriteScenery(folder, name, scene.skybox.Get(), scene.ecoModels, error))
        return false;

    TrackGround ground;
    ground.frame = GroundFrame{-track.HalfExtent(), track.HalfExtent(), track.FirstZ(), track.LastZ()};
    ground.centreX = [&track](float z) { return track.CentreX(z); };
    ground.halfWidth = track.halfWidth;
    ground.length = track.length;
    return WriteMaps(folder, track.config, ground, error);
}

bool EditionTrackFiles::WriteScenery(
    const std::string& folder, const std::string& name, Fm3::Node* skybox,
    const std::vector<std::pair<std::string, Fm3::Pointer<Fm3::Node>>>& ecoModels, std::string& error)
{
    const std::string sceneFolder = folder + "/scene/" + name + "/";
    if (!StreamFile::Save(sceneFolder + "sbox.fmof", {skybox}, error))
        return false;
    for (const auto& model : ecoModels)
    {
        if (!StreamFile::Save(sceneFolder + model.first + ".fmof", {model.second.Get()}, error))
            return false;
    }
    return true;
}

bool EditionTrackFiles::WriteMaps(const std::string& folder, const TrackConfig& config,
                                  const TrackGround& ground, std::string& error)
{
    const std::string textureFolder = folder + "/textures/" + config.name + "/";
    std::error_code code;
    std::filesystem::create_directories(textureFolder, code);
    if (code)
    {
        error = "cannot create " + textureFolder + ": " + code.message();
        return false;
    }
    // The feature maps: the qualifying area keeps 8 m of the banks, the
    // tournament's only 4 m; a skier beyond them is out of the race.
    const auto area = [&ground](float keep)
    {
        return [&ground, keep](float x, float z) -> std::uint8_t
        { return Beyond(ground, x, z) < keep ? 255 : 40; };
    };
    if (!WriteBytes(textureFolder + config.areaQualify, GreyMap(ground, area(8.0f)), error) ||
        !WriteBytes(textureFolder + config.areaTournament, GreyMap(ground, area(4.0f)), error))
        return false;
    // The shadow: the right bank lies in the shade of the mountainside.
    const auto shadow = [&ground](float x, float z) -> std::uint8_t
    { return x - ground.centreX(z) > ground.halfWidth ? 140 : 230; };
    if (!WriteBytes(textureFolder + "worldShadowSmall.png", GreyMap(ground, shadow), error))
        return false;

    // The eco maps: the crowd and the fan flags beside the nets, the trees
    // in a belt at the foot of the banks behind them, where the racer's
    // cameras see them (the banks rise steeply further out), and the huts
    // on the banks well away from the piste.
    for (const EcoSystemEntry& system : EditionConfig::EcoSystems())
    {
        const std::string id = system.id;
        float nearest = 10.0f;
        float farthest = 1000.0f;
        if (id == "crowd" || id == "fanflags")
        {
            nearest = 2.0f;
            farthest = 6.0f;
        }
        else if (id == "trees")
        {
            nearest = 6.0f;
            farthest = 10.0f;
        }
        const auto eco = [&ground, nearest, farthest](float x, float z) -> std::uint8_t
        {
            const float beyond = Beyond(ground, x, z);
            if (z < 0.0f || z > ground.length)
                return 0;
            return beyond > nearest && beyond < farthest ? 255 : 0;
        };
        if (!WriteBytes(textureFolder + system.mapName, GreyMap(ground, eco), error))
            return false;
    }
    return true;
}

bool EditionTrackFiles::WriteShared(const std::string& folder, std::string& error)
{
    // The alpha spot: opaque in the middle, fading to the edge.
    const int size = 32;
    Bytes spot(static_cast<std::size_t>(size * size));
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            const float dx = (static_cast<float>(x) + 0.5f) / size - 0.5f;
            const float dy = (static_cast<float>(y) + 0.5f) / size - 0.5f;
            const float r = 2.0f * std::sqrt(dx * dx + dy * dy);
            spot[static_cast<std::size_t>(y * size + x)] =
                static_cast<std::uint8_t>(r >= 1.0f ? 0 : static_cast<int>(255.0f * (1.0f - r * r)));
        }
    }
    // The snowflake: 16 x 16 white, a soft round spot in its alpha (DXT5
    // blocks: the race reads a compressed picture's alpha from the picture
    // itself, not from an alpha file, so a flake of DXT1 blocks falls as an
    // opaque square; and DXT5, unlike DXT3, is expanded where the graphics
    // card takes no compressed pictures).
    const int flakeSize = 16;
    Bytes white;
    for (int by = 0; by < flakeSize / 4; ++by)
    {
        for (int bx = 0; bx < flakeSize / 4; ++bx)
        {
            // The alpha block: the ends 255 and 0, then sixteen 3-bit codes
            // (0 and 1 the ends, 2 to 7 the steps from 255 down to 0 between
            // them), the first pixel in the lowest bits.
            std::uint64_t codes = 0;
            for (int pixel = 0; pixel < 16; ++pixel)
            {
                const float dx = (static_cast<float>(4 * bx + pixel % 4) + 0.5f) / flakeSize - 0.5f;
                const float dy = (static_cast<float>(4 * by + pixel / 4) + 0.5f) / flakeSize - 0.5f;
                const float r = 2.0f * std::sqrt(dx * dx + dy * dy);
                // 0 clear to 7 opaque.
                const int step = r >= 1.0f ? 0 : static_cast<int>(7.0f * (1.0f - r * r) + 0.5f);
                const std::uint64_t code = step == 7 ? 0 : step == 0 ? 1 : static_cast<std::uint64_t>(8 - step);
                codes |= code << (3 * pixel);
            }
            white.push_back(0xFF);
            white.push_back(0x00);
            for (int i = 0; i < 6; ++i)
                white.push_back(static_cast<std::uint8_t>(codes >> (8 * i)));
            const std::uint8_t colour[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
            white.insert(white.end(), colour, colour + 8);
        }
    }
    // The edition's flag: three stripes.
    const int flagWidth = 24;
    const int flagHeight = 16;
    Bytes flag(static_cast<std::size_t>(flagWidth * flagHeight * 3));
    for (int y = 0; y < flagHeight; ++y)
    {
        const std::uint8_t stripe[3][3] = {{20, 60, 160}, {250, 250, 250}, {20, 60, 160}};
        for (int x = 0; x < flagWidth; ++x)
        {
            for (int c = 0; c < 3; ++c)
                flag[static_cast<std::size_t>((y * flagWidth + x) * 3 + c)] = stripe[y * 3 / flagHeight][c];
        }
    }
    return WriteBytes(folder + "/textures/alphaspot.png", WritePng(size, size, 1, spot), error) &&
           WriteBytes(folder + "/textures/snowflake.dds", WriteDds("DXT5", flakeSize, flakeSize, 1, {white}), error) &&
           WriteBytes(folder + "/" + EditionFiles::FlagSource, WritePng(flagWidth, flagHeight, 3, flag),
                      error);
}

} // namespace DemoData
