/*
 * Runs small engine programs from start-up to termination and compares what they leave behind: the
 * order in which initializers and terminators ran, and the exact text of the leak report.
 * RunProgram forks a child for each program and carries its returned text back through a pipe;
 * AppLog then reads the report from the directory the child worked in. The child changes globals
 * such as order and staticDefault only in its own copy of memory, so a program has to return
 * whatever the parent is to compare.
 */
#include "HookProbe.h"

#include "engine/foundation/object/Main.h"
#include "engine/foundation/object/Object.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Fm3;

namespace
{
// Main's lists and the live-object registry are process-wide: every test here
// runs its program in a forked child, in a fresh working directory, starting
// from no live-object registry. The child's text comes back through a pipe.
std::string RunProgram(const std::string& directory, const std::function<std::string()>& program)
{
    int channel[2];
    if (pipe(channel) != 0)
        return "pipe failed";
    const pid_t child = fork();
    if (child == 0)
    {
        close(channel[0]);
        std::string text = "chdir failed";
        if (chdir(directory.c_str()) == 0)
        {
            Object::DestroyLiveObjectRegistry();
            text = program();
        }
        const ssize_t written = write(channel[1], text.data(), text.size());
        // _exit skips the exit handlers and static destructors, so the child neither tears down
        // the test framework it inherited nor flushes the parent's buffered output a second time.
        // A short write becomes exit status 1, which the parent reports as a failure.
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    // The parent has to give up its write end before reading: read returns 0 only when no process
    // holds one open, so the loop below would otherwise never end.
    close(channel[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(channel[0], buffer, sizeof(buffer))) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    close(channel[0]);
    int status = 0;
    // Waiting comes after the pipe is drained. In the other order a child with more text than the
    // pipe holds would block in write while the parent blocked here.
    waitpid(child, &status, 0);
    // Catches a child that crashed, also in the tests that ignore the returned text.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return text;
}

std::string FreshDirectory()
{
    const char* root = std::getenv("FM_TEST_TMP");
    std::string base = root ? root : "/tmp";
    // The result is ignored because the directory usually exists already; only the last level of
    // the path is created.
    mkdir(base.c_str(), 0755);
    std::string pattern = base + "/main-XXXXXX";
    // mkdtemp writes the chosen name over the X characters in place, so pattern holds the real
    // path by the time it is returned. If it fails, the base directory itself is used.
    return mkdtemp(pattern.data()) ? pattern : base;
}

// The leak report file, or "<none>" when it was never written.
std::string AppLog(const std::string& directory)
{
    std::ifstream file(directory + "/AppLog.txt");
    if (!file)
        return "<none>";
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Each callback appends one letter, so the string spells the order of the calls.
std::string order;
void F()
{
    order += 'f';
}
void G()
{
    order += 'g';
}
void H()
{
    order += 'h';
}
void K()
{
    order += 'k';
}
void N()
{
    order += 'n';
}
// Queues another initializer while the initializers run.
void Queuing()
{
    order += 'q';
    // The new entry has the same priority as Queuing, which is running at that moment, so it has
    // to be picked up by the run in progress.
    Main::AddInitializer(&K, 3);
}

Object* staticDefault = nullptr;
void ReleaseStaticDefault();
void MakeStaticDefault()
{
    order += 'm';
    staticDefault = new Object;
    // The terminator is queued only once the object exists, so a program that never runs this
    // initializer has nothing to release.
    Main::AddTerminator(&ReleaseStaticDefault);
}
void ReleaseStaticDefault()
{
    order += 't';
    delete staticDefault;
    staticDefault = nullptr;
}
} // namespace

// Lower numbers run first and equal ones keep the order they were added in: N at -4, G at 0, F
// then H at 2, Queuing at 3, and last K, which Queuing adds at 3 during the run. That gives
// "gnfhqk" only if N is moved to its place, so the expected text reads g and n in the order the
// run produces them.
TEST(Main, InitializersRunByPriorityThenInOrderAdded)
{
    const std::string dir = FreshDirectory();
    EXPECT_EQ(RunProgram(dir,
                         []
                         {
                             Main::AddInitializer(&F, 2);
                             Main::AddInitializer(&G, 0);
                             Main::AddInitializer(&H, 2);
                             Main::AddInitializer(&Queuing, 3);
                             Main::AddInitializer(&N, -4);
                             Main::Initialize();
                             // Lists added after the run are new and not run by it.
                             Main::AddInitializer(&F, 0);
                             return order;
                         }),
              "gnfhqk");
}

// Five registrations of the same factory must lead to one initialization, hence the leading "1".
// The factories are looked up between Initialize and Terminate, because the registry is gone
// afterwards.
TEST(Main, FactoryHookFromManyUnitsQueuesOnce)
{
    const std::string dir = FreshDirectory();
    EXPECT_EQ(RunProgram(dir,
                         []
                         {
                             for (int i = 0; i < 5; ++i)
                                 HookProbe::RegisterFactory();
                             Main::Initialize();
                             const auto* factories = Object::GetFactoryRegistry();
                             std::string text = std::to_string(HookProbe::initializeCount);
                             text += factories && factories->Find(String("Probe.Hook")) ? " hook" : "";
                             text +=
                                 factories && factories->Find(String("Probe.Unreferenced")) ? " probe" : "";
                             text += factories && factories->Find(String("Fm3.Object")) ? " object" : "";
                             Main::Terminate();
                             text += Object::GetFactoryRegistry() ? " kept" : " freed";
                             return text;
                         }),
              "1 hook probe object freed");
}

TEST(Main, CleanProgramWritesNoReport)
{
    const std::string dir = FreshDirectory();
    RunProgram(dir,
               []
               {
                   Main::Initialize();
                   Pointer<Object> temporary(new Object);
                   // Dropping the only reference deletes the object before Terminate looks for
                   // leaks.
                   temporary = nullptr;
                   Main::Terminate();
                   return std::string();
               });
    // The file must not exist at all; an empty report would come back as "" and fail here.
    EXPECT_EQ(AppLog(dir), "<none>");
}

TEST(Main, ObjectLeakedDuringTheRunIsReportedOnce)
{
    const std::string dir = FreshDirectory();
    RunProgram(dir,
               []
               {
                   Main::Initialize();
                   // Held by a raw pointer and never deleted, so it is still alive at every later
                   // check. The report still has to hold a single section for it.
                   Object* leaked = new Object;
                   leaked->SetName(String("leaky"));
                   Main::Terminate();
                   return std::string();
               });
    EXPECT_EQ(AppLog(dir), "Not all objects were deleted before post-main termination\n"
                           "type = Fm3.Object, name = leaky\n\n\n");
}

TEST(Main, ObjectsMadeBeforeTheRunAreReported)
{
    const std::string dir = FreshDirectory();
    const std::string terminatorOrder = RunProgram(dir,
                                                   []
                                                   {
                                                       // Made and gone before the run: the registry exists,
                                                       // empty.
                                                       delete new Object;
                                                       // A static default made by an initializer and released
                                                       // by its terminator: alive at both checks, so neither
                                                       // reports it.
                                                       Main::AddInitializer(&MakeStaticDefault, 1);
                                                       Main::Initialize();
                                                       Main::Terminate();
                                                       return order;
                                                   });
    EXPECT_EQ(terminatorOrder, "mt");
    // The heading stands without any type line: the registry existed before the run, which is
    // enough for the message, but it listed no object.
    EXPECT_EQ(AppLog(dir), "Objects were created before pre-main initialization\n\n\n");
}

TEST(Main, ObjectsOutlivingTheTerminatorsAreReportedAfterwards)
{
    const std::string dir = FreshDirectory();
    RunProgram(dir,
               []
               {
                   // Made before Initialize and never deleted, so it shows up in the first check
                   // and again in the last one. The check before the terminators must leave it
                   // out, as it was already there when the run began.
                   Object* early = new Object;
                   early->SetName(String("early"));
                   Main::Initialize();
                   Main::Terminate();
                   return std::string();
               });
    EXPECT_EQ(AppLog(dir), "Objects were created before pre-main initialization\n"
                           "type = Fm3.Object, name = early\n\n\n"
                           "Objects were deleted after post-main termination\n"
                           "type = Fm3.Object, name = early\n\n\n");
}

TEST(Main, ReportWritesNothingWhenTheFileCannotBeOpened)
{
    const std::string dir = FreshDirectory();
    EXPECT_EQ(RunProgram(dir,
                         []
                         {
                             // A live object makes sure there is something to report, so the
                             // silence comes from the file that cannot be opened: its directory
                             // does not exist and must not be created.
                             Object object;
                             ReportLiveObjects("missing/AppLog.txt", "message");
                             return std::string(access("missing", F_OK) == 0 ? "created" : "nothing");
                         }),
              "nothing");
}
