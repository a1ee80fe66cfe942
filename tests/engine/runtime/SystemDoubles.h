/*
 * Lets a test run the engine's system with no window, sound, network or disk behind it. The test
 * owns one journal and passes its address to TestSystem and TestApplication; the application hands
 * the same pointer on to the GUI system and the connection it creates. The sound renderer and the
 * network client are made by static functions that receive no journal, so they take it from their
 * static target, which has to be set first. Destructors write to the journal too, so it must
 * outlive every double that holds it.
 */
#pragma once

// Test doubles of the system and of the services it owns. Every double that
// the system deletes or calls writes what happened into one shared journal,
// so that tests can check the order of creation, calls and deletion.

#include "engine/services/files/FileIO.h"
#include "engine/services/sound/SoundRenderer.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/app/ParameterList.h"
#include "engine/runtime/services/GuiSystemInterface.h"
#include "engine/runtime/services/MmxConnectionInterface.h"
#include "engine/runtime/services/NetworkClientInterface.h"
#include "engine/runtime/services/TextTableInterface.h"
#include "engine/runtime/startup/CommandLine.h"
#include "engine/runtime/system/System.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace SystemDoubles
{

using Journal = std::vector<std::string>;

inline std::string Narrow(const std::u16string& text)
{
    std::string narrow;
    for (char16_t c : text)
        narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return narrow;
}

// Files by name; a name that is not there cannot be loaded.
class MemoryFileIO : public Fm3::FileIO
{
public:
    std::map<std::string, std::string> files;
    // Names in the order they were asked for, found or not.
    std::vector<std::string> loads;

    bool Load(const Fm3::String& name, char*& data, int& length) override
    {
        // Recorded before the look-up, so that a failed load shows up as well.
        loads.push_back(name.GetText());
        auto it = files.find(name.GetText());
        // On a miss, data and length keep what the caller had in them; only the result tells.
        if (it == files.end())
            return false;
        length = static_cast<int>(it->second.size());
        // The double keeps no pointer to this buffer, so releasing it is up to the caller. It is
        // one byte longer than the content: for "abc" four bytes are allocated while length says
        // 3.
        data = static_cast<char*>(Fm3::System::Allocate(it->second.size() + 1));
        std::memcpy(data, it->second.data(), it->second.size());
        // Lets the content be read as a C string. An empty file still gives a valid buffer, one
        // byte long with length 0.
        data[length] = '\0';
        return true;
    }
};

class JournalTextTable : public Fm3::TextTableInterface
{
public:
    explicit JournalTextTable(Journal* journal) : journal(journal) {}
    ~JournalTextTable() override { journal->push_back("delete TextTableInterface"); }

    std::map<std::string, std::u16string> texts;

    // An unknown id leaves text as it was, so callers have to look at the result and not at the
    // text.
    bool GetText(std::u16string& text, const Fm3::String& id) override
    {
        auto it = texts.find(id.GetText());
        if (it == texts.end())
            return false;
        text = it->second;
        return true;
    }

private:
    Journal* journal;
};

class JournalGuiSystem : public Fm3::GuiSystemInterface
{
public:
    explicit JournalGuiSystem(Journal* journal) : journal(journal) {}
    ~JournalGuiSystem() override { journal->push_back("delete GuiSystemInterface"); }

    bool HandleEvent(Fm3::Event*) override { return false; }
    void Update(double) override {}
    bool CloseDialog(Fm3::GuiElement*, int) override { return true; }
    void CloseAllDialogs() override {}
    Fm3::GuiElement* GetDialog(int) override { return nullptr; }
    // An assignment, not a comparison: it flips the state and answers the new one, so the first
    // call gives true and the second false.
    bool ToggleHidden() override { return hidden = !hidden; }

    // The table's texts; overrides come first.
    std::map<std::string, std::u16string> texts;
    std::map<std::string, std::u16string> overrides;
    // What CreateHud answers.
    Fm3::GuiElement* hud = nullptr;

    // The order in the braces is the order of precedence, and the first hit ends the search. With
    // "a" as "x" in texts and as "y" in overrides the answer is "y"; if both miss, text stays
    // unchanged.
    bool GetText(std::u16string& text, const Fm3::String& id) override
    {
        for (const auto* table : {&overrides, &texts})
        {
            auto it = table->find(id.GetText());
            if (it != table->end())
            {
                text = it->second;
                return true;
            }
        }
        return false;
    }
    bool SetTextOverride(const Fm3::String& id, const std::u16string& text) override
    {
        // Only the journal line is narrowed. The map below keeps the full wide text, and a second
        // override for the same id replaces the first.
        journal->push_back(std::string("SetTextOverride ") + id.GetText() + " " + Narrow(text));
        overrides[id.GetText()] = text;
        return true;
    }
    Fm3::GuiElement* CreateHud(const Fm3::String& name, int linkAnimation, int horizontal, int vertical,
                               float margin) override
    {
        // snprintf cuts a longer line at 159 characters and still terminates it. The margin is
        // printed with %g, so 2.0 appears as "2" and 0.5 as "0.5" in the lines a test expects.
        char line[160];
        std::snprintf(line, sizeof line, "CreateHud %s %d %d %d %g", name.GetText(), linkAnimation, horizontal,
                      vertical, static_cast<double>(margin));
        journal->push_back(line);
        return hud;
    }
    bool Initialize(TiXmlElement*, ApplicationConfig*) override { return true; }
    bool SetXmlRoot(TiXmlElement*) override { return true; }
    void GetElementText(std::u16string& text, const Fm3::String&, const Fm3::String&) override { text.clear(); }
    void SetWireframesVisible(bool) override {}

private:
    Journal* journal;
    bool hidden = false;
};

class JournalNetworkClient : public Fm3::NetworkClientInterface
{
public:
    explicit JournalNetworkClient(Journal* journal) : journal(journal) {}
    ~JournalNetworkClient() override { journal->push_back("delete NetworkClientInterface"); }

    void DetectProxy() override { journal->push_back("DetectProxy"); }
    void Update() override {}

    // The journal the registered creators write to (null: none registered).
    static inline Journal* target = nullptr;
    // The client copies the pointer, so changing target later does not redirect clients that
    // already exist. Here and in StartLibrary target must not be null.
    static Fm3::NetworkClientInterface* Create() { return new JournalNetworkClient(target); }
    static void StartLibrary(int version) { target->push_back("StartLibrary " + std::to_string(version)); }

private:
    Journal* journal;
};

class JournalConnection : public Fm3::MmxConnectionInterface
{
public:
    explicit JournalConnection(Journal* journal) : journal(journal) {}
    ~JournalConnection() override { journal->push_back("delete MmxConnectionInterface"); }
    void Update(double) override {}

private:
    Journal* journal;
};

class JournalSoundRenderer : public Fm3::SoundRenderer
{
public:
    explicit JournalSoundRenderer(Journal* journal) : journal(journal) {}
    ~JournalSoundRenderer() override { journal->push_back("delete SoundRenderer"); }
    void Update(double) override {}

    // The creator's signature has room for the configuration only, so the journal comes from here.
    // Being static, it keeps its value from one test to the next; each test that uses Create has
    // to point it at its own living journal.
    static inline Journal* target = nullptr;
    static Fm3::SoundRenderer* Create(Fm3::SystemConfig*)
    {
        target->push_back("create SoundRenderer");
        return new JournalSoundRenderer(target);
    }

private:
    Journal* journal;
};

// An application whose parameters and answers the test sets.
class TestApplication : public Fm3::Application
{
public:
    // Binds to the list that GetParameters returns, so a value the test sets through the member is
    // the one the application reads. The base is complete by then, which makes the call valid
    // here.
    explicit TestApplication(Journal* journal) : parameters(*GetParameters()), journal(journal) {}

    Fm3::ParameterList& parameters;
    using Fm3::Application::developer;
    // What Startup answers; false lets a test follow the system's path for a failed start. The
    // journal line is written either way.
    bool startupResult = true;
    std::vector<Fm3::Event*> events;

    bool Startup(Fm3::CommandLine&) override
    {
        journal->push_back("Application::Startup");
        return startupResult;
    }
    Fm3::Launcher* CreateLauncher(Fm3::CommandLine&) override { return nullptr; }
    Fm3::GuiSystemInterface* CreateGuiSystem(Fm3::FileIO*) override
    {
        journal->push_back("CreateGuiSystem");
        return new JournalGuiSystem(journal);
    }
    Fm3::TextTableInterface* LoadTexts(Fm3::FileIO*) override { return nullptr; }
    Fm3::MmxConnectionInterface* CreateConnection() override
    {
        journal->push_back("CreateConnection");
        return new JournalConnection(journal);
    }
    void OnExit() override { journal->push_back("OnExit"); }
    // Replaces the base's handling: the event is recorded and goes no further. A test of the real
    // handling calls Application::OnEvent by its qualified name. The stored pointers are good only
    // while the sender keeps its events.
    void OnEvent(Fm3::Event* event) override { events.push_back(event); }

    // The game's statistics as a server request takes them: the records
    // that AddOfflineStatistics hands over, and the number of commands it
    // answers.
    std::vector<Fm3::OfflineStatRecord> pendingStatistics;
    int statisticsCommands = 0;
    bool networkErrorShown = true;

    // The journal gets the number of records, the caller gets statisticsCommands, and the two are
    // independent: two records with statisticsCommands 3 write "AddOfflineStatistics 2" and answer
    // 3. Records are appended after what uploaded already holds, and stay pending until
    // ClearUploadedStatistics.
    int AddOfflineStatistics(Fm3::NetworkRequest*, Fm3::Array<Fm3::OfflineStatRecord>& uploaded) override
    {
        journal->push_back("AddOfflineStatistics " + std::to_string(pendingStatistics.size()));
        for (const Fm3::OfflineStatRecord& record : pendingStatistics)
            uploaded.Append(record);
        return statisticsCommands;
    }
    void ClearUploadedStatistics(Fm3::Array<Fm3::OfflineStatRecord>& uploaded) override
    {
        // The count is written before the array is emptied; afterwards it would be 0 each time.
        // All pending records go, including those added since the upload.
        journal->push_back("ClearUploadedStatistics " + std::to_string(uploaded.GetQuantity()));
        pendingStatistics.clear();
        uploaded.RemoveAll();
    }
    bool ShowNetworkError(int code, Fm3::String& dialogName, const std::u16string& message) override
    {
        journal->push_back("ShowNetworkError " + std::to_string(code) + " " + Narrow(message));
        dialogName = Fm3::String("networkbox");
        return networkErrorShown;
    }

private:
    Journal* journal;
};

// The platform layer's part: records the calls the base makes; the frame
// loop runs the test's body once and answers its code.
class TestSystem : public Fm3::System
{
public:
    explicit TestSystem(Journal* journal) : journal(journal) {}

    // Called once by RunLoop after its journal line, so whatever the body writes comes after
    // "RunLoop".
    std::function<int()> loop = [] { return 0; };
    int quits = 0;
    std::map<int, int> keyIds;
    std::map<int, char16_t> keyChars;
    int width = 800;
    int height = 600;

    int RunLoop(Fm3::CommandLine&) override
    {
        journal->push_back("RunLoop");
        return loop();
    }
    Fm3::Renderer* GetRenderer() override { return renderer; }
    Fm3::CommandLine* GetCommandLine() override { return nullptr; }
    bool GetRandomBytes(void*, int) override { return false; }
    bool StartThread(ThreadEntry, void*) override { return false; }
    // StartThread refuses, so the system gets no second thread from this double, and a null handle
    // with empty enter and leave calls is enough.
    LockHandle CreateLock() override { return nullptr; }
    void EnterLock(LockHandle) override {}
    void LeaveLock(LockHandle) override {}
    void DestroyLock(LockHandle) override {}
    void Sleep(int) override {}
    void WaitForThreads() override { journal->push_back("WaitForThreads"); }
    void Quit() override { ++quits; }
    // Reports success without starting anything. The process id is optional: callers that do not
    // want it pass null.
    bool Execute(const char* commandLine, int* processId) override
    {
        journal->push_back(std::string("Execute ") + commandLine);
        if (processId)
            *processId = 1;
        return true;
    }
    bool Kill(int&) override { return false; }
    bool WaitForProcess(int&, int, int*) override { return false; }
    void ShowMessage(const char* title, const char* text) override
    {
        journal->push_back(std::string("ShowMessage ") + title + ": " + text);
    }
    void OpenUrl(const char16_t* url) override { journal->push_back("OpenUrl " + Narrow(url)); }
    bool IsKeyDown(int) override { return false; }
    bool IsDeviceKeyDown(int, int) override { return false; }
    int GetInputDeviceCount() override { return 1; }
    // Key codes the test has not entered in keyIds answer 99, and GetKeyChar answers the null
    // character for codes not in keyChars.
    int GetKeyId(int keyCode) override
    {
        auto it = keyIds.find(keyCode);
        return it == keyIds.end() ? 99 : it->second;
    }
    char16_t GetKeyChar(int keyCode) override
    {
        auto it = keyChars.find(keyCode);
        return it == keyChars.end() ? u'\0' : it->second;
    }
    int KeyIdFromChar(char16_t) override { return 56; }
    int GetScanCode(int, int) override { return 0; }
    int ScanCodeFromChar(char16_t) override { return 0; }
    void GetMousePosition(float& x, float& y) override { x = y = 0.0f; }
    void GetMouseDelta(float& dx, float& dy) override { dx = dy = 0.0f; }
    void CenterCursor() override {}
    Fm3::String GetDesktopFolder() override { return Fm3::String(); }
    Fm3::String GetDateTimeText() override { return Fm3::String(); }
    int GetWidth() override { return width; }
    int GetHeight() override { return height; }
    void SetMinimized(bool) override {}
    bool IsMinimized() override { return false; }
    void SetMinimizedPicture(const Fm3::String&) override {}

    Fm3::Renderer* renderer = nullptr;

    // Test access to what only the run sets.
    void AdoptTaskManager(Fm3::TaskManager* manager) { mpTaskManager = manager; }
    const Fm3::RendererSettings& Settings() const { return rendererSettings; }

private:
    Journal* journal;
};

} // namespace SystemDoubles
