#include "engine/runtime/system/XmlLoading.h"
#include "compat/os/TerminationSignals.h"
#include "engine/foundation/LineCapture.h"
#include "engine/runtime/SystemDoubles.h"

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Fm3;
using namespace SystemDoubles;

namespace
{

// Loads documents from files in memory with a test application's
// parameters; the result is compared as printed XML without blanks.
class XmlLoadingTest : public ::testing::Test
{
protected:
    Pointer<MemoryFileIO> files = new MemoryFileIO;
    Journal journal;
    TestApplication application{&journal};
    LineCapture log;

    std::unique_ptr<TiXmlDocument> Load(const char* name)
    {
        return std::unique_ptr<TiXmlDocument>(LoadXmlDocument(name, files, &application));
    }

    static std::string Print(const TiXmlDocument* document)
    {
        TiXmlPrinter printer;
        printer.SetIndent("");
        printer.SetLineBreak("");
        document->Accept(&printer);
        return printer.CStr();
    }
};

} // namespace

TEST_F(XmlLoadingTest, IncludesAreReplacedDepthFirstInOrder)
{
    files->files = {
        {"main.xml", "<gui><a/><include src=\"part.xml\"/><z/></gui>"},
        {"part.xml", "<?xml version=\"1.0\"?><p1><include src=\"leaf.xml\"/></p1><!-- note --><p2/>"},
        {"leaf.xml", "<leaf>text</leaf>"},
    };
    auto document = Load("main.xml");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(Print(document.get()), "<gui><a /><p1><leaf>text</leaf></p1><p2 /><z /></gui>");
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(XmlLoadingTest, ConditionsCompareParametersWithoutCase)
{
    application.parameters.Set("Edition", "Gold");
    application.parameters.Set("language", "de");
    files->files = {
        {"main.xml", "<r>"
                     "<include src=\"same.xml\" edition=\"gOLD\"/>"
                     "<include src=\"other.xml\" edition=\"silver\"/>"
                     "<include src=\"free.xml\" platform=\"any\"/>"
                     "<include src=\"both.xml\" EDITION=\"gold\" language=\"EN\"/>"
                     "</r>"},
        {"same.xml", "<same/>"},
        {"other.xml", "<other/>"},
        {"free.xml", "<free/>"},
        {"both.xml", "<both/>"},
    };
    auto document = Load("main.xml");
    ASSERT_NE(document, nullptr);
    // An include whose condition fails stays in the tree as it is.
    EXPECT_EQ(Print(document.get()), "<r><same /><include src=\"other.xml\" edition=\"silver\" /><free />"
                                     "<include src=\"both.xml\" EDITION=\"gold\" language=\"EN\" /></r>");
}

TEST_F(XmlLoadingTest, TokensInTheSourceAreReplaced)
{
    application.parameters.Set("language", "fr");
    files->files = {{"main.xml", "<r><include src=\"strings_[language].xml\"/></r>"},
                    {"strings_fr.xml", "<fr/>"}};
    auto document = Load("main.xml");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(Print(document.get()), "<r><fr /></r>");
}

TEST_F(XmlLoadingTest, FailuresStopTheLaterSiblingsOnly)
{
    struct Case
    {
        const char* main;
        const char* printed;
        const char* line;
    } cases[] = {
        {"<r><include src=\"ok.xml\"/><include src=\"missing.xml\"/><include src=\"ok.xml\"/><n/></r>",
         "<r><ok /><include src=\"missing.xml\" /><include src=\"ok.xml\" /><n /></r>",
         "could not load 'missing.xml'"},
        {"<r><include src=\"ok.xml\"/><include/><include src=\"ok.xml\"/></r>",
         "<r><ok /><include /><include src=\"ok.xml\" /></r>",
         "'src' attribute not found, could not load include file"},
        // A failure inside a child stops that child's walk, not its parent's.
        {"<r><c><include src=\"missing.xml\"/><include src=\"ok.xml\"/></c><include src=\"ok.xml\"/></r>",
         "<r><c><include src=\"missing.xml\" /><include src=\"ok.xml\" /></c><ok /></r>",
         "could not load 'missing.xml'"},
    };
    for (const Case& c : cases)
    {
        log.Clear();
        files->files = {{"main.xml", c.main}, {"ok.xml", "<ok/>"}};
        auto document = Load("main.xml");
        ASSERT_NE(document, nullptr) << c.main;
        EXPECT_EQ(Print(document.get()), c.printed);
        EXPECT_TRUE(log.Contains(c.line)) << c.main;
    }
}

TEST_F(XmlLoadingTest, ParseErrorsAndMissingFilesGiveNoDocument)
{
    files->files = {{"broken.xml", "<r>\n  <a>\n</r>"}};
    EXPECT_EQ(Load("broken.xml"), nullptr);
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("could not load 'broken.xml', at line ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(", col "), std::string::npos);

    log.Clear();
    EXPECT_EQ(Load("absent.xml"), nullptr);
    EXPECT_TRUE(log.Lines().empty()); // the file access reports missing files itself

    // Without a file access (no running system) nothing can be read.
    EXPECT_EQ(LoadXmlDocument("broken.xml"), nullptr);
}

TEST_F(XmlLoadingTest, ParseErrorPositionCountsFromOne)
{
    files->files = {{"bad.xml", "<r>\n  <a></b>\n</r>"}};
    EXPECT_EQ(Load("bad.xml"), nullptr);
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("could not load 'bad.xml', at line 2, col ", 0), 0u) << lines[0];
}

TEST_F(XmlLoadingTest, IncludeCyclesEndLikeAMissingInclude)
{
    struct Case
    {
        std::map<std::string, std::string> files;
        const char* printed;
    } cases[] = {
        {{{"self.xml", "<r><include src=\"self.xml\"/><after/></r>"}},
         "<r><include src=\"self.xml\" /><after /></r>"},
        {{{"self.xml", "<r><include src=\"b.xml\"/></r>"}, {"b.xml", "<b><include src=\"self.xml\"/></b>"}},
         "<r><b><include src=\"self.xml\" /></b></r>"},
    };
    for (const Case& c : cases)
    {
        log.Clear();
        files->files = c.files;
        auto document = Load("self.xml");
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(Print(document.get()), c.printed);
        EXPECT_TRUE(log.Contains("could not load 'self.xml'"));
    }
    // Once the outer load is done the same file may be loaded again.
    files->files = {{"x.xml", "<x/>"}};
    EXPECT_NE(Load("x.xml"), nullptr);
    EXPECT_NE(Load("x.xml"), nullptr);
}

// Includes repeated on every level multiply: 40 x 40 x 40 loads here. One
// document reads at most 1000 files; the next document starts afresh.
TEST_F(XmlLoadingTest, IncludesRepeatedOnEveryLevelStopAtTheLoadLimit)
{
    auto repeated = [](const char* tag, const char* source) {
        std::string text = std::string("<") + tag + ">";
        for (int i = 0; i < 40; ++i)
            text += std::string("<include src=\"") + source + "\"/>";
        return text + "</" + tag + ">";
    };
    files->files = {
        {"a.xml", repeated("a", "b.xml")},
        {"b.xml", repeated("b", "c.xml")},
        {"c.xml", repeated("c", "d.xml")},
        {"d.xml", "<d/>"},
    };
    auto document = Load("a.xml");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(files->loads.size(), 1000u);
    EXPECT_TRUE(log.Contains("could not load 'd.xml': more than 1000 files included"));
    const std::string printed = Print(document.get());
    EXPECT_NE(printed.find("<b><c><d />"), std::string::npos);
    EXPECT_NE(printed.find("<include src=\"d.xml\" />"), std::string::npos);

    files->loads.clear();
    files->files = {{"x.xml", repeated("x", "y.xml")}, {"y.xml", "<y/>"}};
    document = Load("x.xml");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(files->loads.size(), 41u);
    EXPECT_EQ(Print(document.get()).find("include"), std::string::npos);
}

TEST_F(XmlLoadingTest, EditionAndLanguageMustBePlainNamesInPaths)
{
    struct Case
    {
        const char* edition;
        bool accepted;
    } cases[] = {{"gold-2_b", true}, {"../../etc", false}, {"a/b", false}, {"x y", false}, {"", true}};
    for (const Case& c : cases)
    {
        log.Clear();
        application.parameters.Set("edition", c.edition);
        const std::string target = std::string("cfg_") + c.edition + ".xml";
        files->files = {{"main.xml", "<r><include src=\"cfg_[edition].xml\"/></r>"}, {target, "<cfg/>"}};
        auto document = Load("main.xml");
        ASSERT_NE(document, nullptr);
        const bool expanded = Print(document.get()) == "<r><cfg /></r>";
        EXPECT_EQ(expanded, c.accepted) << c.edition;
        if (!c.accepted)
        {
            EXPECT_EQ(files->loads.back(), "main.xml") << "the unsafe path was never read";
            EXPECT_FALSE(log.Lines().empty());
        }
    }
    // A source that does not use the token is not affected.
    files->files = {{"main.xml", "<r><include src=\"plain.xml\"/></r>"}, {"plain.xml", "<p/>"}};
    auto document = Load("main.xml");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(Print(document.get()), "<r><p /></r>");
}

TEST_F(XmlLoadingTest, PlainDocumentsAreReadFromTheCurrentDirectory)
{
    const char* base = std::getenv("FM_TEST_TMP");
    std::string root = base && *base ? base : "/tmp";
    ::mkdir(root.c_str(), 0700);
    std::string pattern = root + "/xmlXXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string path = pattern + "/SystemConfig.xml";

    std::unique_ptr<TiXmlDocument> created(CreateXmlDocument(path.c_str()));
    ASSERT_NE(created, nullptr);
    EXPECT_STREQ(created->Value(), path.c_str());
    created->LinkEndChild(new TiXmlElement("systemconfig"));
    ASSERT_TRUE(created->SaveFile());

    std::unique_ptr<TiXmlDocument> loaded(LoadPlainXmlDocument(path.c_str()));
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->FirstChildElement()->Value(), "systemconfig");
    EXPECT_EQ(LoadPlainXmlDocument((pattern + "/absent.xml").c_str()), nullptr);

    // CR LF and lone CRs read as line ends (blanks, once the parser has
    // condensed the text); a damaged or empty file gives no document.
    struct Case
    {
        std::string text;
        const char* printed; // null: no document
    } cases[] = {
        {"<a>\r\n<b>x\r\ny\rz</b></a>\r\n", "<a><b>x y z</b></a>"},
        // Cut off: the root is read, without what the damage holds.
        {"<root>[icr\xc3\xdd\x9d\x93\xe2>", "<root />"},
        {"", nullptr},
    };
    for (const Case& c : cases)
    {
        const std::string other = pattern + "/other.xml";
        {
            std::ofstream file(other, std::ios::binary);
            file << c.text;
        }
        std::unique_ptr<TiXmlDocument> document(LoadPlainXmlDocument(other.c_str()));
        if (!c.printed)
        {
            EXPECT_EQ(document, nullptr) << c.text;
            continue;
        }
        ASSERT_NE(document, nullptr) << c.text;
        EXPECT_EQ(Print(document.get()), c.printed);
    }
}

// A multi-byte sequence cut off by the end of the text ends the parse there
// (the parser would step past the text's end over such a sequence).
TEST_F(XmlLoadingTest, SequencesCutOffByTheEndOfTheTextGiveNoDocument)
{
    const char* const texts[] = {
        "<root>[icr\xc3\xdd\x9d\x93\xe2>",
        "<r>text\xf4",
        "<r a=\"\xe2",
        "<r>&#x\xf0",
    };
    for (const char* text : texts)
    {
        files->files = {{"cut.xml", text}};
        EXPECT_EQ(Load("cut.xml"), nullptr) << text;
    }
}

namespace
{

// Elements nested that deep, the innermost holding inner.
std::string Nested(int depth, const std::string& inner = "")
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<e" + std::to_string(i % 3) + ">";
    text += inner;
    for (int i = depth - 1; i >= 0; --i)
        text += "</e" + std::to_string(i % 3) + ">";
    return text;
}

// A folder of its own under the test's temporary folder.
std::string TemporaryFolder()
{
    const char* base = std::getenv("FM_TEST_TMP");
    std::string root = base && *base ? base : "/tmp";
    ::mkdir(root.c_str(), 0700);
    std::string pattern = root + "/xmlXXXXXX";
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

} // namespace

// Nesting is counted as the parser reads it, includes adding the depth of
// the place they are included at; what nests deeper than 256 is refused at
// once, before the parser's recursion could run out of stack.
TEST_F(XmlLoadingTest, ElementsNestedDeeperThanTheLimitAreRefused)
{
    // Comments, character data, declarations, quoted '>' and empty elements
    // add no depth.
    const std::string noise = "<!-- <a><b> --><![CDATA[<c><d>]]><?pi <e>?><x a=\"/>\" b='>'/><y />";
    struct DepthCase
    {
        std::map<std::string, std::string> files;
        const char* refused; // the file refused, or null
    };
    const DepthCase cases[] = {
        {{{"main.xml", Nested(256, noise)}}, nullptr},
        {{{"main.xml", Nested(257)}}, "main.xml"},
        {{{"main.xml", Nested(40000)}}, "main.xml"},
        // 200 levels above the include: its file may nest 56 more.
        {{{"main.xml", Nested(200, "<include src=\"part.xml\"/>")}, {"part.xml", Nested(56)}}, nullptr},
        {{{"main.xml", Nested(200, "<include src=\"part.xml\"/>")}, {"part.xml", Nested(57)}}, "part.xml"},
        // A chain of includes: 100 + 100 + 57 levels.
        {{{"main.xml", Nested(100, "<include src=\"b.xml\"/>")},
          {"b.xml", Nested(100, "<include src=\"c.xml\"/>")},
          {"c.xml", Nested(57)}},
         "c.xml"},
    };
    for (const DepthCase& c : cases)
    {
        files->files = c.files;
        log.Clear();
        auto document = Load("main.xml");
        if (!c.refused)
        {
            EXPECT_NE(document, nullptr) << c.files.size() << " " << ::testing::PrintToString(log.Lines());
            continue;
        }
        // An include refused leaves the include element in place.
        EXPECT_EQ(document != nullptr, c.files.size() > 1);
        EXPECT_TRUE(log.Contains("could not load '" + std::string(c.refused) + "': elements nested deeper than 256"))
            << ::testing::PrintToString(log.Lines());
    }
}

TEST_F(XmlLoadingTest, FilesLargerThanTheLimitAreRefused)
{
    const std::string fits = "<r>" + std::string((16 << 20) - 7, ' ') + "</r>";
    ASSERT_EQ(fits.size(), std::size_t(16 << 20));
    files->files = {{"fits.xml", fits}, {"large.xml", fits + " "}};
    EXPECT_NE(Load("fits.xml"), nullptr);
    EXPECT_EQ(Load("large.xml"), nullptr);
    EXPECT_TRUE(log.Contains("could not load 'large.xml': 16777217 bytes, more than 16777216"));
}

// The document and everything it includes share one budget of bytes and
// elements: includes of one large file cannot multiply its cost. Past the
// budget the whole document is refused in one line naming it and the file
// that went past, and the next document starts afresh.
TEST_F(XmlLoadingTest, IncludesShareOneBudgetOfBytesAndElements)
{
    const std::string big = "<b>" + std::string((9 << 20) - 7, ' ') + "</b>"; // 9 MiB
    auto includes = [](int count, const char* source) {
        std::string text = "<r>";
        for (int i = 0; i < count; ++i)
            text += std::string("<include src=\"") + source + "\"/>";
        return text + "</r>";
    };
    std::string manyElements = "<r>";
    for (int i = 0; i < MaxXmlDocumentElements; ++i)
        manyElements += "<e/>";
    manyElements += "</r>"; // one more than the budget, with its root
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> files;
        const char* line; // the one line of the refusal, or null when it loads
    };
    const Case cases[] = {
        {"one include fits", {{"main.xml", includes(1, "big.xml")}, {"big.xml", big}}, nullptr},
        {"two go past",
         {{"main.xml", includes(2, "big.xml")}, {"big.xml", big}},
         "could not load 'main.xml': with its includes more than 16777216 bytes (at its include 'big.xml')"},
        {"counted through every level",
         {{"main.xml", "<r><include src=\"mid.xml\"/><include src=\"mid.xml\"/></r>"},
          {"mid.xml", includes(1, "big.xml")},
          {"big.xml", big}},
         "could not load 'main.xml': with its includes more than 16777216 bytes (at its include 'big.xml')"},
        {"elements",
         {{"main.xml", manyElements}},
         "could not load 'main.xml': with its includes more than 1048576 elements"},
        {"elements of an include",
         {{"main.xml", "<r><a/><include src=\"many.xml\"/></r>"}, {"many.xml", manyElements}},
         "could not load 'main.xml': with its includes more than 1048576 elements (at its include 'many.xml')"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        files->files = c.files;
        log.Clear();
        std::string problem = "stale";
        std::unique_ptr<TiXmlDocument> document(LoadXmlDocument("main.xml", files, &application, &problem));
        if (!c.line)
        {
            EXPECT_NE(document, nullptr);
            EXPECT_EQ(problem, "");
            EXPECT_TRUE(log.Lines().empty()) << ::testing::PrintToString(log.Lines());
            continue;
        }
        EXPECT_EQ(document, nullptr);
        EXPECT_EQ(problem, c.line);
        EXPECT_EQ(log.Lines(), std::vector<std::string>{c.line});
    }
    // A budget spent does not carry over to the next document.
    files->files = {{"main.xml", includes(1, "big.xml")}, {"big.xml", big}};
    EXPECT_NE(Load("main.xml"), nullptr);
    EXPECT_NE(Load("main.xml"), nullptr);
}

// Once the program is asked to end, a load that has taken long stops at the
// next file and the document is refused in one line: it does not hold the
// end up. A short load finishes (the start then ends as for any request).
TEST_F(XmlLoadingTest, LongLoadsStopWhenTheProgramIsAskedToEnd)
{
    // Raises SIGTERM while the file it names is read, after a slow read when
    // asked for.
    class SignallingFileIO : public MemoryFileIO
    {
    public:
        std::string signalAt;
        bool slow = false;
        bool Load(const String& name, char*& data, int& length) override
        {
            if (signalAt == name.GetText())
            {
                if (slow)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
                std::raise(SIGTERM);
            }
            return MemoryFileIO::Load(name, data, length);
        }
    };
    struct Case
    {
        const char* signalAt;
        bool slow;
        const char* line; // null: the document loads
    };
    const Case cases[] = {
        {"main.xml", true, "could not load 'main.xml': stopped, the program was asked to end"},
        {"part.xml", true,
         "could not load 'main.xml': stopped, the program was asked to end (at its include 'part.xml')"},
        {"part.xml", false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.signalAt);
        InstallTerminationSignals();
        Pointer<SignallingFileIO> signalling(new SignallingFileIO);
        signalling->files = {{"main.xml", "<r><include src=\"part.xml\"/><include src=\"leaf.xml\"/></r>"},
                             {"part.xml", "<p/>"},
                             {"leaf.xml", "<l/>"}};
        signalling->signalAt = c.signalAt;
        signalling->slow = c.slow;
        log.Clear();
        std::string problem;
        std::unique_ptr<TiXmlDocument> document(LoadXmlDocument("main.xml", signalling, &application, &problem));
        EXPECT_TRUE(IsTerminationRequested());
        RemoveTerminationSignals();
        if (!c.line)
        {
            EXPECT_NE(document, nullptr);
            EXPECT_EQ(problem, "");
            EXPECT_EQ(signalling->loads.size(), 3u);
            continue;
        }
        EXPECT_EQ(document, nullptr);
        EXPECT_EQ(problem, c.line);
        EXPECT_EQ(log.Lines(), std::vector<std::string>{c.line});
        // No file is read after the request.
        EXPECT_EQ(signalling->loads.back(), c.signalAt);
    }
    // Without a request the same files load.
    files->files = {{"main.xml", "<r><include src=\"part.xml\"/></r>"}, {"part.xml", "<p/>"}};
    EXPECT_NE(Load("main.xml"), nullptr);
}

// Bytes that are not UTF-8 read as U+FFFD where they stand, in attribute
// values and text alike, and the rest of the file reads as written: a
// sequence cut off just before a quote or a '<' does not carry the parser
// over it. Both loaders, one line for the file.
TEST_F(XmlLoadingTest, BytesThatAreNotUtf8ReadAsReplacementCharacters)
{
    struct Case
    {
        const char* text;
        const char* printed;
    };
    const Case cases[] = {
        {"<p><q nick=\"abc\xe2\" id=\"1\"/><q nick=\"x\"/></p>",
         "<p><q nick=\"abc\xEF\xBF\xBD\" id=\"1\" /><q nick=\"x\" /></p>"},
        {"<p><q nick='\xf0\x9f\x98'/><q/></p>", "<p><q nick=\"\xEF\xBF\xBD\" /><q /></p>"},
        {"<p>abc\xe2<q/>\xc3</p>", "<p>abc\xEF\xBF\xBD<q />\xEF\xBF\xBD</p>"},
        // Stray continuation bytes, an overlong form and a surrogate, each
        // replaced; well-formed letters of any plane stay.
        {"<p a=\"\x80\xbf|\xc0\xaf|\xed\xa0\x80|\xc3\xa9\xf0\x9f\x98\x80\"/>",
         "<p a=\"\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD|"
         "\xC3\xA9\xF0\x9F\x98\x80\" />"},
    };
    const std::string folder = TemporaryFolder();
    ASSERT_FALSE(folder.empty());
    const std::string path = folder + "/ProfileConfig.xml";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        files->files = {{"main.xml", c.text}};
        log.Clear();
        auto document = Load("main.xml");
        ASSERT_NE(document, nullptr) << ::testing::PrintToString(log.Lines());
        EXPECT_EQ(Print(document.get()), c.printed);
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_NE(log.Lines()[0].find("'main.xml': "), std::string::npos) << log.Lines()[0];

        ASSERT_TRUE(bool(std::ofstream(path, std::ios::binary) << c.text));
        std::unique_ptr<TiXmlDocument> plain(LoadPlainXmlDocument(path.c_str()));
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(Print(plain.get()), c.printed);
        struct stat status;
        EXPECT_NE(::lstat((path + ".bad-1").c_str(), &status), 0) << "nothing moved aside";
    }
    ::unlink(path.c_str());
    ::rmdir(folder.c_str());
}

// What stands in a plain file's place but gives no document is refused at
// once (nothing blocks, nothing is read without end), named in the log and
// moved aside, so that the new file written in its place loses nothing.
TEST_F(XmlLoadingTest, PlainFilesThatGiveNoDocumentAreMovedAside)
{
    const std::string folder = TemporaryFolder();
    ASSERT_FALSE(folder.empty());
    const std::string path = folder + "/SystemConfig.xml";
    const std::string backup = path + ".bad-1";
    struct FileCase
    {
        const char* name;
        std::function<bool()> make;
        const char* reason;
        const char* read = "";
    };
    const FileCase cases[] = {
        {"folder", [&] { return ::mkdir(path.c_str(), 0700) == 0; }, "could not be read"},
        {"pipe", [&] { return ::mkfifo(path.c_str(), 0600) == 0; }, "could not be read"},
        {"device", [&] { return ::symlink("/dev/zero", path.c_str()) == 0; }, "could not be read"},
        {"cut off", [&] { return bool(std::ofstream(path) << "<systemconfig><attribute id=\"renderer\""); },
         "does not parse", "<systemconfig />"},
        {"empty", [&] { return bool(std::ofstream(path)); }, "does not parse"},
        {"garbage", [&] { return bool(std::ofstream(path) << "\x89PNG\r\n garbage"); }, "does not parse"},
        {"deep", [&] { return bool(std::ofstream(path) << Nested(100000)); }, "is nested too deeply"},
        {"large", [&] { return bool(std::ofstream(path) << "<r>" << std::string(16 << 20, ' ') << "</r>"); },
         "could not be read"},
    };
    for (const FileCase& c : cases)
    {
        ASSERT_TRUE(c.make()) << c.name;
        struct stat before;
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        log.Clear();
        // Nothing of them is read but, of a file cut off, its root.
        std::unique_ptr<TiXmlDocument> document(LoadPlainXmlDocument(path.c_str()));
        EXPECT_EQ(document ? Print(document.get()) : "", c.read) << c.name;
        const std::string told = "'" + path + "' " + c.reason + "; moved aside to '" + backup + "'";
        const auto lines = log.Lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.rfind(told, 0) == 0; }),
                  1)
            << c.name << ": " << ::testing::PrintToString(lines);
        // The same file under the backup name; the name is free.
        struct stat after;
        ASSERT_EQ(::lstat(backup.c_str(), &after), 0) << c.name;
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
        EXPECT_NE(::lstat(path.c_str(), &after), 0) << c.name;
        if (S_ISDIR(before.st_mode))
            ::rmdir(backup.c_str());
        else
            ::unlink(backup.c_str());
    }
    // A missing file is no error and moves nothing.
    log.Clear();
    EXPECT_EQ(LoadPlainXmlDocument(path.c_str()), nullptr);
    EXPECT_TRUE(log.Lines().empty());
    ::rmdir(folder.c_str());
}

// A damaged plain file: what stands whole before the damage is read, and
// each damaged file is kept under a new name of its own, the eight newest of
// them, so that a second damage never overwrites the only copy of the first.
// The move is told in one line of the log and on standard error.
TEST_F(XmlLoadingTest, DamagedPlainFilesKeepWhatStandsWholeAndEveryCopy)
{
    const std::string folder = TemporaryFolder();
    ASSERT_FALSE(folder.empty());
    const std::string path = folder + "/ProfileConfig.xml";
    const std::string whole =
        "<profiles active=\"Bob\"><profile id=\"Ann\"><player nickname=\"ann\"/></profile>"
        "<!-- kept --><profile id=\"Bob\"><sound global=\"0.25\"/></profile>";
    const auto utf16 = [](const std::string& text, bool little)
    {
        std::string bytes = little ? std::string("\xFF\xFE") : std::string("\xFE\xFF");
        for (char c : text)
            bytes += little ? std::string{c, '\0'} : std::string{'\0', c};
        return bytes;
    };
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* reason;
        const char* printed; // what is read; empty: nothing
        const char* read;    // the end of the line that tells the move
    };
    const std::string two =
        "<profiles active=\"Bob\"><profile id=\"Ann\"><player nickname=\"ann\" /></profile>"
        "<profile id=\"Bob\"><sound global=\"0.25\" /></profile></profiles>";
    std::string commented = two;
    commented.insert(commented.find("<profile id=\"Bob\""), "<!-- kept -->");
    const Case cases[] = {
        {"cut in the third profile", whole + "<profile id=\"Cy\"><player nick", "does not parse", two.c_str(),
         ", its 2 whole elements before the damage read"},
        {"garbage in the third profile",
         whole + "<profile id=\"Cy\"><p\x01\xff a=b\x02/></profile></profiles>", "does not parse",
         two.c_str(), ", its 2 whole elements before the damage read"},
        {"a closing tag that does not match", whole + "<profile id=\"Cy\"></prof></profiles>",
         "does not parse", two.c_str(), ", its 2 whole elements before the damage read"},
        {"zero bytes from the third profile on", whole + "<profile id=\"Cy\">" + std::string(64, '\0'),
         "holds zero bytes", two.c_str(), ", its 2 whole elements before the damage read"},
        {"zero bytes after the whole file", whole + "</profiles>" + std::string(16, '\0'), "holds zero bytes",
         two.c_str(), ", its 2 whole elements before the damage read"},
        {"UTF-16, little-endian", utf16(whole + "</profiles>", true), "is UTF-16, not UTF-8",
         commented.c_str(), ", read whole"},
        {"UTF-16, big-endian and cut", utf16(whole + "<profile", false), "is UTF-16, not UTF-8", two.c_str(),
         ", its 2 whole elements before the damage read"},
        {"the root cut in its start tag", "<profiles active=\"Bo", "does not parse", "",
         ", nothing of it read"},
        {"garbage", "\x1f\x8b\x08 not a document", "does not parse", "", ", nothing of it read"},
        // Zero bytes in garbage are not what damaged it.
        {"garbage with zero bytes", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x02\x80", 20),
         "does not parse", "", ", nothing of it read"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(bool(std::ofstream(path, std::ios::binary) << c.bytes));
        log.Clear();
        std::unique_ptr<TiXmlDocument> document(LoadPlainXmlDocument(path.c_str()));
        EXPECT_EQ(document ? Print(document.get()) : std::string(), c.printed);
        const std::string line =
            "'" + path + "' " + c.reason + "; moved aside to '" + path + ".bad-1'" + c.read;
        EXPECT_TRUE(log.Contains(line)) << line << "\n" << ::testing::PrintToString(log.Lines());
        std::ifstream kept(path + ".bad-1", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), c.bytes) << "the file as it was";
        ::unlink((path + ".bad-1").c_str());
    }

    // Every later damage takes the next name; the copy an older game kept
    // as ".bad" stays as the oldest, and past eight copies the oldest go.
    ASSERT_TRUE(bool(std::ofstream(path + ".bad") << "older"));
    for (int start = 1; start <= 10; ++start)
    {
        ASSERT_TRUE(bool(std::ofstream(path) << "<profiles><profile id=\"P" << start << "\"></profiles>"));
        const std::string copy = path + ".bad-" + std::to_string(start);
        log.Clear();
        std::unique_ptr<TiXmlDocument> document(LoadPlainXmlDocument(path.c_str()));
        ASSERT_NE(document, nullptr);
        EXPECT_TRUE(log.Contains("'" + path + "' does not parse; moved aside to '" + copy +
                                 "', its 0 whole elements before the damage read"))
            << ::testing::PrintToString(log.Lines());
        struct stat status;
        EXPECT_EQ(::lstat(path.c_str(), &status) != 0, true);
        EXPECT_EQ(::lstat((path + ".bad").c_str(), &status) == 0, start < 8) << start;
    }
    struct stat status;
    for (int copy = 1; copy <= 10; ++copy)
    {
        std::ifstream kept(path + ".bad-" + std::to_string(copy));
        const std::string text(std::istreambuf_iterator<char>(kept), {});
        EXPECT_EQ(text, copy <= 2 ? std::string()
                                  : "<profiles><profile id=\"P" + std::to_string(copy) + "\"></profiles>")
            << copy;
        EXPECT_EQ(text.empty(), ::lstat((path + ".bad-" + std::to_string(copy)).c_str(), &status) != 0);
        ::unlink((path + ".bad-" + std::to_string(copy)).c_str());
    }
    EXPECT_NE(::lstat((path + ".bad").c_str(), &status), 0);
    ::rmdir(folder.c_str());
}
