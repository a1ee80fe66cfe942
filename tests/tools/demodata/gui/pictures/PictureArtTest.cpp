#include "tools/demodata/gui/pictures/PictureArt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

using DemoData::PictureArt;

struct ArtPicture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    bool White(int x, int y) const
    {
        const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
        return p[0] > 240 && p[1] > 240 && p[2] > 240 && p[3] > 240;
    }

    int WhiteInColumn(int x) const
    {
        int count = 0;
        for (int y = 0; y < height; ++y)
            count += White(x, y) ? 1 : 0;
        return count;
    }
};

ArtPicture Drawn(const std::string& name)
{
    ArtPicture picture;
    PictureArt::SizeOf(name, picture.width, picture.height);
    picture.rgba = PictureArt::Draw(name, picture.width, picture.height);
    return picture;
}

// The arrow buttons carry no caption: their pictures say which way they
// turn or step. The right arrow's white triangle narrows to its tip on the
// right, in every state; the left arrow is its mirror image.
TEST(PictureArt, TheArrowsPointTheirWay)
{
    for (const char* state : {"_n", "_mo", "_dwn", "_dwnmo"})
    {
        const ArtPicture right = Drawn(std::string("arrowRight") + state);
        const ArtPicture left = Drawn(std::string("arrowLeft") + state);
        ASSERT_EQ(right.width, left.width);
        ASSERT_EQ(right.height, left.height);
        int first = -1;
        int last = -1;
        for (int x = 0; x < right.width; ++x)
        {
            if (right.WhiteInColumn(x) == 0)
                continue;
            first = first < 0 ? x : first;
            last = x;
        }
        ASSERT_GE(first, 0) << state << ": the right arrow has no triangle";
        EXPECT_GT(right.WhiteInColumn(first), 2 * right.WhiteInColumn(last)) << state;
        for (int y = 0; y < right.height; ++y)
            for (int x = 0; x < right.width; ++x)
                ASSERT_EQ(right.White(x, y), left.White(right.width - 1 - x, y))
                    << state << ": the arrows are not mirror images at " << x << "," << y;
    }
}

} // namespace
