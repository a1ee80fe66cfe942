#pragma once

// A folder of the test's own for the profiles file that the cash states
// save; the file and the folder go with it.

#include "engine/platform/TempDirectory.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace CashTesting
{

class ProfileFolder
{
public:
    ProfileFolder() : folder(MakeTempDirectory("cashprofiles")) {}
    ~ProfileFolder()
    {
        std::remove(File().c_str());
        ::rmdir(folder.c_str());
    }
    ProfileFolder(const ProfileFolder&) = delete;
    ProfileFolder& operator=(const ProfileFolder&) = delete;

    // The profiles file in the folder.
    std::string File() const { return folder + "/ProfileConfig.xml"; }

private:
    std::string folder;
};

} // namespace CashTesting
