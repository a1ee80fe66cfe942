// A frame of a training race as a player sees it, on each track of the demo
// edition and with both renderers (OpenGL, and the Direct3D 9 back end over
// its drawing device), drawn offscreen: the track's files as the data set
// writes them (scene, cameras, sky, eco models and pictures), the eco systems
// as its "AppConfig.xml" lists them, the own skier driven a few seconds down
// the slope and followed by the chase camera. The picture is checked for what
// a player must see: the sky's blue above, shaded snow, the skier's body
// in the middle with the poles hanging from his hands, trees with green
// crowns on the banks and no flat white or grey field; one reviewed
// reference per renderer keeps the whole picture, and the skier of each
// renderer has the colours of the other's reference. The man and the woman
// are told apart by their outlines at race distance.

#include "game/race/live/run/DemoTrackSupport.h"

#include "RenderHarness.h"
#include "compat/d3d9/D3d9Layer.h"
#include "compat/d3d9/DeviceWindow.h"
#include "compat/d3d9/drawing/GlDirect3D.h"
#include "engine/platform/TempDirectory.h"
#include "engine/platform/loading/StreamLoader.h"
#include "engine/platform/loading/TextureManagerImpl.h"
#include "engine/renderers/dx9/Dx9Renderer.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "engine/renderers/opengl/TestGlRenderer.h"
#include "engine/scene/render/RendererSettings.h"
#include "engine/scene/texture/TextureManager.h"
#include "game/physics/skier/SkierNode.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

using namespace DemoTrackTesting;

namespace DemoTrackPictureTesting
{

constexpr int Width = 200;
constexpr int Height = 150;

enum class Kind
{
    OpenGL,
    Direct3D9
};

struct Case
{
    int trackId; // 0: the generated track
    Kind renderer;
    // The reviewed reference of the renderer's picture; empty for none.
    const char* reference;
    // The race's weather: 0 and 3 clear, 2 icy, 4 snowfall.
    int weather = 0;
    // The profile's suit and detail hues (radians).
    float suitHue = 0.0f;
    float detailHue = 4.0f;
};

std::ostream& operator<<(std::ostream& out, const Case& c)
{
    return out << "track " << c.trackId << (c.renderer == Kind::OpenGL ? " opengl" : " direct3d9") << " weather "
               << c.weather << " hues " << c.suitHue << "/" << c.detailHue;
}

// The window the Direct3D 9 back end's device belongs to.
class OffscreenWindow : public Fm3::DeviceWindow
{
public:
    void Show() override {}
    void Activate() override {}
    bool GetRect(Fm3::RECT& out) override
    {
        out = Fm3::RECT{0, 0, Width, Height};
        return true;
    }
    void Place(const Fm3::RECT&) override {}
};

// The share of the pixels of the rectangle for which the test holds.
double Share(const FmTest::Image& image, int left, int top, int right, int bottom,
             const std::function<bool(const std::uint8_t*)>& holds)
{
    int count = 0;
    int all = 0;
    for (int y = top; y < bottom; ++y)
    {
        for (int x = left; x < right; ++x)
        {
            ++all;
            count += holds(image.At(x, y)) ? 1 : 0;
        }
    }
    return all ? static_cast<double>(count) / all : 0.0;
}

bool Sky(const std::uint8_t* p)
{
    return p[2] > 120 && p[2] > p[0] + 30;
}

bool Snow(const std::uint8_t* p)
{
    const int low = std::min({p[0], p[1], p[2]});
    const int high = std::max({p[0], p[1], p[2]});
    return low > 120 && high - low < 60 && !Sky(p);
}

// Bark and needles, lit or in shade: warm or green, never the blue-grey of
// the snow in shade nor the red of the crowd.
bool Tree(const std::uint8_t* p)
{
    const int low = std::min({p[0], p[1], p[2]});
    const int high = std::max({p[0], p[1], p[2]});
    return high < 160 && high - low >= 20 && (p[2] == low || p[1] == high) && 2 * p[1] >= p[0];
}

// The needles of a crown: green above red and blue.
bool Crown(const std::uint8_t* p)
{
    return p[1] >= p[0] + 20 && p[1] >= p[2] + 15;
}

class DemoTrackPicture : public DemoTrackFixture, public ::testing::WithParamInterface<Case>
{
protected:
    DemoTrackPicture() { loadTrackId = GetParam().trackId; }

    void SetUp() override
    {
        DemoTrackFixture::SetUp();
        if (HasFatalFailure())
            return;
        const std::string name = data.track.name;
        // The track's and the shared pictures, and its streams, as the game
        // reads them from the data folder.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dataFolder))
        {
            const std::string path = std::filesystem::relative(entry.path(), dataFolder).generic_string();
            const bool wanted = path.rfind("textures/", 0) == 0 || path.rfind("scene/" + name + "/", 0) == 0;
            if (entry.is_regular_file() && wanted)
                files->files[path] = ReadFileText(entry.path().string());
        }
        for (const char* shared : {"alphaspot.png", "snowflake.dds"})
            files->files[std::string("textures\\") + shared] =
                files->files[std::string("textures/") + shared];

        // The eco systems of the track as "AppConfig.xml" lists them.
        ASSERT_TRUE(config.LoadFile((dataFolder + "/AppConfig.xml").c_str()));
        const TiXmlElement* systems = config.RootElement()->FirstChildElement("ecosystems");
        for (const TiXmlElement* eco = systems ? systems->FirstChildElement("eco") : nullptr; eco;
             eco = eco->NextSiblingElement("eco"))
        {
            if (!eco->Attribute("track") || name != eco->Attribute("track"))
                continue;
            for (const TiXmlElement* system = eco->FirstChildElement("system"); system;
                 system = system->NextSiblingElement("system"))
            {
                RaceHost::EcoSystemSetting setting;
                setting.type = system->Attribute("type");
                setting.id = system->Attribute("id");
                system->QueryIntAttribute("mincount", &setting.minCount);
                system->QueryIntAttribute("maxcount", &setting.maxCount);
                setting.modelFile = system->Attribute("modelfile");
                setting.map = system->Attribute("map");
                setting.mapMesh = system->Attribute("mapmesh");
                setting.attachGroup = system->Attribute("attach_to_group");
                for (const TiXmlElement* group = system->FirstChildElement("group"); group;
                     group = group->NextSiblingElement("group"))
                    setting.groups.push_back(const_cast<TiXmlElement*>(group));
                host.ecoSystems.push_back(setting);
                host.ecoModels.push_back(system->Attribute("modelfile"));
            }
        }
        ASSERT_FALSE(host.ecoSystems.empty()) << name;
        host.sceneryLevel = 3;
        // The edition's default particles setting: 800 flakes.
        host.particleLevel = 2;
        host.viewDistance = 300.0f;
        files->files["textures/" + name + "/" + data.track.areaQualify] =
            ReadFileText(dataFolder + "/textures/" + name + "/" + data.track.areaQualify);
        files->files["textures/" + name + "/worldShadowSmall.png"] =
            ReadFileText(dataFolder + "/textures/" + name + "/worldShadowSmall.png");

        if (GetParam().renderer == Kind::OpenGL)
        {
            surface = FmTest::TestSurface::Create(Fm3::GlTarget::Pbuffer, Width, Height);
            ASSERT_TRUE(surface);
            Fm3::LoadGlExtensions();
            gl = std::make_unique<FmTest::TestGlRenderer>(Width, Height,
                                                          new Fm3::TextureManagerImpl(0, false, files.Get()));
            gl->InitializeState();
            system.renderer = gl.get();
        }
        else
        {
            surface = FmTest::TestSurface::Create(Fm3::GlTarget::Framebuffer, Width, Height);
            ASSERT_TRUE(surface);
            factory = Fm3::D3d9Layer::SetFactory(&Fm3::GlDirect3D::Make);
            Fm3::RendererSettings settings;
            dx9 = std::make_unique<Fm3::Dx9Renderer>(
                &window, settings, Width, Height, new Fm3::TextureManagerImpl(0, false, files.Get()), false);
            ASSERT_TRUE(dx9->IsDeviceReady());
            system.renderer = dx9.get();
        }
    }

    void TearDown() override
    {
        if (live)
            live->CloseHudElements();
        live.reset();
        system.renderer = &renderer;
        gl.reset();
        dx9.reset();
        if (factory)
            Fm3::D3d9Layer::SetFactory(factory);
        surface.reset();
        DemoTrackFixture::TearDown();
    }

    // The training race on the track, its scene built from the data set's
    // files, the own skier driven down the slope for a few seconds.
    void Race()
    {
        auto mode = std::make_unique<DemoTrackLiveMode>(&journal);
        mode->realSkiers = true;
        LoadDemoTrack(*mode);
        for (const std::string& model : host.ecoModels)
            mode->loaded[model] = Stream(model);
        ASSERT_TRUE(mode->Init(0, false, data.track.id, GetParam().weather, RaceLiveMode::Training));
        mode->InitScene();
        ads = std::make_unique<ResetNotingAds>(&journal);
        mode->mpAdStatistics = ads.get();
        live = std::move(mode);
        // A red suit with blue details and gloves unless the case asks for
        // others, the same in every run (a profile without colours gets
        // random ones).
        ProfileConfig::SetSuitHue(profile, GetParam().suitHue);
        ProfileConfig::SetDetailHue(profile, GetParam().detailHue);
        Enter<StateRaceLiveStarting>();
        script = {{0.0, 2, 1}};
        DriveRun(3.0);
        ASSERT_EQ(TopName(), "StateRaceLiveRacing");
        ASSERT_NE(live->GetOwnSkier(), nullptr);
        // The chase camera behind the skier, a second to settle there.
        live->GetOwnSkier()->SetCameraMode(0);
        live->cameraMode = 1;
        for (int frame = 0; frame < 50; ++frame)
            live->Update(0.02);
    }

    // The next frame as the player sees it: the textures uploaded first.
    FmTest::Image Frame()
    {
        live->Update(0.02);
        return Picture();
    }

    // The same frame drawn again with those parts culled, which are shown
    // again afterwards.
    FmTest::Image PictureHiding(const std::vector<Fm3::Spatial*>& hidden)
    {
        for (Fm3::Spatial* part : hidden)
            part->forceCull = true;
        FmTest::Image image = Picture();
        for (Fm3::Spatial* part : hidden)
            part->forceCull = false;
        return image;
    }

    // The same frame drawn again without the scene's objects of those names.
    FmTest::Image PictureWithoutScene(const std::vector<const char*>& names)
    {
        std::vector<Fm3::Spatial*> hidden;
        for (const char* name : names)
        {
            Fm3::Object* found = live->FindSceneObject(name);
            if (found && found->IsKindOf(Fm3::Spatial::ClassType()))
                hidden.push_back(static_cast<Fm3::Spatial*>(found));
        }
        EXPECT_EQ(hidden.size(), names.size());
        return PictureHiding(hidden);
    }

    // The same frame drawn again without the skier's parts of those names
    // (the rest of the scene as it was).
    FmTest::Image PictureWithout(const std::vector<const char*>& names)
    {
        Fm3::SkierNode* node = static_cast<Fm3::Skier*>(live->GetOwnSkier())->GetSkierNode();
        std::vector<Fm3::Spatial*> hidden;
        for (const char* name : names)
        {
            for (Fm3::Spatial* holder : {static_cast<Fm3::Spatial*>(node->mpSkeleton.Get()),
                                         static_cast<Fm3::Spatial*>(node->mpModel.Get())})
            {
                Fm3::Object* found = holder ? holder->FindObjectNamed(Fm3::String(name)) : nullptr;
                if (found && found->IsKindOf(Fm3::Spatial::ClassType()))
                    hidden.push_back(static_cast<Fm3::Spatial*>(found));
            }
        }
        EXPECT_EQ(hidden.size(), names.size());
        return PictureHiding(hidden);
    }

    // The scene as it stands, drawn and read back.
    FmTest::Image Picture()
    {
        Fm3::Renderer* drawer = system.renderer;
        // A first drawing asks for the textures of all that is in view
        // (the trees and the crowd on the banks too); the picture is taken
        // once they are all in.
        for (int pass = 0; pass < 2; ++pass)
        {
            for (int i = 0; i < 64; ++i)
                drawer->GetTextureManager()->LoadTexture();
            drawer->ClearBuffers();
            live->Draw();
        }
        std::vector<unsigned char> rgb(static_cast<std::size_t>(Width * Height * 3));
        drawer->ReadBackBuffer(rgb.data(), 0, 0, Width, Height);
        FmTest::Image image;
        image.width = Width;
        image.height = Height;
        image.rgba.resize(static_cast<std::size_t>(Width * Height * 4));
        // The read-back gives the bottom row first.
        for (int y = 0; y < Height; ++y)
        {
            for (int x = 0; x < Width; ++x)
            {
                const unsigned char* in = &rgb[(static_cast<std::size_t>(Height - 1 - y) * Width + x) * 3];
                std::uint8_t* out = &image.rgba[(static_cast<std::size_t>(y) * Width + x) * 4];
                std::copy(in, in + 3, out);
                out[3] = 255;
            }
        }
        return image;
    }

    TiXmlDocument config;
    std::unique_ptr<FmTest::TestSurface> surface;
    std::unique_ptr<FmTest::TestGlRenderer> gl;
    std::unique_ptr<Fm3::Dx9Renderer> dx9;
    OffscreenWindow window;
    Fm3::D3d9Layer::Factory factory = nullptr;
};

} // namespace DemoTrackPictureTesting

using namespace DemoTrackPictureTesting;

TEST_P(DemoTrackPicture, ARaceFrameShowsTheSkyShadedSnowAndTheSkier)
{
    Race();
    if (HasFatalFailure())
        return;
    const FmTest::Image image = Frame();
    const Fm3::GlTarget target =
        GetParam().renderer == Kind::OpenGL ? Fm3::GlTarget::Pbuffer : Fm3::GlTarget::Framebuffer;
    // Kept beside the harness' pictures for a look, whatever the checks say.
    std::string error;
    const std::string kept = MakeTempDirectory("raceframe") + "/frame.png";
    FmTest::WritePng(kept, image, error);
    SCOPED_TRACE("the frame: " + kept);

    // The sky's blue above the horizon, in the middle of the view (where
    // the valley's banks leave a gap).
    EXPECT_GT(Share(image, Width / 3, 0, 2 * Width / 3, Height / 8, Sky), 0.25);
    // Snow below it, shaded: many distinct grey values, not one.
    EXPECT_GT(Share(image, 0, Height / 2, Width, Height, Snow), 0.4);
    std::set<int> values;
    for (int y = Height / 2; y < Height; ++y)
    {
        for (int x = 0; x < Width; ++x)
        {
            const std::uint8_t* p = image.At(x, y);
            if (Snow(p))
                values.insert(p[0] + p[1] + p[2]);
        }
    }
    EXPECT_GT(values.size(), 20u);
    // The skier's body in the middle of the view, below the horizon, not
    // only his skis and poles: the red of his suit (under the dress's
    // pattern), which the bluish snow never shows.
    const auto suit = [](const std::uint8_t* p) { return p[0] > p[1] + 15 && p[0] > p[2] + 15; };
    EXPECT_GT(Share(image, 2 * Width / 5, Height / 3, 3 * Width / 5, 3 * Height / 4, suit), 0.2);
    // Trees on the banks on either side of him, above the piste.
    EXPECT_GT(Share(image, 0, 0, 2 * Width / 5, 2 * Height / 5, Tree) +
                  Share(image, 3 * Width / 5, 0, Width, 2 * Height / 5, Tree),
              0.01);
    // The trees carry crowns: green needles among the bark on the banks.
    EXPECT_GT(Share(image, 0, 0, 2 * Width / 5, 2 * Height / 5, Crown) +
                  Share(image, 3 * Width / 5, 0, Width, 2 * Height / 5, Crown),
              0.01);
    // The poles hang from the hands down to the snow: drawn once without
    // them and once without the gloves, the pixels that differ are theirs.
    // The poles start at the gloves' lowest rows, rise nowhere above them
    // and reach well below them.
    const auto differing = [&](const FmTest::Image& other) {
        std::vector<int> rows;
        for (int y = 0; y < Height; ++y)
        {
            for (int x = 0; x < Width; ++x)
            {
                if (!std::equal(image.At(x, y), image.At(x, y) + 3, other.At(x, y)))
                    rows.push_back(y);
            }
        }
        return rows;
    };
    const std::vector<int> poles = differing(PictureWithout({"game_poleShape", "game_pole1Shape"}));
    const std::vector<int> gloves = differing(PictureWithout({"glovesShape"}));
    ASSERT_FALSE(poles.empty());
    ASSERT_FALSE(gloves.empty());
    const int hands = *std::max_element(gloves.begin(), gloves.end());
    EXPECT_GE(*std::min_element(poles.begin(), poles.end()), hands - 8) << "the poles rise above the hands";
    EXPECT_GT(*std::max_element(poles.begin(), poles.end()), hands + 20) << "the poles end at the hands";

    // No flat field: no colour covers a third of the picture.
    std::map<std::uint32_t, int> colours;
    for (int y = 0; y < Height; ++y)
    {
        for (int x = 0; x < Width; ++x)
        {
            const std::uint8_t* p = image.At(x, y);
            ++colours[static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2])];
        }
    }
    int most = 0;
    for (const auto& colour : colours)
        most = std::max(most, colour.second);
    EXPECT_LT(most, Width * Height / 3);

    if (GetParam().reference)
    {
        // The skier looks the same under the other renderer: his helmet,
        // face and suit in the middle of the view, away from the poles,
        // against the other renderer's reviewed picture of the same race.
        const bool opengl = GetParam().renderer == Kind::OpenGL;
        FmTest::Image other;
        const std::string otherPath =
            std::string(FM_REFERENCE_DIR) + "/" +
            FmTest::TargetName(opengl ? Fm3::GlTarget::Framebuffer : Fm3::GlTarget::Pbuffer) + "/" +
            (opengl ? "race_frame_direct3d9" : "race_frame_opengl") + ".png";
        ASSERT_TRUE(FmTest::ReadPng(otherPath, other, error)) << error;
        ASSERT_EQ(other.width, Width);
        ASSERT_EQ(other.height, Height);
        int apart = 0;
        int all = 0;
        for (int y = Height / 10; y < 7 * Height / 10; ++y)
        {
            for (int x = 9 * Width / 20; x < 11 * Width / 20; ++x)
            {
                const std::uint8_t* p = image.At(x, y);
                const std::uint8_t* q = other.At(x, y);
                ++all;
                for (int c = 0; c < 3; ++c)
                {
                    if (std::abs(p[c] - q[c]) > 12)
                    {
                        ++apart;
                        break;
                    }
                }
            }
        }
        EXPECT_LT(apart, all / 20) << apart << " of " << all << " pixels of the skier differ from " << otherPath;

        // The tips of the poles (low in the picture, far from the hands)
        // and the edges of the trees' branches land a pixel apart from run to
        // run: a few dozen pixels of the 30000 may differ, no part of the
        // picture.
        EXPECT_TRUE(FmTest::MatchesReference(image, target, GetParam().reference, 8, 48));
    }
}

INSTANTIATE_TEST_SUITE_P(Tracks, DemoTrackPicture,
                         ::testing::Values(Case{0, Kind::OpenGL, nullptr},
                                           Case{18, Kind::OpenGL, "race_frame_opengl"},
                                           Case{7, Kind::OpenGL, nullptr}, Case{0, Kind::Direct3D9, nullptr},
                                           Case{18, Kind::Direct3D9, "race_frame_direct3d9"},
                                           Case{7, Kind::Direct3D9, nullptr}));

// The sky of each weather of the edition over the valley's end: the blue of
// the skybox in clear and icy weather, the fog's white in snowfall (which
// has no skybox), never the black of an empty frame; in snowfall the flakes
// fall between the camera and the slope.
class DemoTrackWeather : public DemoTrackPicture
{
};

bool Dark(const std::uint8_t* p)
{
    return std::max({p[0], p[1], p[2]}) < 40;
}

bool FogWhite(const std::uint8_t* p)
{
    const int low = std::min({p[0], p[1], p[2]});
    const int high = std::max({p[0], p[1], p[2]});
    return low > 215 && high - low < 25;
}

int PixelsApart(const FmTest::Image& a, const FmTest::Image& b)
{
    int apart = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            apart += std::equal(a.At(x, y), a.At(x, y) + 3, b.At(x, y)) ? 0 : 1;
    return apart;
}

TEST_P(DemoTrackWeather, TheSkyShowsTheWeatherAndSnowFallsInSnowfall)
{
    Race();
    if (HasFatalFailure())
        return;
    const FmTest::Image image = Frame();
    std::string error;
    const std::string kept = MakeTempDirectory("weatherframe") + "/frame.png";
    FmTest::WritePng(kept, image, error);
    SCOPED_TRACE("the frame: " + kept);

    const bool snowfall = GetParam().weather == 4;
    // Above the horizon, where the valley's banks leave a gap.
    const double sky = Share(image, Width / 3, 0, 2 * Width / 3, Height / 8, snowfall ? FogWhite : Sky);
    EXPECT_GT(sky, 0.25) << (snowfall ? "no white of the snowfall's fog" : "no blue sky");
    if (!snowfall)
    {
        EXPECT_LT(Share(image, 0, 0, Width, Height / 3, FogWhite), 0.5) << "a clear sky is white";
    }
    EXPECT_LT(Share(image, Width / 3, 0, 2 * Width / 3, Height / 8, Dark), 0.1) << "black in the sky";
    // The snow on the slope keeps its grain in every weather.
    std::set<int> values;
    for (int y = 3 * Height / 4; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            values.insert(image.At(x, y)[0] + image.At(x, y)[1] + image.At(x, y)[2]);
    EXPECT_GT(values.size(), 20u);

    // The falling snow exactly where it snows.
    Fm3::Object* flakes = live->FindSceneObject("ParticleFallingSnow");
    if (!snowfall)
    {
        EXPECT_EQ(flakes, nullptr);
        return;
    }
    ASSERT_NE(flakes, nullptr);
    const int apart = PixelsApart(image, PictureWithoutScene({"ParticleFallingSnow"}));
    // Flakes of 0.2 m, some dozens of them near enough to cover pixels.
    EXPECT_GT(apart, Width * Height / 1000) << "too few flakes in view: " << apart << " pixels";
}

INSTANTIATE_TEST_SUITE_P(Weathers, DemoTrackWeather,
                         ::testing::Values(Case{18, Kind::OpenGL, nullptr, 3}, Case{18, Kind::OpenGL, nullptr, 2},
                                           Case{18, Kind::OpenGL, nullptr, 4}, Case{7, Kind::OpenGL, nullptr, 4},
                                           Case{7, Kind::Direct3D9, nullptr, 3},
                                           Case{7, Kind::Direct3D9, nullptr, 4}));

// The skier wears the profile's colours: the suit's hue fills the middle
// of his body, the detail hue his shoulders, and another profile's skier
// looks another colour.
class DemoTrackAppearance : public DemoTrackPicture
{
};

// The channel (0 red, 1 green, 2 blue) that stands clearly above the other
// two, or -1.
int Dominant(const std::uint8_t* p)
{
    for (int c = 0; c < 3; ++c)
    {
        if (p[c] > p[(c + 1) % 3] + 40 && p[c] > p[(c + 2) % 3] + 40)
            return c;
    }
    return -1;
}

TEST_P(DemoTrackAppearance, TheSkiersSuitTakesTheProfilesHues)
{
    Race();
    if (HasFatalFailure())
        return;
    const FmTest::Image image = Frame();
    std::string error;
    const std::string kept = MakeTempDirectory("appearance") + "/frame.png";
    FmTest::WritePng(kept, image, error);
    SCOPED_TRACE("the frame: " + kept);

    // The hues of the demo cases are pure: 0 red, 2π/3 green, 4π/3 blue.
    const auto channel = [](float hue) { return static_cast<int>(std::lround(hue / 2.0943951f)) % 3; };
    const int suit = channel(GetParam().suitHue);
    const int detail = channel(GetParam().detailHue);
    std::map<int, int> counts;
    for (int y = Height / 3; y < 3 * Height / 4; ++y)
        for (int x = 2 * Width / 5; x < 3 * Width / 5; ++x)
            ++counts[Dominant(image.At(x, y))];
    const int all = (3 * Height / 4 - Height / 3) * (3 * Width / 5 - 2 * Width / 5);
    EXPECT_GT(counts[suit], all / 6) << "the suit's hue covers too little of the skier";
    EXPECT_GT(counts[detail], all / 50) << "the detail hue shows nowhere";
    for (int c = 0; c < 3; ++c)
    {
        if (c != suit && c != detail)
            EXPECT_LT(counts[c], all / 50) << "a colour of neither hue: channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, DemoTrackAppearance,
                         ::testing::Values(Case{18, Kind::OpenGL, nullptr, 0, 0.0f, 4.18879f},
                                           Case{18, Kind::OpenGL, nullptr, 0, 2.0943951f, 0.0f},
                                           Case{18, Kind::Direct3D9, nullptr, 0, 4.18879f, 2.0943951f}));

// The man and the woman as the chase camera sees them from behind, shrunk
// to a third of their size as a skier far ahead down the slope looks: below
// the helmet his shoulders stand wide, hers narrow with the helmet's light
// grey running down her back in the plait.
class DemoTrackGender : public DemoTrackPicture
{
protected:
    // The skier a third of the frame's size: a cell is the skier's when
    // most of its pixels differ from the same frame drawn without him, and
    // light when its pixels are on average the helmet's light grey.
    struct Outline
    {
        static constexpr int Left = 60, Top = 6, Right = 141, Bottom = 141, Cell = 3;
        static constexpr int Columns = (Right - Left) / Cell, Rows = (Bottom - Top) / Cell;
        // The upper body: the rows from this far below the top of the
        // helmet, as many as the band holds.
        static constexpr int BandFrom = 6, Band = 6;
        bool body[Rows][Columns] = {};
        bool light[Rows][Columns] = {};

        int TopRow() const
        {
            for (int r = 0; r < Rows; ++r)
                for (int c = 0; c < Columns; ++c)
                    if (body[r][c])
                        return r;
            return Rows;
        }
        // The widest row of the upper body, in cells.
        int UpperWidth() const
        {
            int widest = 0;
            for (int r = TopRow() + BandFrom; r < std::min(Rows, TopRow() + BandFrom + Band); ++r)
            {
                int left = Columns, right = -1;
                for (int c = 0; c < Columns; ++c)
                    if (body[r][c])
                    {
                        left = std::min(left, c);
                        right = std::max(right, c);
                    }
                widest = std::max(widest, right - left + 1);
            }
            return widest;
        }
        // The light cells of the upper body.
        int UpperLight() const
        {
            int count = 0;
            for (int r = TopRow() + BandFrom; r < std::min(Rows, TopRow() + BandFrom + Band); ++r)
                for (int c = 0; c < Columns; ++c)
                    count += light[r][c] ? 1 : 0;
            return count;
        }
        int Cells() const
        {
            int count = 0;
            for (int r = 0; r < Rows; ++r)
                for (int c = 0; c < Columns; ++c)
                    count += body[r][c] ? 1 : 0;
            return count;
        }
    };

    static Outline OutlineOf(const FmTest::Image& image, const FmTest::Image& without)
    {
        Outline outline;
        for (int r = 0; r < Outline::Rows; ++r)
            for (int c = 0; c < Outline::Columns; ++c)
            {
                int apart = 0;
                int sum[3] = {};
                for (int y = 0; y < Outline::Cell; ++y)
                    for (int x = 0; x < Outline::Cell; ++x)
                    {
                        const int px = Outline::Left + c * Outline::Cell + x;
                        const int py = Outline::Top + r * Outline::Cell + y;
                        const std::uint8_t* p = image.At(px, py);
                        const std::uint8_t* q = without.At(px, py);
                        apart += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60
                                     ? 1
                                     : 0;
                        for (int k = 0; k < 3; ++k)
                            sum[k] += p[k];
                    }
                const int n = Outline::Cell * Outline::Cell;
                outline.body[r][c] = 2 * apart > n;
                const int low = std::min({sum[0], sum[1], sum[2]}) / n;
                const int high = std::max({sum[0], sum[1], sum[2]}) / n;
                outline.light[r][c] = outline.body[r][c] && low > 150 && high - low < 40;
            }
        return outline;
    }

    // The skier's outline in a race whose skier is of the gender (0 the
    // man); the frame is kept under the name.
    Outline RaceOutline(int gender, const char* name)
    {
        ProfileConfig::SetGender(profile, gender);
        Race();
        if (HasFatalFailure())
            return {};
        const FmTest::Image image = Frame();
        const FmTest::Image without =
            PictureHiding({static_cast<Fm3::Skier*>(live->GetOwnSkier())->GetSkierNode()});
        std::string error;
        frames += " " + MakeTempDirectory("gender") + "/" + name + ".png";
        FmTest::WritePng(frames.substr(frames.rfind(' ') + 1), image, error);
        live->CloseHudElements();
        return OutlineOf(image, without);
    }

    std::string frames;
};

TEST_P(DemoTrackGender, TheManAndTheWomanDifferInOutlineAtRaceDistance)
{
    const Outline his = RaceOutline(0, "man");
    ASSERT_FALSE(HasFatalFailure());
    const Outline hers = RaceOutline(1, "woman");
    ASSERT_FALSE(HasFatalFailure());
    SCOPED_TRACE("the frames:" + frames);
    EXPECT_GT(his.Cells(), 100) << "the man is in the middle of the frame";
    EXPECT_GT(hers.Cells(), 100) << "the woman is in the middle of the frame";
    EXPECT_GE(his.UpperWidth(), hers.UpperWidth() + 3) << "his shoulders wider";
    EXPECT_GE(hers.UpperLight(), his.UpperLight() + 3) << "her plait down her back";
}

INSTANTIATE_TEST_SUITE_P(Bodies, DemoTrackGender, ::testing::Values(Case{18, Kind::OpenGL, nullptr, 0}));
