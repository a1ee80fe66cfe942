/*
 * Reads a set of object streams into one StreamGroup, links them and keeps the resulting objects.
 * Load follows a chain: LoadPart reads one file and leaves the next stream's name in its argument,
 * until that name is empty. Task wraps Load, drops the group and sets one of two atomic flags,
 * which is how another thread learns the result.
 */
#include "engine/platform/loading/StreamLoader.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/StreamGroup.h"
#include "engine/services/files/FileIO.h"
#include "engine/runtime/system/System.h"
#include "engine/runtime/system/TaskManager.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(StreamLoader, "Fm3.StreamLoader", Object)

StreamLoader::StreamLoader(FileIO* fileIO, const String& path)
    : fileIO(fileIO), group(nullptr), loaded(false), failed(false), objects(1, 1)
{
    // Finds the last separator of either kind. For "scenes/track" split becomes 6, so characters 0
    // to 5 give the directory "scenes" and 7 to 11 the base name "track".
    int split = -1;
    for (int i = 0; i < path.GetLength(); ++i)
    {
        const char c = path.GetText()[i];
        if (c == '/' || c == '\\')
            split = i;
    }
    if (split < 0)
    {
        baseName = path;
    }
    else
    {
        directory = path.GetSubstring(0, split - 1);
        baseName = path.GetSubstring(split + 1, path.GetLength() - 1);
    }
}

StreamLoader::~StreamLoader()
{
    delete group;
}

// The separator is put in even when the directory is empty, so a loader made for "track" answers
// "/track".
String StreamLoader::GetPath() const
{
    return directory + String("/") + baseName;
}

// name goes in as the stream to read and is handed to the group, which changes it to the next one
// wanted. The group must exist by then; Load creates it. The file's bytes are freed here whether
// or not the group accepted them.
bool StreamLoader::LoadPart(String& name)
{
    if (!fileIO)
        return false;
    const String fileName = directory + String("/") + name + String(".fmof");
    char* data = nullptr;
    int length = 0;
    if (!fileIO->Load(fileName, data, length))
        return false;
    const bool result = group->LoadStream(data, length, name);
    System::Deallocate(data);
    return result;
}

bool StreamLoader::Load()
{
    delete group;
    group = new StreamGroup(baseName);
    String name = baseName;
    while (name.GetLength() > 0)
    {
        // The first name is the caller's; every later one comes from a file.
        if (!(name == baseName) && !StreamGroup::IsSafeStreamName(name))
        {
            Log::Error("refused stream name '%s', dir '%s': a stream name may not hold '/', '\\' or '..'",
                       name.GetText(), directory.GetText());
            return false;
        }
        // LoadPart overwrites name, so the messages below need this copy to report the stream that
        // was being read.
        const String part = name;
        if (!LoadPart(name))
        {
            Log::Error("could not load stream '%s', dir '%s'", part.GetText(), directory.GetText());
            return false;
        }
        Log::Debug("loaded %s", part.GetText());
    }
    // Linking waits until the whole chain is read, as streams may refer to objects in one another.
    if (!group->Link())
    {
        Log::Error("could not link stream '%s'", baseName.GetText());
        return false;
    }
    const int count = group->GetObjectCount();
    objects.SetCapacity(count > 0 ? count : 1, false);
    for (int i = 0; i < count; ++i)
        objects.Append(Pointer<Object>(group->GetObjectAt(i)));
    return true;
}

bool StreamLoader::Task(Object* object)
{
    // Holds a reference of its own, so the loader outlives its loading even if its other users let
    // go of it meanwhile.
    Pointer<StreamLoader> loader(static_cast<StreamLoader*>(object));
    const bool success = loader->Load();
    delete loader->group;
    loader->group = nullptr;
    if (success)
    {
        // Must stay the last step: the release store pairs with the acquire load in IsLoaded, so a
        // thread that sees true also sees the filled objects array.
        loader->loaded.store(true, std::memory_order_release);
    }
    else
    {
        Log::Error("StreamLoader for '%s': loading failed", loader->baseName.GetText());
        loader->failed.store(true, std::memory_order_release);
    }
    return success;
}

Pointer<StreamLoader> CreateStreamLoader(FileIO* fileIO, const String& path, TaskManager* taskManager)
{
    Pointer<StreamLoader> loader(new StreamLoader(fileIO, path));
    if (taskManager)
        taskManager->AddTask(&StreamLoader::Task, Pointer<Object>(loader.Get()), 0);
    else
        StreamLoader::Task(loader);
    return loader;
}

} // namespace Fm3
