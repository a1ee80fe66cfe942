// The game program as a new player meets it: started on the demo edition as
// scripts/run starts it (the options answered on its standard input, no
// settings file yet), in a window on the private X server, driven with
// XTest clicks.

#include "RenderHarness.h"
#include "compat/os/ChildProcess.h"
#include "tools/demodata/EditionTestSupport.h"
#include "engine/foundation/LogCapture.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/platform/TempDirectory.h"
#include "engine/platform/XwdDump.h"
#include "tools/demodata/gui/ScreenTestSupport.h"
#include "tools/demodata/set/DemoDataSet.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace FirstScreensTesting
{

// The options scripts/run answers when it is given none.
constexpr const char* RunOptions =
    "-edition demo -language en -installation 00112233445566778899aabbccddeeff -res demo/ -skiplauncher 1";

bool Holds(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The shown window of the process and its size (xdotool, xwininfo); 0 when
// there is none.
unsigned long WindowOfProcess(int process, int& width, int& height)
{
    const std::string id = FirstLineOf("xdotool search --onlyvisible --pid " + std::to_string(process));
    if (id.empty())
        return 0;
    std::FILE* pipe = popen(("xwininfo -id " + id).c_str(), "r");
    if (!pipe)
        return 0;
    width = 0;
    height = 0;
    char line[256];
    while (std::fgets(line, sizeof line, pipe))
    {
        std::sscanf(line, " Width: %d", &width);
        std::sscanf(line, " Height: %d", &height);
    }
    pclose(pipe);
    return width > 0 && height > 0 ? std::strtoul(id.c_str(), nullptr, 10) : 0;
}

// An X server of its own with the screen scripts/run gives its own one
// (1280 x 1024), the display of the test while it lives.
class OwnXServer
{
public:
    OwnXServer()
    {
        const std::string file = MakeTempDirectory("xserver") + "/display";
        const int none = open("/dev/null", O_RDWR | O_CLOEXEC);
        int error = 0;
        server.reset(ChildProcess::Spawn(
            FmTest::EndingWithTest({"sh", "-c",
                                    "exec Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset -r 3>'" +
                                        file + "' 2>/dev/null"}),
            none, none, error));
        close(none);
        std::string number;
        FmTest::WaitUntil(
            [&]
            {
                number = ReadFileText(file);
                return !number.empty() && number.back() == '\n';
            });
        while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
            number.pop_back();
        if (!server || number.empty())
            return;
        const char* current = std::getenv("DISPLAY");
        hadDisplay = current != nullptr;
        previous = current ? current : "";
        setenv("DISPLAY", (":" + number).c_str(), 1);
        display = ":" + number;
    }
    ~OwnXServer()
    {
        if (!display.empty())
        {
            if (hadDisplay)
                setenv("DISPLAY", previous.c_str(), 1);
            else
                unsetenv("DISPLAY");
        }
        if (server)
        {
            kill(server->GetId(), SIGTERM);
            int exitCode = 0;
            if (!server->Wait(FmTest::StateWaitSeconds * 1000, exitCode))
                server->Kill();
        }
    }

    // Empty when the server did not start.
    std::string display;

private:
    std::unique_ptr<ChildProcess> server;
    bool hadDisplay = false;
    std::string previous;
};

// The game program in a folder of its own holding the demo edition in
// "demo/", its options answered on its standard input, which stays open for
// the run, as its parent keeps the pipe.
class GameProgram
{
public:
    GameProgram()
        : directory(MakeTempDirectory("firstscreens")), errors(MakeTempDirectory("gameerrors") + "/stderr")
    {
        std::string error;
        if (!EditionTesting::WriteDemoDataSet(directory + "/demo", error))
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
                                    "' LSAN_OPTIONS=suppressions='" + suppressions + "' exec '" +
                                    GAME_PROGRAM + "' 2>'" + errors + "'";
        const int output = open("/dev/null", O_WRONLY | O_CLOEXEC);
        int spawnError = 0;
        process.reset(ChildProcess::Spawn(FmTest::EndingWithTest({"sh", "-c", command}), answers[0], output, spawnError));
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
        return FmTest::WaitUntil([&] { return Holds(Log(), part); });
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
    void SetUp() override { Start(); }

    // The game's window.
    int width = 0;
    int height = 0;

    // A pixel of the dialog's button in a window of width x height, left of
    // its label at half its height; false when the dialog or the button is
    // not there.
    bool ButtonPoint(const char* dialogName, const char* buttonName, int& x, int& y)
    {
        Fm3::GuiDialog* dialog = gui->CreateDialog(Fm3::String(dialogName), false, Fm3::String(), 0);
        Fm3::GuiElement* button =
            dialog ? dialog->FindElement(Fm3::String(buttonName), Fm3::GuiButton::ClassType()) : nullptr;
        if (!button)
            return false;
        float left = 0.0f;
        float top = 0.0f;
        button->GetAbsolutePosition(left, top);
        x = static_cast<int>((left + 0.1f * button->GetWidth()) * static_cast<float>(width));
        y = static_cast<int>((top + 0.5f * button->GetHeight()) * static_cast<float>(height));
        gui->CloseAllDialogs();
        gui->Update(0.0);
        return true;
    }

    static bool MoveAway(unsigned long window)
    {
        return RunCommand("xdotool mousemove --window " + std::to_string(window) + " 1 1");
    }

    // A click of the left button at the window pixel, through XTest; the
    // pointer then leaves for the window's corner, where it touches nothing,
    // unless the click ends the program.
    static bool Click(unsigned long window, int x, int y, bool last = false)
    {
        const std::string id = std::to_string(window);
        if (!RunCommand("xdotool mousemove --window " + id + " " + std::to_string(x) + " " +
                        std::to_string(y)))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (!RunCommand("xdotool click 1"))
            return false;
        if (last)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return MoveAway(window);
    }
};

// Where a picture of a failed step is kept.
std::string Kept(const FmTest::Image& image)
{
    const std::string path = MakeTempDirectory("firstscreens") + "/shown.png";
    std::string error;
    return FmTest::WritePng(path, image, error) ? "the picture: " + path : error;
}

} // namespace FirstScreensTesting

using namespace FirstScreensTesting;

TEST_F(FirstScreens, TheSplashPicturesThenTheMainMenuWhoseExitEndsTheGameWithItsFirstProfile)
{
    OwnXServer xServer;
    ASSERT_NE(xServer.display, "") << "the X server (Xvfb) did not start";
    GameProgram game;
    ASSERT_EQ(game.problem, "");
    ASSERT_TRUE(game.process);

    // The OpenGL kind of window.
    ASSERT_TRUE(game.WaitForLog("CheckConfiguration successfully, System configuration ok"))
        << game.Log() << game.Errors();
    EXPECT_TRUE(game.WaitForLog("OpenGL Version found")) << game.Log();
    unsigned long window = 0;
    FmTest::WaitUntil([&] { return (window = WindowOfProcess(game.process->GetId(), width, height)) != 0; });
    ASSERT_NE(window, 0u) << "no window";
    ASSERT_TRUE(MoveAway(window));

    // The first splash picture shows (not a plain screen) before the second
    // one loads.
    FmTest::Image shown;
    EXPECT_TRUE(FmTest::WaitForPicture(
        window, shown, [](const FmTest::Image& image) { return !FmTest::IsOneColour(image); }));
    EXPECT_TRUE(Holds(game.Log(), "gui/splash1.jpg")) << game.Log();
    ASSERT_TRUE(game.WaitForLog("gui/splash2.jpg")) << game.Log();
    const std::string log = game.Log();
    EXPECT_LT(log.find("gui/splash1.jpg"), log.find("gui/splash2.jpg"));

    // The main menu: "options", the options menu's "back", "exit", and the
    // exit screen's "exit". Each button is clicked once it shows where the
    // layout puts it.
    struct Step
    {
        const char* dialog;
        const char* button;
    };
    const Step steps[] = {
        {"mainmenu", "options"}, {"optionsmenu", "back"}, {"mainmenu", "exit"}, {"exit", "exit"}};
    // The main menu: its "exit" button shows over the snow.
    int exitX = 0;
    int exitY = 0;
    ASSERT_TRUE(ButtonPoint("mainmenu", "exit", exitX, exitY));
    ASSERT_TRUE(FmTest::WaitForStillPicture(window, shown,
                                            [&](const FmTest::Image& image)
                                            {
                                                const std::uint8_t* p = image.At(exitX, exitY);
                                                return p[2] > 150 && p[2] > p[0] + 80;
                                            }))
        << Kept(shown) << " " << exitX << " " << exitY << "\n"
        << game.Log();
    for (const Step& step : steps)
    {
        SCOPED_TRACE(std::string(step.dialog) + " " + step.button);
        int x = 0;
        int y = 0;
        ASSERT_TRUE(ButtonPoint(step.dialog, step.button, x, y));
        const bool last = std::string(step.dialog) == "exit";
        ASSERT_TRUE(Click(window, x, y, last));
        if (last)
            break;
        // The next page has replaced this one once the picture holds still
        // again.
        const FmTest::Image before = shown;
        ASSERT_TRUE(FmTest::WaitForStillPicture(
            window, shown, [&](const FmTest::Image& image) { return image.rgba != before.rgba; }))
            << Kept(shown) << "\n"
            << game.Log();
    }

    EXPECT_EQ(game.WaitForEnd(), 0) << game.Log() << game.Errors();
    EXPECT_TRUE(Holds(game.Log(), "Application finished, errorcode=0")) << game.Log();

    // One profile, the active one, named by the "dialog_player" text and 1.
    TiXmlDocument profiles;
    ASSERT_TRUE(profiles.LoadFile((game.directory + "/ProfileConfig.xml").c_str()));
    const TiXmlElement* root = profiles.RootElement();
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->Attribute("active"), nullptr);
    EXPECT_STREQ(root->Attribute("active"), "Player1");
    int count = 0;
    for (const TiXmlElement* p = root->FirstChildElement("profile"); p; p = p->NextSiblingElement("profile"))
    {
        ++count;
        EXPECT_STREQ(p->Attribute("id"), "Player1");
    }
    EXPECT_EQ(count, 1);
}
