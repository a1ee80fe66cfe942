/*
 * Packs a list of engine objects into one memory buffer with the engine's stream, then writes that
 * buffer to the path, giving false and a reason naming the path on failure.
 */
#include "tools/demodata/set/StreamFile.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/stream/Stream.h"

#include <fstream>

namespace DemoData
{

bool StreamFile::Save(const std::string& path, const std::vector<Fm3::Object*>& objects, std::string& error)
{
    Fm3::Stream stream;
    for (Fm3::Object* object : objects)
        stream.Insert(object);
    stream.RegisterObjects();
    char* buffer = nullptr;
    int length = 0;
    if (!stream.Save(buffer, length))
    {
        error = "cannot save " + path;
        return false;
    }
    // A failed open needs no check of its own: it leaves the file stream in a failed state, which
    // the test after the write sees.
    std::ofstream out(path, std::ios::binary);
    out.write(buffer, length);
    Fm3::SystemCalls::Deallocate(buffer);
    if (!out)
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace DemoData
