/*
 * Checks how a settings file is merged with an edition's defaults and how the merged selection is
 * read, changed, formatted and saved. Each test puts a text through Load, which hands a parsed
 * document and the fixture's defaults to SystemConfig, and then looks at the result through its
 * getters or through Selection, which reads the XML itself. The defaults have to be chosen before
 * Load, because the merge takes place while the configuration is built. Refused calls are
 * recognised by their log lines, which CapturedLog collects from its construction on. The save
 * tests work in a temporary directory, and one of them forks a child so that a failing write
 * cannot harm the test process.
 */
#include "engine/services/config/SystemConfig.h"

#include "engine/platform/CapturedLog.h"
#include "engine/platform/TempDirectory.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using Fm3::Array;
using Fm3::String;
using Fm3::SystemConfig;

namespace
{

// The edition's defaults: options with value lists, and "viewdist" that
// takes any value.
const char* const Defaults = R"(<appconfig><systemconfig>
  <attribute id="renderer" selected="0"><option id="0"/><option id="1"/></attribute>
  <attribute id="resolution" selected="1024 x 768">
    <option id="640 x 480"/><option id="800 x 600"/><option id="1024 x 768"/>
  </attribute>
  <attribute id="colordepth" selected="32"><option id="16"/><option id="32"/></attribute>
  <attribute id="viewdist" selected="200"/>
</systemconfig></appconfig>)";

// Googletest builds a fresh fixture for every test, so a test may swap or clear the defaults
// without affecting the next one.
class SystemConfigTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test starts with null defaults
    // by accident.
    void SetUp() override { ASSERT_NE(UseDefaults(Defaults), nullptr); }

    // Replaces the defaults for later Load calls. The old document is deleted with its elements,
    // so a pointer taken from an earlier call is dead afterwards.
    TiXmlElement* UseDefaults(const char* xml)
    {
        appConfig = std::make_unique<TiXmlDocument>();
        appConfig->Parse(xml);
        // The root's name is not looked at, which is why some tests wrap their defaults in a plain
        // <a> element.
        TiXmlElement* root = appConfig->FirstChildElement();
        defaults = root ? root->FirstChildElement("systemconfig") : nullptr;
        return defaults;
    }

    // A configuration over the file text, merged with the defaults.
    std::unique_ptr<SystemConfig> Load(const char* file, const char* name = "SystemConfig.xml")
    {
        // The document is handed to the configuration and not deleted here. Its name is the path
        // that Save writes to; Parse works on the text alone and reads nothing from that path.
        auto* document = new TiXmlDocument(name);
        document->Parse(file);
        return std::make_unique<SystemConfig>(document, defaults);
    }

    // "id=selected" of every child of the selection, in the document's order.
    static std::vector<std::string> Selection(SystemConfig& config)
    {
        std::vector<std::string> options;
        TiXmlElement* selection = config.GetDocument()->FirstChildElement("systemconfig");
        // A document without a systemconfig element gives an empty list, so the comparison fails
        // with a readable difference instead of a crash.
        if (!selection)
            return options;
        for (TiXmlElement* option = selection->FirstChildElement(); option; option = option->NextSiblingElement())
        {
            // The three forms stay distinguishable: a child without an id shows as "(none)", one
            // without a selected attribute shows its id alone, and an empty selection shows as
            // "viewdist=".
            const char* id = option->Attribute("id");
            const char* selected = option->Attribute("selected");
            options.push_back(std::string(id ? id : "(none)") + (selected ? std::string("=") + selected : ""));
        }
        return options;
    }

    // Copies the engine's array into a vector, which googletest can compare and print element by
    // element.
    static std::vector<std::string> Texts(const Array<String>& list)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < list.GetQuantity(); ++i)
            texts.push_back(list[i].GetText());
        return texts;
    }

    // Owns the tree that defaults points into, so it has to outlive each configuration loaded from
    // it; configurations local to a test body are gone before the fixture's members are.
    std::unique_ptr<TiXmlDocument> appConfig;
    TiXmlElement* defaults = nullptr;
};

using Options = std::vector<std::string>;

TEST_F(SystemConfigTest, MergeKeepsTheFilesKnownOptionsWithAllowedValuesInTheFilesOrder)
{
    // In the fourth case colordepth and renderer keep their places, gamma goes because the
    // defaults do not know it, and resolution and viewdist are appended in the defaults' order.
    // The fifth case drops values but not positions: resolution stays first although its value
    // falls back to 1024 x 768. A viewdist of 450 passes because that option has no value list to
    // check against.
    const struct
    {
        const char* what;
        const char* file;
        Options merged;
    } cases[] = {
        {"a new file takes every default", "",
         {"renderer=0", "resolution=1024 x 768", "colordepth=32", "viewdist=200"}},
        {"a file without systemconfig gets one", "<other/>",
         {"renderer=0", "resolution=1024 x 768", "colordepth=32", "viewdist=200"}},
        {"the file's order and values are kept",
         R"(<systemconfig><attribute id="viewdist" selected="450"/><attribute id="colordepth" selected="16"/>
            <attribute id="renderer" selected="1"/><attribute id="resolution" selected="800 x 600"/></systemconfig>)",
         {"viewdist=450", "colordepth=16", "renderer=1", "resolution=800 x 600"}},
        {"an unknown option is dropped, a missing one appended with its default",
         R"(<systemconfig><attribute id="colordepth" selected="16"/><attribute id="gamma" selected="2"/>
            <attribute id="renderer" selected="1"/></systemconfig>)",
         {"colordepth=16", "renderer=1", "resolution=1024 x 768", "viewdist=200"}},
        {"a value that is not allowed takes the default",
         R"(<systemconfig><attribute id="resolution" selected="1280 x 1024"/><attribute id="renderer" selected="7"/>
            <attribute id="colordepth"/></systemconfig>)",
         {"resolution=1024 x 768", "renderer=0", "colordepth=32", "viewdist=200"}},
        {"options without an id are dropped",
         R"(<systemconfig><attribute selected="1"/><attribute id="renderer" selected="1"/></systemconfig>)",
         {"renderer=1", "resolution=1024 x 768", "colordepth=32", "viewdist=200"}},
    };
    for (const auto& c : cases)
    {
        auto config = Load(c.file);
        EXPECT_EQ(Selection(*config), c.merged) << c.what;
    }
}

TEST_F(SystemConfigTest, WithoutDefaultsTheFileIsKeptAsItIs)
{
    // Has to come before Load. With null defaults there is nothing to append or to check against,
    // and the reset below has no values to apply, so renderer stays 1.
    defaults = nullptr;
    auto config = Load(R"(<systemconfig><attribute id="renderer" selected="1"/></systemconfig>)");
    EXPECT_EQ(Selection(*config), (Options{"renderer=1"}));
    config->ResetToDefaults();
    EXPECT_EQ(config->GetSelectedOptionInt("renderer"), 1);
}

TEST_F(SystemConfigTest, ResetToDefaultsSetsEveryDefaultOfTheOptionsThere)
{
    auto config = Load(R"(<systemconfig><attribute id="viewdist" selected="450"/>
                          <attribute id="renderer" selected="1"/></systemconfig>)");
    // The file's order is kept, so the first child is viewdist. Removing it shows that a reset
    // sets values on the options present but does not add an absent one.
    TiXmlElement* selection = config->GetDocument()->FirstChildElement("systemconfig");
    selection->RemoveChild(selection->FirstChildElement()); // viewdist
    config->SetSelectedOptionString("resolution", "640 x 480");

    config->ResetToDefaults();
    EXPECT_EQ(Selection(*config), (Options{"renderer=0", "resolution=1024 x 768", "colordepth=32"}));
}

TEST_F(SystemConfigTest, ReadsAndWritesSelections)
{
    // The viewdist element has no selected attribute, and the merge leaves it so because the
    // option has no value list. An option with a list, such as colordepth in the merge test, would
    // get its default instead.
    auto config = Load(R"(<systemconfig><attribute id="viewdist"/><attribute id="resolution" selected="800 x 600"/>
                          </systemconfig>)");
    CapturedLog log;

    // The number is read from the start of the value, so "800 x 600" gives 800. An absent option
    // gives -1 and a present one without a selection gives 0, both without a log line.
    EXPECT_EQ(config->GetSelectedOptionInt("colordepth"), 32);
    EXPECT_EQ(config->GetSelectedOptionInt("resolution"), 800);
    EXPECT_EQ(config->GetSelectedOptionInt("missing"), -1);
    EXPECT_EQ(config->GetSelectedOptionInt("viewdist"), 0);
    EXPECT_TRUE(log.lines.empty()) << log.All();

    EXPECT_STREQ(config->GetSelectedOptionString("resolution").GetText(), "800 x 600");
    std::string text;
    EXPECT_EQ(config->GetSelectedOptionString("colordepth", text), "32");
    // Unlike the integer getter, the string getter logs its failures: one message for an absent
    // option and another for an option without a selection. The result is an empty string in both
    // cases.
    EXPECT_STREQ(config->GetSelectedOptionString("missing").GetText(), "");
    EXPECT_TRUE(log.Has("GetSelectedOptionString: Attribute not found")) << log.All();
    EXPECT_EQ(config->GetSelectedOptionString("viewdist", text), "");
    EXPECT_TRUE(log.Has("GetSelectedOptionString: Option not found")) << log.All();

    config->SetSelectedOptionInt("viewdist", 300);
    config->SetSelectedOptionString("resolution", "640 x 480");
    EXPECT_EQ(config->GetSelectedOptionInt("viewdist"), 300);
    EXPECT_STREQ(config->GetSelectedOptionString("resolution").GetText(), "640 x 480");

    // Setting an unknown id only logs. The final list still has four entries, so no element was
    // created for it.
    config->SetSelectedOptionInt("missing", 1);
    config->SetSelectedOptionString("missing", "x");
    EXPECT_TRUE(log.Has("SetSelectedOptionInt: element not found")) << log.All();
    EXPECT_TRUE(log.Has("SetSelectedOptionString: XML Element not found")) << log.All();
    EXPECT_EQ(Selection(*config), (Options{"viewdist=300", "resolution=640 x 480", "renderer=0", "colordepth=32"}));
}

TEST_F(SystemConfigTest, SelectsAllowedValuesByNumber)
{
    auto config = Load("");
    // Starts after Load, so the exact line counts below cover the comparisons alone.
    CapturedLog log;

    // The number is the zero-based place in the value list, found by comparing from the front.
    // Each mismatch logs a line: 1024 x 768 is at 2, so two lines come before the match.
    EXPECT_EQ(config->GetSelectedOptionNr("resolution"), 2);
    EXPECT_EQ(log.lines.size(), 2u) << log.All();
    EXPECT_TRUE(log.Has("comparing options 1024 x 768, 640 x 480")) << log.All();
    EXPECT_TRUE(log.Has("comparing options 1024 x 768, 800 x 600")) << log.All();

    config->SetSelectedOptionNr("resolution", 1);
    EXPECT_STREQ(config->GetSelectedOptionString("resolution").GetText(), "800 x 600");
    // The first argument counts options in the document's order, renderer 0, resolution 1,
    // colordepth 2; the second counts that option's values, so 0 picks "16".
    config->SetSelectedOptionNrByIndex(2, 0);
    EXPECT_EQ(config->GetSelectedOptionInt("colordepth"), 16);

    // A selection that is none of the values: their number, one line each.
    config->SetSelectedOptionString("resolution", "1280 x 1024");
    log.lines.clear();
    // SetSelectedOptionString does not check the list, so an unlisted value can be selected. The
    // search then runs through all three values and returns 3, one past the last valid number.
    EXPECT_EQ(config->GetSelectedOptionNr("resolution"), 3);
    EXPECT_EQ(log.lines.size(), 3u) << log.All();
    // An option without values and an absent option both give 0, so 0 alone does not prove that a
    // first value is selected.
    EXPECT_EQ(config->GetSelectedOptionNr("viewdist"), 0);
    EXPECT_EQ(config->GetSelectedOptionNr("missing"), 0);

    // Each row lies just outside a valid range: resolution has the numbers 0 to 2, viewdist has no
    // values, and the four options have the indexes 0 to 3. A row with a null id goes through the
    // call by index; in the other rows the index is unused.
    const struct
    {
        const char* id;
        int index;
        int n;
    } refused[] = {{"resolution", -1, 3}, {"resolution", -1, -1}, {"viewdist", -1, 0}, {"missing", -1, 0},
                   {nullptr, 1, 3},       {nullptr, 4, 0},        {nullptr, -1, 0}};
    for (const auto& r : refused)
    {
        // Without this, the message of an earlier row would satisfy the check for the current one.
        log.lines.clear();
        if (r.id)
            config->SetSelectedOptionNr(r.id, r.n);
        else
            config->SetSelectedOptionNrByIndex(r.index, r.n);
        EXPECT_TRUE(log.Has("SetSelectedOptionNr: element or option not found"))
            << (r.id ? r.id : "by index") << " " << r.index << " " << r.n;
        // A refused call must leave the selection alone, here the unlisted value set before the
        // loop.
        EXPECT_STREQ(config->GetSelectedOptionString("resolution").GetText(), "1280 x 1024");
    }
}

TEST_F(SystemConfigTest, ListsOptionsInFileOrderAndEditsTheAllowedValues)
{
    auto config = Load(R"(<systemconfig><attribute id="colordepth" selected="16"/><attribute id="renderer"
                          selected="1"/></systemconfig>)");
    EXPECT_EQ(Texts(config->GetOptionIds()), (Options{"colordepth", "renderer", "resolution", "viewdist"}));
    EXPECT_EQ(Texts(config->GetOptionValues("resolution")), (Options{"640 x 480", "800 x 600", "1024 x 768"}));
    // An option that takes any value and an option that does not exist look the same here: both
    // give an empty list.
    EXPECT_TRUE(Texts(config->GetOptionValues("viewdist")).empty());
    EXPECT_TRUE(Texts(config->GetOptionValues("missing")).empty());

    // The screen's modes replace the list; the new values can be selected
    // and survive the next load.
    config->ClearOptionValues("resolution");
    config->AddOptionValue("resolution", "1920 x 1080");
    config->AddOptionValue("resolution", "1280 x 720");
    // Adding to an unknown option must change nothing, so the list checked next holds just the two
    // values added to resolution, in the order of the calls.
    config->AddOptionValue("missing", "1");
    EXPECT_EQ(Texts(config->GetOptionValues("resolution")), (Options{"1920 x 1080", "1280 x 720"}));
    config->SetSelectedOptionNr("resolution", 1);
    EXPECT_STREQ(config->GetSelectedOptionString("resolution").GetText(), "1280 x 720");

    // Prints the document to memory, so the reload needs no disk. The defaults do not list 1280 x
    // 720, and a file that merely selects an unlisted value falls back, so the printed text has to
    // carry the added values along.
    TiXmlPrinter printer;
    config->GetDocument()->Accept(&printer);
    auto reloaded = Load(printer.CStr());
    EXPECT_STREQ(reloaded->GetSelectedOptionString("resolution").GetText(), "1280 x 720");
}

TEST_F(SystemConfigTest, FormatSelectionJoinsTheOptionsAndReplacesTheSeparatorInValues)
{
    // A separator inside a value becomes '_', or '-' when '_' is itself the separator. Other
    // punctuation stays, as the '&' in the last row does, and ids are not changed: "render_er"
    // keeps its underscore even in the '_' row.
    const struct
    {
        const char* resolution;
        char separator;
        const char* text;
    } cases[] = {
        {"800 x 600", '&', "render_er=0&resolution=800 x 600"},
        {"800&600", '&', "render_er=0&resolution=800_600"},
        {"800_600", '_', "render_er=0_resolution=800-600"},
        {"800;600&", ';', "render_er=0;resolution=800_600&"},
    };
    ASSERT_NE(UseDefaults(R"(<a><systemconfig><attribute id="render_er" selected="0"/>
                             <attribute id="resolution" selected="1"/></systemconfig></a>)"),
              nullptr);
    for (const auto& c : cases)
    {
        auto config = Load("");
        config->SetSelectedOptionString("resolution", c.resolution);
        EXPECT_STREQ(config->FormatSelection(c.separator).GetText(), c.text) << c.resolution;
    }
}

TEST_F(SystemConfigTest, TheSpecifiedLoginTextOfTwoOptions)
{
    ASSERT_NE(UseDefaults(R"(<a><systemconfig><attribute id="renderer" selected="0"/>
                             <attribute id="resolution" selected="800 x 600"/></systemconfig></a>)"),
              nullptr);
    auto config = Load("");
    EXPECT_STREQ(config->FormatSelection('&').GetText(), "renderer=0&resolution=800 x 600");
    // These defaults have no texturequality option, and its getter answers -1 for that.
    EXPECT_EQ(config->GetTextureQuality(), -1);
}

TEST_F(SystemConfigTest, SaveWritesTheFileTheNextLoadReads)
{
    const std::string directory = MakeTempDirectory("systemconfig");
    ASSERT_FALSE(directory.empty());
    const std::string path = directory + "/SystemConfig.xml";
    {
        // The inner scope ends this configuration before the file is read, so the second one can
        // know the values from the disk alone.
        auto config = Load("", path.c_str());
        config->SetSelectedOptionInt("renderer", 1);
        config->SetSelectedOptionString("resolution", "640 x 480");
        EXPECT_TRUE(config->Save());
    }
    // LoadFile reads from the path given as the document's name, the same path that Save wrote to.
    auto* document = new TiXmlDocument(path.c_str());
    ASSERT_TRUE(document->LoadFile());
    SystemConfig reread(document, defaults);
    EXPECT_EQ(Selection(reread), (Options{"renderer=1", "resolution=640 x 480", "colordepth=32", "viewdist=200"}));

    CapturedLog log;
    // The parent directory does not exist. The save creates its new file beside the target, so it
    // already fails at that step, and the log names both the path and the system's reason.
    auto unwritable = Load("", (directory + "/missing/SystemConfig.xml").c_str());
    EXPECT_FALSE(unwritable->Save());
    EXPECT_TRUE(log.Has("SystemConfig::Save: could not write " + directory +
                        "/missing/SystemConfig.xml: cannot create a file beside it: No such file or directory; the "
                        "old file is kept"))
        << log.All();
    // The file goes first because rmdir removes only an empty directory.
    std::remove(path.c_str());
    ::rmdir(directory.c_str());
}

// A disk that fills during the save, or a kill at its first write, leaves
// the settings of the last save whole; the full disk is told in the log and
// on standard error, and the kill's new file goes at the next load.
TEST_F(SystemConfigTest, AFullDiskOrAKillDuringTheSaveKeepsTheOldSettings)
{
    const std::string directory = MakeTempDirectory("systemconfig");
    ASSERT_FALSE(directory.empty());
    const std::string path = directory + "/SystemConfig.xml";
    const std::string before = "<systemconfig><attribute id=\"renderer\" selected=\"1\"/></systemconfig>\n";
    for (const bool killed : {false, true})
    {
        SCOPED_TRACE(killed ? "killed" : "full disk");
        // Written anew for each round, so the second round does not depend on what the first one
        // left.
        ASSERT_TRUE(WriteFileText(path, before));
        int errors[2];
        ASSERT_EQ(::pipe(errors), 0);
        // The size limit, the signal setting and the kill concern the child only. Its alarm ends a
        // child that hangs, so the wait below returns, and it leaves by _exit so that it does not
        // run the rest of the test program.
        const pid_t child = ::fork();
        if (child == 0)
        {
            ::alarm(20);
            ::dup2(errors[1], STDERR_FILENO);
            // A write beyond the size limit raises SIGXFSZ. Its default action kills the process,
            // which plays the kill; when it is ignored, the write fails with "File too large",
            // which plays the full disk.
            std::signal(SIGXFSZ, killed ? SIG_DFL : SIG_IGN);
            // Starts from an empty text, not from the file on the disk, so a save that went
            // through would visibly change the old content.
            auto config = Load("", path.c_str());
            config->SetSelectedOptionString("resolution", "640 x 480");
            // No file may grow beyond 40 bytes: the save's first write
            // goes past that.
            rlimit current{};
            ::getrlimit(RLIMIT_FSIZE, &current);
            // Only the soft limit is lowered and the hard limit is passed back as it was.
            const rlimit lowered{40, current.rlim_max};
            if (::setrlimit(RLIMIT_FSIZE, &lowered) != 0)
                ::_exit(3);
            CapturedLog log;
            const bool saved = config->Save();
            ::_exit(!saved && log.Has("SystemConfig::Save: could not write " + path +
                                      ": cannot write it: File too large; the old file is kept")
                        ? 0
                        : 1);
        }
        ::close(errors[1]);
        // The parent has closed its own write end, so read returns 0 once the child is gone.
        // Reading before waitpid also keeps a child with much output from blocking on a full pipe.
        std::string told;
        char buffer[256];
        for (ssize_t n; (n = ::read(errors[0], buffer, sizeof buffer)) > 0;)
            told.append(buffer, static_cast<std::size_t>(n));
        ::close(errors[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (killed)
        {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
        }
        else
        {
            // Exit status 0 means that Save returned false and logged the expected reason; 1 means
            // that one of these did not hold, and 3 that the limit could not be set.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            EXPECT_NE(told.find("could not save the settings " + path), std::string::npos) << told;
            // Exactly one line break: the user is told once, with no further output on standard
            // error.
            EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
        }
        // Holds for both rounds: the old file is compared byte for byte, including its final line
        // break.
        EXPECT_EQ(ReadFileText(path), before);
    }
    std::remove(path.c_str());
    ::rmdir(directory.c_str());
}

TEST_F(SystemConfigTest, TheRegisteredCreatorMakesAMergedConfiguration)
{
    auto* document = new TiXmlDocument("SystemConfig.xml");
    // Create returns a raw pointer that the caller has to delete, hence the unique_ptr.
    std::unique_ptr<SystemConfig> config(SystemConfig::Create(document, defaults));
    ASSERT_NE(config, nullptr);
    // The merge works on the given document itself and not on a copy. That viewdist is 200
    // although the document was empty shows that the merge took place.
    EXPECT_EQ(config->GetDocument(), document);
    EXPECT_EQ(config->GetSelectedOptionInt("viewdist"), 200);
}

} // namespace
