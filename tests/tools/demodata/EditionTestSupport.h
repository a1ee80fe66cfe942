#pragma once

// Test support of the demo data set: the engine's factories installed once,
// and the edition written into a test's folder.

#include "engine/foundation/object/Main.h"
#include "engine/platform/TempDirectory.h"
#include "tools/demodata/set/DemoDataSet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>

namespace EditionTesting
{

// Installs every factory once, so that the written scenes can be read back
// through streams.
inline void InstallFactories()
{
    static const bool installed = []
    {
        Fm3::Main::Initialize();
        return true;
    }();
    (void)installed;
}

// A generated data set, made once for the test program and copied into a
// test's folder: generating takes seconds under the sanitizers, and every
// test of a program gets the same bytes. The test processes of one program
// share it through the program's temporary folder; it is kept under the
// name of the kind and of the program file (its inode, time and size), so a
// rebuilt program makes its own, and it is published by one rename, so a
// process sees a whole one or none. False with the reason on failure.
inline bool CopyOfGenerated(const std::string& kind,
                            const std::function<bool(const std::string&, std::string&)>& write,
                            const std::string& folder, std::string& error)
{
    namespace fs = std::filesystem;
    struct stat program = {};
    if (::stat("/proc/self/exe", &program) != 0)
        return write(folder, error);
    const char* base = std::getenv("FM_TEST_TMP");
    const fs::path store = fs::path(base && *base ? base : "/tmp") / "generated";
    const fs::path kept =
        store / (kind + "-" + std::to_string(program.st_ino) + "-" + std::to_string(program.st_mtim.tv_sec) + "." +
                 std::to_string(program.st_mtim.tv_nsec) + "-" + std::to_string(program.st_size));
    std::error_code code;
    if (!fs::is_directory(kept / "data", code))
    {
        fs::create_directories(store, code);
        // Made in the store itself, beside the name it is published under.
        std::string pattern = (store / (kind + "-making-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            return write(folder, error);
        const std::string made = pattern;
        if (!write(made + "/data", error))
        {
            fs::remove_all(made, code);
            return false;
        }
        // Another process may have published the same first: its copy stays.
        if (::rename(made.c_str(), kept.c_str()) != 0)
            fs::remove_all(made, code);
    }
    fs::create_directories(folder, code);
    fs::copy(kept / "data", folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing, code);
    if (code)
    {
        error = "could not copy the generated " + kind + " data into " + folder + ": " + code.message();
        return false;
    }
    return true;
}

// The demo edition's whole data set (DemoDataSet::Write with the generated
// track) in the folder; false with the reason on failure.
inline bool WriteDemoDataSet(const std::string& folder, std::string& error)
{
    InstallFactories();
    return CopyOfGenerated(
        "edition", [](const std::string& to, std::string& why) { return DemoData::DemoDataSet::Write(to, why); },
        folder, error);
}

// Writes the edition's data set into the folder, the factories installed;
// a failure is reported with its reason. True when it was written.
inline bool WriteEdition(const std::string& folder)
{
    std::string error;
    const bool written = WriteDemoDataSet(folder, error);
    EXPECT_TRUE(written) << error;
    return written;
}

// Writes only what the GUI's screens read into the folder.
inline bool WriteScreens(const std::string& folder)
{
    InstallFactories();
    std::string error;
    const bool written = CopyOfGenerated(
        "screens", [](const std::string& to, std::string& why) { return DemoData::DemoDataSet::WriteScreens(to, why); },
        folder, error);
    EXPECT_TRUE(written) << error;
    return written;
}

} // namespace EditionTesting
