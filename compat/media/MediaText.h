#pragma once

#include "compat/media/ComTypes.h"

#include <string>

namespace Fm3
{

// UTF-16 text of the media objects and the narrow text of the libraries below.
std::string MediaTextToUtf8(const char16_t* text);
std::u16string MediaTextFromUtf8(const char* text);

// The getter convention: with a null buffer only *length is set (characters,
// zero included); a buffer too short answers E_INVALIDARG.
template <typename Length>
HRESULT CopyMediaText(const std::u16string& text, char16_t* buffer, Length* length)
{
    if (length == nullptr)
        return E_INVALIDARG;
    const std::size_t needed = text.size() + 1;
    if (buffer == nullptr)
    {
        *length = static_cast<Length>(needed);
        return S_OK;
    }
    if (*length < needed)
        return E_INVALIDARG;
    text.copy(buffer, text.size());
    buffer[text.size()] = u'\0';
    *length = static_cast<Length>(needed);
    return S_OK;
}

} // namespace Fm3
