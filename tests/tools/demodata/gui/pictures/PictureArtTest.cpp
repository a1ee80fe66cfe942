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

// The buttons the start menus leave without a caption (the friends rows,
// their scrolling and the cash skis' steps) carry icons: a white symbol on
// nothing, each its own. Plus is minus with a post; up is down upside down.
TEST(PictureArt, TheIconsAreWhiteSymbolsEachOfItsOwn)
{
    const std::vector<std::string> names = {"icon_plus", "icon_minus", "icon_up",
                                            "icon_down", "icon_ghost", "icon_remove"};
    std::vector<std::vector<bool>> shapes;
    for (const std::string& name : names)
    {
        const ArtPicture icon = Drawn(name);
        ASSERT_EQ(icon.width, icon.height) << name;
        std::vector<bool> shape;
        int white = 0;
        for (int y = 0; y < icon.height; ++y)
            for (int x = 0; x < icon.width; ++x)
            {
                shape.push_back(icon.White(x, y));
                white += icon.White(x, y) ? 1 : 0;
            }
        EXPECT_GT(white, icon.width * icon.height / 20) << name << ": no symbol";
        // The corners stay clear: the button's bar shows around the symbol.
        EXPECT_EQ(icon.rgba[3], 0) << name;
        EXPECT_EQ(icon.rgba[icon.rgba.size() - 1], 0) << name;
        for (std::size_t other = 0; other < shapes.size(); ++other)
            EXPECT_NE(shape, shapes[other]) << name << " looks like " << names[other];
        shapes.push_back(shape);
    }
    const ArtPicture plus = Drawn("icon_plus");
    const ArtPicture minus = Drawn("icon_minus");
    const ArtPicture up = Drawn("icon_up");
    const ArtPicture down = Drawn("icon_down");
    for (int y = 0; y < plus.height; ++y)
        for (int x = 0; x < plus.width; ++x)
        {
            if (minus.White(x, y))
                ASSERT_TRUE(plus.White(x, y)) << x << "," << y;
            ASSERT_EQ(up.White(x, y), down.White(x, up.height - 1 - y)) << x << "," << y;
        }
}

} // namespace
