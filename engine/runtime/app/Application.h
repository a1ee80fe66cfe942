#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/object/Object.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/runtime/app/OfflineStatRecord.h"
#include "engine/runtime/app/ParameterList.h"

#include <string>

class AdStatistics;
class ApplicationConfig;

namespace Fm3
{

class CommandLine;
class Event;
class FileIO;
class GuiElement;
class GuiSystemInterface;
class Launcher;
class MmxConnectionInterface;
class Mode;
class NetworkRequest;
class StatisticsSectionTimer;
class SystemConfig;
class TextTableInterface;
class TimeValidator;

// One entry of the application's entry list: an object and a number.
struct ApplicationEntry
{
    Pointer<Object> object;
    int value = 0;
};

// The program's application object. It owns the current mode, the
// application and system configurations, the start-up parameters, the
// frame's section timer and the clock check, and it runs one frame: network,
// mode, GUI, textures, sound, drawing, clock check. The system calls it at
// the fixed points of its start, run and end; the game derives from it.
class Application
{
public:
    Application();
    virtual ~Application();

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Reads the flags "developer", "tvmode", "testserver", "guiwireframe" and
    // the options "edition", "language" and "versionhash" into the
    // parameters; false without "edition" or "language". Overrides call it
    // first.
    virtual bool PreStartup(CommandLine& commandLine);
    // The game's own start, after the services exist; false ends the start.
    virtual bool Startup(CommandLine& commandLine) = 0;
    // Marks the application started and keeps the decoded "branding" option
    // as a parameter. Overrides call it first.
    virtual bool PostStartup(CommandLine& commandLine);
    virtual bool IsStarted();
    // Whether "SystemConfig.xml" could not be read and a new one was made.
    virtual bool IsNewSystemConfig();
    virtual Mode* GetMode();
    // The start-up settings window, or null.
    virtual Launcher* CreateLauncher(CommandLine& commandLine) = 0;
    virtual GuiSystemInterface* CreateGuiSystem(FileIO* fileIO) = 0;
    virtual TextTableInterface* LoadTexts(FileIO* fileIO) = 0;
    // A plain multiplexer connection (null without a network library); the
    // game makes its own kind.
    virtual MmxConnectionInterface* CreateConnection();
    virtual void OnExit();
    // One frame of frameTime seconds.
    virtual void Update(double frameTime);
    // Watches key releases for the code word, then hands the event to the
    // current mode unless it is meant for another mode.
    virtual void OnEvent(Event* event);
    // A GUI command nobody handled: passed to the system.
    virtual void OnCommand(GuiElement* command);
    // Replaces the current mode's tokens, then every "[name]" of a parameter
    // by its value.
    virtual void ReplaceTokensWide(std::u16string& text);
    virtual Pointer<Object> GetEntryObject();
    // The game's part of a server request: appends the pending play and
    // advertising statistics commands ("stats_player", "stats_ads") to the
    // request unless it holds one already, keeps copies of the play records
    // sent in uploaded, and answers the number of commands appended. The
    // base has no statistics: 0.
    virtual int AddOfflineStatistics(NetworkRequest* request, Array<OfflineStatRecord>& uploaded);
    // After a successful upload the uploaded records leave the player's
    // profile; the list is emptied (all the base does).
    virtual void ClearUploadedStatistics(Array<OfflineStatRecord>& uploaded);
    // Fills the network error box for a failed server command: names the
    // dialog to open ("networkbox") and gives it the server's message, else
    // the name of the error code; false when the code has no name. The base
    // only names the dialog and answers false.
    virtual bool ShowNetworkError(int code, String& dialogName, const std::u16string& message);
    // Null before PreStartup.
    virtual Array<ApplicationEntry>* GetEntries();

    // Deactivates the old mode, activates the new one (when not null) and
    // returns the old one, which the caller deletes.
    Mode* SetMode(Mode* mode);
    // ReplaceTokensWide on the text as ASCII; a text whose result is not
    // ASCII stays as it was, with an error line.
    void ReplaceTokens(String& text);
    // Replaces the system configuration by one over "SystemConfig.xml" of the
    // current directory (a new empty document when it cannot be read) and
    // the application configuration's defaults.
    bool LoadSystemConfig();

    ParameterList* GetParameters() { return mpParameters; }
    // Seconds since the start: the sum of all frame times.
    double GetTime() const { return time; }
    void GetMouseDelta(float& dx, float& dy) const
    {
        dx = mouseDelta[0];
        dy = mouseDelta[1];
    }
    // Created on first use; null when the game's statistics are not linked in.
    AdStatistics* GetAdStatistics();
    ApplicationConfig* GetAppConfig() const { return mpAppConfig; }
    SystemConfig* GetSystemConfig() const { return mpSystemConfig; }
    StatisticsSectionTimer* GetFrameTimer() const { return mpFrameTimer; }
    // Failed clock checks not yet taken back by passed ones.
    int GetTimeFailures() const { return timeFailures; }

    bool IsDeveloper() const { return developer; }
    bool IsTestServer() const { return testServer; }
    bool IsTvMode() const { return tvMode; }
    bool IsGuiWireframe() const { return guiWireframe; }

protected:
    bool started;
    bool newSystemConfig;
    Mode* mpMode;
    double time;
    bool minimized;
    // Set by the game; deleted here.
    ApplicationConfig* mpAppConfig;
    SystemConfig* mpSystemConfig;
    ParameterList* mpParameters;
    bool developer;
    bool testServer;
    bool tvMode;
    bool guiWireframe;
    int codeWordPosition;
    float mouseDelta[2];
    // Made by PreStartup (capacity 1, growth 1); GetEntries answers null before.
    Array<ApplicationEntry> entries;
    bool entriesCreated;
    StatisticsSectionTimer* mpFrameTimer;
    // Null when no clock check is linked in.
    TimeValidator* mpTimeValidator;
    int timeFailures;
    AdStatistics* mpAdStatistics;
};

} // namespace Fm3
