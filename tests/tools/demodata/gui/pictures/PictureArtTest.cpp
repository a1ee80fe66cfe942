#include "tools/demodata/gui/pictures/PictureArt.h"
#include "tools/demodata/track/EditionTrack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// Each track's map on its start page draws the track's own course: the
// course line (the bluest pixels of a row) lies where the course's middle
// is, to the radar's scale, from the start down to the finish.
TEST(PictureArt, EachTracksMapDrawsItsOwnCourse)
{
    for (const DemoData::EditionTrack& track : DemoData::EditionTrack::All())
    {
        SCOPED_TRACE(track.config.name);
        const ArtPicture map = Drawn("map_" + track.config.name);
        ASSERT_GT(map.width, 0);
        double swing = 0.0;
        for (int y = map.height / 8; y < map.height * 7 / 8; y += 4)
        {
            int bluest = -1;
            int bluestValue = -1;
            for (int x = 0; x < map.width; ++x)
            {
                const std::uint8_t* p = &map.rgba[(static_cast<std::size_t>(y) * map.width + x) * 4];
                const int blueness = p[2] - p[0];
                if (blueness > bluestValue)
                {
                    bluestValue = blueness;
                    bluest = x;
                }
            }
            const double z = ((y + 0.5) / map.height - 0.08) / 0.84 * track.length;
            const double expected =
                (0.5 + 0.84 * track.CentreX(static_cast<float>(z)) / (2.0 * track.HalfExtent())) * map.width;
            EXPECT_NEAR(bluest + 0.5, expected, 1.5) << "row " << y;
            swing = std::max(swing, std::fabs(expected - map.width / 2.0));
        }
        // The course bends visibly, and no more than it does.
        EXPECT_GT(swing, 3.0);
    }
}

// The buttons the start menus leave without a caption (the friends rows,
// their scrolling and the cash skis' steps) are keys with a white symbol,
// each its own, in every state. Plus is minus with a post; up is down
// upside down.
TEST(PictureArt, TheSignKeysShowEachItsOwnSymbol)
{
    for (const char* state : {"_n", "_mo", "_dwn", "_dwnmo"})
    {
        SCOPED_TRACE(state);
        const std::vector<std::string> names = {"sign_plus", "sign_minus", "sign_up",
                                                "sign_down", "sign_ghost", "sign_remove"};
        std::vector<std::vector<bool>> shapes;
        for (const std::string& name : names)
        {
            const ArtPicture key = Drawn(name + state);
            ASSERT_GE(key.width, key.height) << name;
            std::vector<bool> shape;
            int white = 0;
            for (int y = 0; y < key.height; ++y)
                for (int x = 0; x < key.width; ++x)
                {
                    shape.push_back(key.White(x, y));
                    white += key.White(x, y) ? 1 : 0;
                }
            EXPECT_GT(white, key.height * key.height / 20) << name << ": no symbol";
            // The key's rounded corners leave the window's picture around it.
            EXPECT_EQ(key.rgba[3], 0) << name;
            for (std::size_t other = 0; other < shapes.size(); ++other)
                EXPECT_NE(shape, shapes[other]) << name << " looks like " << names[other];
            shapes.push_back(shape);
        }
        const ArtPicture plus = Drawn(std::string("sign_plus") + state);
        const ArtPicture minus = Drawn(std::string("sign_minus") + state);
        for (int y = 0; y < plus.height; ++y)
            for (int x = 0; x < plus.width; ++x)
            {
                if (minus.White(x, y))
                    ASSERT_TRUE(plus.White(x, y)) << x << "," << y;
            }
        const ArtPicture up = Drawn(std::string("sign_up") + state);
        const ArtPicture down = Drawn(std::string("sign_down") + state);
        for (int y = 0; y < up.height; ++y)
            for (int x = 0; x < up.width; ++x)
                ASSERT_EQ(up.White(x, y), down.White(x, up.height - 1 - y)) << x << "," << y;
    }
}

// A check box's own picture is an empty light square in a darker frame in
// every state, unlike the blue caption buttons, so that the green check mark
// drawn over it while checked stands out and an unchecked box reads as one.
TEST(PictureArt, TheTickBoxIsAnEmptyLightSquareInADarkerFrame)
{
    auto lightness = [](const ArtPicture& picture, int x, int y)
    {
        const std::uint8_t* p = &picture.rgba[(static_cast<std::size_t>(y) * picture.width + x) * 4];
        return std::min({p[0], p[1], p[2]});
    };
    const ArtPicture button = Drawn("simpleButton_n");
    for (const char* state : {"_n", "_mo", "_dwn", "_dwnmo"})
    {
        SCOPED_TRACE(state);
        const ArtPicture box = Drawn(std::string("tickbox") + state);
        ASSERT_EQ(box.width, box.height);
        const int middle = box.height / 2;
        // Opaque and light across the inside, not only at its centre.
        for (const int x : {box.width / 4, middle, 3 * box.width / 4})
        {
            EXPECT_EQ(box.rgba[(static_cast<std::size_t>(middle) * box.width + x) * 4 + 3], 255) << x;
            EXPECT_GT(lightness(box, x, middle), 200) << x;
        }
        EXPECT_LT(lightness(box, 2, middle), 120) << "no frame";
        EXPECT_LT(lightness(button, button.width / 2, button.height / 2), 200) << "the buttons are as light";
    }
}

} // namespace
