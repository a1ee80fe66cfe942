#pragma once

#include "engine/foundation/object/Pointer.h"

#include <string>

class RaceData;

namespace DemoData
{

// A recorded run on disk: the run record, its player and its key-event
// stream as one object stream saved by our engine.
class RunFile
{
public:
    // false with a reason when the record cannot be saved or written.
    static bool Save(const std::string& path, RaceData& record, std::string& error);
    // The record of the file; null with a reason when the file cannot be
    // read or holds no run record.
    static Fm3::Pointer<RaceData> Load(const std::string& path, std::string& error);
};

} // namespace DemoData
