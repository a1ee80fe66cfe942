#pragma once

#include <cstdint>

namespace Fm3
{

class FileIO;
class String;

// A decoded picture for code that reads pixels itself: width x bytes per
// pixel a row, rows without gaps, in the decoder's row order.
class Picture
{
public:
    virtual ~Picture() = default;
    virtual const std::uint8_t* GetData() const = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual int GetBytesPerPixel() const = 0;
};

// Decodes the file read through the file access into luminance (1 byte a
// pixel), RGB (3) or RGBA (4). Null for a null path or file access, another
// byte count, an unreadable or undecodable file. The caller owns the result.
Picture* LoadPicture(const char* path, FileIO* fileIO, int bytesPerPixel);

} // namespace Fm3
