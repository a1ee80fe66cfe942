#include "tools/demodata/skier/SkierTextures.h"
#include "tools/demodata/skier/AvatarStyles.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/object/Main.h"
#include "engine/platform/CapturedLog.h"
#include "engine/platform/TempDirectory.h"
#include "engine/platform/loading/ImageLoaderCreation.h"
#include "engine/scene/texture/FileImageDefinition.h"
#include "engine/scene/texture/Image.h"
#include "engine/services/files/FileIO.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace Fm3;

namespace
{

// The files of one folder by their relative names, as the game's search
// path finds them.
class FolderFiles : public FileIO
{
public:
    explicit FolderFiles(std::string folder) : folder(std::move(folder)) {}
    bool Load(const String& name, char*& data, int& length) override
    {
        return SystemCalls::Load((folder + "/" + name.GetText()).c_str(), data, length);
    }

private:
    std::string folder;
};

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

// Every style picture decodes through the game's image loader at its size,
// each colour picture also with the alpha picture beside it, without a
// complaint.
TEST(SkierTextures, EveryPictureLoadsThroughTheImageLoader)
{
    Main::Initialize();
    const std::string folder = MakeTempDirectory("skier");
    std::string error;
    ASSERT_TRUE(DemoData::SkierTextures::Write(folder, error)) << error;
    Pointer<FileIO> files(new FolderFiles(folder));
    CapturedLog log;
    int pairs = 0;
    for (const std::string& name : DemoData::SkierTextures::Files())
    {
        std::string alpha;
        if (EndsWith(name, "_color.jpg"))
        {
            alpha = name.substr(0, name.size() - 10) + "_alpha.png";
            if (!std::filesystem::is_regular_file(folder + "/" + alpha))
                alpha.clear();
        }
        std::vector<std::string> masks = {std::string()};
        if (!alpha.empty())
            masks.push_back(alpha);
        for (const std::string& mask : masks)
        {
            Pointer<FileImageDefinition> definition(
                new FileImageDefinition(String(name.c_str()), String(mask.c_str())));
            Pointer<ImageLoader> loader = CreateImageLoader(files, definition, 0, 0, true, nullptr);
            ASSERT_TRUE(loader && loader->GetImage()) << name << " " << mask;
            EXPECT_EQ(loader->GetImage()->GetWidth(), DemoData::SkierTextures::Size) << name;
            EXPECT_EQ(loader->GetImage()->GetHeight(), DemoData::SkierTextures::Size) << name;
            pairs += mask.empty() ? 0 : 1;
        }
    }
    EXPECT_GT(pairs, 0);
    for (const std::string& line : log.lines)
    {
        for (const char* fault : {"can not", "invalid", "truncated", "smaller", "failed"})
            EXPECT_EQ(line.find(fault), std::string::npos) << line;
    }
}

// The player's suit colour shows through every dress's detail picture over
// most of the suit, the extra dress (which a new player wears) included:
// the details add seams and trims, they do not paint the suit over.
TEST(SkierTextures, EveryDressLetsTheSuitColourShowOverMostOfTheSuit)
{
    const std::string extra = std::string("dress_detail_") + DemoData::AvatarStyles::DressName + "_color.jpg";
    for (const std::string& name :
         {std::string("dress_detail0_color.jpg"), std::string("dress_detail1_color.jpg"), extra})
    {
        const std::vector<std::uint8_t> rgba = DemoData::SkierTextures::Pixels(name, true);
        ASSERT_EQ(rgba.size(), 4u * DemoData::SkierTextures::Size * DemoData::SkierTextures::Size) << name;
        std::size_t clear = 0;
        for (std::size_t i = 3; i < rgba.size(); i += 4)
            clear += rgba[i] < 128 ? 1 : 0;
        EXPECT_GT(clear, rgba.size() / 4 / 2) << name;
    }
}
