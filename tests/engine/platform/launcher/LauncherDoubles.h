/*
 * Lets the settings pages run without switching a display or starting a process. ListedDriver
 * answers mode queries from a table, FakeWatchdog notes starts and answers polls from public
 * fields a test sets, and LauncherApplication takes its option defaults from XML that DefaultsXml
 * builds. InTempDirectory must exist before "SystemConfig.xml" is read or written, because that
 * name is relative to the working directory it changes.
 */
#pragma once

// Test support for the start-up settings window: a screen with a few
// modes, a watchdog that only records, and an application whose
// configuration lives in a fresh directory.

#include "engine/platform/TempDirectory.h"
#include "engine/runtime/SystemDoubles.h"

#include "engine/platform/display/FmFullscreen.h"
#include "engine/runtime/app/ApplicationConfig.h"
#include "engine/runtime/startup/Watchdog.h"

#include <tinyxml.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace LauncherDoubles
{

// Modes as {width, height, bits, refresh}.
class ListedDriver : public Fm3::FmFullscreen::Driver
{
public:
    // Inside the initialiser the parameter hides the member of the same name, so it is the
    // argument that is moved.
    explicit ListedDriver(std::vector<std::vector<int>> list) : list(std::move(list)) {}

    bool GetMode(int index, Fm3::DisplayMode& mode) override
    {
        if (index < 0 || index >= static_cast<int>(list.size()))
            return false;
        const std::vector<int>& m = list[index];
        mode = Fm3::DisplayMode{m[0], m[1], 0, m[2], m[3]};
        return true;
    }
    // FmFullscreen takes 0 as a successful change.
    int ChangeMode(const Fm3::DisplayMode&) override { return 0; }

    std::vector<std::vector<int>> list;
};

// Records what it is asked to start and answers the state of "benchmark"
// as told.
class FakeWatchdog : public Fm3::Watchdog
{
public:
    std::vector<std::string> started;
    // What Execute returns. While false, IsProcessFinished does not know the process either.
    bool executes = true;
    // What IsProcessFinished returns for a started "benchmark"; false means its state could not be
    // told.
    bool answers = true;
    bool finished = false;
    int exitCode = 0;
    // Counts all calls of IsProcessFinished, also those that answer false.
    int polls = 0;
    int killed = 0;

    void SetTimeout(int) override {}
    void SetParameter(const Fm3::String&, const Fm3::String&) override {}
    Fm3::String GetParameter(const Fm3::String&) override { return Fm3::String(); }
    Fm3::String GetParameters() override { return Fm3::String(); }
    // The start is recorded even when it is answered with false. The four parts are joined by
    // bars, so an empty log name leaves a bar at the end.
    bool Execute(const Fm3::String& name, const Fm3::String& program, const Fm3::String& arguments,
                 const Fm3::String& log) override
    {
        started.push_back(std::string(name.GetText()) + "|" + program.GetText() + "|" + arguments.GetText() + "|" +
                          log.GetText());
        return executes;
    }
    void Schedule(const Fm3::String&, const Fm3::String&, const Fm3::String&, const Fm3::String&) override {}
    bool IsProcessFinished(const Fm3::String& name, bool& done, int& code) override
    {
        ++polls;
        // Without a successful start, or for another name, done and code stay untouched.
        if (!executes || started.empty() || std::string(name.GetText()) != "benchmark")
            return false;
        done = finished;
        code = exitCode;
        return answers;
    }
    void OpenHelpCMS() override {}
    void HandleCommand() override {}
    void LogToConsole(const std::u16string&) override {}
    int SendRequest(const Fm3::String&, const Fm3::String&, const Fm3::Array<Fm3::String>&) override { return 0; }
    bool GetResponse(int, bool&, Fm3::Array<Fm3::String>&) override { return false; }
    bool IsServer() const override { return false; }
};

// The options of the edition: each id with its values, the first value the
// default.
struct OptionDefault
{
    std::string id;
    std::vector<std::string> values;
};

// The option "sound" with values 0 and 1 becomes an attribute element with 0 selected and two
// option children. An option without values selects an empty string and has no children. Texts go
// in unescaped, so ids and values must be free of quotes and other XML signs.
inline std::string DefaultsXml(const std::vector<OptionDefault>& options)
{
    std::string xml = "<appconfig><systemconfig>";
    for (const OptionDefault& option : options)
    {
        xml += "<attribute id=\"" + option.id + "\" selected=\"" + (option.values.empty() ? "" : option.values[0]) +
               "\">";
        for (const std::string& value : option.values)
            xml += "<option id=\"" + value + "\"/>";
        xml += "</attribute>";
    }
    return xml + "</systemconfig></appconfig>";
}

// Ten options, "resolution" the second one as the game lists them.
inline std::vector<OptionDefault> TenOptions()
{
    // The order counts: tests reach "resolution" as index 1 and "viewdist" as index 5. Ten is also
    // the number at which the options page changes to two columns.
    return {
        {"renderer", {"0", "1"}},
        {"resolution", {"800 x 600", "1024 x 768"}},
        {"colordepth", {"32", "16"}},
        {"refresh", {"60", "75", "85"}},
        {"texturequality", {"0", "1", "2"}},
        {"viewdist", {"1", "2", "3"}},
        {"shadows", {"0", "1"}},
        {"sound", {"0", "1"}},
        {"antialias", {"0", "2", "4"}},
        {"effects", {"0", "1"}},
    };
}

class LauncherApplication : public SystemDoubles::TestApplication
{
public:
    LauncherApplication(SystemDoubles::Journal* journal, const std::vector<OptionDefault>& options)
        : TestApplication(journal)
    {
        // Made on the heap since the configuration gets the bare pointer and the document has to
        // outlive this constructor.
        TiXmlDocument* document = new TiXmlDocument();
        document->Parse(DefaultsXml(options).c_str());
        mpAppConfig = new ::ApplicationConfig(document);
    }
};

// Runs the test in a fresh directory, where "SystemConfig.xml" lies.
class InTempDirectory
{
public:
    // The working directory is noted before it is changed. If the new directory cannot be made or
    // entered, entered stays false, and a test should check that before writing files.
    InTempDirectory()
    {
        char here[4096];
        previous = getcwd(here, sizeof here) ? here : "/";
        directory = MakeTempDirectory("launcher");
        entered = !directory.empty() && chdir(directory.c_str()) == 0;
    }
    // The working directory belongs to the whole process, so it is set back for the tests that
    // follow, but only if it was changed.
    ~InTempDirectory()
    {
        if (entered && chdir(previous.c_str()) != 0)
            previous.clear();
    }

    bool entered = false;
    std::string directory;

private:
    std::string previous;
};

} // namespace LauncherDoubles
