/*
 * Writes the demo edition into fresh temporary folders and checks it from the reader's side. The
 * first test compares the tree of a whole edition with a list of names, and the second checks
 * picture pixels and sound headers. The last two load the animation, the layouts and the texts
 * through the engine's own loaders and GUI. Files reach those loaders either from disk through
 * PlainFiles, with full paths, or from a MemoryFileIO filled with the written bytes under their
 * relative names. Each test makes its own folder, so none depends on another having run.
 */
#include "tools/demodata/media/EditionMedia.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/object/Main.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/text/TextTable.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/platform/CapturedLog.h"
#include "engine/platform/TempDirectory.h"
#include "engine/platform/picture/LoadingScreen.h"
#include "engine/runtime/SystemDoubles.h"
#include "engine/runtime/system/XmlLoading.h"
#include "engine/scene/render/NullRenderer.h"
#include "engine/scene/texture/TextureManager.h"
#include "engine/platform/loading/StreamLoader.h"
#include "engine/scene/graph/Node.h"
#include "engine/services/files/FileIO.h"
#include "engine/services/image/Picture.h"
#include "tools/demodata/gui/screens/EditionScreens.h"
#include "tools/demodata/media/VideoFiles.h"
#include "tools/demodata/set/DemoDataSet.h"
#include "tools/demodata/skier/SkierTextures.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

using namespace Fm3;

namespace
{

// The files below a folder, by their names relative to it, with their bytes.
std::map<std::string, std::string> FilesBelow(const std::string& folder)
{
    // The keys keep the letter case found on disk and the map compares them exactly, so a lookup
    // here also checks the case of a name. Folders get no entry of their own.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    {
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), folder).string()] =
                ReadFileText(entry.path().string());
    }
    return files;
}

// Reads four bytes as a little-endian number, the byte order of RIFF files. The caller must make
// sure that at + 3 lies inside the string, as nothing is checked here.
std::uint32_t Word(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    // Goes from the highest byte down: 22 56 00 00 (hex) gives 0, 0, 0x56 and then 0x5622, which
    // is 22050. The cast to an unsigned byte keeps values from 0x80 up from being sign-extended
    // over the bits already gathered.
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// Passes the name to the disk as it stands, with no base folder put in front, so the tests using
// it hand over complete paths.
class PlainFiles : public FileIO
{
public:
    bool Load(const String& name, char*& data, int& length) override
    {
        return SystemCalls::Load(name.GetText(), data, length);
    }
};

} // namespace

// Two runs giving the same bytes: DemoDataSetWriteTest.
TEST(EditionMedia, TheWholeEditionIsWrittenInTimeWithWhatTheGameAsksFor)
{
    const std::string folder = MakeTempDirectory("edition");
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    // The standard output is the generator's own: nothing of the encoders
    // (their codec listing) lands there.
    testing::internal::CaptureStdout();
    // The result is kept and asserted only after the capture has ended: a failing ASSERT returns
    // from the test at once and would leave the standard output captured.
    const bool written = DemoData::DemoDataSet::Write(folder, error);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(written) << error;
    // Taken before the tree is read back, so the limit covers the writing and not the checks
    // below.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 30.0);

    const std::map<std::string, std::string> one = FilesBelow(folder);
    for (const auto& [name, bytes] : one)
        EXPECT_FALSE(bytes.empty()) << name;
    // What the start-up, the screens, the avatar and the race videos read,
    // in the letter case they ask for.
    std::vector<std::string> expected = {"AppConfig.xml",
                                         "strings.xml",
                                         "gui/gui.xml",
                                         "gui/loading.fmof",
                                         "gui/menubackground.jpg",
                                         "gui/splash1.jpg",
                                         "gui/splash2.jpg",
                                         "textures/launcher.jpg",
                                         "sounds/startbeep.wav",
                                         "sounds/music/menu.wav",
                                         "sounds/music/race.wav",
                                         "sounds/adiedi.wav",
                                         "videoencoder/intro.wmv",
                                         "videoencoder/outro.wmv",
                                         "videoencoder/music.wma",
                                         "scene/skier/skier.fmof",
                                         "scene/skier/ani/menu.fmof",
                                         "scene/skier/ani/SkierLookBackAnimSource.fmof"};
    // The samples are named relative to the sounds folder, the textures relative to the edition's
    // root, so only the former get a prefix.
    for (const std::string& sample : DemoData::EditionMedia::SkierSamples())
        expected.push_back("sounds/" + sample);
    for (const std::string& texture : DemoData::SkierTextures::Files())
        expected.push_back(texture);
    // A map holds a name once at most, so the count is 1 or 0. Files beyond the list are allowed;
    // they only have to be non-empty.
    for (const std::string& name : expected)
        EXPECT_EQ(one.count(name), 1u) << name;
}

TEST(EditionMedia, PicturesAndSoundsAreOfTheirKind)
{
    const std::string folder = MakeTempDirectory("media");
    std::string error;
    ASSERT_TRUE(DemoData::EditionMedia::Write(folder, error)) << error;
    // The pictures decode through the loader the settings window uses, at
    // the size they were made.
    Main::Initialize();
    Pointer<FileIO> files(new PlainFiles);
    struct Expected
    {
        const char* name;
        int width;
        int height;
    };
    // The sizes are exact. They also steer the title check below, which tells the settings
    // window's picture apart by its width.
    for (const Expected& picture : {Expected{DemoData::EditionMedia::MenuBackground, 1024, 768},
                                    Expected{DemoData::EditionMedia::Launcher, 280, 360},
                                    Expected{DemoData::EditionMedia::Splash1, 1024, 768},
                                    Expected{DemoData::EditionMedia::Splash2, 1024, 768}})
    {
        const std::string path = folder + "/" + picture.name;
        std::unique_ptr<Picture> decoded(LoadPicture(path.c_str(), files.Get(), 3));
        ASSERT_NE(decoded, nullptr) << picture.name;
        EXPECT_EQ(decoded->GetWidth(), picture.width) << picture.name;
        EXPECT_EQ(decoded->GetHeight(), picture.height) << picture.name;
        // A JPEG starts with the marker FF D8, followed by the FF of the next marker. This catches
        // a picture of another format that the loader would decode just as well.
        EXPECT_EQ(ReadFileText(path).substr(0, 3), std::string("\xFF\xD8\xFF")) << picture.name;
        // The splash pictures carry the edition's title: white letters
        // (no sky or snow of the pictures is that white), centred across;
        // the menu's background and the settings window's have none.
        const int bytes = decoded->GetBytesPerPixel();
        const std::uint8_t* data = decoded->GetData();
        int white = 0;
        // Both ends start outside the picture, so the first white pixel sets them both. With no
        // white at all, right - left is negative and the width check fails along with the count.
        int left = picture.width;
        int right = -1;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
            {
                // Assumes rows without padding: at 3 bytes per pixel, x = 10 in row 2 of a 1024
                // wide picture is at (2 * 1024 + 10) * 3 = 6174. The order of the colour channels
                // doesn't matter, since all three must be bright, nor does the order of the rows,
                // since only columns are recorded.
                const std::uint8_t* pixel = data + (static_cast<std::size_t>(y) * picture.width + x) * bytes;
                if (pixel[0] >= 248 && pixel[1] >= 248 && pixel[2] >= 248)
                {
                    ++white;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        // The names are compared as pointers, which works because the table above was filled from
        // the same constant. A name built at run time would never compare equal.
        const bool splash = picture.width == 1024 && picture.name != DemoData::EditionMedia::MenuBackground;
        if (!splash)
        {
            EXPECT_EQ(white, 0) << picture.name;
            continue;
        }
        // For 1024 x 768 this asks for more than 3932 white pixels, spread over more than 256
        // columns, with their middle at most 51 columns away from 512.
        EXPECT_GT(white, picture.width * picture.height / 200) << picture.name;
        EXPECT_GT(right - left, picture.width / 4) << picture.name;
        EXPECT_NEAR((left + right) / 2, picture.width / 2, picture.width / 20) << picture.name;
    }
    std::vector<std::string> sounds = {DemoData::EditionMedia::StartBeep, DemoData::EditionMedia::MenuMusic,
                                       DemoData::EditionMedia::RaceMusic,
                                       DemoData::EditionMedia::ExtraRaceSound};
    for (const std::string& sample : DemoData::EditionMedia::SkierSamples())
        sounds.push_back(sample);
    for (const std::string& sound : sounds)
    {
        // RIFF/WAVE, PCM, 2 channels at 22050 Hz of 16 bits, with samples.
        const std::string bytes = ReadFileText(folder + "/sounds/" + sound);
        // 44 bytes is the length of the plain header up to the samples, so a longer file has some.
        // Stopping here also keeps the reads below, up to byte 35, inside the string.
        ASSERT_GT(bytes.size(), 44u) << sound;
        EXPECT_EQ(bytes.substr(0, 4), "RIFF") << sound;
        EXPECT_EQ(bytes.substr(8, 4), "WAVE") << sound;
        // The word at 20 holds two 16-bit fields, the format tag in its low half and the channel
        // count in its high half: 0x00020001 is PCM with 2 channels. The word at 32 is split the
        // same way, with the bits per sample on top.
        EXPECT_EQ(Word(bytes, 20) & 0xFFFF, 1u) << sound;
        EXPECT_EQ(Word(bytes, 20) >> 16, 2u) << sound;
        EXPECT_EQ(Word(bytes, 24), 22050u) << sound;
        EXPECT_EQ(Word(bytes, 32) >> 16, 16u) << sound;
        // The RIFF size leaves out its own 8 leading bytes: a file of 1044 bytes stores 1036. A
        // truncated file, or a size never filled in, fails here.
        EXPECT_EQ(Word(bytes, 4) + 8, bytes.size()) << sound;
    }
}

TEST(EditionMedia, TheLoadingAnimationHoldsItsTwelveFramesAndTheScreensTheirTexts)
{
    Main::Initialize();
    const std::string folder = MakeTempDirectory("loading");
    std::string error;
    ASSERT_TRUE(DemoData::EditionMedia::Write(folder, error)) << error;
    Pointer<FileIO> files(new PlainFiles);
    // The stream is named without its extension; on disk it is the gui/loading.fmof that the first
    // test expects.
    Pointer<StreamLoader> loader =
        CreateStreamLoader(files, String((folder + "/gui/loading").c_str()), nullptr);
    ASSERT_TRUE(loader && loader->IsLoaded() && !loader->HasFailed());
    ASSERT_GT(loader->GetObjects().GetQuantity(), 0);
    Object* first = loader->GetObjects()[0];
    ASSERT_TRUE(first && first->IsKindOf(Node::ClassType()));
    for (int i = 0; i < 12; ++i)
    {
        const std::string name = "loading_ani_" + std::to_string(i) + "_shape";
        Object* frame = first->FindObjectNamed(String(name.c_str()));
        ASSERT_NE(frame, nullptr) << name;
        EXPECT_TRUE(frame->IsKindOf(Spatial::ClassType())) << name;
    }
    // The frames count from 0 to 11, so finding a number 12 would mean one too many.
    EXPECT_EQ(first->FindObjectNamed(String("loading_ani_12_shape")), nullptr);

    // The loading layout leads the layouts; the hint box and the hints the
    // loading screen shows, the title and the first player's name.
    auto* screenFiles = new SystemDoubles::MemoryFileIO;
    // The Pointer holds the object from here on; the raw pointer stays only to reach the file map,
    // which FileIO doesn't offer.
    Pointer<FileIO> screenIO(screenFiles);
    screenFiles->files[DemoData::EditionMedia::Layouts] = ReadFileText(folder + "/" + DemoData::EditionMedia::Layouts);
    for (const DemoData::ScreenFile& file : DemoData::EditionScreens::Files())
        screenFiles->files[file.name] = ReadFileText(folder + "/" + file.name);
    SystemDoubles::Journal journal;
    SystemDoubles::TestApplication application{&journal};
    std::unique_ptr<TiXmlDocument> layouts(LoadXmlDocument(String("gui/gui.xml"), screenFiles, &application));
    ASSERT_NE(layouts, nullptr);
    TiXmlElement* layout = layouts->RootElement()->FirstChildElement();
    ASSERT_NE(layout, nullptr);
    EXPECT_STREQ(layout->Attribute("id"), "loading");
    bool hintBox = false;
    // Starts at the first layout and walks its siblings. A layout without an id counts as an empty
    // name, because a std::string can't be made from null.
    for (TiXmlElement* e = layout; e; e = e->NextSiblingElement())
        hintBox = hintBox || std::string(e->Attribute("id") ? e->Attribute("id") : "") == "loading_hint";
    EXPECT_TRUE(hintBox);
    TiXmlDocument texts((folder + "/strings.xml").c_str());
    ASSERT_TRUE(texts.LoadFile());
    std::vector<std::string> ids;
    // The texts lie one level below their sections. The ids are gathered into one list, so it
    // doesn't matter which section holds a text.
    for (TiXmlElement* section = texts.RootElement()->FirstChildElement(); section;
         section = section->NextSiblingElement())
        for (TiXmlElement* text = section->FirstChildElement(); text; text = text->NextSiblingElement())
            ids.emplace_back(text->Attribute("id") ? text->Attribute("id") : "");
    for (const char* id : {"windowtitle", "dialog_player", "hint0", "hint1"})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
}

// The texts and the layouts as the game reads them: "strings.xml" through the
// text table the start-up makes for the edition and language of the run,
// "gui/gui.xml" through the GUI system, which opens the loading screen's hint
// box with the hint in it.
TEST(EditionMedia, TheTextTableAndTheGuiReadTheScreenFilesWithoutAComplaint)
{
    Main::Initialize();
    const std::string folder = MakeTempDirectory("screens");
    std::string error;
    // Only texts, layouts and screens are read back here, so the pictures and sounds needn't be
    // made.
    ASSERT_TRUE(DemoData::EditionMedia::WriteScreenFiles(folder, error)) << error;
    auto* files = new SystemDoubles::MemoryFileIO;
    Pointer<FileIO> fileIO(files);
    for (const char* name : {DemoData::EditionMedia::Texts, DemoData::EditionMedia::Layouts})
        files->files[name] = ReadFileText(folder + "/" + name);
    for (const DemoData::ScreenFile& file : DemoData::EditionScreens::Files())
        files->files[file.name] = ReadFileText(folder + "/" + file.name);

    // Stands before the first document is loaded, so that complaints of the XML loading are caught
    // as well as those of the GUI.
    CapturedLog log;
    SystemDoubles::Journal journal;
    SystemDoubles::TestApplication application{&journal};
    std::unique_ptr<TiXmlDocument> strings(LoadXmlDocument(String("strings.xml"), files, &application));
    ASSERT_NE(strings, nullptr);
    std::unique_ptr<TiXmlDocument> layouts(LoadXmlDocument(String("gui/gui.xml"), files, &application));
    ASSERT_NE(layouts, nullptr);
    auto* texts = new TextTable(strings->FirstChildElement());
    texts->SetEdition(String("demo"));
    texts->SetLanguage(String("en"));
    CommandLine commandLine{"game -installation ABEiM0RVZneImaq7zN3u/w=="};
    // Declared outside the block below, so it outlives the system that borrows it.
    NullRenderer renderer(new TextureManager);
    {
        SystemDoubles::TestSystem system{&journal};
        ASSERT_TRUE(system.Startup(fileIO, commandLine, texts, nullptr, &application));
        system.renderer = &renderer;
        for (const char* id : {"windowtitle", "dialog_player", "hint0", "hint1", "hint2"})
        {
            std::u16string text;
            EXPECT_TRUE(texts->GetText(text, String(id))) << id;
            // More than five UTF-16 units: a hint that merely repeated its id, such as "hint0",
            // would fail.
            EXPECT_GT(text.size(), 5u) << id;
        }

        GuiSystem gui(files);
        ASSERT_TRUE(gui.Initialize(layouts->FirstChildElement()->FirstChildElement(), nullptr));
        // What the loading screen does with its next hint.
        std::u16string hint;
        ASSERT_TRUE(gui.GetText(hint, String("hint1")));
        // The key joins the id of the box, "loading_hint", and that of its element, "hint". The
        // override is set before the box is created.
        gui.SetTextOverride(String("loading_hint_hint"), u"<br/>" + hint + u"<br/><br/>");
        GuiDialog* box = gui.CreateHud(String("loading_hint"), 0, 1, 2, 0.075f);
        ASSERT_NE(box, nullptr);
        // The lookup asks for a GuiText by class, which is what makes the static cast valid.
        auto* shown = static_cast<GuiText*>(box->FindElement(String("hint"), GuiText::ClassType()));
        ASSERT_NE(shown, nullptr);
        // Searched for rather than compared, since the override puts line breaks around the hint.
        EXPECT_NE(shown->GetText().find(hint), std::u16string::npos);
        // Closing the box and the update after it still run under the captured log, so their
        // complaints count too.
        gui.CloseDialog(box, 0);
        gui.Update(0.0);
        // The renderer is a local of the test, so the system lets go of it before being destroyed
        // at the end of the block.
        system.renderer = nullptr;
    }
    // Checked after the block, so lines logged while the GUI and the system are torn down are
    // included. Other messages may appear; only these fragments are faults.
    for (const std::string& line : log.lines)
    {
        for (const char* fault : {"Text is not UTF8", "unknown Attribute.", "Mandatory", "could not load",
                                  "not registered", "bad attributes"})
            EXPECT_EQ(line.find(fault), std::string::npos) << line;
    }
}
