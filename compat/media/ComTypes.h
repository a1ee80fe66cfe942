#pragma once

#include "compat/os/PlatformTypes.h"

#include <atomic>
#include <cstdint>

namespace Fm3
{

// Result codes of the media objects: negative is a failure.
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);
constexpr HRESULT ASF_E_NOTFOUND = static_cast<HRESULT>(0xC00D07F0u);
constexpr HRESULT NS_E_NO_MORE_SAMPLES = static_cast<HRESULT>(0xC00D0BCFu);
constexpr HRESULT NS_E_INVALID_REQUEST = static_cast<HRESULT>(0xC00D002Bu);

inline bool Succeeded(HRESULT hr) { return hr >= 0; }
inline bool Failed(HRESULT hr) { return hr < 0; }

// A system error number as a result code: 0x8007 in the upper word and the
// low 16 bits of the error; zero or negative errors are passed as they are.
inline HRESULT HResultFromSystemError(int error)
{
    return error > 0 ? static_cast<HRESULT>(0x80070000u | (static_cast<std::uint32_t>(error) & 0xFFFFu))
                     : static_cast<HRESULT>(error);
}

// The interfaces an object may be asked for.
enum class InterfaceId
{
    Unknown,
    SequentialStream,
    Stream,
    Buffer,
    MediaProps,
    VideoMediaProps,
    InputMediaProps,
    StreamConfig,
    Profile,
    ProfileManager,
    CodecInfo3,
    HeaderInfo,
    HeaderInfo3,
    Writer,
    WriterAdvanced,
    SyncReader,
    Reader,
    ReaderAdvanced,
    ReaderAdvanced2,
    ReaderCallback,
    ReaderCallbackAdvanced,
    PropertyVault,
    MetadataEditor,
};

// The base of every media object: a reference count and interface queries.
class IUnknown
{
public:
    virtual HRESULT QueryInterface(InterfaceId id, void** object) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// Enters the media runtime on this thread; each call is matched by
// CoUninitialize. S_OK for the first entry, S_FALSE for a nested one.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
// How many entries are open (for checks).
int ComEntryCount();

// Releases and clears an interface pointer.
template <typename T>
void SafeRelease(T*& object)
{
    if (object != nullptr)
    {
        object->Release();
        object = nullptr;
    }
}

} // namespace Fm3
