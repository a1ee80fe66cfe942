/*
 * Checks the pipe functions and the child processes that use pipes as their standard handles.
 * Pipes are tested within one process first: peeking, a reader or writer that has left, and a full
 * pipe. Then shell commands are spawned with one pipe as input and another as output, and their
 * text and exit codes are compared. The order of closing matters throughout, because a pipe
 * reports its end only when every copy of its write end is closed.
 */
#include "compat/os/Pipe.h"
#include "compat/os/ChildProcess.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Fm3;

namespace
{

struct PipePair
{
    int readEnd = InvalidPipe;
    int writeEnd = InvalidPipe;
    PipePair() { EXPECT_TRUE(CreatePipe(readEnd, writeEnd)); }
    ~PipePair()
    {
        ClosePipe(readEnd);
        ClosePipe(writeEnd);
    }
};

// Collects text until read returns 0, which needs all write ends closed, the caller's own
// included; otherwise it blocks. An error ends it too, with the text so far.
std::string ReadAll(int readEnd)
{
    std::string text;
    char buffer[256];
    for (;;)
    {
        const ssize_t n = read(readEnd, buffer, sizeof(buffer));
        if (n <= 0)
            return text;
        text.append(buffer, static_cast<size_t>(n));
    }
}

} // namespace

TEST(Pipe, PeekReportsWaitingBytesUntilTheWriterIsGoneAndDrained)
{
    PipePair pipe;
    int available = -1;
    ASSERT_TRUE(PeekPipe(pipe.readEnd, available));
    EXPECT_EQ(available, 0);

    ASSERT_TRUE(WritePipe(pipe.writeEnd, "abc\n", 4, 100));
    ASSERT_TRUE(PeekPipe(pipe.readEnd, available));
    EXPECT_EQ(available, 4);

    // The writer leaves: what was sent can still be read, then the pipe is broken.
    ClosePipe(pipe.writeEnd);
    ASSERT_TRUE(PeekPipe(pipe.readEnd, available));
    ASSERT_EQ(available, 4);
    // Eight zeroed bytes leave a terminator behind the four that are read, as EXPECT_STREQ needs.
    char buffer[8] = {};
    EXPECT_EQ(ReadPipe(pipe.readEnd, buffer, available), 4);
    EXPECT_STREQ(buffer, "abc\n");
    EXPECT_FALSE(PeekPipe(pipe.readEnd, available));
}

TEST(Pipe, PeekFailsOnWhatIsNotAPipe)
{
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(devNull, 0);
    int available = 0;
    // The descriptor is open and valid here, so the refusal comes from its kind; the invalid one
    // is tried afterwards.
    EXPECT_FALSE(PeekPipe(devNull, available));
    close(devNull);
    EXPECT_FALSE(PeekPipe(InvalidPipe, available));
}

TEST(Pipe, WriteFailsWithoutSignalWhenTheReaderIsGone)
{
    PipePair pipe;
    ClosePipe(pipe.readEnd);
    // A SIGPIPE would end the test program here.
    EXPECT_FALSE(WritePipe(pipe.writeEnd, "x\n", 2, 100));
    // The failure must also be reported with a negative time limit, not only with a positive one.
    EXPECT_FALSE(WritePipe(pipe.writeEnd, "x\n", 2, -1));
}

TEST(Pipe, WriteGivesUpWhenNobodyMakesRoom)
{
    PipePair pipe;
    // One MiB is more than a pipe holds by default on Linux (64 KiB), so the write fills it and
    // then has to wait for a reader that never comes.
    const std::string big(1 << 20, 'x');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(WritePipe(pipe.writeEnd, big.data(), static_cast<int>(big.size()), 50));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(45));
    EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST(Pipe, ChildGetsOnlyItsStandardHandles)
{
    PipePair input, output, bystander;
    // Move the bystander's ends to numbers that cannot be mistaken for others.
    const int high = fcntl(bystander.readEnd, F_DUPFD_CLOEXEC, 200);
    // The copy is close-on-exec and numbered 200 or above, so finding that number in the child's
    // listing would mean the descriptor was passed on.
    ASSERT_GE(high, 200);
    int error = 0;
    ChildProcess* child =
        ChildProcess::Spawn({"/bin/sh", "-c", "ls /proc/self/fd; read line; echo \"got $line\" >&2"},
                            input.readEnd, output.writeEnd, error);
    ASSERT_NE(child, nullptr) << error;
    ClosePipe(input.readEnd);
    // The parent's copy of the write end must go before ReadAll, or the end of the output would
    // never be seen.
    ClosePipe(output.writeEnd);
    // The shell waits in read until this line arrives, then echoes it to standard error.
    ASSERT_TRUE(WritePipe(input.writeEnd, "ping\n", 5, 1000));
    ClosePipe(input.writeEnd);

    const std::string text = ReadAll(output.readEnd);
    int code = -1;
    EXPECT_TRUE(child->Wait(5000, code));
    EXPECT_EQ(code, 0);
    delete child;
    close(high);

    // Standard error goes to the same pipe as standard output.
    EXPECT_NE(text.find("got ping"), std::string::npos) << text;
    EXPECT_EQ(text.find(std::to_string(high)), std::string::npos) << text;
    EXPECT_EQ(text.find(std::to_string(input.writeEnd)), std::string::npos) << text;
}

// A normal exit keeps its status, and a signal gives 128 plus its number: SEGV (11) becomes 139,
// KILL (9) becomes 137. In the scripts $$ is the shell itself, so the spawned process is the one
// that dies.
TEST(ChildProcess, ExitStatusBecomesOneCode)
{
    struct Case
    {
        const char* script;
        int code;
    } cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"exit 252", 252}, // a start-up code of -4
        {"kill -SEGV $$", 128 + 11},
        {"kill -KILL $$", 128 + 9},
    };
    for (const Case& c : cases)
    {
        PipePair input, output;
        int error = 0;
        ChildProcess* child =
            ChildProcess::Spawn({"/bin/sh", "-c", c.script}, input.readEnd, output.writeEnd, error);
        ASSERT_NE(child, nullptr) << c.script;
        int code = -1;
        EXPECT_TRUE(child->Wait(5000, code)) << c.script;
        EXPECT_EQ(code, c.code) << c.script;
        // Once collected, the code stays readable.
        bool finished = false;
        // Overwritten so that the code checked below must come from QueryExit and not from the
        // earlier Wait.
        code = -1;
        EXPECT_TRUE(child->QueryExit(finished, code));
        EXPECT_TRUE(finished);
        EXPECT_EQ(code, c.code);
        delete child;
    }
}

TEST(ChildProcess, RunningKilledAndMissing)
{
    PipePair input, output;
    int error = 0;
    ChildProcess* child = ChildProcess::Spawn({"sleep", "30"}, input.readEnd, output.writeEnd, error);
    ASSERT_NE(child, nullptr);
    // Both start with values the call must treat differently: finished has to turn false, while
    // the code stays 77 as long as the child runs.
    bool finished = true;
    int code = 77;
    EXPECT_TRUE(child->QueryExit(finished, code));
    EXPECT_FALSE(finished);
    EXPECT_EQ(code, 77);
    // The sleep lasts 30 seconds, so a wait of 20 ms runs out and returns false.
    EXPECT_FALSE(child->Wait(20, code));
    child->Kill();
    // Queried once, without a wait: after Kill the end must already be visible, not just the
    // signal sent.
    EXPECT_TRUE(child->QueryExit(finished, code));
    EXPECT_TRUE(finished);
    EXPECT_EQ(code, 128 + 9);
    delete child;

    // A program that cannot be started gives a null child and the error number, not a child that
    // exits with a failure code.
    EXPECT_EQ(ChildProcess::Spawn({"/no/such/program"}, input.readEnd, output.writeEnd, error), nullptr);
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(ChildProcess::Spawn({}, input.readEnd, output.writeEnd, error), nullptr);
    EXPECT_EQ(ChildProcess::Spawn({"sleep", "1"}, InvalidPipe, output.writeEnd, error), nullptr);
}
