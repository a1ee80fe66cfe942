/*
 * Writes small pictures with JpegFile and checks them by decoding the bytes again with DevIL, so
 * size, colours and row order are judged by an independent reader. Decode does that for the first
 * test. The second feeds Write bad input and looks for the reason in the error text.
 */
#include "tools/demodata/media/JpegFile.h"

#include "engine/platform/TempDirectory.h"
#include "engine/services/image/DevIL.h"

#include <gtest/gtest.h>

#include <IL/il.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

// The picture decoded by the image library: width, height and RGB pixels
// from the top row; empty on failure.
std::vector<std::uint8_t> Decode(const std::string& bytes, int& width, int& height)
{
    // DevIL works on one globally bound image, so the lock is held from binding until the image is
    // deleted.
    std::unique_lock<std::mutex> lock = Fm3::DevIL::Lock();
    ILuint name = 0;
    ilGenImages(1, &name);
    ilBindImage(name);
    std::vector<std::uint8_t> pixels;
    // Both helpers return 0 on success. The conversion guarantees three bytes per pixel, on which
    // the copy below relies; on failure width and height keep the caller's values.
    if (Fm3::DevIL::Decode(bytes.data(), static_cast<int>(bytes.size())) == 0 &&
        Fm3::DevIL::Convert(IL_RGB, IL_UNSIGNED_BYTE) == 0)
    {
        width = ilGetInteger(IL_IMAGE_WIDTH);
        height = ilGetInteger(IL_IMAGE_HEIGHT);
        // The data belongs to the bound image and is gone once that is deleted, hence the copy.
        const ILubyte* data = ilGetData();
        pixels.assign(data, data + static_cast<std::size_t>(width) * height * 3);
    }
    ilDeleteImages(1, &name);
    return pixels;
}

} // namespace

TEST(JpegFile, KeepsThePicturesSizeColoursAndUpperRowsOnTop)
{
    // Red over blue, 40 x 30.
    const int width = 40;
    const int height = 30;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            std::uint8_t* pixel = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            // Rows 0 to 14 are red, 15 to 29 blue; green stays at the 0 the vector was filled
            // with.
            pixel[0] = y < height / 2 ? 220 : 20;
            pixel[2] = y < height / 2 ? 20 : 220;
        }
    const std::string path = MakeTempDirectory("jpeg") + "/picture.jpg";
    std::string error;
    ASSERT_TRUE(DemoData::JpegFile::Write(path, width, height, rgb, error)) << error;
    // A second write replaces the file.
    ASSERT_TRUE(DemoData::JpegFile::Write(path, width, height, rgb, error)) << error;

    int decodedWidth = 0;
    int decodedHeight = 0;
    const std::vector<std::uint8_t> pixels = Decode(ReadFileText(path), decodedWidth, decodedHeight);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(decodedWidth, width);
    EXPECT_EQ(decodedHeight, height);
    // Column 20 of rows 5 and 25, at bytes 660 and 3060: both ten rows from row 15, where the
    // colours meet. The limits leave 40 steps for the loss of the compression.
    const std::uint8_t* top = &pixels[(5 * static_cast<std::size_t>(width) + 20) * 3];
    const std::uint8_t* bottom = &pixels[(25 * static_cast<std::size_t>(width) + 20) * 3];
    EXPECT_GT(top[0], 180);
    EXPECT_LT(top[2], 60);
    EXPECT_LT(bottom[0], 60);
    EXPECT_GT(bottom[2], 180);
}

TEST(JpegFile, RefusesMissingPixelsAndUnwritablePaths)
{
    std::string error;
    // 4 x 4 pixels need 48 bytes; three are given.
    EXPECT_FALSE(DemoData::JpegFile::Write(MakeTempDirectory("jpeg") + "/a.jpg", 4, 4, {1, 2, 3}, error));
    EXPECT_NE(error.find("no pixels"), std::string::npos) << error;
    error.clear();
    // The pixels are complete this time, so only the folder that doesn't exist can cause the
    // refusal.
    const std::vector<std::uint8_t> rgb(4 * 4 * 3, 100);
    EXPECT_FALSE(DemoData::JpegFile::Write(MakeTempDirectory("jpeg") + "/missing/a.jpg", 4, 4, rgb, error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}
