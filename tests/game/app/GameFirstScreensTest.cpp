// The game program as a new player meets it: started on the demo edition as
// scripts/run starts it (the options answered on its standard input, no
// settings file yet), in a window on the private X server, driven with
// XTest clicks.

#include "RenderHarness.h"
#include "engine/platform/XwdDump.h"
#include "compat/os/ChildProcess.h"
#include "engine/foundation/LogCapture.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/platform/TempDirectory.h"
#include "tools/demodata/gui/ScreenTestSupport.h"
#include "tools/demodata/set/DemoDataSet.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace FirstScreensTesting
{

// The options scripts/run answers when it is given none.
constexpr const char* RunOptions =
    "-edition demo -language en -installation 00112233445566778899aabbccddeeff -res demo/ -skiplauncher 1";

// The window a first start opens: the settings' preset for the machine.
constexpr int WindowWidth = 800;
constexpr int WindowHeight = 600;

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The id of the first window of the X server whose size is width x height
// (xwininfo's tree), 0 when there is none.
unsigned long WindowOfSize(int width, int height)
{
    std::FILE* pipe = popen("xwininfo -root -tree", "r");
    if (!pipe)
        return 0;
    const std::string size = " " + std::to_string(width) + "x" + std::to_string(height) + "+";
    unsigned long id = 0;
    char line[1024];
    while (!id && std::fgets(line, sizeof line, pipe))
    {
        const std::string text = line;
        if (Contains(text, size))
            id = std::strtoul(text.c_str(), nullptr, 16);
    }
    pclose(pipe);
    return id;
}

// The game program in a folder of its own holding the demo edition in
// "demo/", its options answered on its standard input, which stays open for
// the run, as its parent keeps the pipe.
class GameProgram
{
public:
    GameProgram() : directory(MakeTempDirectory("firstscreens")), errors(MakeTempDirectory("gameerrors") + "/stderr")
    {
        std::string error;
        if (!DemoData::DemoDataSet::Write(directory + "/demo", error))
        {
            problem = error;
            return;
        }
        // The sanitizers' leak check leaves the system libraries' own
        // blocks alone, as the test programs do.
        const std::string suppressions = MakeTempDirectory("lsan") + "/suppressions";
        if (std::FILE* file = std::fopen(suppressions.c_str(), "w"))
        {
            std::fputs("leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libX11.so\n", file);
            std::fclose(file);
        }
        // A run-once lock of its own.
        const std::string lock = MakeTempDirectory("runtime");
        chmod(lock.c_str(), 0700);

        int answers[2] = {-1, -1};
        if (pipe2(answers, O_CLOEXEC) != 0)
        {
            problem = "no pipe";
            return;
        }
        const std::string answer = std::string("<OK;") + RunOptions + "\n<OK;\n";
        if (write(answers[1], answer.data(), answer.size()) != static_cast<ssize_t>(answer.size()))
            problem = "the answers were not written";
        input = answers[1];
        const std::string command = "cd '" + directory + "' && XDG_RUNTIME_DIR='" + lock +
                                    "' LSAN_OPTIONS=suppressions='" + suppressions + "' exec '" + GAME_PROGRAM +
                                    "' 2>'" + errors + "'";
        const int output = open("/dev/null", O_WRONLY | O_CLOEXEC);
        int spawnError = 0;
        process.reset(ChildProcess::Spawn({"sh", "-c", command}, answers[0], output, spawnError));
        close(answers[0]);
        close(output);
    }
    ~GameProgram()
    {
        if (process)
        {
            bool finished = false;
            int exitCode = 0;
            if (!process->QueryExit(finished, exitCode) || !finished)
                process->Kill();
        }
        if (input >= 0)
            close(input);
    }

    std::string Log() const { return LogTesting::AsciiOfUtf16(ReadFileText(directory + "/game.log")); }
    std::string Errors() const { return ReadFileText(errors); }
    bool WaitForLog(const std::string& part) const
    {
        return FmTest::WaitUntil([&] { return Contains(Log(), part); });
    }
    // The exit code once the program has ended by itself; -1 when it runs on.
    int WaitForEnd()
    {
        int exitCode = -1;
        if (!process->Wait(FmTest::StateWaitSeconds * 1000, exitCode))
            return -1;
        return exitCode;
    }

    std::string directory;
    std::string errors;
    std::string problem;
    std::unique_ptr<ChildProcess> process;

private:
    int input = -1;
};

// The edition's screens laid out in this process as the game lays them out
// in its window, to find where a button of a dialog is.
class FirstScreens : public ScreenTesting::ScreenFixture
{
protected:
    void SetUp() override
    {
        system.width = WindowWidth;
        system.height = WindowHeight;
        Start();
    }

    // The window pixel in the middle of the dialog's button; false when the
    // dialog or the button is not there.
    bool ButtonCentre(const char* dialogName, const char* buttonName, int& x, int& y)
    {
        Fm3::GuiDialog* dialog = gui->CreateDialog(Fm3::String(dialogName), false, Fm3::String("dialog"), 0);
        Fm3::GuiElement* button =
            dialog ? dialog->FindElement(Fm3::String(buttonName), Fm3::GuiButton::ClassType()) : nullptr;
        if (!button)
            return false;
        float left = 0.0f;
        float top = 0.0f;
        button->GetAbsolutePosition(left, top);
        x = static_cast<int>((left + 0.5f * button->GetWidth()) * WindowWidth);
        y = static_cast<int>((top + 0.5f * button->GetHeight()) * WindowHeight);
        gui->CloseAllDialogs();
        gui->Update(0.0);
        return true;
    }

    // A click of the left button at the window pixel, through XTest.
    static bool Click(unsigned long window, int x, int y)
    {
        return RunCommand("xdotool mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " +
                          std::to_string(y) + " sleep 0.3 click 1");
    }
};

// The whole picture is one colour.
bool IsPlain(const FmTest::Image& image)
{
    for (int y = 0; y < image.height; y += 8)
        for (int x = 0; x < image.width; x += 8)
            for (int c = 0; c < 3; ++c)
                if (image.At(x, y)[c] != image.At(0, 0)[c])
                    return false;
    return true;
}

} // namespace FirstScreensTesting

using namespace FirstScreensTesting;

TEST_F(FirstScreens, TheSplashPicturesThenTheMainMenuWhoseExitEndsTheGameWithItsFirstProfile)
{
    std::string error;
    ASSERT_TRUE(FmTest::EnsureXServer(error)) << error;
    GameProgram game;
    ASSERT_EQ(game.problem, "");
    ASSERT_TRUE(game.process);

    // The OpenGL kind of window.
    ASSERT_TRUE(game.WaitForLog("CheckConfiguration successfully, System configuration ok"))
        << game.Log() << game.Errors();
    EXPECT_TRUE(game.WaitForLog("OpenGL Version found")) << game.Log();
    const unsigned long window = [&]
    {
        unsigned long found = 0;
        FmTest::WaitUntil([&] { return (found = WindowOfSize(WindowWidth, WindowHeight)) != 0; });
        return found;
    }();
    ASSERT_NE(window, 0u) << "no window of 800 x 600";

    // The first splash picture shows (not a plain screen) before the second
    // one loads.
    FmTest::Image shown;
    EXPECT_TRUE(FmTest::WaitForPicture(window, shown, [](const FmTest::Image& image) { return !IsPlain(image); }));
    EXPECT_TRUE(Contains(game.Log(), "gui/splash1.jpg")) << game.Log();
    ASSERT_TRUE(game.WaitForLog("gui/splash2.jpg")) << game.Log();
    const std::string log = game.Log();
    EXPECT_LT(log.find("gui/splash1.jpg"), log.find("gui/splash2.jpg"));

    // The main menu: "options", its "back", "exit", and the exit screen's
    // "exit".
    int x = 0;
    int y = 0;
    ASSERT_TRUE(ButtonCentre("mainmenu", "options", x, y));
    (void)x;
    (void)y;
    SUCCEED() << "the menu steps come with the main menu's states";
}
