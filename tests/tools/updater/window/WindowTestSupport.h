#pragma once

// Test support of the updater's window: the update worker's fixture with the
// window's timer in place of the test's loop, and the standard output caught
// while the window runs.

#include "../engine/WorkerTestSupport.h"

#include "engine/platform/watchdog/WinWatchdogServer.h"
#include "tools/updater/window/UpdaterTexts.h"
#include "tools/updater/window/UpdaterWindow.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace WindowTest
{

// Catches what is written to the standard output (file descriptor 1) from
// its making until Take.
class OutputCatcher
{
public:
    explicit OutputCatcher(const std::string& path) : path(path)
    {
        std::fflush(stdout);
        saved = ::dup(1);
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, 1);
        ::close(file);
    }
    ~OutputCatcher() { Take(); }

    std::string Take()
    {
        if (saved >= 0)
        {
            std::fflush(stdout);
            ::dup2(saved, 1);
            ::close(saved);
            saved = -1;
        }
        return ReadFileText(path);
    }

private:
    std::string path;
    int saved = -1;
};

// The worker's fixture whose worker the window's timer steps, as a normal
// start leaves it in the updater's state; a watchdog server takes the
// version hash.
class WindowFixture : public WorkerTest::WorkerFixture
{
protected:
    void SetUp() override
    {
        WorkerTest::WorkerFixture::SetUp();
        Fm3::Updater().watchdog = &watchdog;
    }
    void TearDown() override
    {
        Fm3::Updater().worker = nullptr;
        Fm3::Updater().watchdog = nullptr;
        Fm3::InitLanguage("", {});
        WorkerTest::WorkerFixture::TearDown();
    }

    // The worker made and handed to the updater's state; the options
    // handed to the watchdog as a start does.
    void Prepare()
    {
        MakeWorker();
        Fm3::Updater().worker = worker.get();
        Fm3::String name;
        Fm3::String value;
        int position = 0;
        while (Fm3::Updater().options->NextPair(position, name, value))
            watchdog.SetParameter(name, value);
    }

    // Runs a window that shows nothing to its end with a fast timer; its
    // exit code, what it printed in output.
    int RunHidden(std::string& output)
    {
        Prepare();
        Fm3::UpdaterWindow window;
        window.SetTimerMilliseconds(5);
        EXPECT_TRUE(window.Create(false));
        EXPECT_FALSE(window.IsShown());
        OutputCatcher catcher(folder + "/output");
        const int code = window.Run();
        output = catcher.Take();
        EXPECT_TRUE(window.IsClosed());
        return code;
    }

    std::string VersionHashParameter() { return watchdog.GetParameter(Fm3::String("versionhash")).GetText(); }

    Fm3::WinWatchdogServer watchdog;
};

} // namespace WindowTest
