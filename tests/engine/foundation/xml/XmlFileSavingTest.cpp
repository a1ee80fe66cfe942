#include "engine/foundation/xml/XmlFileSaving.h"

#include "engine/foundation/LogCapture.h"

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace Fm3;
using LogTesting::MakeTempDir;
using LogTesting::ReadBytes;
using LogTesting::WriteBytes;

namespace
{

const std::string OldText = "<systemconfig><attribute id=\"renderer\" selected=\"0\"/></systemconfig>";

// A document of count elements, each with a value of the given length.
std::unique_ptr<TiXmlDocument> MakeDocument(const std::string& path, int count, std::size_t valueLength)
{
    auto document = std::make_unique<TiXmlDocument>(path.c_str());
    TiXmlElement* root = document->LinkEndChild(new TiXmlElement("profiles"))->ToElement();
    const std::string value(valueLength, 'v');
    for (int i = 0; i < count; ++i)
    {
        TiXmlElement* profile = root->LinkEndChild(new TiXmlElement("profile"))->ToElement();
        profile->SetAttribute("id", ("player" + std::to_string(i)).c_str());
        TiXmlElement* inner = profile->LinkEndChild(new TiXmlElement("player"))->ToElement();
        inner->SetAttribute("nickname", value.c_str());
    }
    return document;
}

std::set<std::string> FilesIn(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str()))
    {
        while (const dirent* entry = ::readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.insert(name);
        }
        ::closedir(dir);
    }
    return names;
}

// Runs body in a child process that may grow no file beyond limit bytes;
// with keepGoing the write past it fails (a full disk), else the kernel
// kills the child there. The child's exit code, or 128 + its signal.
int RunWithFileLimit(rlim_t limit, bool keepGoing, const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::alarm(20);
        std::signal(SIGXFSZ, keepGoing ? SIG_IGN : SIG_DFL);
        rlimit current{};
        if (::getrlimit(RLIMIT_FSIZE, &current) != 0)
            ::_exit(90);
        const rlimit lowered{limit, current.rlim_max};
        if (::setrlimit(RLIMIT_FSIZE, &lowered) != 0)
            ::_exit(91);
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

mode_t ModeOf(const std::string& path)
{
    struct stat status{};
    return ::stat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

} // namespace

TEST(XmlFileSavingTest, ReplacesTheFileWholeWithTheRightPermissions)
{
    const std::string folder = MakeTempDir("xmlsave");
    const std::string path = folder + "/SystemConfig.xml";
    WriteBytes(path, OldText);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

    const auto document = MakeDocument(path, 2, 3);
    std::string problem;
    ASSERT_TRUE(SaveXmlFile(*document, path, false, problem)) << problem;
    TiXmlDocument reread(path.c_str());
    ASSERT_TRUE(reread.LoadFile());
    EXPECT_STREQ(reread.RootElement()->Value(), "profiles");
    EXPECT_EQ(ModeOf(path), 0640u) << "the old file's permissions are kept";

    ASSERT_TRUE(SaveXmlFile(*document, path, true, problem)) << problem;
    EXPECT_EQ(ModeOf(path), 0600u);
    const std::string fresh = folder + "/New.xml";
    ASSERT_TRUE(SaveXmlFile(*document, fresh, false, problem)) << problem;
    EXPECT_EQ(ModeOf(fresh), 0644u);
    EXPECT_EQ(FilesIn(folder), (std::set<std::string>{"SystemConfig.xml", "New.xml"}));

    EXPECT_FALSE(SaveXmlFile(*document, folder + "/missing/folder.xml", false, problem));
    EXPECT_NE(problem.find("the old file is kept"), std::string::npos) << problem;
}

// A full disk fails the save and keeps the old file; a kill at the first
// write (the kernel's answer to a file growing past its limit) leaves the
// old file whole too, and its new file goes at the next load.
TEST(XmlFileSavingTest, AFullDiskOrAKillKeepsTheOldFile)
{
    const std::string folder = MakeTempDir("xmlsave");
    const std::string path = folder + "/ProfileConfig.xml";
    for (const bool killed : {false, true})
    {
        SCOPED_TRACE(killed ? "killed" : "full disk");
        WriteBytes(path, OldText);
        const int code = RunWithFileLimit(100, !killed,
                                          [&]
                                          {
                                              const auto document = MakeDocument(path, 50, 20);
                                              std::string problem;
                                              const bool saved = SaveXmlFile(*document, path, true, problem);
                                              if (saved)
                                                  return 1;
                                              return problem.find("the old file is kept") != std::string::npos ? 0 : 2;
                                          });
        if (killed)
            EXPECT_EQ(code, 128 + SIGXFSZ);
        else
            EXPECT_EQ(code, 0);
        EXPECT_EQ(ReadBytes(path), OldText);
        EXPECT_EQ(FilesIn(folder).size(), killed ? 2u : 1u) << "the full disk's new file is removed at once";
    }

    // Only what a save makes is removed: a dot and six letters or digits.
    WriteBytes(path + ".bad", "x");
    WriteBytes(path + ".Ab12Z9", "x");
    WriteBytes(path + ".abc", "x");
    WriteBytes(folder + "/Other.xml.Ab12Z9", "x");
    ::mkdir((path + ".folder").c_str(), 0700);
    EXPECT_EQ(RemoveUnfinishedXmlSaves(path), 2);
    EXPECT_EQ(FilesIn(folder), (std::set<std::string>{"ProfileConfig.xml", "ProfileConfig.xml.bad",
                                                      "ProfileConfig.xml.abc", "Other.xml.Ab12Z9",
                                                      "ProfileConfig.xml.folder"}));
    EXPECT_EQ(RemoveUnfinishedXmlSaves(folder + "/absent/x.xml"), 0);
}

// What is saved can be read again: a text that only fits without its
// indentation is written that way, and one that does not fit at all is
// refused with the old file kept. (The loaders read MaxXmlFileBytes; a
// small limit shows the same.)
TEST(XmlFileSavingTest, NeverWritesMoreThanTheLoadersRead)
{
    const std::string folder = MakeTempDir("xmlsave");
    const std::string path = folder + "/ProfileConfig.xml";
    WriteBytes(path, OldText);
    std::string problem;
    const std::size_t limit = 4096;

    // Some 3.2 kB without indentation, 3.6 kB with it.
    const int count = 20;
    const auto fits = MakeDocument(path, count, 100);
    ASSERT_TRUE(SaveXmlFile(*fits, path, true, problem, 3400)) << problem;
    const std::string written = ReadBytes(path);
    EXPECT_LE(written.size(), 3400u);
    EXPECT_EQ(written.find('\n'), std::string::npos) << "without indentation";
    TiXmlDocument reread(path.c_str());
    ASSERT_TRUE(reread.LoadFile());
    int profiles = 0;
    for (TiXmlElement* e = reread.RootElement()->FirstChildElement("profile"); e; e = e->NextSiblingElement())
        ++profiles;
    EXPECT_EQ(profiles, count);
    // With room for it, the text keeps its indentation.
    ASSERT_TRUE(SaveXmlFile(*fits, path, true, problem, limit)) << problem;
    EXPECT_GT(ReadBytes(path).size(), 3400u);
    EXPECT_NE(ReadBytes(path).find("\n    <profile"), std::string::npos);

    WriteBytes(path, OldText);
    const auto tooLarge = MakeDocument(path, count, 200);
    EXPECT_FALSE(SaveXmlFile(*tooLarge, path, true, problem, limit));
    EXPECT_NE(problem.find("more than the 4096"), std::string::npos) << problem;
    EXPECT_EQ(ReadBytes(path), OldText);
    EXPECT_EQ(FilesIn(folder), std::set<std::string>{"ProfileConfig.xml"});
    EXPECT_EQ(MaxXmlFileBytes, std::size_t{16} << 20);
}

// A file that is a symbolic link (a profile kept elsewhere) is written where
// the link leads, through links of links and a link to a file still to be
// made; the link stays a link. A loop of links fails and writes nothing.
TEST(XmlFileSavingTest, ALinkedFileIsWrittenWhereTheLinkLeads)
{
    const std::string folder = MakeTempDir("xmllink");
    ASSERT_EQ(::mkdir((folder + "/kept").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((folder + "/run").c_str(), 0755), 0);
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links; // link, its target as written
        const char* target;                                     // the file written, in the folder
        bool existing;                                          // the target holds the old text before
    };
    const Case cases[] = {
        {"an absolute link", {{"run/a.xml", folder + "/kept/a.xml"}}, "kept/a.xml", true},
        {"a relative link", {{"run/b.xml", "../kept/b.xml"}}, "kept/b.xml", true},
        {"a link to a link", {{"run/c.xml", "c2.xml"}, {"run/c2.xml", "../kept/c.xml"}}, "kept/c.xml", true},
        {"a link to a file not yet made", {{"run/d.xml", "../kept/d.xml"}}, "kept/d.xml", false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        const std::string target = folder + "/" + test.target;
        if (test.existing)
            WriteBytes(target, OldText);
        for (const auto& [link, to] : test.links)
            ASSERT_EQ(::symlink(to.c_str(), (folder + "/" + link).c_str()), 0);
        const std::string path = folder + "/" + test.links.front().first;
        const auto document = MakeDocument(path, 1, 3);
        std::string problem;
        ASSERT_TRUE(SaveXmlFile(*document, path, true, problem)) << problem;
        for (const auto& [link, to] : test.links)
        {
            struct stat status
            {
            };
            ASSERT_EQ(::lstat((folder + "/" + link).c_str(), &status), 0);
            EXPECT_TRUE(S_ISLNK(status.st_mode)) << link;
        }
        TiXmlDocument reread(target.c_str());
        ASSERT_TRUE(reread.LoadFile());
        EXPECT_STREQ(reread.RootElement()->Value(), "profiles");
        EXPECT_EQ(ModeOf(target), 0600u);
    }
    EXPECT_EQ(FilesIn(folder + "/kept"), (std::set<std::string>{"a.xml", "b.xml", "c.xml", "d.xml"}));

    ASSERT_EQ(::symlink("loop2.xml", (folder + "/run/loop1.xml").c_str()), 0);
    ASSERT_EQ(::symlink("loop1.xml", (folder + "/run/loop2.xml").c_str()), 0);
    const auto document = MakeDocument(folder + "/run/loop1.xml", 1, 3);
    std::string problem;
    EXPECT_FALSE(SaveXmlFile(*document, folder + "/run/loop1.xml", true, problem));
    EXPECT_NE(problem.find("the old file is kept"), std::string::npos) << problem;
    EXPECT_EQ(FilesIn(folder + "/run"), (std::set<std::string>{"a.xml", "b.xml", "c.xml", "c2.xml", "d.xml",
                                                               "loop1.xml", "loop2.xml"}));
}
