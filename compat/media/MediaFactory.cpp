/*
 * Creates the layer's objects for callers, who get them only as interface pointers. The functions
 * share one pattern: a null out-pointer is refused, then the object is allocated with
 * std::nothrow, so a failed allocation comes back as E_OUTOFMEMORY with null stored in the
 * out-pointer rather than as std::bad_alloc.
 */
#include "compat/media/AsfMetadataEditor.h"
#include "compat/media/AsfReader.h"
#include "compat/media/AsfSyncReader.h"
#include "compat/media/AsfWriter.h"
#include "compat/media/ProfileManager.h"

#include <new>

namespace Fm3
{

HRESULT WMCreateProfileManager(IWMProfileManager** manager)
{
    if (manager == nullptr)
        return E_INVALIDARG;
    *manager = new (std::nothrow) ProfileManager();
    return *manager != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT WMCreateWriter(void*, IWMWriter** writer)
{
    if (writer == nullptr)
        return E_INVALIDARG;
    *writer = new (std::nothrow) AsfWriter();
    return *writer != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The first two parameters are unnamed because nothing here reads them; whatever a caller passes,
// the reader created is the same.
HRESULT WMCreateSyncReader(void*, std::uint32_t, IWMSyncReader** reader)
{
    if (reader == nullptr)
        return E_INVALIDARG;
    *reader = new (std::nothrow) AsfSyncReader();
    return *reader != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT WMCreateReader(void*, std::uint32_t, IWMReader** reader)
{
    if (reader == nullptr)
        return E_INVALIDARG;
    *reader = new (std::nothrow) AsfReader();
    return *reader != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT WMCreateEditor(IWMMetadataEditor** editor)
{
    if (editor == nullptr)
        return E_INVALIDARG;
    *editor = new (std::nothrow) AsfMetadataEditor();
    return *editor != nullptr ? S_OK : E_OUTOFMEMORY;
}

} // namespace Fm3
