// The exported entry points of the updater's shared library.
#include "tools/updater/check/CheckVersion.h"

#include "tools/updater/check/VersionCheck.h"

#define FM_EXPORT __attribute__((visibility("default")))

extern "C"
{

FM_EXPORT bool CheckVersion(std::string& versionHash, const char* commandLine)
{
    return Fm3::RunVersionCheck(versionHash, commandLine) == 0;
}

FM_EXPORT void CancelCheckVersion()
{
    Fm3::CancelVersionCheck();
}
}
