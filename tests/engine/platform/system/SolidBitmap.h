/*
 * Builds an uncompressed 24-bit BMP picture in memory, a 54-byte header followed by the pixel
 * rows, and returns its bytes in a string.
 */
#pragma once

// Test support for the window tests: a generated picture file.

#include <cstddef>
#include <string>

// A 24-bit BMP of one colour.
inline std::string SolidBmp(int width, int height, unsigned char r, unsigned char g, unsigned char b)
{
    // BMP rows are padded to a multiple of four bytes: a width of 3 needs 9 bytes and takes 12.
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    const int size = 54 + rowBytes * height;
    std::string file(static_cast<std::size_t>(size), '\0');
    auto put32 = [&file](int at, int value)
    {
        for (int i = 0; i < 4; ++i)
            file[static_cast<std::size_t>(at + i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    file[26] = 1;
    file[28] = 24;
    put32(34, rowBytes * height);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const std::size_t at = 54 + static_cast<std::size_t>(y * rowBytes + x * 3);
            // BMP stores blue first.
            file[at] = static_cast<char>(b);
            file[at + 1] = static_cast<char>(g);
            file[at + 2] = static_cast<char>(r);
        }
    }
    return file;
}
