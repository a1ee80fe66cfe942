#pragma once

#include "engine/foundation/object/Object.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/services/files/FileIO.h"

#include <atomic>

namespace Fm3
{

class SoundRenderer;
struct SourceBinding;

// Fills one bound source's sample. Shared by reference between the renderer,
// which polls IsLoaded, and the task that runs the load.
class SoundLoader : public Object
{
    FM3_DECLARE_TYPE

public:
    SoundLoader(FileIO* fileAccess, SourceBinding* binding, SoundRenderer* renderer);
    ~SoundLoader() override;

    // The file was read and handed to the renderer. A loader that failed
    // stays not loaded.
    bool IsLoaded() const { return loaded.load(std::memory_order_acquire); }

    SourceBinding* GetSourceBinding() const { return sourceBinding; }
    SoundRenderer* GetRenderer() const { return renderer; }

protected:
    // Published after the sample handle is stored.
    void SetLoaded() { loaded.store(true, std::memory_order_release); }

    Pointer<FileIO> fileAccess;
    SourceBinding* sourceBinding;
    SoundRenderer* renderer;

private:
    std::atomic<bool> loaded;
};

} // namespace Fm3
