/*
 * Checks how avatar settings are read from one edition's entry in an app config document, and how
 * the running game's settings are reached through a registered accessor. Each reading case builds
 * a document from attribute pairs, reads it under a log capture, and compares the result, the
 * values and the logged lines. The values are compared after a failed read too, because whatever
 * could be read is kept. The accessor is shared by the whole process, so the last test starts and
 * ends with none registered.
 */
#include "game/physics/AppConfigAvatarSettings.h"

#include "engine/foundation/LineCapture.h"
#include "game/physics/avatar/AvatarSettings.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <string>
#include <utility>
#include <vector>

using namespace Fm3;

namespace
{
using Attributes = std::vector<std::pair<std::string, std::string>>;

// Goes by the stored length and not by a terminator, and gives gtest a type it can compare and
// print.
std::string Text(const String& text)
{
    return std::string(text.GetText(), static_cast<std::size_t>(text.GetLength()));
}
} // namespace

TEST(AvatarSettingsTest, ReadsTheEditionsAvatar)
{
    struct Case
    {
        const char* what;
        Attributes avatar;
        bool read;
        int dressCount;
        int skiCount;
        // The ski count, plus one if there is a non-empty ski name: 4 and "racer" give 5, 0 and
        // "only" give 1.
        int skiStyles;
        const char* dressName;
        const char* skiName;
        const char* shirtName;
        const char* helmetName;
        const char* error; // the start of the error line
    };
    // A missing count fails the read and stays 0 while the other attributes still come through. An
    // unknown attribute fails it even though both counts are good.
    const std::vector<Case> cases = {
        {"counts only", {{"dressCount", "3"}, {"skiCount", "4"}}, true, 3, 4, 4, "", "", "", "", nullptr},
        {"every attribute",
         {{"dressCount", "3"},
          {"dressName", "gold"},
          {"skiCount", "4"},
          {"skiName", "racer"},
          {"shirtName", "shirt_de"},
          {"helmetName", "helmet_de"}},
         true,
         3,
         4,
         5,
         "gold",
         "racer",
         "shirt_de",
         "helmet_de",
         nullptr},
        {"no skis",
         {{"dressCount", "1"}, {"skiCount", "0"}, {"skiName", "only"}},
         true,
         1,
         0,
         1,
         "",
         "only",
         "",
         "",
         nullptr},
        {"an empty ski name adds no style",
         {{"dressCount", "2"}, {"skiCount", "2"}, {"skiName", ""}},
         true,
         2,
         2,
         2,
         "",
         "",
         "",
         "",
         nullptr},
        {"no dress count",
         {{"skiCount", "4"}},
         false,
         0,
         4,
         4,
         "",
         "",
         "",
         "",
         "Error: Mandatory Integer-Attribute was not specified. \"dressCount\""},
        {"no ski count",
         {{"dressCount", "3"}, {"skiName", "racer"}},
         false,
         3,
         0,
         1,
         "",
         "racer",
         "",
         "",
         "Error: Mandatory Integer-Attribute was not specified. \"skiCount\""},
        {"unknown attribute",
         {{"dressCount", "3"}, {"skiCount", "4"}, {"colour", "red"}},
         false,
         3,
         4,
         4,
         "",
         "",
         "",
         "",
         "Error: unknown Attribute. \"colour\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto document = MakeAppConfig("de", c.avatar);
        AppConfigAvatarSettings settings;
        // Has to exist before Read runs, or the error line would be missed.
        LineCapture log;
        EXPECT_EQ(settings.Read(*document, String("de")), c.read);
        EXPECT_EQ(settings.GetDressCount(), c.dressCount);
        EXPECT_EQ(settings.GetSkiCount(), c.skiCount);
        EXPECT_EQ(settings.GetSkiStyleCount(), c.skiStyles);
        EXPECT_EQ(Text(settings.GetDressName()), c.dressName);
        EXPECT_EQ(Text(settings.GetSkiName()), c.skiName);
        EXPECT_EQ(Text(settings.GetShirtName()), c.shirtName);
        EXPECT_EQ(Text(settings.GetHelmetName()), c.helmetName);
        const std::vector<std::string> lines = log.Lines();
        if (c.error)
        {
            // An assert, because the next line indexes the first element.
            ASSERT_EQ(lines.size(), 1u);
            // rfind from position 0 can match only at the start, so this is a prefix test; the
            // rest of the line may vary.
            EXPECT_EQ(lines[0].rfind(c.error, 0), 0u) << lines[0];
        }
        else
        {
            EXPECT_TRUE(lines.empty());
        }
    }
}

TEST(AvatarSettingsTest, AnotherEditionHasNoAvatar)
{
    auto document = MakeAppConfig("de", {{"dressCount", "3"}, {"skiCount", "4"}});
    AppConfigAvatarSettings settings;
    LineCapture log;
    // The document describes "de" alone, so asking for "at" fails and logs something; the wording
    // is left open.
    EXPECT_FALSE(settings.Read(*document, String("at")));
    EXPECT_FALSE(log.Lines().empty());
}

TEST(AvatarSettingsTest, TheGameInstallsItsSettingsFromAbove)
{
    // Holds only while no earlier test in the process has left an accessor behind.
    EXPECT_EQ(AvatarSettings::Get(), nullptr);

    // Static, so that the lambda can name it without a capture.
    static AppConfigAvatarSettings running;
    AvatarSettings::RegisterAccessor([]() -> AvatarSettings* { return &running; });
    running.particles = 2;
    running.polyShadowLevel = 1;
    AvatarSettings* settings = AvatarSettings::Get();
    ASSERT_EQ(settings, &running);
    EXPECT_EQ(settings->GetParticles(), 2);
    EXPECT_EQ(settings->GetPolyShadowLevel(), 1);

    // Takes the accessor out again, so that later tests find none.
    AvatarSettings::RegisterAccessor(nullptr);
    EXPECT_EQ(AvatarSettings::Get(), nullptr);
}
