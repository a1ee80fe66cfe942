/*
 * Writes a run record to disk as an engine object stream and reads it back, giving a reason in the
 * error text on failure.
 */
#include "tools/demodata/run/RunFile.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/stream/Stream.h"
#include "game/physics/record/RaceData.h"

#include <fstream>
#include <vector>

namespace DemoData
{

using namespace Fm3;

bool RunFile::Save(const std::string& path, RaceData& record, std::string& error)
{
    Stream stream;
    stream.Insert(&record);
    // Registration follows the insert, as it gathers the objects to be saved from those inserted.
    stream.RegisterObjects();
    char* buffer = nullptr;
    int length = 0;
    if (!stream.Save(buffer, length))
    {
        error = "cannot save the run record";
        return false;
    }
    std::ofstream out(path, std::ios::binary);
    out.write(buffer, length);
    // The stream allocated the buffer, so it is given back here before any result is checked.
    SystemCalls::Deallocate(buffer);
    out.close();
    // Tested after the close, because buffered bytes may fail to reach the disk only then.
    if (!out)
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

Pointer<RaceData> RunFile::Load(const std::string& path, std::string& error)
{
    // Only a regular file is read (a folder or a pipe in its place is
    // refused, without blocking).
    char* data = nullptr;
    int length = 0;
    if (!SystemCalls::Load(path.c_str(), data, length))
    {
        error = "cannot read " + path;
        return Pointer<RaceData>();
    }
    // Copied so that the loaded block can be freed at once, whichever way the function returns.
    const std::vector<char> bytes(data, data + length);
    SystemCalls::Deallocate(data);
    Stream stream;
    // An empty file is refused before parsing; linking comes last, as it connects objects that
    // must already be loaded.
    if (bytes.empty() || !stream.Load(bytes.data(), static_cast<int>(bytes.size())) || !stream.Link())
    {
        error = path + " is no run record";
        return Pointer<RaceData>();
    }
    for (int i = 0; i < stream.GetObjectCount(); ++i)
    {
        // The first run record found wins, and the returned pointer holds it beyond the local
        // stream.
        Object* object = stream.GetObjectAt(i);
        if (object && object->IsKindOf(RaceData::ClassType()))
            return Pointer<RaceData>(static_cast<RaceData*>(object));
    }
    error = path + " is no run record";
    return Pointer<RaceData>();
}

} // namespace DemoData
