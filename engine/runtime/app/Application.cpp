/*
 * Carries the program through its start, its frames and its events. PreStartup and PostStartup
 * turn command-line options into flags and parameters, and ReplaceTokensWide puts the parameters
 * into texts. Update passes the frame time to the current mode and the GUI and the summed time to
 * the connection and the sound, then draws; SetMode decides which mode that is, and OnEvent feeds
 * the same one. The system configuration takes its defaults from the application configuration, so
 * LoadSystemConfig has to come after the game has set mpAppConfig for those to count.
 */
#include "engine/runtime/app/Application.h"

#include "engine/foundation/core/BuildConfig.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/StartupReport.h"
#include "engine/foundation/log/StatisticsSectionTimer.h"
#include "engine/foundation/log/StatisticsValue.h"
#include "engine/services/config/SystemConfig.h"
#include "engine/services/sound/SoundRenderer.h"
#include "engine/services/time/TimeValidator.h"
#include "engine/runtime/app/AdStatistics.h"
#include "engine/runtime/app/ApplicationConfig.h"
#include "engine/runtime/event/Event.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/mode/Mode.h"
#include "engine/runtime/services/GuiSystemInterface.h"
#include "engine/runtime/services/MmxConnectionInterface.h"
#include "engine/runtime/services/NetworkClientInterface.h"
#include "engine/runtime/startup/CommandLine.h"
#include "engine/runtime/system/System.h"
#include "engine/runtime/system/XmlLoading.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/texture/TextureManager.h"

#include <tinyxml.h>

namespace Fm3
{

namespace
{

constexpr int TimeCheckInterval = 10000;
constexpr float TimeCheckTolerance = 0.05f;
constexpr int MinimizedSleep = 10;
constexpr int RightShiftKeyId = 32;

void Delete(AdStatistics* statistics)
{
    delete statistics;
}

void Delete(ApplicationConfig* config)
{
    delete config;
}

void Delete(SystemConfig* config)
{
    delete config;
}

void Delete(TimeValidator* validator)
{
    delete validator;
}

TiXmlElement* SystemConfigDefaultsOf(ApplicationConfig* config)
{
    return config ? config->GetSystemConfigDefaults() : nullptr;
}

void PrepareTextures(Renderer* renderer)
{
    TextureManager* textures = renderer->GetTextureManager();
    if (textures)
        textures->LoadTexture();
}

void ClearBuffers(Renderer* renderer)
{
    renderer->ClearBuffers();
}

void DisplayBackBuffer(Renderer* renderer)
{
    renderer->DisplayBackBuffer();
}

// 1 passed, 0 failed, -1 when the clocks were not compared.
int CheckClock(TimeValidator* validator, float tolerance)
{
    const bool passed = validator->Check(tolerance, nullptr);
    if (!validator->HasCompared())
        return -1;
    return passed ? 1 : 0;
}

} // namespace

Application::Application()
    : started(false), newSystemConfig(false), mpMode(nullptr), time(0.0), minimized(false),
      mpAppConfig(nullptr), mpSystemConfig(nullptr), mpParameters(new ParameterList()), developer(false),
      testServer(false), tvMode(false), guiWireframe(false), codeWordPosition(0), mouseDelta{0.0f, 0.0f},
      entries(1, 1), entriesCreated(false), mpFrameTimer(new StatisticsSectionTimer("Application")),
      mpTimeValidator(TimeValidator::Create(TimeCheckInterval)), timeFailures(0), mpAdStatistics(nullptr)
{
    mpFrameTimer->AttachToRoot();
}

// A mode still set is not deleted here: SetMode(nullptr) deactivates it and hands it back to be
// deleted.
Application::~Application()
{
    Delete(mpAdStatistics);
    delete mpFrameTimer;
    Delete(mpAppConfig);
    Delete(mpSystemConfig);
    delete mpParameters;
    Delete(mpTimeValidator);
}

bool Application::PreStartup(CommandLine& commandLine)
{
    commandLine.GetFlag("developer", developer);
    if (developer)
        Log::Info("!!!DEVELOPER MODE!!!");

    // Both options are required; a missing one ends the call before any parameter is set and
    // before GetEntries has a list to give.
    String edition;
    if (!commandLine.GetString("edition", edition))
    {
        Log::Error("missing -edition");
        ReportMissingOption("missing option -edition");
        return false;
    }
    Log::Info("Edition=%s", edition.GetText());

    String language;
    if (!commandLine.GetString("language", language))
    {
        Log::Error("missing -language");
        ReportMissingOption("missing option -language");
        return false;
    }

    commandLine.GetFlag("tvmode", tvMode);
    if (tvMode)
        Log::Info("!!!TV MODE!!!");
    commandLine.GetFlag("testserver", testServer);
    commandLine.GetFlag("guiwireframe", guiWireframe);

    mpParameters->Set("edition", edition);
    mpParameters->Set("language", language);
    if (developer)
    {
        mpParameters->Set("versionhash", String(DeveloperVersionHash));
    }
    else
    {
        // Without the option, or with an empty one, the parameter is not set here, so it gives
        // ReplaceTokensWide no pair for [versionhash].
        String versionHash;
        if (commandLine.GetString("versionhash", versionHash) && versionHash.GetLength() > 0)
            mpParameters->Set("versionhash", versionHash);
    }

    entries.SetCapacity(1, false);
    entriesCreated = true;
    return true;
}

bool Application::PostStartup(CommandLine& commandLine)
{
    started = true;
    String branding;
    commandLine.GetDecodedString("branding", branding);
    mpParameters->Set("branding", branding);
    return true;
}

bool Application::IsStarted()
{
    return started;
}

bool Application::IsNewSystemConfig()
{
    return newSystemConfig;
}

Mode* Application::GetMode()
{
    return mpMode;
}

MmxConnectionInterface* Application::CreateConnection()
{
    return MmxConnectionInterface::Create();
}

void Application::OnExit()
{
}

void Application::Update(double frameTime)
{
    // Added up before anything else runs, so the connection and the sound renderer see the time
    // with this frame included: after frames of 0.02 and 0.03 seconds they get 0.05.
    time += frameTime;
    mpFrameTimer->GetTotalElapsed()->AddSample(frameTime);

    System* system = System::Current();
    if (system)
    {
        system->GetMouseDelta(mouseDelta[0], mouseDelta[1]);
        minimized = system->IsMinimized();
    }
    Renderer* renderer = system ? system->GetRenderer() : nullptr;

    mpFrameTimer->BeginSection("network");
    // Network and sound lie outside the test for a minimized window, so both go on being served
    // while mode, GUI and drawing rest.
    if (system && system->GetRequestChannel())
        system->GetRequestChannel()->Update();
    if (system && system->GetConnection())
        system->GetConnection()->Update(time);

    if (!minimized)
    {
        mpFrameTimer->BeginSection("modeupdate");
        if (mpMode)
            mpMode->Update(frameTime);
        mpFrameTimer->BeginSection("guiupdate");
        if (system && system->GetGuiSystem())
            system->GetGuiSystem()->Update(frameTime);
        mpFrameTimer->BeginSection("textureprepare");
        if (renderer)
            PrepareTextures(renderer);
    }

    mpFrameTimer->BeginSection("soundupdate");
    if (system && system->GetSoundRenderer())
        system->GetSoundRenderer()->Update(time);

    // Sleeping keeps the loop from spinning while nothing is drawn. The return also skips the
    // clock check, so timeFailures does not change in a minimized frame, and the section begun
    // above must be ended here.
    if (minimized)
    {
        system->Sleep(MinimizedSleep);
        mpFrameTimer->EndSection();
        return;
    }

    mpFrameTimer->BeginSection("clearbuffers");
    if (renderer)
        ClearBuffers(renderer);
    mpFrameTimer->BeginSection("modedraw");
    // mpMode is read again here: a mode that was set during the updates is the one drawn in this
    // frame.
    if (mpMode)
        mpMode->Draw();
    mpFrameTimer->BeginSection("displaybackbuffer");
    if (renderer)
        DisplayBackBuffer(renderer);
    mpFrameTimer->EndSection();

    mpFrameTimer->BeginSection("timevalidation");
    if (mpTimeValidator)
    {
        // Only a check that compared the clocks counts: the frames between
        // two checks would otherwise take every failure back at once.
        // The validator keeps the text: a frame makes no string of it.
        const int result = CheckClock(mpTimeValidator, TimeCheckTolerance);
        // A passed check takes back one failure, and a second failure not taken back shuts the
        // program down. Fail, pass, fail counts 1, 0, 1 and goes on; fail, fail counts 1, 2 and
        // ends it. A result of -1 leaves the count alone, so frames without a comparison between
        // two failures make no difference.
        if (result == 1)
        {
            if (timeFailures > 0)
                --timeFailures;
        }
        else if (result == 0 && ++timeFailures > 1)
        {
            Log::Error("%s", mpTimeValidator->GetMessage());
            System::Shutdown(1, "%s", mpTimeValidator->GetMessage());
        }
    }
    mpFrameTimer->EndSection();
}

void Application::OnEvent(Event* event)
{
    if (!event)
        return;

    if (event->IsKindOf(KeyEvent::ClassType()) && !tvMode)
    {
        const KeyEvent* key = static_cast<const KeyEvent*>(event);
        System* system = System::Current();
        const bool rightShiftHeld =
            system && system->IsDeviceKeyDown(0, system->GetScanCode(0, RightShiftKeyId));
        // A release while the right shift key is held is passed over without losing the progress
        // in the code word; without a system the key counts as not held.
        if (key->state == 0 && !rightShiftHeld)
        {
            if (key->character == static_cast<unsigned char>(TvModeCodeWord[codeWordPosition]))
            {
                // The index moves on before the test, so reaching the terminator means that the
                // last character has just matched.
                if (TvModeCodeWord[++codeWordPosition] == '\0')
                {
                    tvMode = true;
                    codeWordPosition = 0;
                }
            }
            else
            {
                codeWordPosition = 0;
            }
        }
    }

    // The code word is handled above this test so that it also works while no mode is set.
    if (!mpMode)
        return;
    // An event without a target goes to whichever mode is current. One whose target has been
    // replaced in the meantime is dropped, so the new mode does not get an event addressed to the
    // old one.
    if (event->mpTargetMode && event->mpTargetMode != mpMode)
    {
        Log::Warning("received networkevent for inactive mode");
        return;
    }
    mpMode->OnEvent(event);
}

void Application::OnCommand(GuiElement* command)
{
    System* system = System::Current();
    if (system)
        system->OnCommand(command);
}

void Application::ReplaceTokensWide(std::u16string& text)
{
    // The mode goes first, so a parameter token that its replacement brings into the text is still
    // resolved by the loop below. In the same way a parameter's value may hold the token of a
    // parameter that comes later in the list; the token of an earlier one stays as text.
    if (mpMode)
        mpMode->ReplaceTokens(text);
    String name;
    String value;
    for (bool more = mpParameters->FirstPair(name, value); more; more = mpParameters->NextPair(name, value))
    {
        const String token = String("[") + name + String("]");
        ReplaceAllNarrow(text, token.GetText(), value.GetText());
    }
}

Pointer<Object> Application::GetEntryObject()
{
    return Pointer<Object>();
}

Array<ApplicationEntry>* Application::GetEntries()
{
    return entriesCreated ? &entries : nullptr;
}

Mode* Application::SetMode(Mode* mode)
{
    Mode* old = mpMode;
    // The old mode is still the current one while it deactivates, and the new one already is while
    // it activates, so code they call sees them through GetMode. Passing the current mode again
    // deactivates and reactivates it, and the caller must then not delete the returned pointer.
    if (old)
        old->Deactivate();
    mpMode = mode;
    if (mpMode)
        mpMode->Activate();
    return old;
}

void Application::ReplaceTokens(String& text)
{
    std::u16string wide;
    NarrowToWide(wide, text.GetText());
    ReplaceTokensWide(wide);
    if (!WideToAsciiString(text, wide))
        Log::ErrorW(u"ReplaceTokens: Could not convert to ASCII, %s", wide.c_str());
}

bool Application::LoadSystemConfig()
{
    // The member is cleared at once because the failure returns below leave it as it is; a
    // dangling pointer would be deleted again by the next load or the destructor.
    Delete(mpSystemConfig);
    mpSystemConfig = nullptr;

    const String fileName("SystemConfig.xml");
    // A damaged file counts as none: what stands whole of it is kept, and
    // the start goes on as the first one on the machine.
    bool damaged = false;
    TiXmlDocument* document = LoadPlainXmlDocument(fileName, &damaged);
    if (damaged)
        newSystemConfig = true;
    if (!document)
    {
        document = CreateXmlDocument(fileName);
        if (!document)
        {
            Log::Error("could not create system configuration");
            return false;
        }
        newSystemConfig = true;
    }
    TiXmlElement* defaults = SystemConfigDefaultsOf(mpAppConfig);
    mpSystemConfig = SystemConfig::Create(document, defaults);
    if (!mpSystemConfig)
    {
        delete document;
        Log::Error("could not create system configuration");
        return false;
    }
    return true;
}

int Application::AddOfflineStatistics(NetworkRequest*, Array<OfflineStatRecord>&)
{
    return 0;
}

void Application::ClearUploadedStatistics(Array<OfflineStatRecord>& uploaded)
{
    uploaded.RemoveAll();
}

bool Application::ShowNetworkError(int, String& dialogName, const std::u16string&)
{
    dialogName = String("networkbox");
    return false;
}

AdStatistics* Application::GetAdStatistics()
{
    // When Create finds no creator the member stays null and the next call tries again, so a
    // creator registered later still takes effect.
    if (!mpAdStatistics)
        mpAdStatistics = AdStatistics::Create();
    return mpAdStatistics;
}

} // namespace Fm3
