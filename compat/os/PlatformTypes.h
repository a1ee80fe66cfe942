#pragma once

#include <cstdint>

namespace Fm3
{

// What the media and the Direct3D 9 layers both speak of, declared once.

// The result of a call of their objects: negative is a failure.
using HRESULT = std::int32_t;

constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);

// A rectangle whose right and bottom edges lie outside it.
struct RECT
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

} // namespace Fm3
