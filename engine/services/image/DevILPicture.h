#pragma once

#include "engine/services/image/Picture.h"

namespace Fm3
{

// A picture held by the image library under its image name; deleting it
// deletes that image.
class DevILPicture : public Picture
{
public:
    DevILPicture(unsigned int imageName, int bytesPerPixel);
    ~DevILPicture() override;
    DevILPicture(const DevILPicture&) = delete;
    DevILPicture& operator=(const DevILPicture&) = delete;

    const std::uint8_t* GetData() const override { return data; }
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    int GetBytesPerPixel() const override { return bytesPerPixel; }

private:
    unsigned int imageName;
    int bytesPerPixel;
    int width;
    int height;
    const std::uint8_t* data;
};

} // namespace Fm3
