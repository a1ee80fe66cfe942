// The generated data set that the tests of a program share: made once, then
// copied into each test's folder; a failed making publishes nothing.

#include "tools/demodata/EditionTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

TEST(GeneratedCopy, IsMadeOnceAndCopiedIntoEveryFolderAfterAFailedMaking)
{
    // A kind of its own, so that no earlier run of this program left one.
    const std::string kind = "probe" + std::to_string(::getpid()) + "x" + std::to_string(::time(nullptr));
    int made = 0;
    const auto failing = [&](const std::string&, std::string& why)
    {
        ++made;
        why = "cannot make it";
        return false;
    };
    const auto writing = [&](const std::string& to, std::string&)
    {
        ++made;
        fs::create_directories(to);
        return WriteFileText(to + "/a.txt", "bytes") && WriteFileText(to + "/b.txt", "more");
    };

    std::string error;
    EXPECT_FALSE(EditionTesting::CopyOfGenerated(kind, failing, MakeTempDirectory("copy") + "/data", error));
    EXPECT_EQ(error, "cannot make it");
    for (int i = 0; i < 3; ++i)
    {
        const std::string folder = MakeTempDirectory("copy") + "/data";
        error.clear();
        ASSERT_TRUE(EditionTesting::CopyOfGenerated(kind, writing, folder, error)) << error;
        EXPECT_EQ(ReadFileText(folder + "/a.txt"), "bytes");
        EXPECT_EQ(ReadFileText(folder + "/b.txt"), "more");
    }
    // The failed making and one making; every later folder got a copy.
    EXPECT_EQ(made, 2);

    const char* base = std::getenv("FM_TEST_TMP");
    std::error_code code;
    for (const auto& entry :
         fs::directory_iterator(fs::path(base && *base ? base : "/tmp") / "generated", code))
    {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find(kind + "-making"), std::string::npos) << "left over: " << name;
        if (name.rfind(kind + "-", 0) == 0)
            fs::remove_all(entry.path(), code);
    }
}

} // namespace
