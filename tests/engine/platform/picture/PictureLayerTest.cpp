// The picture layer's tiles, states and camera, its slices through the
// texture manager, and the loading screen's animation and hints, with a
// recording renderer and GUI doubles in a test system.

#include "engine/platform/LoaderTestSupport.h"
#include "engine/services/image/ImageTestSupport.h"
#include "engine/runtime/SystemDoubles.h"
#include "engine/scene/RecordingRenderer.h"
#include "engine/scene/SceneTestSupport.h"

#include "engine/foundation/stream/StreamGroup.h"
#include "engine/platform/loading/ImageLoaderCreation.h"
#include "engine/platform/loading/TextureManagerImpl.h"
#include "engine/platform/picture/LoadingScreen.h"
#include "engine/platform/picture/PictureLayer.h"
#include "engine/services/image/SlicedFileImageDefinition.h"
#include "engine/services/image/SlicedImageDefinition.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/camera/ParallelCamera.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/state/AlphaState.h"
#include "engine/scene/state/ZBufferState.h"
#include "engine/scene/texture/Texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace Fm3;
using SystemDoubles::Journal;

namespace
{

// Records the dialog calls the loading screen makes besides the base double's.
class HintGui : public SystemDoubles::JournalGuiSystem
{
public:
    // The pointer is kept here as well for the two overrides. The journal belongs to the caller
    // and must outlive this object.
    explicit HintGui(Journal* journal) : JournalGuiSystem(journal), journal(journal) {}

    bool CloseDialog(GuiElement* dialog, int result) override
    {
        // The dialog is only compared with hud and never dereferenced, so the tests can pass a
        // made-up pointer.
        journal->push_back(std::string("CloseDialog ") + (dialog == hud ? "hud " : "other ") +
                           std::to_string(result));
        return true;
    }
    // std::to_string writes six decimals, so a time of 0 is recorded as "Update 0.000000".
    void Update(double time) override { journal->push_back("Update " + std::to_string(time)); }

private:
    Journal* journal;
};

// Gives the tests a way to put a GUI system in place or take it away. SetGuiSystem only replaces
// the pointer: whoever takes the old one out has to delete it.
class PictureSystem : public SystemDoubles::TestSystem
{
public:
    using TestSystem::TestSystem;
    // The system deletes it.
    void SetGuiSystem(GuiSystemInterface* gui) { mpGuiSystem = gui; }
};

// The first texture of the tile's first effect, or null when either is missing.
Texture* TileTexture(const Spatial* tile)
{
    Effect* effect = tile->GetEffectCount() > 0 ? tile->GetEffect(0) : nullptr;
    return effect && effect->GetTextureCount() > 0 ? effect->GetTexture(0) : nullptr;
}

// Nodes "loading_ani_<i>_shape" below one root node "loading", saved as the
// stream "loading"; the frames in skipped are left out.
std::string SaveAnimation(const std::set<int>& skipped = {})
{
    Pointer<Node> root(new Node);
    root->SetName(String("loading"));
    for (int i = 0; i < 12; ++i)
    {
        if (skipped.count(i))
            continue;
        char name[40];
        std::snprintf(name, sizeof(name), "loading_ani_%d_shape", i);
        Pointer<Node> frame(new Node);
        frame->SetName(String(name));
        root->AttachChild(frame);
    }
    // The root must be in the group and distributed before the stream is fetched by its name and
    // saved.
    StreamGroup group(String("loading"));
    group.Insert(root);
    group.DistributeObjects();
    Stream* stream = group.GetStream(String("loading"));
    char* buffer = nullptr;
    int length = 0;
    // An empty string stands for failure; a test that uses it as the file then misses its frames.
    if (!stream || !stream->Save(buffer, length))
        return std::string();
    std::string bytes(buffer, static_cast<std::size_t>(length));
    // Save hands over a buffer that is released through the engine's System, so the bytes are
    // copied into the string first.
    System::Deallocate(buffer);
    return bytes;
}

class PictureLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SceneTesting::InstallSceneFactories();
        LoaderTesting::InstallSceneFactories();
        files = new SystemDoubles::MemoryFileIO;
        system = std::make_unique<PictureSystem>(&journal);
        ASSERT_TRUE(system->Startup(files.Get(), commandLine, nullptr, nullptr, &application));
        gui = new HintGui(&journal);
        // The address of a one-byte member serves as the dialog. It only has to be distinct and
        // not null, because HintGui just compares it.
        gui->hud = reinterpret_cast<GuiElement*>(&dialogToken);
        // From here on the system owns the GUI double, and the fixture's gui is only a way to
        // reach it.
        system->SetGuiSystem(gui);
        system->renderer = &renderer;
    }
    void TearDown() override
    {
        system->renderer = nullptr;
        system.reset();
    }

    // The size is what the caller states, and no file has to exist while only the tiles are
    // examined. The name "back" turns up in the texture names, the file name in the layer's own
    // name.
    Pointer<SlicedFileImageDefinition> Source(int width, int height, const char* file = "back.png")
    {
        Pointer<SlicedFileImageDefinition> source(new SlicedFileImageDefinition(String(file), String(), width, height));
        source->SetName(String("back"));
        return source;
    }

    // The 1024 x 768 picture gives 12 tiles, so an animation becomes child 12. The stream
    // "gui/loading.fmof" is read during construction and has to be in the files before this call.
    std::unique_ptr<LoadingScreen> MakeLoadingScreen()
    {
        return std::make_unique<LoadingScreen>(Source(1024, 768), String("loading"), String("gui"), 1.0f);
    }

    // Shared by the system, the application and the GUI double, so that calls to them stand in one
    // sequence. It is declared before them and outlives them.
    Journal journal;
    CommandLine commandLine{"-installation 0123456789abcdef0123456789abcdef"};
    SystemDoubles::TestApplication application{&journal};
    Pointer<SystemDoubles::MemoryFileIO> files;
    std::unique_ptr<PictureSystem> system;
    HintGui* gui = nullptr;
    char dialogToken = 0;
    RecordingRenderer renderer;
};

} // namespace

TEST_F(PictureLayerTest, TilesCoverThePictureRowByRow)
{
    struct Case
    {
        int imageWidth, imageHeight, screenWidth, screenHeight;
        int columns, rows;
    };
    // Columns and rows are the picture's size divided by 256 and rounded up: 1000 x 600 gives 4 x
    // 3, and 257 x 1 needs a second column for a single pixel.
    const Case cases[] = {
        {1024, 768, 1024, 768, 4, 3},
        {1000, 600, 1024, 768, 4, 3},
        {256, 256, 512, 512, 1, 1},
        {257, 1, 1024, 768, 2, 1},
    };
    for (const Case& c : cases)
    {
        const std::string what = std::to_string(c.imageWidth) + "x" + std::to_string(c.imageHeight);
        Pointer<SlicedFileImageDefinition> source = Source(c.imageWidth, c.imageHeight);
        PictureLayer layer(source, 0, 0, c.imageWidth, c.imageHeight, c.screenWidth, c.screenHeight, 256);
        EXPECT_EQ(layer.GetName(), String("back.png"));
        Node* root = layer.GetRoot();
        ASSERT_EQ(root->GetQuantity(), c.columns * c.rows) << what;
        // Positions are fractions of the screen, which spans 0 to 1 both ways. A tile is 256 /
        // 1024 = 0.25 wide on the large screen and 0.5 on the one of 512.
        const float tw = 256.0f / static_cast<float>(c.screenWidth);
        const float th = 256.0f / static_cast<float>(c.screenHeight);
        for (int r = 0; r < c.rows; ++r)
        {
            for (int col = 0; col < c.columns; ++col)
            {
                // Tiles are stored row by row: with four columns, column 2 of row 1 is child 6 and
                // its texture is "screenimage_back_2_1".
                const Pointer<Spatial> tile = root->GetChild(r * c.columns + col);
                ASSERT_TRUE(tile && tile->IsKindOf(TriMesh::ClassType())) << what;
                Texture* texture = TileTexture(tile);
                ASSERT_NE(texture, nullptr);
                EXPECT_TRUE(tile->GetEffect(0)->IsKindOf(TextureEffect::ClassType()));
                EXPECT_EQ(std::string(texture->GetName().GetText()),
                          "screenimage_back_" + std::to_string(col) + "_" + std::to_string(r));
                EXPECT_EQ(texture->GetApplyMode(), 2);
                ASSERT_TRUE(texture->GetImage()->IsKindOf(SlicedImageDefinition::ClassType()));
                const auto* slice = static_cast<const SlicedImageDefinition*>(texture->GetImage().Get());
                EXPECT_EQ(slice->GetX(), col * 256);
                EXPECT_EQ(slice->GetY(), r * 256);
                // Slices keep the full tile size at the edge too. For the picture 1000 wide the
                // last one starts at 768 and reaches 24 columns past the picture.
                EXPECT_EQ(slice->GetWidth(), 256);
                EXPECT_EQ(slice->GetHeight(), 256);
                EXPECT_EQ(slice->GetSource(), source.Get());
                EXPECT_EQ(tile->local.GetTranslate(), Vector3f(col * tw, r * th, 0.0f)) << what;
            }
        }
    }

    // Sizes that leave nothing to cut or place give no tiles (and no
    // division by zero).
    for (const auto& [tile, screen] : {std::pair{0, 1024}, std::pair{256, 0}, std::pair{-256, 1024}})
    {
        // The tile size comes last and the screen size is used for both directions: a tile of 0
        // would divide by zero in the cutting, a screen of 0 in the placing.
        PictureLayer empty(Source(100, 100), 0, 0, 100, 100, screen, screen, tile);
        EXPECT_EQ(empty.GetRoot()->GetQuantity(), 0) << tile << " " << screen;
    }

    // The last row of a 1024 x 768 picture covers pixels 512 to 767.
    PictureLayer layer(Source(1024, 768), 0, 0, 1024, 768, 1024, 768, 256);
    // Child 11 is column 3 of row 2, since 2 * 4 + 3 = 11.
    const Texture* last = TileTexture(layer.GetRoot()->GetChild(11));
    const auto* slice = static_cast<const SlicedImageDefinition*>(last->GetImage().Get());
    EXPECT_EQ(slice->GetY(), 512);
    EXPECT_EQ(slice->GetY() + slice->GetHeight() - 1, 767);
    EXPECT_EQ(std::string(last->GetName().GetText()), "screenimage_back_3_2");
}

TEST_F(PictureLayerTest, StatesCameraAndPlacement)
{
    // The offset is a quarter of the screen both ways, 256 / 1024 and 192 / 768, and the picture
    // is cut into 2 x 2 tiles.
    PictureLayer layer(Source(512, 384), 256, 192, 512, 384, 1024, 768, 256);
    Node* root = layer.GetRoot();
    const auto* alpha = static_cast<AlphaState*>(root->GetGlobalState(GlobalState::Alpha));
    ASSERT_NE(alpha, nullptr);
    EXPECT_TRUE(alpha->blendEnabled);
    EXPECT_EQ(alpha->sourceBlend, 4);
    EXPECT_EQ(alpha->destinationBlend, 5);
    const auto* depth = static_cast<ZBufferState*>(root->GetGlobalState(GlobalState::ZBuffer));
    ASSERT_NE(depth, nullptr);
    // Depth is neither tested nor written. The tiles all lie at z 0, so depth could not order
    // them.
    EXPECT_FALSE(depth->enabled);
    EXPECT_FALSE(depth->writable);

    ParallelCamera* camera = layer.GetCamera();
    ASSERT_NE(camera, nullptr);
    // The camera stands over the middle of the unit screen. With the frustum's half size of 0.5 it
    // sees exactly 0 to 1, and the tiles' plane, 5 units away, lies between the near and far
    // distances of 0.1 and 20.
    EXPECT_EQ(camera->GetLocation(), Vector3f(0.5f, 0.5f, -5.0f));
    EXPECT_EQ(camera->GetRight(), Vector3f(1.0f, 0.0f, 0.0f));
    // Up is negative y, so y grows downwards on the screen, as the rows of the picture do.
    EXPECT_EQ(camera->GetUp(), Vector3f(0.0f, -1.0f, 0.0f));
    EXPECT_EQ(camera->GetDirection(), Vector3f(0.0f, 0.0f, 1.0f));
    float frustum[6];
    camera->GetFrustum(frustum[0], frustum[1], frustum[2], frustum[3], frustum[4], frustum[5]);
    EXPECT_EQ(std::vector<float>(frustum, frustum + 6), (std::vector<float>{-0.5f, 0.5f, -0.5f, 0.5f, 0.1f, 20.0f}));

    // The picture moves by its offset; the view stays on the screen.
    layer.Update(2.0);
    EXPECT_EQ(root->world.GetTranslate(), Vector3f(0.25f, 0.25f, 0.0f));
    EXPECT_EQ(camera->world.GetTranslate(), Vector3f(0.5f, 0.5f, -5.0f));
    // Child 3 is column 1 of row 1. Its own offset of one tile adds to the root's: 0.25 + 0.25
    // across and 0.25 + 256 / 768 down.
    EXPECT_EQ(root->GetChild(3)->world.GetTranslate(), Vector3f(0.5f, 0.25f + 256.0f / 768.0f, 0.0f));
}

TEST_F(PictureLayerTest, AlphaGoesToEveryTilesVertexColours)
{
    PictureLayer layer(Source(600, 300), 0, 0, 600, 300, 800, 600, 256);
    layer.SetAlpha(0.25f);
    // 600 x 300 needs three columns and two rows.
    ASSERT_EQ(layer.GetRoot()->GetQuantity(), 6);
    for (int i = 0; i < layer.GetRoot()->GetQuantity(); ++i)
    {
        const ColorRGBAArray* colours = layer.GetRoot()->GetChild(i)->GetEffect(0)->GetColorRGBAs();
        ASSERT_NE(colours, nullptr);
        // One colour for each corner of the tile. They stay white, so that only the alpha changes.
        ASSERT_EQ(colours->GetQuantity(), 4);
        for (int k = 0; k < 4; ++k)
        {
            const ColorRGBA& c = colours->GetData()[k];
            EXPECT_EQ(std::vector<float>({c.r, c.g, c.b, c.a}), (std::vector<float>{1.0f, 1.0f, 1.0f, 0.25f}));
        }
    }
}

TEST_F(PictureLayerTest, SlicesLoadThroughTheTextureManagerZeroFilledPastThePicture)
{
    // A 1000 x 600 picture with alpha: red from the column, green from the row.
    ImageTesting::Bytes pixels;
    pixels.reserve(1000 * 600 * 4);
    for (int y = 0; y < 600; ++y)
    {
        // The cast keeps the low eight bits, so red starts again at 0 every 256 columns. The
        // expected values below use the same cast and wrap alike.
        for (int x = 0; x < 1000; ++x)
            pixels.insert(pixels.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 40, 255});
    }
    Pointer<ImageTesting::MemoryFileIO> pictures(new ImageTesting::MemoryFileIO);
    pictures->Add("back.png", ImageTesting::WritePng(1000, 600, 4, pixels));

    PictureLayer layer(Source(1000, 600), 0, 0, 1000, 600, 1024, 768, 256);
    TextureManagerImpl manager(3, false, pictures, nullptr);
    manager.Initialize(&renderer);
    renderer.SetTextureManager(&manager);
    layer.Prepare(&renderer);
    // Prepare registers one texture for each of the 4 x 3 tiles; the images are loaded only by the
    // call that follows.
    EXPECT_EQ(manager.GetEntrySlotCount(), 12);
    manager.LoadTexture();
    EXPECT_TRUE(manager.AreAllLoaded());
    for (int i = 0; i < 12; ++i)
    {
        const TextureManager::Entry* entry = manager.GetEntry(i);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->uploaded) << i;
        EXPECT_EQ(entry->width, 256);
        EXPECT_EQ(entry->omittedLevels, 0);
    }

    // The last tile: columns 768 to 999 and rows 512 to 599 of the picture,
    // black and transparent beyond them; no levels omitted for a slice.
    Texture* corner = TileTexture(layer.GetRoot()->GetChild(11));
    // The slice is loaded once more by itself, because its pixels are compared here and the
    // entries above were checked only for their state and size.
    Pointer<ImageLoader> loader = CreateImageLoader(pictures, corner->GetImage(), 2, 0, false, nullptr);
    EXPECT_EQ(loader->GetMipmapsToOmit(), 0);
    Pointer<Image> image = loader->GetImage();
    ASSERT_TRUE(image);
    ASSERT_EQ(image->GetFormat(), Image::RGBA8);
    ASSERT_EQ(image->GetWidth(0), 256);
    const std::uint8_t* data = image->GetLevelData(0);
    int wrong = 0;
    for (int y = 0; y < 256; ++y)
    {
        for (int x = 0; x < 256; ++x)
        {
            const std::uint8_t* p = data + (y * 256 + x) * 4;
            // What is left of the picture in this tile: 1000 - 768 = 232 columns and 600 - 512 =
            // 88 rows.
            const bool inside = x < 232 && y < 88;
            const ImageTesting::Bytes expected =
                inside ? ImageTesting::Bytes{static_cast<std::uint8_t>(768 + x), static_cast<std::uint8_t>(512 + y),
                                             40, 255}
                       : ImageTesting::Bytes{0, 0, 0, 0};
            wrong += ImageTesting::Bytes(p, p + 4) != expected;
        }
    }
    EXPECT_EQ(wrong, 0);
    // The manager is a local and the renderer belongs to the fixture, so the pointer must go
    // before the manager does.
    renderer.SetTextureManager(nullptr);
}

TEST_F(PictureLayerTest, DrawsWithTheSystemsRenderer)
{
    PictureLayer layer(Source(256, 256), 0, 0, 256, 256, 256, 256, 256);
    // Drops whatever was recorded while the layer was built, leaving only the calls made by Draw.
    renderer.calls.clear();
    layer.Draw();
    const auto find = [&](const std::string& prefix)
    {
        // Finds the first call that begins with the prefix; rfind from position 0 can match only
        // at the start. The arguments behind the name don't matter.
        return std::find_if(renderer.calls.begin(), renderer.calls.end(),
                            [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
    };
    ASSERT_NE(find("SetCamera"), renderer.calls.end());
    ASSERT_NE(find("EndScene"), renderer.calls.end());
    // The iterators compare as positions in the record. That means something only because both
    // calls were found above.
    EXPECT_LT(find("SetCamera"), find("EndScene"));

    // No renderer: nothing is drawn.
    system->renderer = nullptr;
    renderer.calls.clear();
    layer.Draw();
    EXPECT_TRUE(renderer.calls.empty());
}

TEST_F(PictureLayerTest, LoadingAnimationShowsTheFrameOfTheTimeWhileVisible)
{
    files->files["gui/loading.fmof"] = SaveAnimation();
    std::unique_ptr<LoadingScreen> screen = MakeLoadingScreen();
    EXPECT_NE(std::find(files->loads.begin(), files->loads.end(), "gui/loading.fmof"), files->loads.end());
    ASSERT_EQ(screen->GetFrameCount(), 12);
    // The animation node hangs below the tiles, small, in the lower right.
    ASSERT_EQ(screen->GetRoot()->GetQuantity(), 13);
    // The twelve tiles are children 0 to 11, so the animation, attached after them, is child 12.
    const Pointer<Spatial> animation = screen->GetRoot()->GetChild(12);
    EXPECT_EQ(animation->GetName(), String("loading"));
    EXPECT_EQ(animation->local.GetScale(), Vector3f(0.06f, 0.06f, 0.06f));
    EXPECT_EQ(animation->local.GetTranslate(), Vector3f(0.905f, 0.87f, 0.0f));
    const auto* depth = static_cast<ZBufferState*>(animation->GetGlobalState(GlobalState::ZBuffer));
    ASSERT_NE(depth, nullptr);
    EXPECT_FALSE(depth->enabled || depth->writable);

    const auto shown = [&]
    {
        // Collects every frame that is not culled, so the checks also catch a second frame left
        // visible beside the right one.
        std::vector<int> visible;
        for (int i = 0; i < screen->GetFrameCount(); ++i)
        {
            if (!screen->GetFrame(i)->forceCull)
                visible.push_back(i);
        }
        return visible;
    };
    // Hidden from the start.
    EXPECT_TRUE(screen->IsAnimationHidden());
    EXPECT_TRUE(shown().empty());
    screen->SetAnimationVisible(true);
    // The whole seconds modulo the frame count choose the frame: 13.5 gives 13 % 12 = 1, and 23.9
    // gives 23 % 12 = 11.
    screen->Update(13.5);
    EXPECT_EQ(screen->GetFrameIndex(), 1);
    EXPECT_EQ(shown(), std::vector<int>{1});
    EXPECT_EQ(screen->GetFrame(1)->GetName(), String("loading_ani_1_shape"));
    screen->Update(23.9);
    EXPECT_EQ(shown(), std::vector<int>{11});
    screen->SetAnimationVisible(false);
    // The frame index still follows the time while the animation is hidden, 24 % 12 = 0, but every
    // frame stays culled.
    screen->Update(24.0);
    EXPECT_EQ(screen->GetFrameIndex(), 0);
    EXPECT_TRUE(shown().empty());
}

TEST_F(PictureLayerTest, LoadingAnimationSkipsMissingFramesAndSurvivesAFailedStream)
{
    // Without frame 5 the list closes up, so index 5 holds the node numbered 6 and the count is
    // 11.
    files->files["gui/loading.fmof"] = SaveAnimation({5});
    {
        std::unique_ptr<LoadingScreen> screen = MakeLoadingScreen();
        ASSERT_EQ(screen->GetFrameCount(), 11);
        EXPECT_EQ(screen->GetFrame(5)->GetName(), String("loading_ani_6_shape"));
    }
    files->files.erase("gui/loading.fmof");
    std::unique_ptr<LoadingScreen> screen = MakeLoadingScreen();
    EXPECT_EQ(screen->GetFrameCount(), 0);
    // The picture still shows.
    EXPECT_EQ(screen->GetRoot()->GetQuantity(), 12);
    // With no frames at all an update must not divide by the frame count; the index stays 0.
    screen->SetAnimationVisible(true);
    screen->Update(3.0);
    EXPECT_EQ(screen->GetFrameIndex(), 0);
}

TEST_F(PictureLayerTest, HintsGoRoundAndCloseWithTheirDialog)
{
    // Only hint1 and hint2 have a text at first, so the round meets a gap at both hint3 and hint0.
    gui->texts["hint1"] = u"Lean forward";
    gui->texts["hint2"] = u"Mind the gates";
    std::unique_ptr<LoadingScreen> screen = MakeLoadingScreen();
    int number = 0;
    // Shows a hint, hides it again and returns what showing it wrote to the journal. The animation
    // is visible exactly between the two calls.
    const auto next = [&]
    {
        journal.clear();
        EXPECT_TRUE(screen->ShowNextHint(number));
        EXPECT_FALSE(screen->IsAnimationHidden());
        // Copied before HideHint adds its own lines. If nothing was opened, hiding must not write
        // anything either.
        Journal shown = journal;
        journal.clear();
        screen->HideHint();
        EXPECT_TRUE(screen->IsAnimationHidden());
        EXPECT_EQ(screen->GetHintDialog(), nullptr);
        if (!shown.empty())
            EXPECT_EQ(journal, (Journal{"CloseDialog hud 0", "Update 0.000000"}));
        else
            EXPECT_TRUE(journal.empty());
        return shown;
    };
    // The two calls expected for a hint: its text, wrapped in line breaks, is set first and then
    // the dialog is created.
    const auto hint = [](const std::string& text)
    {
        return Journal{"SetTextOverride loading_hint_hint <br/>" + text + "<br/><br/>",
                       "CreateHud loading_hint 0 1 2 0.075"};
    };
    // The number is advanced before the text is looked up, so starting from 0 the first hint shown
    // is hint1.
    EXPECT_EQ(next(), hint("Lean forward"));
    EXPECT_EQ(number, 1);
    EXPECT_EQ(next(), hint("Mind the gates"));
    EXPECT_EQ(number, 2);
    // No hint3 and no hint0: the number starts over and nothing is shown.
    EXPECT_EQ(next(), Journal{});
    EXPECT_EQ(number, 0);
    EXPECT_EQ(next(), hint("Lean forward"));

    // With hint0 it is shown after the last one.
    gui->texts["hint0"] = u"Start";
    // From 2 the number moves to 3, finds no text and falls back to 0, where there is now one to
    // show.
    number = 2;
    EXPECT_EQ(next(), hint("Start"));
    EXPECT_EQ(number, 0);

    // An open dialog is not opened twice.
    journal.clear();
    // The second call finds the dialog still open. It succeeds as well, but only one CreateHud may
    // stand in the journal.
    EXPECT_TRUE(screen->ShowNextHint(number));
    EXPECT_TRUE(screen->ShowNextHint(number));
    EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
                            [](const std::string& line) { return line.rfind("CreateHud", 0) == 0; }),
              1);
    // The screen closes it when it goes.
    journal.clear();
    screen.reset();
    EXPECT_EQ(journal, (Journal{"CloseDialog hud 0", "Update 0.000000"}));
}

TEST_F(PictureLayerTest, HintsWithoutGuiSystemShowNothing)
{
    std::unique_ptr<LoadingScreen> screen = MakeLoadingScreen();
    // The GUI system is taken out of the system first, which then no longer deletes it, and so the
    // test does.
    system->SetGuiSystem(nullptr);
    delete gui;
    gui = nullptr;
    int number = 4;
    // The number advances from 4 to 5 even though the call fails, and it does not fall back to 0
    // as it does for a missing text.
    EXPECT_FALSE(screen->ShowNextHint(number));
    EXPECT_EQ(number, 5);
    // The animation is shown even without a hint, and HideHint has to hide it again although there
    // is no dialog to close.
    EXPECT_FALSE(screen->IsAnimationHidden());
    screen->HideHint();
    EXPECT_TRUE(screen->IsAnimationHidden());
}
