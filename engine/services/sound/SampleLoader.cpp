/*
 * Reads a sample's file into memory and passes the bytes to the renderer. Task finds the file name
 * through the loader's source binding and calls LoadSound, which owns the buffer from the read
 * until it frees it.
 */
#include "engine/services/sound/SampleLoader.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/ServiceLogCategories.h"
#include "engine/services/sound/Sample.h"
#include "engine/services/sound/SoundRenderer.h"
#include "engine/services/sound/SourceBinding.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(SampleLoader, "Sound.SampleLoader", SoundLoader)

SampleLoader::SampleLoader(FileIO* access, SourceBinding* binding, SoundRenderer* owner)
    : SoundLoader(access, binding, owner)
{
}

SampleLoader::~SampleLoader() = default;

bool SampleLoader::LoadSound(const String& fileName)
{
    if (fileName.GetLength() == 0 || !renderer || !sourceBinding)
        return false;
    Source* source = sourceBinding->source;
    // The source may be gone from the binding; the file is then read through fileAccess.
    const bool plain =
        source && source->GetType() == &Sample::ClassType() && static_cast<Sample*>(source)->plainFile;
    char* data = nullptr;
    int length = 0;
    bool read = false;
    // A plain file needs no fileAccess; for other files a missing one counts as a failed read.
    if (plain)
        read = SystemCalls::Load(fileName.GetText(), data, length);
    else if (fileAccess)
        read = fileAccess->Load(fileName, data, length);
    if (!read)
    {
        Log::Error("SampleLoader::LoadSound: can not read file '%s'", fileName.GetText());
        return false;
    }
    if (length == 0)
    {
        // The read succeeded, so the buffer is given back here too.
        SystemCalls::Deallocate(data);
        Log::Error("file is 0 bytes long");
        return false;
    }
    Log::CategoryInfo(SoundLogCategory, "SampleLoader::LoadSound: sound %s with %d bytes loaded", fileName.GetText(),
                      length);
    // The buffer is freed on the next line, so the renderer must be done with the bytes when this
    // call returns.
    renderer->LoadSampleFromMemory(sourceBinding, data, length);
    SystemCalls::Deallocate(data);
    // Reached only after the hand-over; each failure above returns with the loader not marked.
    SetLoaded();
    return true;
}

bool SampleLoader::Task(Object* object)
{
    // Holds the loader while it runs.
    Pointer<Object> keep(object);
    if (!object || !object->IsKindOf(SampleLoader::ClassType()))
        return true;
    SampleLoader* loader = static_cast<SampleLoader*>(object);
    SourceBinding* binding = loader->GetSourceBinding();
    Source* source = binding ? binding->source : nullptr;
    // A missing source, or one whose type is not exactly Sample, is passed over without a log
    // line.
    if (source && source->GetType() == &Sample::ClassType())
        loader->LoadSound(static_cast<Sample*>(source)->fileName);
    return true;
}

} // namespace Fm3
