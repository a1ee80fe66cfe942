#pragma once

#include <mutex>

namespace Fm3
{

// The image library keeps all its state process-wide (the bound image, the
// error stack, the decoders' jump buffer), so every call into it, from any
// thread, runs as one whole sequence under this lock. The first lock also
// initialises the library and its utility part.
class DevIL
{
public:
    // The largest picture the library may hold, 8192 x 8192 pixels (the
    // largest texture size a renderer of the game is asked to take), at
    // 4 bytes a pixel: no single block of the library is larger. A file
    // declaring more is refused before its pixels are allocated (the
    // library reports running out of memory), whatever its own size.
    static constexpr long long MaxPixels = 8192LL * 8192;
    static constexpr unsigned long long MaxBlockBytes = MaxPixels * 4;

    static std::unique_lock<std::mutex> Lock();
    // Initialises the library once, its blocks limited to MaxBlockBytes;
    // called by Lock, and by the start-up.
    static void Initialize();
    // Decodes the bytes into the bound image, the file type found from the
    // data (PNG, JPEG, BMP, TGA or GIF; another type is refused); gives the
    // library's error code, or 0 on success. The library
    // leaves stale codes on its error stack even when decoding succeeds, so
    // the stack is emptied before and after and the outcome is taken from
    // the call's own answer. A decoded image whose format, type, bytes a
    // pixel and size of pixels disagree is refused with an error in the
    // log. The decoded rows are always top row first, whatever order the
    // file keeps them in. Called with the lock held.
    static unsigned int Decode(const void* data, int length);
    // Converts the bound image; the error code as for Decode, also when the
    // result is not the format and type asked for.
    static unsigned int Convert(unsigned int format, unsigned int type);
    // Whether the bound image's format, type, bytes a pixel, size and size
    // of pixels agree with each other. Called with the lock held.
    static bool IsConsistent();
};

} // namespace Fm3
