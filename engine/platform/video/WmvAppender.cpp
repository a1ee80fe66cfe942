/*
 * Collects the inputs as streams in playing order and runs one append over them with an engine
 * made for that call. Append takes the engine through Init, OpenInputs, SetupWriter and
 * CopyInputs, where a failure skips the steps still to come, and then through Exit and Release in
 * either case. The streams belong to the appender and are released in its destructor, so they
 * outlast the engine's run.
 */
#include "engine/platform/video/WmvAppender.h"

#include "engine/platform/video/FileStream.h"
#include "engine/platform/video/MemoryStream.h"
#include "engine/platform/video/WmvAppendEngine.h"

#include <new>

namespace Fm3
{

WmvAppender::WmvAppender() = default;

WmvAppender::~WmvAppender()
{
    for (IStream*& input : mpInputs)
        SafeRelease(input);
}

void WmvAppender::AddFile(const char16_t* fileName)
{
    if (mInputCount >= MaxInputs || fileName == nullptr)
        return;
    const int slot = mInputCount++;
    mInputNames[slot] = fileName;
    CreateFileStream(fileName, &mpInputs[slot]);
}

void WmvAppender::AddMemory(const void* data, std::int32_t size)
{
    if (mInputCount >= MaxInputs)
        return;
    const int slot = mInputCount++;
    mInputNames[slot] = MemoryInputName;
    CreateMemoryStream(data, size, &mpInputs[slot]);
}

WmvAppendEngine* WmvAppender::CreateEngine()
{
    return new (std::nothrow) WmvAppendEngine();
}

bool WmvAppender::Append()
{
    WmvAppendEngine* engine = CreateEngine();
    if (engine == nullptr)
        return false;
    // This first reference is held for the whole call: the readers' releases
    // never free the engine.
    HRESULT hr = engine->Init();
    if (Succeeded(hr))
    {
        const char16_t* names[MaxInputs] = {mInputNames[0].c_str(), mInputNames[1].c_str(), mInputNames[2].c_str()};
        bool matching = false;
        hr = engine->OpenInputs(static_cast<std::uint16_t>(mInputCount), mpInputs, names, matching);
        // Inputs that opened but whose streams differ count as a failure, so no writer is set up
        // for them.
        if (Succeeded(hr) && !matching)
            hr = E_FAIL;
    }
    if (Succeeded(hr))
        hr = engine->SetupWriter(mOutputFileName.c_str());
    if (Succeeded(hr))
        hr = engine->CopyInputs();
    engine->Exit();
    engine->Release();
    return Succeeded(hr);
}

} // namespace Fm3
