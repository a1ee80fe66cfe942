/*
 * Checks how the desktop folder is found from the user-dirs.dirs file and how it is made when
 * missing. Each test points HOME and XDG_CONFIG_HOME at a fresh temporary folder, rewrites the
 * file for every case and compares the path returned. The variables must be set before the first
 * lookup, and they get their former values back when the test ends.
 */
#include "compat/os/DesktopFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

using namespace Fm3;

namespace
{

// Sets an environment variable for the life of the object.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const char* value) : name(name)
    {
        // The old value is copied into a string, since the pointer from getenv may not survive the
        // setenv below.
        const char* old = std::getenv(name);
        hadValue = old != nullptr;
        if (old)
            oldValue = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (hadValue)
            setenv(name, oldValue.c_str(), 1);
        else
            unsetenv(name);
    }

private:
    // Only the pointer is kept and the destructor uses it again, so the name must outlive the
    // object; the tests pass literals.
    const char* name;
    // Tells a variable that was set but empty from one that was not set, which has to be removed
    // again.
    bool hadValue;
    std::string oldValue;
};

std::string MakeDirectory()
{
    const char* base = std::getenv("FM_TEST_TMP");
    // An empty FM_TEST_TMP counts as unset. The mkdir below may fail because the folder exists
    // already; if it is unusable, mkdtemp fails and the result is empty.
    std::string root = base && *base ? base : "/tmp";
    ::mkdir(root.c_str(), 0700);
    std::string pattern = root + "/desktopXXXXXX";
    // mkdtemp replaces the six X in place, so the pattern has to be a writable string.
    const char* made = ::mkdtemp(pattern.data());
    return made ? made : "";
}

} // namespace

TEST(DesktopFolder, ComesFromTheUserDirectoriesElseHomeDesktop)
{
    const std::string home = MakeDirectory();
    ASSERT_FALSE(home.empty());
    const std::string config = home + "/config";
    ::mkdir(config.c_str(), 0700);
    const std::string dirs = config + "/user-dirs.dirs";
    ScopedVariable homeVariable("HOME", home.c_str());
    ScopedVariable configVariable("XDG_CONFIG_HOME", config.c_str());

    struct Case
    {
        const char* what;
        const char* file; // null: no file
        std::string folder;
    } cases[] = {
        {"no file", nullptr, home + "/Desktop"},
        {"below home", "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n",
         home + "/Schreibtisch"},
        {"absolute, trailing slash dropped", "XDG_DOWNLOAD_DIR=\"$HOME/dl\"\nXDG_DESKTOP_DIR=\"/data/desk/\"\n",
         "/data/desk"},
        {"home itself", "XDG_DESKTOP_DIR=\"$HOME\"\n", home},
        {"commented out", "#XDG_DESKTOP_DIR=\"/elsewhere\"\n", home + "/Desktop"},
        {"a form the file may not hold", "XDG_DESKTOP_DIR=\"relative/desk\"\n", home + "/Desktop"},
        {"unquoted", "XDG_DESKTOP_DIR=/data/desk\n", home + "/Desktop"},
    };
    for (const Case& c : cases)
    {
        // Removes the previous case's file, so that a case with a null text really runs without
        // one.
        std::remove(dirs.c_str());
        if (c.file)
            std::ofstream(dirs) << c.file;
        // Only the path is worked out here: /Schreibtisch below home is expected although nothing
        // has created it.
        EXPECT_EQ(FindDesktopFolder(), c.folder) << c.what;
    }

    // Without XDG_CONFIG_HOME the file is looked for in ~/.config.
    ScopedVariable noConfig("XDG_CONFIG_HOME", nullptr);
    ::mkdir((home + "/.config").c_str(), 0700);
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the lookup.
    std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n";
    EXPECT_EQ(FindDesktopFolder(), home + "/Bureau");
}

// Files for the user land in a folder that exists: the desktop, made with
// the folders above it when missing, else the home folder.
TEST(DesktopFolder, IsMadeWhenMissingAndFallsBackToTheHomeFolder)
{
    const std::string home = MakeDirectory();
    ASSERT_FALSE(home.empty());
    ScopedVariable homeVariable("HOME", home.c_str());
    ScopedVariable configVariable("XDG_CONFIG_HOME", (home + "/config").c_str());
    struct Case
    {
        const char* what;
        const char* entry; // the XDG_DESKTOP_DIR line; none when null
        std::string folder;
    };
    const Case cases[] = {
        {"no desktop yet", nullptr, home + "/Desktop"},
        {"a nested one", "XDG_DESKTOP_DIR=\"$HOME/a/b/Schreibtisch\"", home + "/a/b/Schreibtisch"},
        {"one that cannot be made", "XDG_DESKTOP_DIR=\"$HOME/blocked/Desktop\"", home},
    };
    // No folder can be made below a regular file, whatever the user's rights, which forces the
    // last case back to the home folder.
    std::ofstream(home + "/blocked") << "a file, not a folder";
    ::mkdir((home + "/config").c_str(), 0700);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::remove((home + "/config/user-dirs.dirs").c_str());
        if (c.entry)
            std::ofstream(home + "/config/user-dirs.dirs") << c.entry << "\n";
        EXPECT_EQ(MakeDesktopFolder(), c.folder);
        struct stat status{};
        // The path alone is not enough: the folder returned must exist, including both missing
        // levels, a and b, above the nested one.
        EXPECT_EQ(::stat(c.folder.c_str(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
    }
}
