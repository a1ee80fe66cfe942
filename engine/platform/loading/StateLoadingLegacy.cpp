/*
 * Drives loading from Update, one step per call, while the stream loaders do their work elsewhere.
 * loadLevel holds the machine's position: 0 starts, 1 calls Load1, 2 waits for the loaders, 3
 * calls Load2, 4 waits for the task manager and 5 calls Done. AddStreamLoader fills the loaders
 * array, and the Get methods look up objects in it by path. A loader's objects can be had only
 * after it has published its success, so Load2 is the first step that can count on them.
 */
#include "engine/platform/loading/StateLoadingLegacy.h"

#include "engine/foundation/log/Log.h"
#include "engine/services/files/FileIO.h"
#include "engine/runtime/system/System.h"
#include "engine/runtime/system/TaskManager.h"
#include "engine/scene/animation/Animation.h"
#include "engine/scene/graph/Node.h"

#include <cstdint>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(StateLoadingLegacy, "Fm3.StateLoadingLegacy", ModeState)

namespace
{

void LogNames(const Array<String>& names)
{
    for (int i = 0; i < names.GetQuantity(); ++i)
        Log::Warning("  ->%s", names[i].GetText());
}

} // namespace

StateLoadingLegacy::StateLoadingLegacy() : loadLevel(0), loaders(1, 1)
{
}

StateLoadingLegacy::~StateLoadingLegacy() = default;

void StateLoadingLegacy::Enter(ModeState* previous)
{
    ModeState::Enter(previous);
    loadLevel = 0;
}

void StateLoadingLegacy::Leave(ModeState*)
{
}

void StateLoadingLegacy::Suspend()
{
}

void StateLoadingLegacy::Resume(ModeState*)
{
}

void StateLoadingLegacy::Update(double)
{
    // A call moves at most one level on. If nothing has to be waited for, the first call goes from
    // 0 to 1, the second runs Load1, the fourth runs Load2, the fifth reaches 5 and the sixth
    // calls Done.
    switch (loadLevel)
    {
        case 0:
            AdvanceLoadLevel();
            break;
        case 1:
            Load1();
            AdvanceLoadLevel();
            break;
        case 2:
            // A failed loader counts as done too; otherwise one bad file would hold the machine at
            // this level for good.
            if (AllLoadersDone())
            {
                // The level moves on before LoadFailed is called, so that an override can set
                // FailedLevel and have it stay. The other way round, -1 would be advanced to 0 and
                // the loading would start again.
                AdvanceLoadLevel();
                if (HasFailedLoader())
                    LoadFailed();
            }
            break;
        case 3:
            Load2();
            AdvanceLoadLevel();
            break;
        case 4:
        {
            System* system = System::Current();
            TaskManager* taskManager = system ? system->GetTaskManager() : nullptr;
            // Load2 may have queued work of its own, so the level waits for an idle task manager.
            // Without a system or a task manager there is nothing to wait for.
            if (!taskManager || taskManager->IsIdle())
                AdvanceLoadLevel();
            // Returns past the check for level 5, which puts Done into the next update.
            return;
        }
        default:
            break;
    }
    // Done is called again on each update for as long as the level stays 5, so an implementation
    // has to leave the state or bear repeated calls.
    if (loadLevel == 5)
        Done();
}

void StateLoadingLegacy::LoadFailed()
{
    System::Shutdown(-1, "could not load race mode scenes");
}

// Without a task manager the loader has already loaded or failed when it enters the array; with
// one, its result shows up later through polling.
void StateLoadingLegacy::AddStreamLoader(const String& path)
{
    System* system = System::Current();
    FileIO* fileIO = system ? system->GetFileIO() : nullptr;
    TaskManager* taskManager = system ? system->GetTaskManager() : nullptr;
    loaders.Append(CreateStreamLoader(fileIO, path, taskManager));
}

// Compares with the path the loader puts together again, in which the last separator is a "/": a
// loader added as "cars\body" is found as "cars/body". Of two loaders with the same path the first
// one added is returned.
StreamLoader* StateLoadingLegacy::FindLoader(const String& path) const
{
    for (int i = 0; i < loaders.GetQuantity(); ++i)
    {
        if (loaders[i]->GetPath() == path)
            return loaders[i];
    }
    return nullptr;
}

Object* StateLoadingLegacy::GetObject(const String& path, int index) const
{
    const StreamLoader* loader = FindLoader(path);
    if (!loader)
    {
        Log::Warning("GetObject failed, loader not found: file=%s", path.GetText());
        return nullptr;
    }
    // Has to come before the objects are touched, because the worker may still be filling the
    // array.
    if (!loader->IsLoaded())
        return nullptr;
    const Array<Pointer<Object>>& objects = loader->GetObjects();
    if (index < 0 || index >= objects.GetQuantity())
        return nullptr;
    return objects[index];
}

Object* StateLoadingLegacy::GetSpatial(const String& path, const Array<String>& names) const
{
    const StreamLoader* loader = FindLoader(path);
    if (!loader)
    {
        Log::Warning("GetSpatial failed, Loader not known, file=%s", path.GetText());
        return nullptr;
    }
    if (!loader->IsLoaded() || loader->HasFailed())
    {
        Log::Warning("GetSpatial failed, loading error, file=%s", path.GetText());
        return nullptr;
    }
    const Array<Pointer<Object>>& objects = loader->GetObjects();
    if (objects.GetQuantity() == 0)
    {
        Log::Warning("GetSpatial failed, no Objects loaded, file=%s", path.GetText());
        return nullptr;
    }
    // Only the first object is searched. If it is no Node, found stays null and the case is
    // reported like a name path that leads nowhere.
    Object* first = objects[0];
    Spatial* found = nullptr;
    if (first->IsKindOf(Node::ClassType()))
        found = static_cast<Node*>(first)->FindChildByPath(names, 0);
    if (!found)
    {
        Log::Warning("GetSpatial failed, file=%s", path.GetText());
        LogNames(names);
        return nullptr;
    }
    return found;
}

// The names do not take part in the search; they are only written to the log when the first object
// is no Animation.
Animation* StateLoadingLegacy::GetAnimation(const String& path, const Array<String>& names) const
{
    const StreamLoader* loader = FindLoader(path);
    if (!loader)
    {
        Log::Warning("GetAnimation failed, Loader not known, file=%s", path.GetText());
        return nullptr;
    }
    if (!loader->IsLoaded() || loader->GetObjects().GetQuantity() == 0)
    {
        Log::Warning("GetAnimation failed, no Objects loaded, file=%s", path.GetText());
        return nullptr;
    }
    Object* first = loader->GetObjects()[0];
    if (!first->IsKindOf(Animation::ClassType()))
    {
        Log::Warning("GetAnimation failed, file=%s", path.GetText());
        LogNames(names);
        return nullptr;
    }
    return static_cast<Animation*>(first);
}

bool StateLoadingLegacy::AllLoadersDone() const
{
    for (int i = 0; i < loaders.GetQuantity(); ++i)
    {
        if (!loaders[i]->IsLoaded() && !loaders[i]->HasFailed())
            return false;
    }
    return true;
}

bool StateLoadingLegacy::HasFailedLoader() const
{
    for (int i = 0; i < loaders.GetQuantity(); ++i)
    {
        const StreamLoader* loader = loaders[i];
        if (loader->HasFailed())
        {
            Log::Error("ImageLoader@%lx",
                       static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(loader)));
            Log::Error("Loader %s failed", loader->GetPath().GetText());
            return true;
        }
    }
    return false;
}

void StateLoadingLegacy::AdvanceLoadLevel()
{
    ++loadLevel;
    Log::Info("reached load level %d", loadLevel);
}

} // namespace Fm3
