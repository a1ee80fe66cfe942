/*
 * Writes the demo edition twice into two sibling folders and compares the results as maps from
 * relative file name to file content. Files() reads a whole folder into such a map, so the
 * comparison covers names and bytes but neither time stamps nor empty directories. One of the two
 * maps is then searched for a list of names that must exist.
 */
#include "tools/demodata/set/DemoDataSet.h"

#include "engine/foundation/LogCapture.h"
#include "tools/demodata/EditionTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace
{

// Every file below the folder by its relative name, with its bytes.
std::map<std::string, std::string> Files(const std::string& folder)
{
    // A sorted map makes the result independent of the order in which the directory iterator
    // visits the files, which the standard leaves open.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    {
        if (!entry.is_regular_file())
            continue;
        // Binary mode keeps line ends as they are on disk; text mode could hide a difference on
        // Windows.
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // The key is relative to the folder, so "/first" and "/second" yield equal names, and
        // generic_string() gives forward slashes on every platform, as the list of names below
        // expects.
        files[std::filesystem::relative(entry.path(), folder).generic_string()] = bytes.str();
    }
    return files;
}

// Two runs of the generator write the same files, byte for byte, with the
// edition's tracks under the names the game asks for, in their letter case.
TEST(DemoDataSetWriteTest, TwoRunsWriteTheSameEditionByteForByte)
{
    EditionTesting::InstallFactories();
    const std::string base = LogTesting::MakeTempDir("edition");
    std::string error;
    ASSERT_TRUE(DemoData::DemoDataSet::Write(base + "/first", error)) << error;
    ASSERT_TRUE(DemoData::DemoDataSet::Write(base + "/second", error)) << error;
    const std::map<std::string, std::string> first = Files(base + "/first");
    const std::map<std::string, std::string> second = Files(base + "/second");
    ASSERT_EQ(first.size(), second.size());
    for (const auto& [name, bytes] : first)
    {
        // Equal sizes and every first name found in the second map together mean that the two name
        // sets are the same.
        auto other = second.find(name);
        ASSERT_NE(other, second.end()) << name;
        EXPECT_TRUE(other->second == bytes) << name << " differs";
    }
    // The names are looked up as map keys, not on the disk, so a wrong letter case fails even
    // where the file system ignores case.
    for (const char* name : {"AppConfig.xml",
                             "scene/gen/gen.fmof",
                             "scene/gen/gen_cam.fmof",
                             "scene/gen/sbox.fmof",
                             "scene/gen/eco_trees.fmof",
                             "textures/gen/area_qualify.png",
                             "textures/gen/eco_trees.png",
                             "scene/valley/valley.fmof",
                             "scene/valley/valley_cam.fmof",
                             "scene/valley/sbox.fmof",
                             "scene/valley/eco_trees.fmof",
                             "scene/ridge/ridge.fmof",
                             "scene/ridge/eco_fanflags.fmof",
                             "textures/valley/area_qualify.png",
                             "textures/valley/area_tournament.png",
                             "textures/ridge/worldShadowSmall.png",
                             "textures/ridge/eco_crowd.png",
                             "textures/alphaspot.png",
                             "textures/snowflake.dds",
                             "gui/flags/demo.png"})
        EXPECT_NE(first.count(name), 0u) << name;
}

} // namespace
