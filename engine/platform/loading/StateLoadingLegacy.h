#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/platform/loading/StreamLoader.h"
#include "engine/runtime/mode/ModeState.h"

namespace Fm3
{

class Animation;

// A mode state that loads a mode's scene files in fixed load levels: it
// starts the stream loaders in Load1, waits until they are done, builds the
// scene from the loaded objects in Load2, waits until the task manager has
// no work left and then calls Done, which normally switches to the next
// state. A loader that fails calls LoadFailed, which ends the run unless
// the concrete state does otherwise. The loaders work on the task manager's
// thread and are only polled here.
class StateLoadingLegacy : public ModeState
{
    FM3_DECLARE_TYPE

public:
    StateLoadingLegacy();
    ~StateLoadingLegacy() override;

    // Starts again at level 0.
    void Enter(ModeState* previous) override;
    void Leave(ModeState* next) override;
    void Suspend() override;
    void Resume(ModeState* removed) override;
    // One step of the load-level machine; the frame time is not used.
    void Update(double frameTime) override;

    virtual void Load1() = 0;
    virtual void Load2() = 0;
    virtual void Done() = 0;
    // A loader failed (it is logged): ends the run ("could not load race
    // mode scenes"). A state that goes on without its files sets the level
    // to FailedLevel, where the machine stands still.
    virtual void LoadFailed();

    static constexpr int FailedLevel = -1;

    // A loader for the path (without ".fmof") on the running system's file
    // access, queued on its task manager.
    void AddStreamLoader(const String& path);
    // The loader whose path (directory, "/", base name) equals path.
    StreamLoader* FindLoader(const String& path) const;
    // The index-th object that loader loaded; null (with a warning line when
    // there is no such loader) otherwise.
    Object* GetObject(const String& path, int index) const;
    // The object found along the name path inside the loader's first object.
    Object* GetSpatial(const String& path, const Array<String>& names) const;
    // The loader's first object when it is an animation.
    Animation* GetAnimation(const String& path, const Array<String>& names) const;
    // Every loader has loaded (true without loaders).
    bool AllLoadersDone() const;
    // Logs the first failed loader and answers true; false when none failed.
    bool HasFailedLoader() const;
    void AdvanceLoadLevel();

    int GetLoadLevel() const { return loadLevel; }
    int GetLoaderCount() const { return loaders.GetQuantity(); }

protected:
    int loadLevel;
    Array<Pointer<StreamLoader>> loaders;
};

} // namespace Fm3
