#pragma once

// Test support of the game program itself: the game started on the demo
// data set in the window of the OpenGL system kind on the test's X server,
// driven through XTest as a player would, its log read as it grows, and the
// places of the buttons of its screens as the game lays them out.

#include "RenderHarness.h"
#include "compat/os/ChildProcess.h"
#include "tools/demodata/EditionTestSupport.h"
#include "engine/foundation/LogCapture.h"
#include "engine/platform/XwdDump.h"
#include "engine/runtime/startup/ProgramStart.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/record/RaceDataText.h"
#include "tools/demodata/gui/ScreenTestSupport.h"
#include "tools/demodata/set/DemoDataSet.h"

#include "engine/foundation/input/KeyEventStream.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace GameWindowTesting
{

constexpr const char* Options = "-edition demo -language en -installation 00112233445566778899aabbccddeeff "
                                "-res data/ -skiplauncher 1 -loglevel 3";
// The training race on the demo's "valley" track at once.
constexpr const char* RaceAtOnce = "-initialmode racemode";
constexpr int WindowWidth = 640;
constexpr int WindowHeight = 480;
// The race on the demo's "valley" track takes about a minute of race time;
// on a loaded machine the frames come slowly.
constexpr int RaceSeconds = 600;
// From the end of the loading to the start menu on screen.
constexpr int MenuSeconds = 240;

inline bool Shell(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

// The game's log as ASCII text, read on from where the last reading ended
// (the log of a race grows by megabytes).
class GameLog
{
public:
    const std::string& Read()
    {
        std::ifstream in(path, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset));
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        bytes.resize(bytes.size() & ~std::size_t{1});
        offset += bytes.size();
        text += LogTesting::AsciiOfUtf16(bytes);
        return text;
    }

    std::string path;

private:
    std::size_t offset = 0;
    std::string text;
};

// The number that follows the first occurrence of the text before it on
// the same log line, -1 when there is none.
inline int LoggedNumber(const std::string& log, const std::string& lineStart, const std::string& before)
{
    const std::size_t line = log.find(lineStart);
    const std::size_t at = line == std::string::npos ? line : log.find(before, line);
    if (at == std::string::npos || log.find('\n', line) < at)
        return -1;
    const std::size_t digits = at + before.size();
    if (digits >= log.size() || !std::isdigit(static_cast<unsigned char>(log[digits])))
        return -1;
    return std::atoi(log.c_str() + digits);
}

inline int Count(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The game's screens as the game lays them out, for the places of their
// buttons in the window; the game in a folder of its own with the demo
// data set.
class GameWindowTest : public ScreenTesting::ScreenFixture
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(FmTest::EnsureXServer(error)) << error;
        Start();
        if (HasFatalFailure())
            return;
        folder = MakeTempDirectory("trainingrace");
        ASSERT_TRUE(EditionTesting::WriteDemoDataSet(folder + "/data", error)) << error;
        std::FILE* config = std::fopen((folder + "/SystemConfig.xml").c_str(), "w");
        ASSERT_NE(config, nullptr);
        std::fprintf(config, "<systemconfig><attribute id=\"renderer\" selected=\"0\"/>"
                             "<attribute id=\"resolution\" selected=\"640 x 480\"/>"
                             "<attribute id=\"colordepth\" selected=\"32\"/></systemconfig>\n");
        std::fclose(config);
        log.path = folder + "/game.log";
        lock = MakeTempDirectory("trainingracelock");
        chmod(lock.c_str(), 0700);
        suppressions = MakeTempDirectory("lsan") + "/suppressions";
        std::FILE* file = std::fopen(suppressions.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libX11.so\n", file);
        std::fclose(file);
    }

    void TearDown() override
    {
        Shell("xdotool keyup Up keyup Left keyup Right >/dev/null 2>&1");
        if (process)
            process->Kill();
        ScreenFixture::TearDown();
    }

    // The game with the options after the common ones.
    void StartGame(const std::string& options = RaceAtOnce, const char* common = Options)
    {
        const std::string command = "cd '" + folder + "' && XDG_RUNTIME_DIR='" + lock +
                                    "' LSAN_OPTIONS=suppressions='" + suppressions +
                                    "':print_suppressions=0 exec '" + GAME_PROGRAM + "' -magic " +
                                    Fm3::GetLaunchAccessCode().GetText() + " -multistart 1 " + common + " " +
                                    options + " 2>'" + folder + "/stderr'";
        const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int output = open("/dev/null", O_WRONLY | O_CLOEXEC);
        int error = 0;
        process.reset(Fm3::ChildProcess::Spawn(FmTest::EndingWithTest({"sh", "-c", command}), input, output, error));
        close(input);
        close(output);
    }

    // The centre of the button in the dialog as the game opens it, in the
    // window's pixels; false when the dialog or the button is missing.
    bool Place(const char* dialogName, const char* button, int& x, int& y)
    {
        Fm3::GuiDialog* dialog = gui->CreateDialog(Fm3::String(dialogName), false, Fm3::String(), 0);
        gui->Update(0.0);
        Fm3::GuiElement* element = dialog ? dialog->FindElementByName(Fm3::String(button)) : nullptr;
        if (!element)
            return false;
        float left = 0.0f;
        float top = 0.0f;
        element->GetAbsolutePosition(left, top);
        x = static_cast<int>((left + element->GetWidth() / 2) * WindowWidth);
        y = static_cast<int>((top + element->GetHeight() / 2) * WindowHeight);
        gui->CloseDialog(dialog, -1);
        gui->Update(0.0);
        return true;
    }

    // Polls the log ten times a second until done holds for it, up to the
    // limit; when asked, clicks at the place in the game's window (which
    // does nothing until the button is there) at the first look and twice a
    // second after it.
    bool WaitForLog(const std::function<bool(const std::string&)>& done, int x = -1, int y = -1)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(RaceSeconds);
        for (int look = 0; std::chrono::steady_clock::now() < end; ++look)
        {
            if (done(log.Read()))
                return true;
            if (x >= 0 && look % 5 == 0)
                Shell("xdotool search --sync --name '^Ski Demo$' mousemove --window %1 " + std::to_string(x) +
                      " " + std::to_string(y) + " click 1 >/dev/null 2>&1");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return done(log.Read());
    }

    // The button's rectangle in the dialog as the game opens it, in the
    // window's pixels; false when the dialog or the button is missing.
    bool Bounds(const char* dialogName, const char* button, int& left, int& top, int& right, int& bottom)
    {
        Fm3::GuiDialog* dialog = gui->CreateDialog(Fm3::String(dialogName), false, Fm3::String(), 0);
        gui->Update(0.0);
        Fm3::GuiElement* element = dialog ? dialog->FindElementByName(Fm3::String(button)) : nullptr;
        if (element)
        {
            float x = 0.0f;
            float y = 0.0f;
            element->GetAbsolutePosition(x, y);
            left = static_cast<int>(x * WindowWidth);
            top = static_cast<int>(y * WindowHeight);
            right = static_cast<int>((x + element->GetWidth()) * WindowWidth);
            bottom = static_cast<int>((y + element->GetHeight()) * WindowHeight);
        }
        gui->CloseDialog(dialog, -1);
        gui->Update(0.0);
        return element != nullptr;
    }

    // The game's window as xwd dumps it, RGB rows from the top; empty when
    // there is none.
    std::vector<unsigned char> Capture(int& width, int& height)
    {
        const std::string dump = folder + "/window.xwd";
        if (!Shell("xwd -silent -id \"$(xdotool search --name '^Ski Demo$' | head -n 1)\" >'" + dump +
                   "' 2>/dev/null"))
            return {};
        return ReadXwd(dump, width, height);
    }

    // Ends the game as closing its window does (SIGTERM): it exits with 0
    // on the OpenGL system kind and leaves its profiles, read into the
    // document.
    void EndAsByClosingTheWindow(TiXmlDocument& profiles)
    {
        ASSERT_EQ(kill(process->GetId(), SIGTERM), 0);
        int exitCode = -1;
        ASSERT_TRUE(process->Wait(FmTest::StateWaitSeconds * 1000, exitCode));
        EXPECT_EQ(exitCode, 0) << ReadFileText(folder + "/stderr");
        EXPECT_NE(log.Read().find("cleaning wglsystem"), std::string::npos) << "the OpenGL system kind";
        const std::string file = folder + "/ProfileConfig.xml";
        ASSERT_TRUE(profiles.LoadFile(file.c_str())) << ReadFileText(file);
    }

    static std::function<bool(const std::string&)> Holds(const char* part)
    {
        return [part](const std::string& text) { return text.find(part) != std::string::npos; };
    }

    std::string folder;
    std::string lock;
    std::string suppressions;
    GameLog log;
    std::unique_ptr<Fm3::ChildProcess> process;
};

} // namespace GameWindowTesting
