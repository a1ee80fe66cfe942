#pragma once

#include <string_view>
#include <vector>

namespace Fm3
{

// Decides which OpenGL names a context really offers. Mesa's resolver hands
// out a stub for any name at all, so a name counts only when a core version
// that lists it is within the context's version, or an extension that lists
// it is among the context's extensions (both from the registry).
class GlProcFilter
{
public:
    // Takes the context's GL_VERSION and GL_EXTENSIONS strings (null: none).
    // A version string that does not start with "major.minor" (OpenGL ES
    // strings among them) counts as no version.
    void SetContextStrings(const char* version, const char* extensions);

    // The version taken, major * 10 + minor (a minor above 9 counts as 9).
    int GetVersion() const { return version; }

    // True when the name is a registry command that the version or an
    // advertised extension provides. Names the registry does not know are
    // refused.
    bool Admits(std::string_view name) const;

private:
    int version = 0;
    std::vector<bool> advertised; // per extension of the registry table
};

} // namespace Fm3
