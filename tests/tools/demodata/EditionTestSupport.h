#pragma once

// Test support of the demo data set: the engine's factories installed once,
// and the edition written into a test's folder.

#include "engine/foundation/object/Main.h"
#include "tools/demodata/set/DemoDataSet.h"

#include <gtest/gtest.h>

#include <string>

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

// Writes the edition's data set into the folder, the factories installed;
// a failure is reported with its reason. True when it was written.
inline bool WriteEdition(const std::string& folder)
{
    InstallFactories();
    std::string error;
    const bool written = DemoData::DemoDataSet::Write(folder, error);
    EXPECT_TRUE(written) << error;
    return written;
}

// Writes only what the GUI's screens read into the folder.
inline bool WriteScreens(const std::string& folder)
{
    InstallFactories();
    std::string error;
    const bool written = DemoData::DemoDataSet::WriteScreens(folder, error);
    EXPECT_TRUE(written) << error;
    return written;
}

} // namespace EditionTesting
