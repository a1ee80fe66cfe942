#pragma once

// Test support: a picture built in memory, as the picture loader would hand
// it over.

#include "engine/services/image/Picture.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace ImageTesting
{

class MemoryPicture : public Fm3::Picture
{
public:
    MemoryPicture(int width, int height, int bytesPerPixel, std::vector<std::uint8_t> bytes)
        : width(width), height(height), bytesPerPixel(bytesPerPixel), bytes(std::move(bytes))
    {
    }

    // A picture of the given cell values, row 0 first; each value is the
    // first byte of its pixel, the other bytes 255.
    static MemoryPicture* FromValues(int width, int height, const std::vector<int>& values,
                                     int bytesPerPixel = 1)
    {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * bytesPerPixel, 255);
        for (std::size_t i = 0; i < values.size(); ++i)
            bytes[i * bytesPerPixel] = static_cast<std::uint8_t>(values[i]);
        return new MemoryPicture(width, height, bytesPerPixel, std::move(bytes));
    }

    const std::uint8_t* GetData() const override { return bytes.data(); }
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    int GetBytesPerPixel() const override { return bytesPerPixel; }

private:
    int width;
    int height;
    int bytesPerPixel;
    std::vector<std::uint8_t> bytes;
};

} // namespace ImageTesting
