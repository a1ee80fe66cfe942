#pragma once

#include "engine/foundation/object/Object.h"

#include <string>
#include <vector>

namespace DemoData
{

// Object stream files: the objects saved with our engine's stream into one
// file (the path with its extension).
class StreamFile
{
public:
    // False with a reason on failure.
    static bool Save(const std::string& path, const std::vector<Fm3::Object*>& objects, std::string& error);
};

} // namespace DemoData
