/*
 * Writes a run record to disk as an object stream and reads it back. Saving serialises into memory
 * first and then writes the file in one go; loading reads the whole file, rebuilds and links its
 * objects and returns the first RaceData among them. Failures come back as false or a null
 * pointer, with the reason in error.
 */
#include "tools/demodata/RunFile.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/stream/Stream.h"
#include "game/physics/record/RaceData.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace DemoData
{

using namespace Fm3;

bool RunFile::Save(const std::string& path, RaceData& record, std::string& error)
{
    Stream stream;
    stream.Insert(&record);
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
    // The buffer came from the stream's Save and is freed here, whether or not the write
    // succeeded.
    SystemCalls::Deallocate(buffer);
    // Closing flushes what is still buffered, so the check below also catches a write that fails
    // only at this point.
    out.close();
    if (!out)
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

Pointer<RaceData> RunFile::Load(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = "cannot read " + path;
        return Pointer<RaceData>();
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Stream stream;
    // The stream takes its length as an int, hence the upper bound before the cast.
    if (bytes.empty() || bytes.size() > 0x7fffffffu || !stream.Load(bytes.data(), static_cast<int>(bytes.size())) ||
        !stream.Link())
    {
        error = path + " is no run record";
        return Pointer<RaceData>();
    }
    for (int i = 0; i < stream.GetObjectCount(); ++i)
    {
        Object* object = stream.GetObjectAt(i);
        if (object && object->IsKindOf(RaceData::ClassType()))
            return Pointer<RaceData>(static_cast<RaceData*>(object));
    }
    error = path + " is no run record";
    return Pointer<RaceData>();
}

} // namespace DemoData
