/*
 * Exercises the logging calls by what really reaches a log, read back through a LogCapture that
 * the test opens first. A message is compared with the level of its category and, if let through,
 * formatted and written as a stamp, the category name and the text, parted by bars and ended by CR
 * LF. The default category is a global, so its level outlives a test and the fixture puts it back.
 * Other tests cover finding categories by name, raising their levels together and writing from two
 * threads.
 */
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/LogCategory.h"
#include "engine/foundation/log/LogFile.h"
#include "engine/foundation/log/LogWriter.h"

#include "engine/foundation/LogCapture.h"

#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace Fm3;
using LogTesting::LogCapture;

namespace
{

// Expected lines start with these 14 characters, so the comparisons hold only while LogCapture
// makes the log use this fixed time.
const std::u16string Stamp = u"20260307080905";

class LogTest : public ::testing::Test
{
protected:
    // One test raises the default level to 3. Left there, Debug lines would appear in tests that
    // expect an empty log.
    void TearDown() override { DefaultLogCategory.SetLevel(2); }
};

TEST_F(LogTest, DefaultLineIsExactUtf16Bytes)
{
    LogCapture log;
    ASSERT_TRUE(log.opened);
    Log::Info("System::Load(%s) took %d ms", "a.xml", 42);
    // Compares raw bytes, which Text() would not show, so the byte order mark and the encoding are
    // checked too. The default category leaves the field between the bars empty.
    EXPECT_EQ(LogTesting::ReadBytes(log.path),
              LogTesting::Bom + LogTesting::Utf16Bytes(Stamp + u"||System::Load(a.xml) took 42 ms\r\n"));
}

TEST_F(LogTest, EachCallUsesItsCategoryAndLevel)
{
    // At level 1 errors and level 1 messages pass, while Info (2) and Debug (3) are dropped. The
    // default category stands at 2, so there Info passes and Debug does not.
    LogCategory sound("sound", 1);
    struct Case
    {
        const char* name;
        // A std::function, because some cases capture sound and others capture nothing.
        std::function<void()> call;
        std::u16string line; // empty: nothing is written
    } cases[] = {
        {"Error", [] { Log::Error("e%d", 1); }, u"||e1"},
        {"ErrorW", [] { Log::ErrorW(u"e%s", u"W"); }, u"||eW"},
        {"Warning", [] { Log::Warning("w"); }, u"||w"},
        {"WarningW", [] { Log::WarningW(u"w%c", u'\x00E9'); }, u"||w\x00E9"},
        {"Info", [] { Log::Info("i"); }, u"||i"},
        {"InfoW", [] { Log::InfoW(u"i%i", -3); }, u"||i-3"},
        {"Debug", [] { Log::Debug("d"); }, u""},
        {"DebugW", [] { Log::DebugW(u"d"); }, u""},
        {"CategoryError", [&] { Log::CategoryError(sound, "ce"); }, u"|sound|ce"},
        {"CategoryErrorW", [&] { Log::CategoryErrorW(sound, u"ce%hs", "!"); }, u"|sound|ce!"},
        {"CategoryInfo", [&] { Log::CategoryInfo(sound, "ci"); }, u""},
        {"CategoryInfoW", [&] { Log::CategoryInfoW(sound, u"ci"); }, u""},
        {"CategoryDebug", [&] { Log::CategoryDebug(sound, "cd"); }, u""},
        {"CategoryDebugW", [&] { Log::CategoryDebugW(sound, u"cd"); }, u""},
        {"CategoryAtLevel 1", [&] { Log::CategoryAtLevel(sound, 1, "c1"); }, u"|sound|c1"},
        {"CategoryAtLevel 2", [&] { Log::CategoryAtLevel(sound, 2, "c2"); }, u""},
        {"Unescaped", [] { Log::Info("a|b\nc"); }, u"||a|b\nc"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, so the text holds the output of this one call.
        LogCapture log;
        c.call();
        // A filtered call must leave the log wholly empty, without even a stamp or a line end.
        EXPECT_EQ(log.Text(), c.line.empty() ? u"" : Stamp + c.line + u"\r\n") << c.name;
    }
}

TEST_F(LogTest, NarrowTextKeepsOnlyTheGermanLettersOfLatin1)
{
    LogCapture log;
    // Narrow bytes are widened one by one: the seven umlaut and sharp s codes keep their value,
    // while E9, 80 and FF turn into question marks. The wide calls do keep E9.
    Log::Error("%s", "A\xE9\xC4\xD6\xDC\xDF\xE4\xF6\xFC\x80\xFFz");
    EXPECT_EQ(log.Text(), Stamp + u"||A?\x00C4\x00D6\x00DC\x00DF\x00E4\x00F6\x00FC??z\r\n");
}

TEST_F(LogTest, FilteredMessageIsNotFormatted)
{
    LogCapture log;
    // %n stores the number of characters produced so far, so a change from -1 proves that
    // formatting ran; after "abc" it is 3.
    int written = -1;
    Log::Debug("abc%n", &written);
    EXPECT_EQ(written, -1);
    EXPECT_EQ(log.Text(), u"");
    Log::Info("abc%n", &written); // the same call above the threshold does format
    EXPECT_EQ(written, 3);
}

TEST_F(LogTest, NothingIsWrittenWithoutAnOpenLog)
{
    LogCapture log;
    Log::Error("before");
    // Closing uninstalls the writer. Later calls must cope with having none, and the file must
    // still hold just the earlier line.
    CloseLogFile();
    EXPECT_EQ(LogWriter::GetInstalled(), nullptr);
    Log::Error("after");
    Log::ErrorW(u"after");
    EXPECT_EQ(log.Text(), Stamp + u"||before\r\n");
}

TEST_F(LogTest, ThresholdsFollowRaiseSetAndTheirInitialLevel)
{
    LogCategory ads("adstatistics", 0);
    LogCategory eco("eco", 1);
    LogCategory physics("physics", 2);

    {
        // Level 0 still lets errors through but stops a level 1 message.
        LogCapture log;
        Log::CategoryError(ads, "e");
        Log::CategoryAtLevel(ads, 1, "w");
        Log::CategoryInfo(ads, "i");
        EXPECT_EQ(log.Text(), Stamp + u"|adstatistics|e\r\n");
    }

    // Raising lifts the categories below the given level and lowers none: 0 becomes 1, while 1 and
    // 2 stay.
    LogCategory::RaiseAllLevels(1);
    EXPECT_EQ(ads.GetLevel(), 1);
    EXPECT_EQ(eco.GetLevel(), 1);
    EXPECT_EQ(physics.GetLevel(), 2);
    EXPECT_EQ(DefaultLogCategory.GetLevel(), 2);

    LogCategory::RaiseAllLevels(3);
    for (const LogCategory* c : {&ads, &eco, &physics, &DefaultLogCategory})
        EXPECT_EQ(c->GetLevel(), 3) << c->GetName().GetText();
    {
        LogCapture log;
        Log::CategoryDebug(ads, "d");
        Log::Debug("d");
        EXPECT_EQ(log.Text(), Stamp + u"|adstatistics|d\r\n" + Stamp + u"||d\r\n");
    }

    physics.SetLevel(0); // lowering is exact too
    EXPECT_EQ(physics.GetLevel(), 0);
}

TEST_F(LogTest, FindGivesTheFirstOfAName)
{
    LogCategory first("twice", 1);
    // A name may be used twice; ids tell the two apart, and lookup by name is case sensitive.
    LogCategory second("twice", 3);
    EXPECT_NE(first.GetId(), second.GetId());
    EXPECT_EQ(LogCategory::Find("twice"), &first);
    EXPECT_EQ(LogCategory::Find("default"), &DefaultLogCategory);
    EXPECT_EQ(LogCategory::Find("Twice"), nullptr);
    EXPECT_EQ(LogCategory::Find("nosuchcategory"), nullptr);
}

TEST_F(LogTest, DestroyedCategoryIsNoLongerFound)
{
    {
        LogCategory shortLived("shortlived", 2);
        EXPECT_EQ(LogCategory::Find("shortlived"), &shortLived);
    }
    EXPECT_EQ(LogCategory::Find("shortlived"), nullptr);
    LogCategory::RaiseAllLevels(2); // must not touch the destroyed category
    LogCategory later("later", 1);
    EXPECT_EQ(LogCategory::Find("later"), &later);
}

TEST_F(LogTest, LinesFromTwoThreadsStayWhole)
{
    LogCapture log;
    // Eight tags, a space and four digits make 13 characters, so a whole line has 14 + 2 + 13 =
    // 29. Mixed output would show as another length or a foreign tag.
    auto writeMany = [](char tag)
    {
        for (int i = 0; i < 500; ++i)
            Log::Info("%c%c%c%c%c%c%c%c %04d", tag, tag, tag, tag, tag, tag, tag, tag, i);
    };
    std::thread a(writeMany, 'a');
    std::thread b(writeMany, 'b');
    a.join();
    b.join();

    const std::u16string text = log.Text();
    int lines = 0;
    for (std::size_t start = 0; start < text.size();)
    {
        const std::size_t end = text.find(u"\r\n", start);
        // Must be fatal: with npos, end + 2 would wrap round to 1 and the loop would start over.
        ASSERT_NE(end, std::u16string::npos);
        const std::u16string line = text.substr(start, end - start);
        ASSERT_EQ(line.size(), Stamp.size() + 2 + 13) << lines;
        const char16_t tag = line[Stamp.size() + 2];
        EXPECT_EQ(line.substr(Stamp.size() + 2, 8), std::u16string(8, tag));
        ++lines;
        start = end + 2;
    }
    EXPECT_EQ(lines, 1000);
}

} // namespace
